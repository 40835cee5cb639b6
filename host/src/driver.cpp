// The driver API: the frame loop, keys, HUD requests, input boxes and what tests read.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <strings.h>

#include "internal.h"

namespace fs = std::filesystem;

namespace fleet {

using namespace detail;

namespace {

// Records what a vessel draws on the HUD.
class RecordingSketchpad : public oapi::Sketchpad {
public:
    explicit RecordingSketchpad(std::vector<HudText>* out) : oapi::Sketchpad(nullptr), out_(out) {}
    // Hands back the colour it replaces, so that a caller can restore it; texts already recorded
    // keep theirs.
    DWORD SetTextColor(DWORD col) override {
        DWORD old = colour_;
        colour_ = col;
        return old;
    }
    bool Text(int x, int y, const char* str, int len) override {
        if (!str || len < 0) return false;
        // At most len bytes, and never past the end of the string.
        out_->push_back({colour_, x, y, std::string(str, strnlen(str, static_cast<std::size_t>(len)))});
        return true;
    }

private:
    // Not owned: the list must outlive the sketchpad.
    std::vector<HudText>* out_;
    DWORD colour_ = 0x00FFFFFF;
};

const std::vector<HINSTANCE> kNoCalls;

}  // namespace

// ----- world ---------------------------------------------------------------------------------

void reset() {
    World& w = W();
    // Vessels go first, while the classes and modules they came from are still loaded.
    for (auto& v : w.vessels) MarkForDeletion(v.get());
    FlushDeletions();
    if (w.vessels.empty()) w.names.Clear();   // drops the erased names' places
    w.classes.clear();
    for (auto& m : w.modules) m->pinned = false;
    UnloadIdleModules();
    // Each note is unregistered while its pointer is still valid; the list is cleared only after
    // that.
    for (auto& n : w.notes) Unregister(n.get());
    w.notes.clear();
    w.simt = 0;
    w.mjd = 51544.5;
    w.dt = 0.02;
    w.tacc = 1;
    w.simstep = w.sysstep = w.systime = 0;
    w.paused = false;
    w.gravity = true;
    w.frames = 0;
    w.focus = nullptr;
    w.keys.fill(0);
    w.direct_keys.fill(0);
    w.key_queue.clear();
    w.hud.clear();
    w.nav_display = w.rcs_display = -1;
    w.box = InputBox{};
    w.camera_mode = 0;
    w.camera_polar = w.camera_azimuth = 0;
    w.show_grapple = false;
    w.warnings.clear();
    w.warnings_by_file.clear();
    w.events.clear();
    w.description.clear();
    w.script.clear();
}

void set_root(const std::string& folder) {
    W().root = folder;
    W().classes.clear();
}
const std::string& root() { return W().root; }
void set_gravity(bool on) { W().gravity = on; }
void set_mjd(double m) {
    if (Finite(m)) W().mjd = m;
}
double mjd() { return W().mjd; }
double simtime() { return W().simt; }
const std::vector<Warning>& warnings() { return W().warnings; }
void clear_warnings() {
    W().warnings.clear();
    W().warnings_by_file.clear();
}
const std::string& scenario_script() { return W().script; }
bool confined_name(const std::string& name, std::string* why) { return ConfinedName(name, why); }
std::string printable(const std::string& text) { return Printable(text); }

std::string resolve_scenario(const std::string& name) {
    std::error_code ec;
    // The name as given wins, then the one under Scenarios, then that one with .scn added. The
    // error code keeps a failed lookup from throwing; it counts as not found.
    if (fs::exists(name, ec)) return name;
    fs::path p = fs::path(W().root) / "Scenarios" / name;
    if (fs::exists(p, ec)) return p.string();
    if (p.extension() != ".scn") {
        fs::path q = p;
        // Appends instead of replacing the extension: "dock.v2" becomes "dock.v2.scn", not
        // "dock.scn".
        q += ".scn";
        if (fs::exists(q, ec)) return q.string();
    }
    // Nothing was found: the name goes back unchanged, so the caller can't tell this from a match
    // on the first test.
    return name;
}

// ----- vessels -------------------------------------------------------------------------------

OBJHANDLE create_vessel(const std::string& name, const std::string& classname, const VESSELSTATUS2* status) {
    std::string err;
    Vessel* v = CreateVessel(name, classname, status, &err);
    // The returned handle carries no reason for a failure, so the reason is kept as a warning
    // under the class name.
    if (!v) Warn(classname, 0, err);
    return HandleOf(v);
}

bool delete_vessel(OBJHANDLE h) {
    Vessel* v = AsVessel(h);
    if (!v) return false;
    // The flush follows the mark at once, where step() holds its own back until the callbacks are
    // done. Modules come last, as this vessel may have been the last to use one.
    MarkForDeletion(v);
    FlushDeletions();
    UnloadIdleModules();
    return true;
}

std::vector<Vessel*> vessels() {
    std::vector<Vessel*> out;
    out.reserve(W().vessels.size());
    for (auto& v : W().vessels) out.push_back(v.get());
    return out;
}

Vessel* vessel(OBJHANDLE h) { return AsVessel(h); }
Vessel* vessel(const std::string& name) { return FindVessel(name); }
Vessel* vessel_by_class(const std::string& classname) {
    // The first match in list order wins, and case counts here, unlike in body() and module().
    for (auto& v : W().vessels)
        if (v->classname == classname) return v.get();
    return nullptr;
}

void place(OBJHANDLE h, const VECTOR3& pos, const VECTOR3& vel) {
    Vessel* v = AsVessel(h);
    // One bad component refuses the whole call, so position and velocity are never set apart.
    if (!v || !Finite(pos) || !Finite(vel)) return;
    v->pos = pos;
    v->vel = vel;
    if (Attachment* up = v->ParentLink()) PlaceChild(up->peer);   // a held vessel stays on its point
    // Children come last because they follow the position v ended up with, which its own parent
    // may have decided.
    PlaceChildren(v);
}

void set_attitude(OBJHANDLE h, const MATRIX3& R) {
    Vessel* v = AsVessel(h);
    if (v && v->iface) v->iface->SetRotationMatrix(R);
}

const Body* body(const std::string& name) {
    for (auto& b : W().bodies)
        if (strcasecmp(b->name.c_str(), name.c_str()) == 0) return b.get();
    return nullptr;
}

VECTOR3 body_position(const std::string& name) {
    VECTOR3 p{};
    // An unknown name leaves the zero vector, which a body at the origin would give too; body()
    // tells the two apart.
    const Body* b = body(name);
    if (b) oapiGetGlobalPos(b->handle, &p);
    return p;
}

// ----- time ----------------------------------------------------------------------------------

void set_dt(double d) {
    // Zero is accepted: step() then flies a frame of no length, but run() refuses it because its
    // clock would never reach the end.
    if (Finite(d) && d >= 0) W().dt = d;
}
double dt() { return W().dt; }
void set_time_accel(double tacc) {
    // Zero is refused because step() divides by this value.
    if (Finite(tacc) && tacc > 0) W().tacc = tacc;
}
double time_accel() { return W().tacc; }
void set_pause(bool p) { W().paused = p; }
bool paused() { return W().paused; }
long frame_count() { return W().frames; }

bool step() { return step(W().dt); }

bool step(double d) {
    World& w = W();
    if (!Finite(d) || d < 0) return false;
    if (w.paused) return false;   // a paused simulation runs no callbacks and moves nothing
    // Both clocks are tried before anything is changed, so a refused frame leaves time, keys and
    // vessels as they were.
    if (!Finite(w.simt + d) || !Finite(w.mjd + d / 86400.0)) {
        char text[128];
        std::snprintf(text, sizeof text, "a frame of %g s would take the clock past any date; not flown", d);
        Warn("", 0, text);
        Log(Event::kLog, text);
        return false;
    }
    w.in_frame = true;
    w.simstep = d;
    // System time runs slower than simulated time under acceleration: a 0.02 s frame at tacc 10
    // takes 0.002 s. The value is set before the callbacks, which may read it.
    w.sysstep = d / w.tacc;

    // 1. Keys go to the focus vessel only.
    if (VESSEL2* f = V2(w.focus)) {
        // The callback works on a copy, so whatever it resets there leaves the held keys down for
        // the next frame.
        w.direct_keys = w.keys;
        f->clbkConsumeDirectKey(w.direct_keys.data());
        std::vector<KeyEvent> queue;
        // Taking the queue out first means a key queued by a handler waits for the next frame and
        // can't disturb this loop.
        queue.swap(w.key_queue);
        for (KeyEvent& e : queue) {
            // The focus is looked up again for each key, since the handler of the one before may
            // have moved it.
            VESSEL2* now = V2(w.focus);
            if (now) now->clbkConsumeBufferedKey(e.key, e.down, e.state.data());
        }
    } else {
        // With no vessel to take them, queued keys are dropped, not saved for whichever gets the
        // focus later.
        w.key_queue.clear();
    }
    // 2. Pre-step, in list order. A vessel made during the frame (in any callback of it) is
    // marked joining: no callback, propulsion or dynamics of this frame touches it. The records
    // are read for that only while some vessel is joining.
    for (std::size_t i = 0; i < w.stepping.size(); ++i) {
        // Entry i here belongs to entry i of w.vessels, so the two lists must keep the same order.
        // The loop goes by index because a callback may lengthen them.
        VESSEL2* v2 = w.stepping[i];
        if (v2 && !(!w.joined.empty() && w.vessels[i]->joining)) v2->clbkPreStep(w.simt, d, w.mjd);
    }
    // 3. Propulsion, dynamics, attached children.
    PropagateFrame(d);
    // 4. Post-step.
    for (std::size_t i = 0; i < w.stepping.size(); ++i) {
        VESSEL2* v2 = w.stepping[i];
        // The clock has not moved yet, so post-step gets the same simt and mjd as pre-step: the
        // first 0.02 s frame after a reset passes 0 to both.
        if (v2 && !(!w.joined.empty() && w.vessels[i]->joining)) v2->clbkPostStep(w.simt, d, w.mjd);
    }
    // 5. Deferred deletions and module unloads.
    w.in_frame = false;
    FlushDeletions();
    UnloadIdleModules();
    // Handles are looked up afresh after the flush, so a vessel both made and deleted in this
    // frame is passed over.
    for (OBJHANDLE h : w.joined)
        if (Vessel* v = AsVessel(h)) {
            v->joining = false;
            Restate(v);
        }
    w.joined.clear();
    // 6. Time advances.
    w.simt += d;
    w.systime += w.sysstep;
    w.mjd += d / 86400.0;
    ++w.frames;
    return true;
}

bool run(double seconds) {
    World& w = W();
    // Written as a negation so that a NaN dt is refused along with zero.
    if (!(w.dt > 0) || !Finite(seconds)) return false;
    // The margin absorbs rounding: ten frames of 0.1 s add up to just under 1, and without it
    // run(1) would fly an eleventh. Frames are not shortened to fit, so run(0.05) at 0.02 ends
    // near 0.06.
    double end = w.simt + seconds - 1e-9;
    while (w.simt < end) {
        // Paused (also by a module during the run) or a frame that cannot be flown: the run ends
        // here rather than wait for a frame that never comes.
        const double before = w.simt;
        // The second test catches a clock too large for dt to move: near 1e17 s neighbouring
        // doubles lie 16 apart, so adding 0.02 changes nothing.
        if (!step(w.dt) || !(w.simt > before)) return false;
    }
    return true;
}

// ----- keys and focus ------------------------------------------------------------------------

bool set_focus(OBJHANDLE h) {
    Vessel* v = AsVessel(h);
    if (!v || !v->iface) return false;
    if (!v->focus_enabled) return false;   // the vessel refuses the focus; it stays where it was
    Vessel* old = W().focus;
    if (old == v) return true;
    // Set before the callbacks, so that either vessel already finds the new focus if it asks. The
    // loser is told first, and both get the same two handles.
    W().focus = v;
    if (VESSEL2* o = V2(old)) o->clbkFocusChanged(false, v->handle, HandleOf(old));
    if (VESSEL2* n = V2(v)) n->clbkFocusChanged(true, v->handle, HandleOf(old));
    return true;
}

OBJHANDLE focus() { return HandleOf(W().focus); }

void hold_key(DWORD key) {
    if (key < 256) W().keys[key] = static_cast<char>(0x80);
}
void release_key(DWORD key) {
    if (key < 256) W().keys[key] = 0;
}
void release_all_keys() { W().keys.fill(0); }
bool key_held(DWORD key) { return key < 256 && (W().keys[key] & 0x80); }
const char* last_direct_keystate() { return W().direct_keys.data(); }

namespace {
std::array<char, 256> EventState(DWORD key, const std::vector<DWORD>& modifiers, bool down) {
    std::array<char, 256> s = W().keys;
    for (DWORD m : modifiers)
        if (m < 256) s[m] = static_cast<char>(0x80);
    // The key itself is written last, so a key-up event shows it released even if it is held or
    // listed as a modifier.
    if (key < 256) s[key] = down ? static_cast<char>(0x80) : 0;
    return s;
}
}  // namespace

int send_key(DWORD key, const std::vector<DWORD>& modifiers, bool down) {
    // Delivered at once, outside the frame loop, so this works while paused too; queue_key() waits
    // for the next frame.
    VESSEL2* f = V2(W().focus);
    if (!f) return 0;
    std::array<char, 256> s = EventState(key, modifiers, down);
    return f->clbkConsumeBufferedKey(key, down, s.data());
}

void queue_key(DWORD key, const std::vector<DWORD>& modifiers) {
    // The key state is captured now, not when the frame runs, so later hold_key() calls don't
    // alter these events.
    W().key_queue.push_back({key, true, EventState(key, modifiers, true)});
    W().key_queue.push_back({key, false, EventState(key, modifiers, false)});
}

// ----- HUD, notes, input boxes, camera -------------------------------------------------------

const std::vector<HudText>& draw_hud(int width, int height, int mode) {
    World& w = W();
    // Cleared even if nothing is drawn, so a focus vessel without this callback gives an empty
    // list, not the previous picture.
    w.hud.clear();
    if (VESSEL3* f = V3(w.focus)) {
        HUDPAINTSPEC hps{};
        hps.W = width;
        hps.H = height;
        hps.CX = width / 2;
        hps.CY = height / 2;
        hps.Scale = height / 40.0;
        // Whole-number division, unlike the scale: a height of 500 gives a scale of 12.5 but a
        // marker size of 16.
        hps.Markersize = height / 30;
        RecordingSketchpad skp(&w.hud);
        f->clbkDrawHUD(mode, &hps, &skp);
    }
    return w.hud;
}

const std::vector<HudText>& last_hud() { return W().hud; }
int def_nav_display() { return W().nav_display; }
int def_rcs_display() { return W().rcs_display; }

std::vector<const Annotation*> annotations() {
    std::vector<const Annotation*> out;
    for (auto& n : W().notes) out.push_back(n.get());
    return out;
}

const InputBox& input_box() { return W().box; }

bool answer_input_box(const std::string& text) {
    World& w = W();
    if (!w.box.open || !w.box.callback) return false;
    // A copy, because the callback may overwrite w.box by opening another box.
    InputBox box = w.box;
    const long serial = w.box_serial;
    // The callback takes a writable, null-terminated string, which lasts only for the call.
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    Log(Event::kBoxAnswered, box.title + ": " + text);
    bool close = box.callback(&w.box, buf.data(), box.usrdata);
    // The callback may have opened another box, even one just like it; only the one answered
    // is closed.
    if (close && w.box_serial == serial) w.box.open = false;
    // False means the callback turned the text down; the box then stays open for another answer
    // unless the callback changed it.
    return close;
}

void cancel_input_box() {
    World& w = W();
    // Only an open box is logged, and its callback is not called.
    if (w.box.open) Log(Event::kBoxCancelled, w.box.title);
    w.box.open = false;
}

void set_camera_mode(int mode) { W().camera_mode = mode; }
double camera_polar() { return W().camera_polar; }
double camera_azimuth() { return W().camera_azimuth; }
bool show_grapple_points() { return W().show_grapple; }

// ----- modules -------------------------------------------------------------------------------

std::vector<const Module*> modules() {
    std::vector<const Module*> out;
    for (auto& m : W().modules) out.push_back(m.get());
    return out;
}

const Module* module(const std::string& name) {
    for (auto& m : W().modules)
        if (strcasecmp(m->name.c_str(), name.c_str()) == 0) return m.get();
    return nullptr;
}

const Module* load_module(const std::string& name, std::string* error) {
    Module* m = LoadModule(name, error);
    // Marks a module asked for by name; reset() takes the mark off before it unloads idle modules.
    if (m) m->pinned = true;
    return m;
}

bool unload_module(const std::string& name) {
    for (auto& m : W().modules) {
        if (strcasecmp(m->name.c_str(), name.c_str()) == 0) {
            // Vessels still use this module's code, so it has to stay loaded.
            if (m->vessels > 0) return false;
            UnloadModule(m.get());
            // Leaves at once, since unloading may change the list this loop is walking.
            return true;
        }
    }
    return false;
}

long date2int_calls() { return W().date2int_calls; }
const std::vector<HINSTANCE>& initlib_calls() { return W().initlib; }

const std::vector<Event>& events() { return W().events; }
void clear_events() { W().events.clear(); }

}  // namespace fleet
