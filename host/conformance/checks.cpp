// The conformance checks: what the simulator expects of any vessel module, asked of one module
// through the driver API (docs/addon.md, "The conformance suite").
#include <cctype>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "conformance.h"
#include "fleet/driver.h"
#include "saved_values.h"

namespace fleet::conformance {

namespace {

// The frame lengths every class is flown at, from none to far longer than a frame ever is.
const double kSteps[] = {0, 1e-6, 0.02, 1, 10};
constexpr int kFramesPerStep = 5;
// Passed to set_time_accel and also multiplied into the frame length: 0.02 s * 100 gives steps of
// 2 s.
constexpr double kTimeAccel = 100;
constexpr double kFrame = 0.02;
constexpr double kKeysSeconds = 2;   // flown after every key has been pressed once
// Earth orbit at 7,000 km from the centre: where a class is created alone.
const VECTOR3 kPlace = {{7.0e6, 0, 0}};
// Circular speed at that radius: sqrt(3.986e14 / 7.0e6) is about 7546 m/s, at right angles to
// kPlace. Change one and the other must follow, or the orbit is no longer circular.
const VECTOR3 kOrbitVelocity = {{0, 0, 7546.05}};

// Modifier sets: none, each of shift, control and alt, and each combination of them.
const std::vector<std::vector<DWORD>>& modifier_sets() {
    // The empty set stands for a bare key. The right-hand shift and control appear only on their
    // own, and right alt in no set.
    static const std::vector<std::vector<DWORD>> kSets = {
        {}, {OAPI_KEY_LSHIFT}, {OAPI_KEY_LCONTROL}, {OAPI_KEY_LALT}, {OAPI_KEY_LSHIFT, OAPI_KEY_LCONTROL},
        {OAPI_KEY_LSHIFT, OAPI_KEY_LALT}, {OAPI_KEY_LCONTROL, OAPI_KEY_LALT},
        {OAPI_KEY_LSHIFT, OAPI_KEY_LCONTROL, OAPI_KEY_LALT}, {OAPI_KEY_RSHIFT}, {OAPI_KEY_RCONTROL}};
    return kSets;
}
// The loops start at 1, so codes 1 to 255 are tried and 0 never is.
constexpr DWORD kKeyCount = 256;   // every key code of the keyboard table
// Text for the input boxes: empty, blank, plain and negative numbers, words, "nan", which
// strtod-style parsing accepts as a number, and 1e300, which fits a double but overflows a float
// and, once squared, a double too.
const char* const kAnswers[] = {"", "0", "1", "-5", "1e300", "nan", "x y z", "   "};

// The sweeps in check_roundtrip and check_keys skip these as main keys; check_random_keys does
// not, so there a modifier can be pressed, held or released like any other key.
bool is_modifier(DWORD k) {
    return k == OAPI_KEY_LSHIFT || k == OAPI_KEY_RSHIFT || k == OAPI_KEY_LCONTROL || k == OAPI_KEY_RCONTROL ||
           k == OAPI_KEY_LALT || k == OAPI_KEY_RALT;
}

// Class names as the host matches them: without regard to case, '\\' as '/'.
bool same_class(const std::string& a, const std::string& b) {
    // Equal lengths also keep b[i] in range in the loop below.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which a plain char above 127 may have.
        char x = static_cast<char>(std::tolower(static_cast<unsigned char>(a[i])));
        char y = static_cast<char>(std::tolower(static_cast<unsigned char>(b[i])));
        // Done on both sides, so "MQ36\EV1" and "mq36/ev1" compare equal.
        if (x == '\\') x = '/';
        if (y == '\\') y = '/';
        if (x != y) return false;
    }
    return true;
}

bool finite(const VECTOR3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Every vessel's state finite, no mass and no tank below zero, and nothing non-finite saved.
bool sound(const std::string& when) {
    // Goes over every vessel in the world, not only the subject, so one that a key or a frame has
    // created is checked as well.
    for (fleet::Vessel* v : fleet::vessels()) {
        if (!finite(v->pos) || !finite(v->vel) || !finite(v->avel))
            return Fail(when + ": " + v->name + " has a position, velocity or angular velocity that is no finite number");
        for (double m : v->R.data)
            if (!std::isfinite(m)) return Fail(when + ": " + v->name + "'s attitude is no finite rotation");
        // Written as !(x >= 0) rather than x < 0 because every comparison with NaN is false: this
        // form reports a NaN mass, the other would let it pass. The tank test below does the same.
        if (!(v->Mass() >= 0)) return Fail(when + ": " + v->name + "'s mass is " + std::to_string(v->Mass()));
        for (const auto& t : v->tanks)
            if (t && !(t->mass >= 0)) return Fail(when + ": a tank of " + v->name + " holds " + std::to_string(t->mass) + " kg");
    }
    // Catches values that live only in the module's own state lines, which the fields tested above
    // do not show. An empty result means that no such line was found.
    const std::string bad = FirstNonFiniteLine(fleet::save_scenario_text());
    if (!bad.empty()) return Fail(when + ": the saved scenario holds a value that is no finite number: " + bad);
    return true;
}

// A fresh world with one vessel of the class, in orbit and in focus; null after Fail().
OBJHANDLE alone(const Subject& s, const std::string& cls) {
    // Starting from an empty world keeps vessels and state of an earlier class or check out of
    // this one.
    fleet::reset();
    fleet::set_root(s.root);
    fleet::set_gravity(true);
    VESSELSTATUS2 vs{};
    vs.version = 2;
    vs.rpos = kPlace;
    vs.rvel = kOrbitVelocity;
    doing("creating a vessel of class " + cls);
    OBJHANDLE h = fleet::create_vessel("Subject", cls, &vs);
    if (!h) {
        Fail("class " + cls + ": the vessel cannot be created");
        return nullptr;
    }
    fleet::set_focus(h);
    return h;
}

std::string dt_text(double dt) {
    // %g keeps the short steps readable: 1e-6 prints as "1e-06 s" and 0.02 as "0.02 s". Its
    // longest output fits the buffer with room to spare.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g s", dt);
    return buf;
}

std::string key_text(DWORD key, const std::vector<DWORD>& mods) {
    // Codes are printed in decimal, the key first: key 47 with modifier 42 gives "key 47+42".
    // check_keys cuts this text at a fixed offset, so the "key " prefix must keep its length.
    std::string t = "key " + std::to_string(key);
    for (DWORD m : mods) t += "+" + std::to_string(m);
    return t;
}

}  // namespace

bool check_exports(const Subject& s) {
    fleet::reset();
    fleet::set_root(s.root);
    std::string error;
    // The second round loads the module again after the first has unloaded it, so a module that
    // works only on its first load fails here.
    for (int round = 1; round <= 2; ++round) {
        doing("loading the module " + s.module);
        // Taken before the load, so that the test below sees exactly one new entry whatever
        // earlier loads have added.
        const size_t before = fleet::initlib_calls().size();
        const fleet::Module* m = fleet::load_module(s.module, &error);
        if (!m) return Fail("the module cannot be loaded: " + error);
        // Picks the first absent export in this order; null means all four are there, which the
        // calls below rely on.
        const char* missing = !m->ovcInit ? "ovcInit" : !m->ovcExit ? "ovcExit" : !m->ModuleDate ? "ModuleDate"
                              : !m->GetModuleVersion ? "GetModuleVersion" : nullptr;
        if (missing) return Fail(std::string("the module does not export ") + missing);
        doing("asking the module's date and version");
        const char* date = m->ModuleDate();
        if (!date || !*date) return Fail("ModuleDate gives no date");
        if (m->GetModuleVersion() <= 0) return Fail("GetModuleVersion gives " + std::to_string(m->GetModuleVersion()));
        if (m->initlib_calls != 1 || fleet::initlib_calls().size() != before + 1)
            return Fail("InitLib was called " + std::to_string(m->initlib_calls) + " times for the module's load " +
                        std::to_string(round) + " (once is right)");
        // InitModule is optional: its count matters only if the module exports it.
        if (m->InitModule && m->initmodule_calls != 1)
            return Fail("InitModule was called " + std::to_string(m->initmodule_calls) + " times for the module's load " +
                        std::to_string(round) + " (once is right)");
        doing("unloading the module " + s.module);
        // Both are asked: the unload must report success, and a lookup must then find no such
        // module.
        if (!fleet::unload_module(s.module) || fleet::module(s.module))
            return Fail("the module cannot be unloaded, or stays loaded");
    }
    return true;
}

bool check_flight(const Subject& s) {
    if (s.classes.empty()) return Fail("no class of Config/ names the module " + s.module);
    for (const std::string& cls : s.classes) {
        for (double dt : kSteps) {
            // A new vessel for each frame length, so a failure belongs to that length alone and
            // not to what a shorter one left behind.
            if (!alone(s, cls)) return false;
            for (int f = 0; f < kFramesPerStep; ++f) {
                doing("class " + cls + ": a frame of " + dt_text(dt));
                fleet::step(dt);
            }
            if (!sound("class " + cls + " after " + std::to_string(kFramesPerStep) + " frames of " + dt_text(dt)))
                return false;
        }
        if (!alone(s, cls)) return false;
        fleet::step(kFrame);
        // The reference is saved after one flown frame and before the pause; what the save does
        // not write is not compared.
        const std::string before = fleet::save_scenario_text();
        fleet::set_pause(true);
        doing("class " + cls + ": frames while paused");
        for (int f = 0; f < kFramesPerStep; ++f)
            if (fleet::step(kFrame)) return Fail("class " + cls + ": a frame was flown while paused");
        // Drawn before the comparison, so a HUD callback that alters saved state counts as a
        // change too.
        fleet::draw_hud(1280, 720);
        if (fleet::save_scenario_text() != before) return Fail("class " + cls + ": the vessel changed while paused");
        fleet::set_pause(false);
        fleet::set_time_accel(kTimeAccel);
        doing("class " + cls + ": frames at time acceleration 100");
        // Five steps of 2 s, 10 s in all. The pause has to be lifted first, since a paused step
        // flies no frame.
        for (int f = 0; f < kFramesPerStep; ++f) fleet::step(kFrame * kTimeAccel);
        if (!sound("class " + cls + " at time acceleration 100")) return false;
    }
    fleet::reset();
    return true;
}

bool check_roundtrip(const Subject& s) {
    // Saved, loaded and saved again, the second save is the first, byte for byte.
    auto fixed_point = [&](const std::string& name, const std::string& first) {
        // The world is emptied first, so that the second save can come only from the text of the
        // first.
        fleet::reset();
        fleet::set_root(s.root);
        std::string error;
        doing(name + ": loading its own save");
        if (!fleet::load_scenario_text(first, name, &error)) return Fail(name + ": its save does not load: " + error);
        const std::string second = fleet::save_scenario_text();
        if (second == first) return true;
        size_t line = 1, i = 0;
        while (i < first.size() && i < second.size() && first[i] == second[i]) line += first[i++] == '\n';
        auto line_at = [](const std::string& t, size_t at) {
            const size_t b = t.rfind('\n', at == 0 ? 0 : at - 1);
            const size_t start = b == std::string::npos || at == 0 ? 0 : b + 1;
            return t.substr(start, t.find('\n', start) - start);
        };
        std::string where;
        const std::string a = leave(s, "first.scn", first), b = leave(s, "second.scn", second);
        if (!a.empty()) where = " (both saves: " + a + ", " + b + ")";
        return Fail(name + ": save, load and save again differ at line " + std::to_string(line) + ": first '" +
                    line_at(first, i) + "', then '" + line_at(second, i) + "'" + where);
    };
    // Unlike the other flying checks, this one can run on scenarios alone; with no class, no
    // vessel is sent keys and the world is just flown.
    if (s.scenarios.empty() && s.classes.empty()) return Fail("the module has no class and no scenario");
    std::vector<std::pair<std::string, std::string>> starts;   // name, scenario text
    for (const std::string& file : s.scenarios) {
        fleet::reset();
        fleet::set_root(s.root);
        std::string error;
        doing("loading " + file);
        if (!fleet::load_scenario_file(file, &error)) return Fail(file + ": cannot be loaded: " + error);
        // The save made after loading is kept, not the file's own text, so the layout or number
        // format of a hand-written scenario never counts as a difference.
        starts.push_back({file, fleet::save_scenario_text()});
    }
    for (const std::string& cls : s.classes) {
        if (!alone(s, cls)) return false;
        starts.push_back({"class " + cls + " alone", fleet::save_scenario_text()});
    }
    for (const auto& [name, text] : starts) {
        if (!fixed_point(name + ", straight after load", text)) return false;
        // Every key pressed once on each of the module's vessels, then flown for a while: the
        // mechanisms have moved.
        fleet::reset();
        fleet::set_root(s.root);
        // The result needs no test: fixed_point has just loaded this same text with success.
        fleet::load_scenario_text(text, name);
        for (fleet::Vessel* v : fleet::vessels()) {
            bool ours = false;
            for (const std::string& c : s.classes) ours = ours || same_class(c, v->classname);
            // Vessels of other modules in the scenario get no keys, nor does one that cannot take
            // the focus.
            if (!ours || !fleet::set_focus(oapiGetVesselByName(v->name.c_str()))) continue;
            for (DWORD k = 1; k < kKeyCount; ++k) {
                if (is_modifier(k)) continue;
                doing(name + ": " + v->name + " given " + key_text(k, {}));
                fleet::send_key(k);
                // Closed without an answer, so no box is still open when the next key is sent.
                if (fleet::input_box().open) fleet::cancel_input_box();
            }
        }
        doing(name + ": flying after the keys");
        fleet::run(kKeysSeconds);
        if (!fixed_point(name + ", after keys moved its mechanisms", fleet::save_scenario_text())) return false;
    }
    fleet::reset();
    return true;
}

bool check_keys(const Subject& s) {
    if (s.classes.empty()) return Fail("no class of Config/ names the module " + s.module);
    for (const std::string& cls : s.classes) {
        for (const std::vector<DWORD>& mods : modifier_sets()) {
            // One vessel takes all the keys of a modifier set, so their effects pile up. With six
            // modifiers skipped that makes 249 keys and as many frames, about 5 s of flight.
            if (!alone(s, cls)) return false;
            for (DWORD k = 1; k < kKeyCount; ++k) {
                if (is_modifier(k)) continue;
                doing("class " + cls + ": " + key_text(k, mods));
                // Each key goes in twice: first as a single press, then held together with its
                // modifiers.
                fleet::send_key(k, mods);
                for (DWORD m : mods) fleet::hold_key(m);
                fleet::hold_key(k);
                fleet::step(kFrame);   // the key held for a frame: the direct-key callback
                // Must come before the next key, or this one and its modifiers would still be down
                // for it.
                fleet::release_all_keys();
                if (fleet::input_box().open) fleet::cancel_input_box();
            }
            // substr(5) drops "key 0" and leaves only the modifiers, such as "+42"; for the empty
            // set it leaves nothing.
            if (!sound("class " + cls + " after every key with modifiers " + key_text(0, mods).substr(5))) return false;
        }
    }
    fleet::reset();
    return true;
}

bool check_random_keys(const Subject& s) {
    if (s.classes.empty()) return Fail("no class of Config/ names the module " + s.module);
    std::mt19937 rng(s.seed);
    // The standard fixes mt19937's output for a seed but not that of its distributions, so the
    // plain remainder gives the same actions with every library. n must not be 0.
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    // The generator runs on from class to class, and an open input box takes extra draws.
    // Repeating a later class's failure therefore needs the same seed, class list and count, not
    // the seed alone.
    for (const std::string& cls : s.classes) {
        if (!alone(s, cls)) return false;
        for (long i = 0; i < s.random_keys; ++i) {
            // Key and modifiers are drawn for every action, also where the case below ignores
            // them.
            const DWORD k = static_cast<DWORD>(1 + pick(kKeyCount - 1));
            const std::vector<DWORD>& mods = modifier_sets()[pick(modifier_sets().size())];
            const std::string what = "class " + cls + ", seed " + std::to_string(s.seed) + ", action " + std::to_string(i);
            // Held keys stay down over the following frames until a release is drawn, so
            // combinations build up that check_keys never makes.
            switch (pick(4)) {
            case 0: doing(what + ": " + key_text(k, mods) + " pressed"); fleet::send_key(k, mods); break;
            case 1: doing(what + ": key " + std::to_string(k) + " held"); fleet::hold_key(k); break;
            case 2: doing(what + ": key " + std::to_string(k) + " released"); fleet::release_key(k); break;
            default: doing(what + ": every key released"); fleet::release_all_keys(); break;
            }
            if (fleet::input_box().open) {
                doing(what + ": answering the input box");
                // One box in four is cancelled; the others get one of kAnswers.
                if (pick(4) == 0) fleet::cancel_input_box();
                else fleet::answer_input_box(kAnswers[pick(std::size(kAnswers))]);
            }
            doing(what + ": a frame");
            // About one frame in ten lasts 1 s, so keys also meet long steps.
            fleet::step(pick(10) == 0 ? 1.0 : kFrame);
            // Checked after actions 99, 199 and so on, because each check saves the whole
            // scenario. The check after the loop covers the rest: with 250 actions, those from 200
            // to 249.
            if (i % 100 == 99 && !sound(what)) return false;
        }
        fleet::release_all_keys();
        if (!sound("class " + cls + " after " + std::to_string(s.random_keys) + " random keys, seed " +
                   std::to_string(s.seed)))
            return false;
    }
    fleet::reset();
    return true;
}

}  // namespace fleet::conformance
