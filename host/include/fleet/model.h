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
    bool has_spec = false;
    PARTICLESTREAMSPEC spec{};
};

struct Attachment {
    void* handle = nullptr;
    Vessel* owner = nullptr;
    bool toparent = false;
    VECTOR3 pos{}, dir{}, rot{};
    std::string id;   // at most 8 characters
    bool loose = false;
    // For a point to a parent: the parent's point that holds it. For a point that holds a child:
    // the child's point. Null while free.
    Attachment* peer = nullptr;
    // Loose points: the child's orientation relative to the parent, frozen when attached.
    MATRIX3 loose_rel = identity();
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
    bool has_offset = false;
    VECTOR3 offset{};
    WORD visibility = MESHVIS_EXTERNAL;
    bool present = true;   // false once DelMesh removed it (its index stays taken)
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

// The state every frame reads (pos, vel, R, avel) lives in the host's columns, one row per
// vessel; the record's members refer to its row.
struct OAPIFUNC Vessel {
    Vessel(VECTOR3& pos, VECTOR3& vel, MATRIX3& R, VECTOR3& avel);
    Vessel(const Vessel&) = delete;
    Vessel& operator=(const Vessel&) = delete;

    OBJHANDLE handle = nullptr;
    std::string name;
    std::string classname;
    std::string cfg_path;
    Module* module = nullptr;   // null for a class defined by its cfg alone
    VESSEL* iface = nullptr;    // what ovcInit made, or the host's plain vessel
    bool plain = false;
    bool marked_for_deletion = false;
    bool constructing = false;    // inside ovcInit: the interface already acts on this vessel
    bool destroying = false;      // inside ovcExit: the interface still reads, nothing links to it
    OBJHANDLE focus_after = nullptr;   // given to oapiDeleteVessel: takes the focus if this had it
    bool joining = false;         // made during the current frame: takes part from the next one
    bool refused_frame = false;   // the last frame could not be integrated (and was warned about)
    bool animates = true;         // its class has its own clbkAnimate (until the host's own is called)

    // Definition
    double size = 1;
    double empty_mass = 0;
    VECTOR3 pmi = _V(1, 1, 1);
    VECTOR3 cross_sections = _V(1, 1, 1);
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
    bool focus_enabled = true;
    std::vector<Mesh> meshes;
    std::vector<Animation> animations;
    std::vector<std::unique_ptr<Component>> components;   // every component ever added, in order
    unsigned next_serial = 0;
    std::vector<std::unique_ptr<Tank>> tanks;
    std::vector<std::unique_ptr<Thruster>> thrusters;
    std::array<ThrusterGroup, kGroupTypes> groups{};
    std::vector<std::unique_ptr<ThrusterGroup>> user_groups;   // THGROUP_USER groups, in creation order
    Tank* default_tank = nullptr;   // SetDefaultPropellantResource; else the first tank
    double default_isp = 0;         // SetISP: the isp of thrusters made with none
    std::vector<Exhaust> exhausts;
    std::vector<std::unique_ptr<Attachment>> parent_points;   // points to a parent
    std::vector<std::unique_ptr<Attachment>> child_points;    // points that hold a child
    std::vector<std::unique_ptr<Dock>> docks;
    std::vector<std::unique_ptr<LightEmitter>> lights;
    std::vector<std::unique_ptr<ParticleStream>> streams;
    int animation_registrations = 0;   // RegisterAnimation less UnregisterAnimation calls
    std::vector<BEACONLIGHTSPEC*> beacons;

    // State (global frame; Earth at the origin)
    VECTOR3& pos;
    VECTOR3& vel;
    MATRIX3& R;
    VECTOR3& avel;    // angular velocity, vessel frame, rad/s
    int status = 0;   // 0 free, 1 landed

    // On the ground (status 1): where the vessel stands on the turning Earth (radians).
    double surf_lng = 0, surf_lat = 0, surf_hdg = 0;
    bool ground_contact = false;   // a touchdown point (or the centre) touched the ground last frame

    // Forces beside thrust and gravity: what AddForce gave for the coming frame, and what the
    // last frame had from them, the ground and the Sun's light (vessel frame, N and N m).
    VECTOR3 added_force{}, added_torque{};
    bool loaded = false;   // added_force/added_torque hold something for the coming frame
    VECTOR3 last_force{}, last_torque{};
    long loads_until = -1;   // last_force/last_torque hold until the frame count passes this
    int touchdowns = 0;           // times the vessel came down onto the ground from the air
    double touchdown_speed = 0;   // the vertical speed of the last of them (m/s, downward negative)
    bool radiation = false;   // the module's clbkGetRadiationForce is asked each frame

    // Kept by the host as attachments change: the point to a parent that is attached, and how
    // many of the child points hold a child.
    Attachment* parent_link = nullptr;
    int children_held = 0;

    // Docking: vessels docked together fly as one body. Every member names the assembly's root
    // (null while not docked) and keeps its pose in the root's frame; the root lists the members,
    // itself first.
    Vessel* dock_root = nullptr;
    std::vector<Vessel*> assembly;
    VECTOR3 dock_pos{};
    MATRIX3 dock_R = identity();

    // Navigation modes (NAVBIT_ bits), the RCS mode and the aerodynamic control mode; the
    // altitude the hold-altitude mode keeps.
    int navmodes = 0;
    int rcs_mode = RCS_ROT;
    DWORD adc_mode = 7;
    double hold_altitude = 0;
    std::uint32_t key_groups = 0;   // groups (bits by THGROUP_TYPE) the host's RCS keys hold at level 1

    double Mass() const;
    // The point to a parent that is attached, if any.
    Attachment* ParentLink() const { return parent_link; }
    Vessel* Parent() const;
    // The composed transform of one mesh group (stored mesh -> current pose, vessel frame).
    Affine GroupTransform(UINT mesh, UINT group) const;
    // A component's transform composed with its ancestors', at the current states.
    Affine ComponentTransform(const Component& c) const;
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
