// What the headless host holds: vessels with their definitions and state, the modules, and the
// world around them. Tests and scripts read these records through the driver API (driver.h);
// only the host writes them.
#ifndef FLEET_MODEL_H
#define FLEET_MODEL_H

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Orbitersdk.h"
#include "fleet/compact.h"

namespace fleet {

struct Vessel;
struct Module;

// x -> R·x + t
struct Affine {
    MATRIX3 R = identity();
    VECTOR3 t = _V(0, 0, 0);
    VECTOR3 Apply(const VECTOR3& x) const { return mul(R, x) + t; }
    VECTOR3 ApplyDir(const VECTOR3& x) const { return mul(R, x); }
};
// (a ∘ b)(x) = a(b(x))
OAPIFUNC Affine Compose(const Affine& a, const Affine& b);

// Each record a module can be handed carries the handle it is known by (driver.h's calls take
// and give the same handles). A handle is not the record's address, and once the record is gone
// it names nothing, ever.

struct Tank {
    void* handle = nullptr;
    Vessel* owner = nullptr;
    double maxmass = 0;
    double mass = 0;
    double efficiency = 1;
};

struct Thruster {
    void* handle = nullptr;
    Vessel* owner = nullptr;
    VECTOR3 pos{}, dir{};
    double maxth0 = 0, isp0 = 0, isp_ref = 0, p_ref = 0;
    Tank* tank = nullptr;
    double level = 0;
    // While a level is set for one frame only (SetThrusterLevel_SingleStep): the level to go
    // back to after the frame; negative otherwise.
    double held_level = -1;
};

struct ThrusterGroup {
    void* handle = nullptr;   // a new one each time the group is created
    Vessel* owner = nullptr;
    THGROUP_TYPE type = THGROUP_MAIN;   // THGROUP_USER for a user group
    bool exists = false;
    std::vector<Thruster*> thrusters;
};
constexpr int kGroupTypes = THGROUP_ATT_BACK + 1;

// A vessel's thruster groups, one of each type. Most vessels have none, so they live apart from
// the record, all made (empty) when the first is; until then every type reads as a group that
// does not exist.
class OAPIFUNC ThrusterGroups {
public:
    const ThrusterGroup& operator[](int type) const;
    // The group of a type, to be changed: null while there are none; Make makes them all.
    ThrusterGroup* Find(int type) { return all_ ? &(*all_.get())[static_cast<std::size_t>(type)] : nullptr; }
    ThrusterGroup& Make(int type);
    // Every group: none before the first is made, then one of each type.
    ThrusterGroup* begin() { return all_ ? all_.get()->data() : nullptr; }
    ThrusterGroup* end() { return all_ ? all_.get()->data() + kGroupTypes : nullptr; }
    const ThrusterGroup* begin() const { return all_ ? all_.get()->data() : nullptr; }
    const ThrusterGroup* end() const { return all_ ? all_.get()->data() + kGroupTypes : nullptr; }

private:
    Lazy<std::array<ThrusterGroup, kGroupTypes>> all_;
};

struct Exhaust {
    Thruster* thruster = nullptr;
    double lscale = 0, wscale = 0, lofs = 0;
    bool has_pos = false;   // pos/dir given explicitly, else the thruster's
    VECTOR3 pos{}, dir{};
    SURFHANDLE tex = nullptr;
};

// A particle stream: an exhaust stream follows its thruster's level, a particle stream the level
// its module points at (read live).
struct ParticleStream {
    void* handle = nullptr;
    Vessel* owner = nullptr;
    THRUSTER_HANDLE thruster = nullptr;   // exhaust streams: dead once the thruster is deleted
    bool has_pos = false;                 // pos given, else the thruster's
    VECTOR3 pos{}, dir{};
    const double* level = nullptr;
    bool has_params = false;
    PARTICLESTREAMSPEC params{};   // the stream's look, as the module gave it
};

struct Attachment {
    void* handle = nullptr;
    Vessel* owner = nullptr;
    VECTOR3 pos{}, dir{}, rot{};
    std::string id;   // at most 8 characters
    // For a point to a parent: the parent's point that holds it. For a point that holds a child:
    // the child's point. Null while free.
    Attachment* peer = nullptr;
    bool toparent = false;
    bool loose = false;
};

struct Dock {
    void* handle = nullptr;
    Vessel* owner = nullptr;
    VECTOR3 pos{}, dir{}, rot{};
    Dock* mate = nullptr;          // the port of the other vessel while docked
    void* parted_from = nullptr;   // the port it last parted from: no capture with it until apart
};

struct Mesh {
    std::string name;
    VECTOR3 offset{};
    bool has_offset = false;
    bool present = true;   // false once DelMesh removed it (its index stays taken)
    WORD visibility = MESHVIS_EXTERNAL;
};

struct Component;

struct Animation {
    double initial = 0;
    double state = 0;
    bool deleted = false;
    std::vector<Component*> components;   // in creation order
};

struct Component {
    void* handle = nullptr;
    UINT anim = 0;
    double state0 = 0, state1 = 1;
    const MGROUP_TRANSFORM* trans = nullptr;
    Component* parent = nullptr;
    std::vector<Component*> children;
    std::vector<VECTOR3> captured;   // local vertex lists: the vectors as they were when added
    unsigned serial = 0;             // creation order within the vessel
    bool alive = true;
    // A deleted component leaves the mesh in the pose it had: its transform at that moment, and
    // the mesh groups it moved (copied, since the module may free its transform object).
    Affine frozen;
    UINT frozen_mesh = 0;
    bool frozen_whole_mesh = false;
    std::vector<UINT> frozen_groups;
};

struct Emitter {
    std::unique_ptr<LightEmitter> light;
};

// Definition items most vessels leave at their defaults (a class cfg alone gives none of them
// but the camera offset). They live apart from the vessel record, made when one is first set.
struct VesselDetails {
    std::array<double, 4> cw = {0, 0, 0, 0};
    VECTOR3 rot_drag{};
    std::array<VECTOR3, 3> touchdown{};   // the first three touchdown points
    std::vector<TOUCHDOWNVTX> touchdown_points;   // every touchdown point (none: the centre)
    double cog_elev = 0;
    // Friction of the three-point form's points (SetSurfaceFrictionCoeff): across the vessel's
    // axis (x) and along it (z).
    double surface_mu = 3.0, surface_mu_lng = 0.1;
    VECTOR3 camera_offset{};
    VECTOR3 camera_dir = _V(0, 0, 1);
    double camera_tilt = 0;
    double vis_limit = 0, spot_limit = -1;
    Tank* default_tank = nullptr;   // SetDefaultPropellantResource; else the first tank
    double default_isp = 0;         // SetISP: the isp of thrusters made with none
};

// The state of motion only some vessels have, kept apart from the record and made when first
// set: where a landed vessel stands and how it came down, the forces beside thrust and gravity,
// and a loose link's frozen orientation.
struct VesselDynamics {
    // On the ground (status 1): where the vessel stands on the turning Earth (radians).
    double surf_lng = 0, surf_lat = 0, surf_hdg = 0;
    int touchdowns = 0;           // times the vessel came down onto the ground from the air
    double touchdown_speed = 0;   // the vertical speed of the last of them (m/s, downward negative)
    // Forces beside thrust and gravity (vessel frame, N and N m): what AddForce gave for the
    // coming frame, and what the last frame had from them, the ground and the Sun's light.
    VECTOR3 added_force{}, added_torque{};
    VECTOR3 last_force{}, last_torque{};
    // While a loose point holds the vessel: its orientation relative to its parent's, frozen
    // when attached.
    MATRIX3 loose_rel = identity();
    // While docked: the vessel's pose in its assembly root's frame.
    VECTOR3 dock_pos{};
    MATRIX3 dock_R = identity();
    // A landed assembly's root: its pose in the Earth-fixed frame.
    VECTOR3 ground_pos{};
    MATRIX3 ground_R = identity();
};

// What the vessels of one class share: the class name as they were asked for by, and the path
// of the class's cfg file. Each of them holds it, so it outlives the host's cache of classes.
struct VesselClass {
    std::string name;
    std::string cfg_path;
};

// A vessel. The state every frame reads (pos, vel, R, avel) lives in the host's columns, one row
// per vessel; the record's members refer to its row. The record holds what the frame and the
// lookups read and the definition most vessels have; its lists cost a pointer each while empty,
// and what most vessels leave at its defaults lives apart (groups, details, loads).
struct OAPIFUNC Vessel {
    Vessel(VECTOR3& pos, VECTOR3& vel, MATRIX3& R, VECTOR3& avel, std::shared_ptr<const VesselClass> cls);
    Vessel(const Vessel&) = delete;
    Vessel& operator=(const Vessel&) = delete;

    OBJHANDLE handle = nullptr;
    std::string name;
    const std::string& classname;   // the class's, shared with the other vessels of the class
    const std::string& cfg_path;
    Module* module = nullptr;   // null for a class defined by its cfg alone
    VESSEL* iface = nullptr;    // what ovcInit made, or the host's plain vessel

    // State (global frame; Earth at the origin)
    VECTOR3& pos;
    VECTOR3& vel;
    MATRIX3& R;
    VECTOR3& avel;    // angular velocity, vessel frame, rad/s
    // Kept by the host as attachments change: the point to a parent that is attached.
    Attachment* parent_link = nullptr;
    long loads_until = -1;   // the last frame's loads hold until the frame count passes this
    int status = 0;          // 0 free, 1 landed

    bool plain = false;
    bool marked_for_deletion = false;
    bool constructing = false;    // inside ovcInit: the interface already acts on this vessel
    bool destroying = false;      // inside ovcExit: the interface still reads, nothing links to it
    bool joining = false;         // made during the current frame: takes part from the next one
    bool refused_frame = false;   // the last frame could not be integrated (and was warned about)
    bool ground_contact = false;   // a touchdown point (or the centre) touched the ground last frame
    bool loaded = false;      // AddForce gave a force for the coming frame (in the loads)
    bool radiation = false;   // the module's clbkGetRadiationForce is asked each frame
    bool animates = true;     // its class has its own clbkAnimate (until the host's own is called)
    OBJHANDLE focus_after = nullptr;   // given to oapiDeleteVessel: takes the focus if this had it

    // Definition
    bool focus_enabled = true;
    double size = 1;
    double empty_mass = 0;
    VECTOR3 pmi = _V(1, 1, 1);
    VECTOR3 cross_sections = _V(1, 1, 1);
    CompactVector<Mesh> meshes;
    CompactVector<Animation> animations;
    // Every component ever added, in order (a deleted one stays, no longer alive): its place here
    // is its serial.
    CompactVector<std::unique_ptr<Component>> components;
    CompactVector<std::unique_ptr<Tank>> tanks;
    CompactVector<std::unique_ptr<Thruster>> thrusters;
    ThrusterGroups groups;
    CompactVector<std::unique_ptr<ThrusterGroup>> user_groups;   // THGROUP_USER groups, in creation order
    CompactVector<Exhaust> exhausts;
    CompactVector<std::unique_ptr<Attachment>> parent_points;   // points to a parent
    CompactVector<std::unique_ptr<Attachment>> child_points;    // points that hold a child
    CompactVector<std::unique_ptr<Dock>> docks;
    CompactVector<std::unique_ptr<LightEmitter>> lights;
    CompactVector<std::unique_ptr<ParticleStream>> streams;
    int animation_registrations = 0;   // RegisterAnimation less UnregisterAnimation calls
    CompactVector<BEACONLIGHTSPEC*> beacons;

    // Docking: vessels docked together fly as one body. Every member names the assembly's root
    // (null while not docked) and keeps its pose in the root's frame (in the dynamics); the root
    // lists the members, itself first.
    Vessel* dock_root = nullptr;
    CompactVector<Vessel*> assembly;

    // Navigation modes (NAVBIT_ bits), the RCS mode and the aerodynamic control mode; the
    // altitude the hold-altitude mode keeps.
    int navmodes = 0;
    int rcs_mode = RCS_ROT;
    DWORD adc_mode = 7;
    std::uint32_t key_groups = 0;   // groups (bits by THGROUP_TYPE) the host's RCS keys hold at level 1
    double hold_altitude = 0;

    // The definition items most vessels leave at their defaults (VesselDetails).
    const std::array<double, 4>& cw() const { return Details().cw; }
    const VECTOR3& rot_drag() const { return Details().rot_drag; }
    const std::array<VECTOR3, 3>& touchdown() const { return Details().touchdown; }
    const std::vector<TOUCHDOWNVTX>& touchdown_points() const { return Details().touchdown_points; }
    double cog_elev() const { return Details().cog_elev; }
    double surface_mu() const { return Details().surface_mu; }
    double surface_mu_lng() const { return Details().surface_mu_lng; }
    const VECTOR3& camera_offset() const { return Details().camera_offset; }
    const VECTOR3& camera_dir() const { return Details().camera_dir; }
    double camera_tilt() const { return Details().camera_tilt; }
    double vis_limit() const { return Details().vis_limit; }
    double spot_limit() const { return Details().spot_limit; }
    Tank* default_tank() const { return Details().default_tank; }
    double default_isp() const { return Details().default_isp; }
    // The details: the defaults while the vessel has none of its own.
    const VesselDetails& Details() const { return details_ ? *details_ : DefaultDetails(); }
    // The details, to be changed: made with their defaults if the vessel has none yet.
    VesselDetails& EditDetails();

    // The state of motion only some vessels have (VesselDynamics): the defaults (zero, an
    // identity) until made.
    int touchdowns() const { return Dynamics().touchdowns; }
    double touchdown_speed() const { return Dynamics().touchdown_speed; }
    const VesselDynamics& Dynamics() const { return dynamics_ ? *dynamics_ : DefaultDynamics(); }
    VesselDynamics& EditDynamics();   // made with its defaults if the vessel has none yet
    bool HasDynamics() const { return static_cast<bool>(dynamics_); }

    double Mass() const;
    // The point to a parent that is attached, if any.
    Attachment* ParentLink() const { return parent_link; }
    Vessel* Parent() const;
    // The composed transform of one mesh group (stored mesh -> current pose, vessel frame).
    Affine GroupTransform(UINT mesh, UINT group) const;
    // A component's transform composed with its ancestors', at the current states.
    Affine ComponentTransform(const Component& c) const;

private:
    static const VesselDetails& DefaultDetails();
    static const VesselDynamics& DefaultDynamics();
    std::shared_ptr<const VesselClass> class_;   // what classname and cfg_path refer to
    Lazy<VesselDetails> details_;
    Lazy<VesselDynamics> dynamics_;
};

struct Module {
    std::string name;
    std::string path;
    void* library = nullptr;
    HINSTANCE instance = nullptr;
    int initlib_calls = 0;   // InitLib calls that named this module's instance
    int initmodule_calls = 0;   // times its InitModule (or opcDLLInit) was called: 1 when it has one
    int vessels = 0;         // live vessels of its classes
    bool pinned = false;     // loaded by the driver for its own sake: kept while idle
    VESSEL* (*ovcInit)(OBJHANDLE, int) = nullptr;
    void (*ovcExit)(VESSEL*) = nullptr;
    const char* (*ModuleDate)() = nullptr;
    int (*GetModuleVersion)() = nullptr;
    // The optional start and end hooks: InitModule, else opcDLLInit; ExitModule, else opcDLLExit.
    void (*InitModule)(HINSTANCE) = nullptr;
    void (*ExitModule)(HINSTANCE) = nullptr;
};

struct Body {
    void* handle = nullptr;
    std::string name;
    double radius = 0;
    double mass = 0;
};

struct Annotation {
    void* handle = nullptr;
    bool exclusive = false;
    double size = 1;
    VECTOR3 colour{};
    double x1 = 0, y1 = 0, x2 = 1, y2 = 1;
    std::string text;
};

struct HudText {
    DWORD colour;
    int x, y;
    std::string text;   // Windows-1252 bytes
};

// A font as the HUD's sketchpad draws with it (fleet::hud_text_width gives its metric).
struct HudFont {
    int height = 0;      // pixels
    bool prop = false;   // proportional, else every character is as wide as the next
    std::string face;
    int style = 0;         // FONT_BOLD | FONT_ITALIC | FONT_UNDERLINE
    int orientation = 0;   // tenths of a degree, counter-clockwise
};

// One thing drawn on the HUD, in the order drawn, with the sketchpad's state at that moment.
// Points are on the HUD picture (the origin added).
struct HudItem {
    enum Kind { kText, kTextBox, kPixel, kLine, kRectangle, kEllipse, kPolygon, kPolyline };
    Kind kind = kText;
    std::vector<std::array<int, 2>> points;   // text: its place; box/rectangle/ellipse: two corners
    std::string text;                         // text and text box: Windows-1252 bytes
    int width = 0;                            // text: its width by the font metric
    DWORD text_colour = 0, background = 0;    // text colour; pixel: its colour
    bool opaque = false;                      // text on a filled background
    int halign = 0, valign = 0;               // oapi::Sketchpad::TAlign_horizontal / _vertical
    HudFont font;
    int pen_style = 1, pen_width = 1;         // pen style 0: outlines are not drawn
    DWORD pen_colour = 0;
    bool filled = false;                      // a brush is set: closed shapes are filled
    DWORD brush_colour = 0;
};

struct InputBox {
    bool open = false;
    std::string title;
    std::string preset;
    int vislen = 20;
    bool (*callback)(void*, char*, void*) = nullptr;
    void* usrdata = nullptr;
};

struct Warning {
    std::string file;
    int line = 0;
    std::string text;
};

// A thing that happened, for the runner's log and for scripts (never asserted on by tests).
struct Event {
    enum Kind { kCreated, kDeleted, kAttached, kDetached, kNote, kNoteGone, kBoxOpened, kBoxAnswered, kBoxCancelled, kLog };
    Kind kind;
    double simt;
    std::string text;
};

}  // namespace fleet

#endif  // FLEET_MODEL_H
