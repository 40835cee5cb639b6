// fleet_soak: flies each class as a monkey would, checking after every few frames that nothing
// the host holds or saves went wrong.
//
//   fleet_soak [--frames N | --seconds S] [--seed K]
//
// Per class (N frames, or S seconds of wall time), one vessel of the class with a carrier and an
// astronaut beside it, and each frame at random: keys held and released (modifiers too, and the
// host's own flight keys),
// buffered keys sent, the open input box answered (numbers, names, junk) or cancelled, pause
// switched, time acceleration changed, vessels of any class created and deleted, the focus
// moved, the HUD drawn. The invariants: every saved scenario holds only finite numbers and
// loads again; no mass or tank is negative; every position is finite. A broken invariant prints
// what broke and exits 1. At the end: frames flown per class and the peak memory.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "fleet/driver.h"
#include "saved_values.h"

namespace {

const char* const kClasses[] = {"mq36",    "mq36_sm1",   "mq36/ev1",              "mq36/ev2",
                                "halyard", "spot_light", "amber_kite/tz49_east", "amber_kite/tz49_west",
                                "mq36/tank"};
constexpr int kModuleClasses = 8;   // the first eight; the tank is a cfg-only item

const DWORD kKeys[] = {
    OAPI_KEY_A, OAPI_KEY_B, OAPI_KEY_C, OAPI_KEY_D, OAPI_KEY_E, OAPI_KEY_F, OAPI_KEY_G, OAPI_KEY_H,
    OAPI_KEY_I, OAPI_KEY_J, OAPI_KEY_K, OAPI_KEY_L, OAPI_KEY_M, OAPI_KEY_N, OAPI_KEY_O, OAPI_KEY_P,
    OAPI_KEY_Q, OAPI_KEY_R, OAPI_KEY_S, OAPI_KEY_T, OAPI_KEY_U, OAPI_KEY_V, OAPI_KEY_W, OAPI_KEY_X,
    OAPI_KEY_Y, OAPI_KEY_Z, OAPI_KEY_NUMPAD0, OAPI_KEY_NUMPAD1, OAPI_KEY_NUMPAD2, OAPI_KEY_NUMPAD3,
    OAPI_KEY_NUMPAD4, OAPI_KEY_NUMPAD5, OAPI_KEY_NUMPAD6, OAPI_KEY_NUMPAD7, OAPI_KEY_NUMPAD8,
    OAPI_KEY_NUMPAD9, OAPI_KEY_UP, OAPI_KEY_DOWN, OAPI_KEY_LEFT, OAPI_KEY_RIGHT, OAPI_KEY_F5,
    OAPI_KEY_SPACE, OAPI_KEY_RETURN,
    // the host's own flight keys: throttles, RCS mode, navigation modes
    OAPI_KEY_ADD, OAPI_KEY_SUBTRACT, OAPI_KEY_MULTIPLY, OAPI_KEY_DECIMAL, OAPI_KEY_DIVIDE, OAPI_KEY_LBRACKET,
    OAPI_KEY_RBRACKET, OAPI_KEY_SEMICOLON, OAPI_KEY_APOSTROPHE,
};
const DWORD kModifiers[] = {OAPI_KEY_LSHIFT, OAPI_KEY_RSHIFT, OAPI_KEY_LCONTROL, OAPI_KEY_RCONTROL, OAPI_KEY_LALT};
const char* const kAnswers[] = {"", "0", "1", "150", "-5", "1e300", "nan", "inf", "45", "Carrier", "Carrier 1",
                                "Carrier 99", "EV1", "Earth", "Sun 2", "Target 0", "x y z", "   "};

[[noreturn]] void Broken(const std::string& cls, long frame, const std::string& what) {
    std::fprintf(stderr, "fleet_soak: %s, frame %ld: %s\n", cls.c_str(), frame, what.c_str());
    std::exit(1);
}

void Check(const std::string& cls, long frame) {
    for (fleet::Vessel* v : fleet::vessels()) {
        if (!(v->Mass() >= 0)) Broken(cls, frame, v->name + ": mass " + std::to_string(v->Mass()));
        for (const auto& t : v->tanks)
            if (!(t->mass >= 0)) Broken(cls, frame, v->name + ": a tank holds " + std::to_string(t->mass));
        if (!std::isfinite(v->pos.x) || !std::isfinite(v->pos.y) || !std::isfinite(v->pos.z))
            Broken(cls, frame, v->name + ": position is no finite number");
    }
    const std::string saved = fleet::save_scenario_text();
    const std::string bad = FirstNonFiniteLine(saved);
    if (!bad.empty()) Broken(cls, frame, "saved a value that is no finite number: " + bad);
}

// The saved scenario loads again, with as many vessels.
void CheckReload(const std::string& cls, long frame) {
    const std::string saved = fleet::save_scenario_text();
    const std::size_t count = fleet::vessels().size();
    const double dt = fleet::dt(), tacc = fleet::time_accel();
    const bool paused = fleet::paused();
    fleet::reset();
    fleet::set_root(FLEET_SOAK_ROOT);
    std::string err;
    if (!fleet::load_scenario_text(saved, "soak.scn", &err)) Broken(cls, frame, "the saved scenario does not load: " + err);
    if (fleet::vessels().size() != count) Broken(cls, frame, "the saved scenario loads with other vessels");
    fleet::set_dt(dt);
    fleet::set_time_accel(tacc);
    fleet::set_pause(paused);
    fleet::clear_warnings();
}

OBJHANDLE Make(const std::string& name, const std::string& cls, const VECTOR3& pos) {
    VESSELSTATUS2 vs{};
    vs.version = 2;
    vs.rpos = pos;
    return fleet::create_vessel(name, cls, &vs);
}

long Soak(const std::string& cls, long frames, double seconds, std::mt19937& rng) {
    fleet::reset();
    fleet::set_root(FLEET_SOAK_ROOT);
    fleet::set_gravity(true);
    Make("Carrier", "mq36_sm1", _V(7.0e6, 0, 0));
    Make("EV1", "mq36/ev1", _V(7.0e6, 0, 15));
    OBJHANDLE main = Make("Subject", cls, _V(7.0e6, 0, 5));
    if (!main) Broken(cls, 0, "cannot create the vessel");
    fleet::set_focus(main);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    auto chance = [&](int per_thousand) { return static_cast<int>(rng() % 1000) < per_thousand; };
    const auto start = std::chrono::steady_clock::now();
    long made = 0, f = 0, answered = 0;
    for (;; ++f) {
        if (frames > 0 && f >= frames) break;
        if (frames <= 0 && std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= seconds)
            break;
        if (chance(60)) fleet::hold_key(kKeys[pick(std::size(kKeys))]);
        if (chance(80)) fleet::release_key(kKeys[pick(std::size(kKeys))]);
        if (chance(5)) fleet::hold_key(kModifiers[pick(std::size(kModifiers))]);
        if (chance(150)) fleet::release_key(kModifiers[pick(std::size(kModifiers))]);
        if (chance(120)) {
            std::vector<DWORD> mods;
            if (chance(300)) mods.push_back(kModifiers[pick(std::size(kModifiers))]);
            fleet::send_key(kKeys[pick(std::size(kKeys))], mods);
        }
        if (fleet::input_box().open && chance(300)) {
            if (chance(200)) fleet::cancel_input_box();
            else fleet::answer_input_box(kAnswers[pick(std::size(kAnswers))]);
            ++answered;
        }
        if (chance(5)) fleet::set_pause(!fleet::paused());
        if (chance(5)) fleet::set_time_accel(std::vector<double>{1, 1, 10, 100}[pick(4)]);
        if (chance(4) && fleet::vessels().size() < 10) {
            const std::string name = "M" + std::to_string(++made);
            Make(name, kClasses[pick(std::size(kClasses))], _V(7.0e6, 10.0 * pick(5), 10.0 * pick(5)));
        }
        if (chance(3) && fleet::vessels().size() > 1) {
            std::vector<fleet::Vessel*> all = fleet::vessels();
            fleet::delete_vessel(oapiGetVesselByName(all[pick(all.size())]->name.c_str()));
        }
        if (chance(8) && !fleet::vessels().empty()) {
            std::vector<fleet::Vessel*> all = fleet::vessels();
            fleet::set_focus(oapiGetVesselByName(all[pick(all.size())]->name.c_str()));
        }
        fleet::step(0.02 * fleet::time_accel());
        if (chance(30)) fleet::draw_hud(1280, 720);
        if (f % 25 == 0) Check(cls, f);
        if (f % 500 == 499) CheckReload(cls, f);
        fleet::clear_events();
        if (fleet::warnings().size() > 1000) fleet::clear_warnings();
    }
    Check(cls, f);
    std::printf("%-22s %8ld frames, %3ld vessels made, %3zu at the end, %3ld input boxes answered\n", cls.c_str(), f,
                made, fleet::vessels().size(), answered);
    std::fflush(stdout);   // one line per class as it ends, also into a pipe (CI's log): the soak's progress
    fleet::release_all_keys();
    fleet::reset();
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    long frames = 0;
    double seconds = 0;
    unsigned seed = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--frames")) frames = std::atol(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--seconds")) seconds = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--seed")) seed = static_cast<unsigned>(std::atol(argv[i + 1]));
    }
    if (frames <= 0 && !(seconds > 0)) frames = 1500;
    std::mt19937 rng(seed);
    long total = 0;
    for (int c = 0; c < kModuleClasses; ++c) {
        total += Soak(kClasses[c], frames, seconds / kModuleClasses, rng);
    }
    double peak_mb = 0;
#ifndef _WIN32
    struct rusage ru {};
    if (getrusage(RUSAGE_SELF, &ru) == 0) peak_mb = ru.ru_maxrss / 1024.0;
#endif
    std::printf("soak: %ld frames, seed %u, peak memory %.1f MB\n", total, seed, peak_mb);
    return 0;
}
