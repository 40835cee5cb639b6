// The host's own state and the helpers its parts share. Not seen by modules or tests.
#ifndef FLEET_HOST_INTERNAL_H
#define FLEET_HOST_INTERNAL_H

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "fleet/driver.h"
#include "fleet/model.h"
#include "handles.h"

namespace fleet {
namespace detail {

// A class configuration file, parsed.
struct ConfigFile {
    void* handle = nullptr;   // while a clbkSetClassCaps reads it
    std::string path;
    struct Item {
        std::string key;   // lower case
        std::string value;
        int line;
    };
    std::vector<Item> items;
    struct BlockLine {
        std::string text;
        int line;
    };
    std::vector<BlockLine> attachments;
    std::vector<BlockLine> docks;
    const Item* Find(const char* key) const;
};

// The lines of one vessel's block while its clbkLoadStateEx reads them.
struct ScenarioIn {
    void* handle = nullptr;
    std::string file;
    std::vector<std::pair<int, std::string>> lines;   // (line number, trimmed text)
    std::size_t next = 0;
    int current_line = 0;
    std::string buffer;   // what the last nextline handed out
};

struct ScenarioOut {
    void* handle = nullptr;
    std::string text;
};

// The status record handed to clbkLoadStateEx: what the standard lines set.
struct LoadState {
    VESSELSTATUS2 vs{};
    std::vector<VESSELSTATUS2::FUELSPEC> fuel;
    std::vector<VESSELSTATUS2::THRUSTSPEC> thrust;
    std::vector<int> fuel_lines, thrust_lines;   // the line each entry came from
    bool attached = false;
    int attached_line = 0;
    int child_point = 0, parent_point = 0;
    std::string parent_name;
    ScenarioIn* in = nullptr;
    Vessel* vessel = nullptr;
};

// A mesh or texture handed out by name (kept for the life of the process).
struct NamedObject {
    void* handle = nullptr;
    std::string name;
};

// A class as found and parsed once per run: its cfg path and items (empty path: not found).
struct ClassInfo {
    std::string path;
    std::shared_ptr<const ConfigFile> cfg;
};

struct KeyEvent {
    DWORD key;
    bool down;
    std::array<char, 256> state;
};

struct World {
    std::string root = ".";
    double simt = 0;
    double mjd = 51544.5;
    double dt = 0.02;
    double tacc = 1;
    double simstep = 0;   // the current frame's dt
    double sysstep = 0;
    double systime = 0;
    bool paused = false;
    bool gravity = true;
    bool in_frame = false;
    long frames = 0;

    // The vessels in list order, and beside them what the frame and the scans read of each:
    // its handle, and the interface whose step callbacks run (null for a vessel that has none
    // of its own). All three change together (AppendVessel, FlushDeletions).
    std::vector<std::unique_ptr<Vessel>> vessels;
    std::vector<OBJHANDLE> order;
    std::vector<VESSEL2*> stepping;
    std::size_t marked = 0;   // vessels marked for deletion and not yet gone
    std::vector<OBJHANDLE> joined;   // vessels made during the current frame (marked joining)
    long links = 0;           // attached parent-child pairs
    std::vector<std::unique_ptr<Module>> modules;
    std::vector<std::unique_ptr<Body>> bodies;
    HandleTable handles;
    VesselStates states;
    NameIndex names;
    // Classes by name as asked for, for this run (emptied by reset and set_root).
    std::unordered_map<std::string, ClassInfo> classes;

    Vessel* focus = nullptr;
    std::array<char, 256> keys{};
    std::array<char, 256> direct_keys{};
    std::vector<KeyEvent> key_queue;

    std::vector<HudText> hud;
    int nav_display = -1;
    int rcs_display = -1;
    std::vector<std::unique_ptr<Annotation>> notes;
    InputBox box;
    long box_serial = 0;   // counts the boxes opened, so an answer closes only its own box
    int camera_mode = 0;
    double camera_polar = 0, camera_azimuth = 0;
    bool show_grapple = false;

    std::map<std::string, std::unique_ptr<NamedObject>> mesh_handles;      // by name
    std::map<std::string, std::unique_ptr<NamedObject>> texture_handles;   // by name

    std::vector<Warning> warnings;
    std::map<std::string, long> warnings_by_file;   // how many each file gave since its last read began
    std::vector<Event> events;
    std::vector<double> scratch;   // reused by the frame: a vessel's tank masses and levels
    long date2int_calls = 0;
    std::vector<HINSTANCE> initlib;
    std::string description;
    std::string script;
};

// The one world, made when the host library is loaded: before any module is, and before the
// program that links the host runs any code of its own.
extern World* const g_world;
inline World& W() { return *g_world; }

// Gives a record its handle.
template <class T>
void* Register(T* obj, Kind k) {
    obj->handle = W().handles.Add(obj, k);
    return obj->handle;
}
// The record's handle is dead from now on.
template <class T>
void Unregister(T* obj) {
    if (!obj || !obj->handle) return;
    W().handles.Remove(obj->handle);
    obj->handle = nullptr;
}
inline bool IsLive(const void* h, Kind k) { return W().handles.Find(h, k) != nullptr; }
template <class T>
T* Get(const void* h, Kind k) {
    return static_cast<T*>(W().handles.Find(h, k));
}
// A live vessel whose interface is in place (or being made: it acts from the module's VESSEL
// constructor on).
inline Vessel* AsVessel(const void* h) { return static_cast<Vessel*>(W().handles.FindReady(h, Kind::kVessel)); }
inline OBJHANDLE HandleOf(const Vessel* v) { return v ? v->handle : nullptr; }
// Marks the vessel's row busy when the frame must read its record: it has thrusters or a parent,
// is landed, joins during this frame, or its last frame was refused.
inline void Restate(const Vessel* v) {
    if (!v->handle) return;
    std::uint32_t at = 0;
    W().states.At(HandleTable::SlotOf(v->handle), &at).busy[at] =
        !v->thrusters.empty() || v->parent_link || v->status == 1 || v->joining || v->refused_frame;
}
// A handle of this vessel's own kind k, or null.
template <class T>
T* Own(const Vessel* v, const void* h, Kind k) {
    T* t = Get<T>(h, k);
    return t && t->owner == v ? t : nullptr;
}

inline bool Finite(double x) { return std::isfinite(x); }
inline bool Finite(const VECTOR3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A warning about a line of a file. The text is shown as it is safe on a terminal (control
// bytes as \xNN, cut after a few hundred characters), and after kMaxWarningsPerFile warnings
// about one file the rest are only counted: EndWarnings(file) adds one line with that count.
constexpr long kMaxWarningsPerFile = 50;
void Warn(const std::string& file, int line, const std::string& text);
void BeginWarnings(const std::string& file);
void EndWarnings(const std::string& file);
std::string Printable(const std::string& text, std::size_t max_bytes = 300);
void Log(Event::Kind kind, const std::string& text);

// Vessels
Vessel* CreateVessel(const std::string& name, const std::string& classname, const VESSELSTATUS2* vs,
                     std::string* error, ScenarioIn* lines = nullptr, LoadState* ls = nullptr);
void DestroyVessel(Vessel* v);
void FlushDeletions();
void UnloadIdleModules();
Vessel* FindVessel(const char* name);
inline Vessel* FindVessel(const std::string& name) { return FindVessel(name.c_str()); }
void MarkForDeletion(Vessel* v);
VESSEL2* V2(Vessel* v);   // null unless the interface is a VESSEL2
VESSEL3* V3(Vessel* v);

// Names from files and callers. A confined name (a module's, a script's) is a relative path
// that stays in its folder: not empty, no '..' part, not absolute, no drive, no control
// character. A storable name (a vessel's) is one the scenario format carries back: no control
// character, ';' or ':', no blank at either end, not read as the end of the ships block.
bool ConfinedName(const std::string& name, std::string* why = nullptr);
bool StorableName(const std::string& name, std::string* why = nullptr);

// Modules and classes
Module* LoadModule(const std::string& name, std::string* error);
void UnloadModule(Module* m);
std::string FindClassConfig(const std::string& classname);
const ClassInfo& FindClass(const std::string& classname);   // found and parsed once per run
bool ParseConfigFile(const std::string& path, ConfigFile& out);
void ApplyConfigItems(Vessel* v, const ConfigFile& cfg);

// Frames and dynamics
MATRIX3 EulerToMatrix(const VECTOR3& arot_rad);
VECTOR3 MatrixToEuler(const MATRIX3& R);
MATRIX3 AxisRotation(const VECTOR3& axis, double angle);
MATRIX3 Transpose(const MATRIX3& m);
VECTOR3 SunPosition(double mjd);
Body* Earth();
void PropagateFrame(double dt);
void PlaceChildren(Vessel* parent);
void PlaceChild(Attachment* parent_point);

// Attachments
bool Attach(Vessel* parent, Attachment* parent_point, Vessel* child, Attachment* child_point);
void Detach(Attachment* parent_point, double vel);
void Unlink(Attachment* a);

// Animations
void RefreshVertexLists(Vessel* v, UINT anim);
double Progress(const Component& c, double state);

// Scenario lines
std::string FormatStandardLines(Vessel* v);
void ParseStandardLine(char* line, LoadState* ls);
LoadState* CurrentLoad();   // the record of the vessel whose lines are being read, if any
void SetCurrentLoad(LoadState* ls);
void ApplyState(Vessel* v, const VESSELSTATUS2* vs);
void CheckLoadedLevels(const Vessel* v, const LoadState& ls);
void FillStatus2(const Vessel* v, VESSELSTATUS2* vs);

}  // namespace detail
}  // namespace fleet

#endif  // FLEET_HOST_INTERNAL_H
