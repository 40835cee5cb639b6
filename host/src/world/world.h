// The world: the one record of everything the host holds, and the helpers every room uses to
// turn handles into records. Not seen by modules or tests.
#ifndef FLEET_HOST_WORLD_WORLD_H
#define FLEET_HOST_WORLD_WORLD_H

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "fleet/model.h"
#include "world/classes.h"
#include "world/fonts.h"
#include "world/module_files.h"
#include "world/handles.h"
#include "world/names.h"
#include "world/states.h"

namespace fleet {
namespace detail {

// A mesh or texture handed out by name (kept for the life of the process).
struct NamedObject {
    void* handle = nullptr;
    std::string name;
};

struct KeyEvent {
    DWORD key;
    bool down;
    std::array<char, 256> state;
};

// A vessel whose step callbacks run, and its interface that has them.
struct Stepper {
    VESSEL2* iface;
    Vessel* vessel;
};

// oapiRand's seed when none is given: a run repeats exactly unless told otherwise.
constexpr std::uint64_t kDefaultSeed = 20100830;
constexpr std::size_t kDebugStringSize = 256;

// A docking port not docked, where it is this frame (global frame): the capture scan's record.
struct FreePort {
    VECTOR3 pos, dir;
    Dock* dock;
};

// A point where a body meets the ground: its place (body frame, from the centre of mass) and its
// friction across and along its owner's axis.
struct GroundPoint {
    VECTOR3 r;
    double mu, mu_lng;
};
// A point of an assembly for its contact with the ground, in its root's frame: the point, its
// owner's x and z axes (friction acts across the first, else the second), and whether it is a
// touchdown point (else a member's centre).
struct ContactPoint {
    GroundPoint point;
    VECTOR3 across, fallback;
    bool stance;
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

    // The vessels in list order, and beside them each one's handle, which the scans by index
    // read. Both change together (CreateVessel, FlushDeletions).
    std::vector<std::unique_ptr<Vessel>> vessels;
    std::vector<OBJHANDLE> order;
    // The vessels with step callbacks of their own, in list order: all that the pre- and
    // post-step passes visit. A plain vessel's callbacks are the host's, which do nothing.
    std::vector<Stepper> steppers;
    // The vessels whose rows are listed (kFromRecord, kCoastingListed), in list order: those the
    // frame takes one by one. Made again by the next frame once stale (a row was listed or left
    // the list, or a listed vessel went).
    std::vector<Vessel*> listed;
    bool listed_stale = false;
    std::size_t marked = 0;   // vessels marked for deletion and not yet gone
    // Vessels whose clbkAnimate the frame calls: every vessel with a module at first, each
    // dropped when it is gone or its class turns out to leave clbkAnimate to the host.
    std::vector<OBJHANDLE> animating;
    std::vector<OBJHANDLE> joined;   // vessels made during the current frame (marked joining)
    long links = 0;           // attached parent-child pairs
    // Vessels that own docking ports, in the order they got their first; the capture scan reads
    // only these, and its list of free ports is reused frame after frame.
    std::vector<Vessel*> port_owners;
    std::vector<FreePort> free_ports;
    std::vector<std::pair<void*, void*>> captures;   // port pairs that meet this frame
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
    std::vector<HudItem> hud_items;
    int hud_mode = HUD_ORBIT;
    std::vector<std::unique_ptr<ModuleFile>> module_files;   // open oapiOpenFile files
    DrawingTools tools;   // fonts, pens and brushes made by modules, until released
    std::vector<std::string> hud_warned;   // HUD items already warned about (off the picture)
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
    // How many warnings each file (or class, or vessel) gave since its last read began, and
    // where its "N more" line is once it passed the cap.
    struct WarningCount {
        long n = 0;
        std::size_t more = static_cast<std::size_t>(-1);
    };
    std::map<std::string, WarningCount> warnings_by_file;
    std::vector<Event> events;
    std::vector<double> scratch;   // reused by the frame: a vessel's tank masses and levels
    std::vector<double> contact_scratch;            // reused by ground contact: impulses per point
    std::vector<unsigned char> contact_touching;    // and which points touch
    std::vector<ContactPoint> contact_points;       // an assembly's points, rebuilt near the ground
    long date2int_calls = 0;
    // oapiRand's generator: the run's seed, and the state it has reached since the last reset.
    std::uint64_t seed = kDefaultSeed;
    std::uint64_t rand_state = kDefaultSeed;
    // oapiDebugString's buffer, and what it held when last looked at (a change is an event).
    std::array<char, kDebugStringSize> debug_string{};
    std::string debug_shown;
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
inline bool Finite(double x) { return std::isfinite(x); }
// ±0 in every component: no bit set but the signs'.
inline bool IsZero(const VECTOR3& a) {
    std::uint64_t x, y, z;
    std::memcpy(&x, &a.x, sizeof x);
    std::memcpy(&y, &a.y, sizeof y);
    std::memcpy(&z, &a.z, sizeof z);
    return ((x | y | z) << 1) == 0;
}
// A finite number times zero is zero, an infinity or a NaN times zero is a NaN, and a NaN makes
// the sum a NaN: one comparison tells for all three components (the frame asks it of every
// coasting vessel).
inline bool Finite(const VECTOR3& v) { return v.x * 0.0 + v.y * 0.0 + v.z * 0.0 == 0.0; }
// Whether a vessel turns about no principal axis of its inertia, so that its spin changes by
// itself (Euler's equations). A gyroscopic term below 1e-12 of |L|·|w| (rounding) counts as none.
inline bool Tumbles(const Vessel* v) {
    const VECTOR3& w = v->avel;
    const VECTOR3& p = v->pmi;
    if ((p.x == p.y && p.y == p.z) || (w.x == 0) + (w.y == 0) + (w.z == 0) >= 2) return false;
    const VECTOR3 L = _V(p.x * w.x, p.y * w.y, p.z * w.z);
    const VECTOR3 g = crossp(L, w);
    return dotp(g, g) > 1e-24 * dotp(L, L) * dotp(w, w);
}
// Sets a vessel's row mode; the list of the vessels the frame takes one by one goes stale when
// the row joins or leaves it.
inline void SetRowMode(const Vessel* v, RowMode mode) {
    World& w = W();
    RowMode& m = w.states.Mode(HandleTable::SlotOf(v->handle));
    if (Listed(m) != Listed(mode)) w.listed_stale = true;
    m = mode;
}
// The mode of a row that coasts in the pass over the columns: turning or not.
inline RowMode CoastingMode(const VECTOR3& avel) { return IsZero(avel) ? kCoasting : kCoastingTurning; }
// Marks the vessel's row for what the frame must do with it: fly it from its record when it has
// thrusters or a parent, is landed, joins during this frame, its last frame was refused, it
// tumbles, a force was added for the coming frame, its module is asked for the force of the Sun's
// light, it is docked or it flies a navigation mode; else let it coast, in the pass over the
// columns unless it is listed already (it stays listed until a coast of it succeeds). Whatever
// changes one of these, or the angular velocity (the vessel may start or stop turning, or
// tumble), restates the vessel.
inline void Restate(const Vessel* v) {
    if (!v->handle) return;
    const bool from_record = !v->thrusters.empty() || v->parent_link || v->status == 1 || v->joining ||
                             v->refused_frame || v->loaded || v->radiation || Tumbles(v) || v->dock_root ||
                             v->navmodes;
    const RowMode now = W().states.Mode(HandleTable::SlotOf(v->handle));
    SetRowMode(v, from_record ? kFromRecord : Listed(now) ? kCoastingListed : CoastingMode(v->avel));
}
// A handle of this vessel's own kind k, or null.
template <class T>
T* Own(const Vessel* v, const void* h, Kind k) {
    T* t = Get<T>(h, k);
    return t && t->owner == v ? t : nullptr;
}


Body* Earth();
// The Sun's place for a date, seen from the Earth.
VECTOR3 SunPosition(double mjd);
// Where a vessel or a body is in the global frame; the origin for anything else. A vessel's
// place is read from its state column by the handle's slot: a scan over many vessels touches no
// record, and the common case needs no call.
void BodyGlobalPos(OBJHANDLE h, VECTOR3* pos);
inline void GlobalPos(OBJHANDLE h, VECTOR3* pos) {
    World& w = W();
    if (w.handles.IsReady(h, Kind::kVessel)) {
        *pos = w.states.Pos(HandleTable::SlotOf(h));
        return;
    }
    BodyGlobalPos(h, pos);
}
void SetTimeAcceleration(double tacc);   // ignored unless finite and positive

}  // namespace detail
}  // namespace fleet

#endif  // FLEET_HOST_WORLD_WORLD_H
