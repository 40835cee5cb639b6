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

namespace fleet {
namespace detail {

// What a handle handed to a module points at. Every handle the host gives out is registered
// here while it is live, so a null, stale or foreign handle is recognised and refused.
enum class Kind : unsigned char {
    kVessel, kBody, kAttachment, kTank, kThruster, kGroup, kComponent, kDock, kNote,
    kMesh, kTexture, kConfig, kScenarioIn, kScenarioOut,
};

// A class configuration file, parsed.
struct ConfigFile {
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
    std::string file;
    std::vector<std::pair<int, std::string>> lines;   // (line number, trimmed text)
    std::size_t next = 0;
    int current_line = 0;
    std::string buffer;   // what the last nextline handed out
};

struct ScenarioOut {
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

    std::vector<std::unique_ptr<Vessel>> vessels;
    std::vector<std::unique_ptr<Module>> modules;
    std::vector<std::unique_ptr<Body>> bodies;
    std::unordered_map<const void*, Kind> live;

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

    std::map<std::string, std::unique_ptr<std::string>> mesh_handles;      // by name
    std::map<std::string, std::unique_ptr<std::string>> texture_handles;   // by name

    std::vector<Warning> warnings;
    std::vector<Event> events;
    std::vector<double> scratch;   // reused by the frame: a vessel's tank masses and levels
    long date2int_calls = 0;
    std::vector<HINSTANCE> initlib;
    std::string description;
    std::string script;
};

World& W();

inline void Register(const void* p, Kind k) { W().live[p] = k; }
inline void Unregister(const void* p) { W().live.erase(p); }
inline bool IsLive(const void* p, Kind k) {
    if (!p) return false;
    auto it = W().live.find(p);
    return it != W().live.end() && it->second == k;
}
template <class T>
T* Get(const void* p, Kind k) {
    return IsLive(p, k) ? static_cast<T*>(const_cast<void*>(p)) : nullptr;
}
inline Vessel* AsVessel(const void* h) {
    Vessel* v = Get<Vessel>(h, Kind::kVessel);
    return v && !v->iface && !v->constructing ? nullptr : v;
}
// A handle of this vessel's own kind k, or null.
template <class T>
T* Own(const Vessel* v, const void* h, Kind k) {
    T* t = Get<T>(h, k);
    return t && t->owner == v ? t : nullptr;
}

inline bool Finite(double x) { return std::isfinite(x); }
inline bool Finite(const VECTOR3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void Warn(const std::string& file, int line, const std::string& text);
void Log(Event::Kind kind, const std::string& text);

// Vessels
Vessel* CreateVessel(const std::string& name, const std::string& classname, const VESSELSTATUS2* vs,
                     std::string* error, ScenarioIn* lines = nullptr, LoadState* ls = nullptr);
void DestroyVessel(Vessel* v);
void FlushDeletions();
void UnloadIdleModules();
Vessel* FindVessel(const std::string& name);
int IndexOf(const Vessel* v);
VESSEL2* V2(Vessel* v);   // null unless the interface is a VESSEL2
VESSEL3* V3(Vessel* v);

// Modules and classes
Module* LoadModule(const std::string& name, std::string* error);
void UnloadModule(Module* m);
std::string FindClassConfig(const std::string& classname);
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
