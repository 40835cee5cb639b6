// The driver API: the world's settings, its root folder, warnings, bodies.
#include "fleet/driver.h"

#include <cstring>
#include <filesystem>

#include "world/modules.h"
#include "world/names.h"
#include "world/text.h"
#include "world/vessels.h"
#include "world/world.h"

namespace fs = std::filesystem;

namespace fleet {

using namespace detail;

// Brings the world back to its starting state and holds the settings, warnings, scenario names and
// body lookups that belong to the world as a whole. The reset takes vessels down before classes
// and modules, because the later steps depend on nothing using them any more. The root folder, the
// seed and the bodies are not reassigned by it, so they carry over into the next run.
void reset() {
    World& w = W();
    CloseModuleFiles();
    for (auto& v : w.vessels) MarkForDeletion(v.get());
    FlushDeletions();
    if (w.vessels.empty()) w.names.Clear();   // drops the erased names' places
    w.classes.clear();
    // Pins are lifted first, so that modules loaded by request can be unloaded as idle along with
    // the rest.
    for (auto& m : w.modules) m->pinned = false;
    UnloadIdleModules();
    // The notes leave the handle registry while they still exist; clearing the list first would
    // leave it pointing at freed objects.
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
    w.hud_mode = HUD_ORBIT;
    w.hud_items.clear();
    w.hud_warned.clear();
    w.box = InputBox{};
    w.camera_mode = 0;
    w.camera_polar = w.camera_azimuth = 0;
    w.show_grapple = false;
    w.warnings.clear();
    w.warnings_by_file.clear();
    w.events.clear();
    w.description.clear();
    w.script.clear();
    w.rand_state = w.seed;   // each run from an empty world draws the same numbers
    w.debug_string.fill('\0');
    w.debug_shown.clear();
}

void set_seed(std::uint64_t seed) {
    W().seed = seed;
    // The running state restarts too, so the new seed takes effect at once and not at the next
    // reset.
    W().rand_state = seed;
}
std::uint64_t seed() { return W().seed; }

void set_root(const std::string& folder) {
    W().root = folder;
    // Classes read under the former root must not answer for the new one.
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
const std::string& scenario_description() { return W().description; }
bool confined_name(const std::string& name, std::string* why) { return ConfinedName(name, why); }
std::string printable(const std::string& text) { return Printable(text); }

// Tries the name as given, then under the root's Scenarios folder, then there with .scn added. For
// "Test" that ends at Scenarios/Test.scn. If nothing exists the name comes back unchanged, so the
// result is no proof that a file is there.
std::string resolve_scenario(const std::string& name) {
    std::error_code ec;
    if (fs::exists(name, ec)) return name;
    fs::path p = fs::path(W().root) / "Scenarios" / name;
    if (fs::exists(p, ec)) return p.string();
    if (p.extension() != ".scn") {
        fs::path q = p;
        // Appending keeps a dot that belongs to the name: "run.2" becomes "run.2.scn", where
        // replacing the extension would give "run.scn".
        q += ".scn";
        if (fs::exists(q, ec)) return q.string();
    }
    return name;
}

const Body* body(const std::string& name) {
    for (auto& b : W().bodies)
        if (_stricmp(b->name.c_str(), name.c_str()) == 0) return b.get();
    return nullptr;
}

VECTOR3 body_position(const std::string& name) {
    // Starts as zero, which is also what an unknown name returns.
    VECTOR3 p{};
    const Body* b = body(name);
    if (b) GlobalPos(b->handle, &p);
    return p;
}

}  // namespace fleet
