// mq36_ev1 / mq36_ev2: the EVA astronauts.
//
// One source built twice (EV_NUMBER 1 or 2). An astronaut stands on a parent's attachment point
// by its hold point, changes its pose with the arrow keys (the helmet light and camera follow
// the head, the hand point follows the wrist), grapples and releases objects by their "GS"
// points, and ends its excursion at another vessel's docking port. EV1 can also move and turn
// along the point that holds it, from the numeric keypad. Everything that tells the two apart
// is in the configuration row below.

#include <cmath>

#include "Orbitersdk.h"
#include "frame/angles.h"
#include "frame/hud.h"
#include "frame/keys.h"
#include "frame/points.h"
#include "frame/lights.h"
#include "frame/module.h"
#include "frame/state.h"

namespace {

// One line of the key-help overlay.
struct HudRow {
    enum Item { kLight, kGrip, kMode, kEndEva, kPoints } item;
    int row;
};

struct AstronautConfig {
    const char* mesh;
    VECTOR3 hold_pos, hold_dir, hold_rot;
    // Keypad movement on the parent point, the mode key, the "PAT" line and the mode in "TCH".
    bool moves_on_parent;
    // The first-step state in which the first post-step refreshes the head: EV1 counts its
    // first pre-step (state 1) before it, EV2 has only the refresh flag (state 0).
    int refresh_state;
    HudRow hud[5];
    int hud_rows;
};

}  // namespace

#if EV_NUMBER == 1
#define EV_CLASS mq36_ev1
namespace {
const AstronautConfig kConfig = {
    "mq36/mq36_astro1",
    {{0, 0, 0}}, {{0, -1, 0}}, {{0, 0, 1}},
    true,
    1,
    {{HudRow::kLight, 168}, {HudRow::kGrip, 184}, {HudRow::kMode, 200}, {HudRow::kEndEva, 248},
     {HudRow::kPoints, 232}},
    5,
};
}  // namespace
#elif EV_NUMBER == 2
#define EV_CLASS mq36_ev2
namespace {
const AstronautConfig kConfig = {
    "mq36/mq36_astro2",
    {{0, -1.2, -0.5}}, {{0, 0, -1}}, {{1, 0, 0}},
    false,
    0,
    {{HudRow::kLight, 168}, {HudRow::kGrip, 184}, {HudRow::kPoints, 216}, {HudRow::kEndEva, 232}},
    4,
};
}  // namespace
#else
#error "EV_NUMBER must be 1 or 2"
#endif

namespace {

// The host keeps pointers to these for the life of the module.
VECTOR3 initial_light_pos = {{-0.189, 0.6903, 0.1575}};
VECTOR3 beacon_col = {{1, 1, 1}};

// The helmet lamp: beacon size 0.3, spotlight ahead, 100 m, umbra 45 and penumbra 60 degrees.
const frame::Lamp kHelmetLamp = {0.3, {{0, 0, 1}}, 100, 45, 60};

// Mesh groups of the pose transforms.
UINT no_groups[] = {0};   // a group list that lists none (count 0)
UINT bend_groups[] = {3, 4};
UINT arm_groups[] = {1, 5};
UINT wrist_groups[] = {2};

const VECTOR3 kHandPoints[3] = {{{0.2223, -0.2097, 0.36}}, {{0.2223, -0.9168, 1.0671}}, {{0.2223, -0.2097, 1.7742}}};
const VECTOR3 kHeadPoints[3] = {{{0, 0.6, 0}}, {{0, 0.6, 1}}, {{-0.189, 0.6903, 0.1575}}};

constexpr double kLinearRate = 0.5;    // metres per second along the parent point
constexpr double kAngularRate = 0.05;  // angular step per second; a turn is 2π × step
constexpr double kPoseRate = 3.0;      // pose change per angular step

constexpr double kGrappleRange = 5.0;   // object centre from the hand
constexpr double kGrappleReach = 0.3;   // object's "GS" point from the hand
constexpr double kPortReach = 1.0;      // docking port from the astronaut's centre
const char* const kGrapplePrefix = "GS";

// v turned by angle about the axis u (right-hand rule, Rodrigues' formula: a rotation when u is
// a unit vector).
VECTOR3 Rotated(const VECTOR3& v, const VECTOR3& u, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return v * c + crossp(u, v) * s + u * (dotp(u, v) * (1 - c));
}

double Clamped01(double x) { return x > 1 ? 1 : (x < 0 ? 0 : x); }

}  // namespace

class EV_CLASS : public VESSEL3 {
public:
    EV_CLASS(OBJHANDLE hvessel, int fmodel) : VESSEL3(hvessel, fmodel) {}
    ~EV_CLASS();

    void clbkSetClassCaps(FILEHANDLE cfg) override;
    void clbkSaveState(FILEHANDLE scn) override;
    void clbkLoadStateEx(FILEHANDLE scn, void* status) override;
    void clbkPostCreation() override;
    void clbkPreStep(double simt, double simdt, double mjd) override;
    void clbkPostStep(double simt, double simdt, double mjd) override;
    void clbkVisualCreated(VISHANDLE, int) override {}
    int clbkConsumeDirectKey(char* kstate) override;
    int clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) override;
    bool clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, oapi::Sketchpad* skp) override;

    enum TurnAxis { kAboutDir, kAboutRot, kAboutCross };

    void DefineAnimations();
    bool FindParentPoint(VESSEL*& parent, ATTACHMENTHANDLE& point) const;
    void MoveOnParent(const VECTOR3& axis);
    void TurnOnParent(TurnAxis which, double sign);
    void ApplyParentPoint();
    void CaptureParentPoint();
    void KeypadControls(const char* kstate);
    void StepArm(double sign);
    void StepWrist(double sign);
    void StepBend(double sign);
    void StepTwist(double sign);
    double StepPose(double pos, double sign) const;
    void RefreshHead();
    void GrappleOrRelease();
    void EndEva();
    void SwitchHelmetLight();
    void ApplyHelmetLight();
    void SwitchGrapplePointDisplay();
    void SwitchMoveMode();
    template <class F>
    void WithStateLines(F&& use);

    int light_status;   // 0 off, 1 on
    LightEmitter* helmet_light;
    BEACONLIGHTSPEC helmet_beacon;
    ATTACHMENTHANDLE att_hold;   // to parent: a parent holds the astronaut here
    ATTACHMENTHANDLE att_hand;   // loose, holds a grappled object
    ANIMATIONCOMPONENT_HANDLE comp_bend, comp_arm, comp_twist;
    VECTOR3 pp_pos, pp_dir, pp_rot;     // parent-point scratch
    VECTOR3 pat_pos, pat_dir, pat_rot;  // saved parent point ("PAT")
    VECTOR3 light_pos;                  // where the helmet light is now
    VECTOR3 hand_points[3];             // P0 hand point, P1, P2: moved by the wrist points
    VECTOR3 head_points[3];             // eye, look-at point, helmet light: moved by the bend points
    double linear_step;                 // metres this step
    double angular_step;
    double bend_pos, arm_pos, wrist_pos, twist_pos;
    MESHHANDLE mesh;
    // Pose transforms, owned per vessel: twist, bend, arm, wrist, wrist points, bend points.
    MGROUP_ROTATE* transforms[6] = {};
    UINT anim_bend, anim_arm, anim_wrist, anim_wrist_points, anim_twist, anim_bend_points;
    int first_step;
    int move_mode;   // 0 linear, 1 rotation
};

EV_CLASS::~EV_CLASS() {
    for (MGROUP_ROTATE*& t : transforms) {
        delete t;
        t = nullptr;
    }
}

void EV_CLASS::clbkSetClassCaps(FILEHANDLE) {
    light_status = 0;
    move_mode = 0;
    first_step = 0;
    helmet_light = nullptr;
    att_hold = att_hand = nullptr;
    comp_bend = comp_arm = comp_twist = nullptr;
    pp_pos = _V(0, 0, 0);
    pp_dir = _V(0, 1, 0);
    pp_rot = _V(0, 0, 1);
    pat_pos = pat_dir = pat_rot = _V(0, 0, 0);
    light_pos = initial_light_pos;
    for (int i = 0; i < 3; ++i) {
        hand_points[i] = kHandPoints[i];
        head_points[i] = kHeadPoints[i];
    }
    linear_step = 0;
    angular_step = 0;
    bend_pos = 0;
    arm_pos = 0;
    wrist_pos = 0.5;
    twist_pos = 0.5;

    SetSize(2);
    SetEmptyMass(100);
    SetEnableFocus(true);
    SetTouchdownPoints(_V(0, -1.2, 1), _V(-1, -1.2, -1), _V(1, -1.2, -1));
    SetPMI(_V(2, 1, 2));
    SetCrossSections(_V(0.5, 0.25, 1));
    SetCW(1, 1, 1, 1);
    SetRotDrag(_V(1, 1, 1));
    SetCameraOffset(_V(0, 0.6, 0));

    helmet_light = frame::AddLamp(*this, helmet_beacon, &initial_light_pos, &beacon_col, kHelmetLamp);

    SetVisibilityLimit(0.0001, -1);

    att_hold = CreateAttachment(true, kConfig.hold_pos, kConfig.hold_dir, kConfig.hold_rot, "GS", false);
    att_hand = CreateAttachment(false, hand_points[0], hand_points[1] - hand_points[0],
                                hand_points[2] - hand_points[1], "GS", true);

    mesh = oapiLoadMesh(kConfig.mesh);
    AddMesh(mesh);
    SetMeshVisibilityMode(0, MESHVIS_ALWAYS);

    DefineAnimations();
}

// Twist carries bend (and the head points), bend carries arm, arm carries the wrist and the
// hand points. Each group animation has a points twin that always gets the same state.
void EV_CLASS::DefineAnimations() {
    anim_twist = CreateAnimation(0.5);
    anim_bend = CreateAnimation(0);
    anim_bend_points = CreateAnimation(0);
    anim_arm = CreateAnimation(0);
    anim_wrist = CreateAnimation(0.5);
    anim_wrist_points = CreateAnimation(0.5);

    const VECTOR3 twist_ref = _V(0, -0.111, -0.02), twist_axis = _V(0, 0.9848, 0.1736);
    const VECTOR3 bend_ref = _V(0, -0.22176, -0.16632), bend_axis = _V(1, 0, 0);
    const VECTOR3 arm_ref = _V(0.24156, 0.32076, 0.04752), arm_axis = _V(-1, 0, 0);
    const VECTOR3 wrist_ref = _V(0.3114, -0.0747, 0.2268), wrist_axis = _V(-0.025, -0.64944, 0.76);

    // The twist moves no group of its own (an empty list, not the whole mesh): it only carries
    // the bend, arm and wrist components and the points below it.
    MGROUP_ROTATE* twist = new MGROUP_ROTATE(0, no_groups, 0, twist_ref, twist_axis, frame::Rad(60));
    MGROUP_ROTATE* bend = new MGROUP_ROTATE(0, bend_groups, 2, bend_ref, bend_axis, frame::Rad(30));
    MGROUP_ROTATE* arm = new MGROUP_ROTATE(0, arm_groups, 2, arm_ref, arm_axis, frame::Rad(90));
    MGROUP_ROTATE* wrist = new MGROUP_ROTATE(0, wrist_groups, 1, wrist_ref, wrist_axis, frame::Rad(180));
    MGROUP_ROTATE* wrist_points =
        new MGROUP_ROTATE(LOCALVERTEXLIST, MAKEGROUPARRAY(hand_points), 3, wrist_ref, wrist_axis, frame::Rad(180));
    MGROUP_ROTATE* bend_points =
        new MGROUP_ROTATE(LOCALVERTEXLIST, MAKEGROUPARRAY(head_points), 3, bend_ref, bend_axis, frame::Rad(30));
    MGROUP_ROTATE* made[6] = {twist, bend, arm, wrist, wrist_points, bend_points};
    for (int i = 0; i < 6; ++i) transforms[i] = made[i];

    comp_twist = AddAnimationComponent(anim_twist, 0, 1, twist);
    comp_bend = AddAnimationComponent(anim_bend, 0, 1, bend, comp_twist);
    comp_arm = AddAnimationComponent(anim_arm, 0, 1, arm, comp_bend);
    AddAnimationComponent(anim_wrist, 0, 1, wrist, comp_arm);
    AddAnimationComponent(anim_wrist_points, 0, 1, wrist_points, comp_arm);
    AddAnimationComponent(anim_bend_points, 0, 1, bend_points, comp_twist);
}

template <class F>
void EV_CLASS::WithStateLines(F&& use) {
    frame::StateLine lines[] = {
        {"PAT",
         {frame::Real(pat_pos.x), frame::Real(pat_pos.y), frame::Real(pat_pos.z), frame::Real(pat_dir.x),
          frame::Real(pat_dir.y), frame::Real(pat_dir.z), frame::Real(pat_rot.x), frame::Real(pat_rot.y),
          frame::Real(pat_rot.z)}},
        {"ANM", {frame::Real(wrist_pos), frame::Real(arm_pos), frame::Real(bend_pos), frame::Real(twist_pos)}},
        kConfig.moves_on_parent ? frame::StateLine{"TCH", {frame::Int(light_status), frame::Int(move_mode)}}
                                : frame::StateLine{"TCH", {frame::Int(light_status)}},
    };
    // Only the astronaut that moves on its parent keeps the parent point's geometry.
    const std::size_t first = kConfig.moves_on_parent ? 0 : 1;
    use(lines + first, sizeof lines / sizeof lines[0] - first);
}

void EV_CLASS::clbkSaveState(FILEHANDLE scn) {
    if (kConfig.moves_on_parent) CaptureParentPoint();
    VESSEL2::clbkSaveState(scn);
    WithStateLines([&](const frame::StateLine* lines, std::size_t n) { frame::SaveStateLines(scn, lines, n); });
}

void EV_CLASS::clbkLoadStateEx(FILEHANDLE scn, void* status) {
    WithStateLines([&](const frame::StateLine* lines, std::size_t n) {
        frame::LoadStateLines(*this, scn, status, lines, n);
    });
    SetAnimation(anim_twist, twist_pos);
    SetAnimation(anim_bend, bend_pos);
    SetAnimation(anim_bend_points, bend_pos);
    SetAnimation(anim_arm, arm_pos);
    SetAnimation(anim_wrist, wrist_pos);
    SetAnimation(anim_wrist_points, wrist_pos);
    ApplyHelmetLight();
}

void EV_CLASS::clbkPostCreation() {
    if (light_status == 1) ApplyHelmetLight();
}

void EV_CLASS::clbkPreStep(double, double simdt, double) {
    linear_step = kLinearRate * simdt;
    angular_step = kAngularRate * simdt;
    if (kConfig.moves_on_parent && first_step == 0) {
        // A saved parent point comes from a scenario line; a fresh astronaut has none.
        if (length(pat_dir) > 0 && length(pat_rot) > 0) ApplyParentPoint();
        first_step = 1;
    }
    // The hand point follows the arm and wrist, and a grappled object with it.
    SetAttachmentParams(att_hand, hand_points[0], hand_points[1] - hand_points[0], hand_points[2] - hand_points[1]);
}

void EV_CLASS::clbkPostStep(double, double, double) {
    if (first_step == kConfig.refresh_state) {
        RefreshHead();
        first_step = kConfig.refresh_state + 1;
    }
}

// The parent-side point of the vessel that holds the astronaut, if any.
bool EV_CLASS::FindParentPoint(VESSEL*& parent, ATTACHMENTHANDLE& point) const {
    OBJHANDLE holder = GetAttachmentStatus(att_hold);
    if (!holder) return false;
    VESSEL* v = oapiGetVesselInterface(holder);
    if (!v) return false;
    const OBJHANDLE self = GetHandle();
    const DWORD n = v->AttachmentCount(false);
    for (DWORD j = 0; j < n; ++j) {
        ATTACHMENTHANDLE a = v->GetAttachmentHandle(false, j);
        if (a && v->GetAttachmentStatus(a) == self) {
            parent = v;
            point = a;
            return true;
        }
    }
    return false;
}

// Shifts the parent point by one linear step along one of the astronaut's own axes.
void EV_CLASS::MoveOnParent(const VECTOR3& axis) {
    VESSEL* parent;
    ATTACHMENTHANDLE point;
    if (!FindParentPoint(parent, point)) return;
    VECTOR3 g, a, l;
    parent->GetGlobalPos(g);
    GlobalRot(axis, a);
    parent->Global2Local(g + a, l);
    parent->GetAttachmentParams(point, pp_pos, pp_dir, pp_rot);
    pp_pos += l * linear_step;
    parent->SetAttachmentParams(point, pp_pos, pp_dir, pp_rot);
}

// Turns the parent point's direction and rotation vectors about d, r or the unit d × r. The
// point's own d and r serve as axes as they are: the points of this system carry unit vectors.
void EV_CLASS::TurnOnParent(TurnAxis which, double sign) {
    VESSEL* parent;
    ATTACHMENTHANDLE point;
    if (!FindParentPoint(parent, point)) return;
    parent->GetAttachmentParams(point, pp_pos, pp_dir, pp_rot);
    VECTOR3 u = which == kAboutDir ? pp_dir : pp_rot;
    if (which == kAboutCross) {
        u = crossp(pp_dir, pp_rot);
        const double len = length(u);
        // Parallel direction and rotation leave no axis to turn about.
        if (!(len > 0)) return;
        u /= len;
    }
    const double angle = sign * frame::kTwoPi * angular_step;
    pp_dir = Rotated(pp_dir, u, angle);
    pp_rot = Rotated(pp_rot, u, angle);
    parent->SetAttachmentParams(point, pp_pos, pp_dir, pp_rot);
}

void EV_CLASS::ApplyParentPoint() {
    VESSEL* parent;
    ATTACHMENTHANDLE point;
    if (!FindParentPoint(parent, point)) return;
    parent->SetAttachmentParams(point, pat_pos, pat_dir, pat_rot);
}

void EV_CLASS::CaptureParentPoint() {
    VESSEL* parent;
    ATTACHMENTHANDLE point;
    if (!FindParentPoint(parent, point)) return;
    parent->GetAttachmentParams(point, pat_pos, pat_dir, pat_rot);
}

double EV_CLASS::StepPose(double pos, double sign) const {
    return Clamped01(pos + sign * kPoseRate * angular_step);
}

void EV_CLASS::StepArm(double sign) {
    arm_pos = StepPose(arm_pos, sign);
    SetAnimation(anim_arm, arm_pos);
}

void EV_CLASS::StepWrist(double sign) {
    wrist_pos = StepPose(wrist_pos, sign);
    SetAnimation(anim_wrist, wrist_pos);
    SetAnimation(anim_wrist_points, wrist_pos);
}

void EV_CLASS::StepBend(double sign) {
    bend_pos = StepPose(bend_pos, sign);
    SetAnimation(anim_bend, bend_pos);
    SetAnimation(anim_bend_points, bend_pos);
    RefreshHead();
}

void EV_CLASS::StepTwist(double sign) {
    twist_pos = StepPose(twist_pos, sign);
    SetAnimation(anim_twist, twist_pos);
    RefreshHead();
}

// Light and camera to the head as the pose has moved it.
void EV_CLASS::RefreshHead() {
    light_pos = head_points[2];
    helmet_beacon.pos = &light_pos;
    const VECTOR3 look = head_points[1] - head_points[0];
    if (helmet_light) {
        helmet_light->SetPosition(light_pos);
        helmet_light->SetDirection(look);
    }
    if (oapiCameraMode() == CAM_COCKPIT) {
        SetCameraDefaultDirection(look, 0);
        oapiCameraSetCockpitDir(0, 0, false);
    }
    SetCameraOffset(head_points[0]);
}

int EV_CLASS::clbkConsumeDirectKey(char* kstate) {
    if (KEYMOD_SHIFT(kstate)) {
        if (KEYDOWN(kstate, OAPI_KEY_DOWN)) {
            StepBend(+1);
        } else if (KEYDOWN(kstate, OAPI_KEY_UP)) {
            StepBend(-1);
        }
        if (KEYDOWN(kstate, OAPI_KEY_RIGHT)) {
            StepTwist(+1);
        } else if (KEYDOWN(kstate, OAPI_KEY_LEFT)) {
            StepTwist(-1);
        }
        return 0;
    }
    if (kConfig.moves_on_parent) KeypadControls(kstate);
    if (KEYDOWN(kstate, OAPI_KEY_RIGHT)) {
        StepWrist(-1);
    } else if (KEYDOWN(kstate, OAPI_KEY_LEFT)) {
        StepWrist(+1);
    }
    if (KEYDOWN(kstate, OAPI_KEY_UP)) {
        StepArm(+1);
    } else if (KEYDOWN(kstate, OAPI_KEY_DOWN)) {
        StepArm(-1);
    }
    return 0;
}

// Keypad: moves along the astronaut's axes in linear mode (0), turns in rotation mode. Any mode
// but 0 turns for the keys that do both; keypad 4 turns only in mode 1, keypad 9 moves only in 0.
void EV_CLASS::KeypadControls(const char* kstate) {
    const bool linear = move_mode == 0;
    if (KEYDOWN(kstate, OAPI_KEY_NUMPAD1)) linear ? MoveOnParent(_V(-1, 0, 0)) : TurnOnParent(kAboutDir, -1);
    if (KEYDOWN(kstate, OAPI_KEY_NUMPAD2)) linear ? MoveOnParent(_V(0, 1, 0)) : TurnOnParent(kAboutCross, -1);
    if (KEYDOWN(kstate, OAPI_KEY_NUMPAD3)) linear ? MoveOnParent(_V(1, 0, 0)) : TurnOnParent(kAboutDir, +1);
    if (KEYDOWN(kstate, OAPI_KEY_NUMPAD4) && move_mode == 1) TurnOnParent(kAboutRot, +1);
    if (KEYDOWN(kstate, OAPI_KEY_NUMPAD6)) linear ? MoveOnParent(_V(0, 0, 1)) : TurnOnParent(kAboutRot, -1);
    if (KEYDOWN(kstate, OAPI_KEY_NUMPAD8)) linear ? MoveOnParent(_V(0, -1, 0)) : TurnOnParent(kAboutCross, +1);
    if (KEYDOWN(kstate, OAPI_KEY_NUMPAD9) && move_mode == 0) MoveOnParent(_V(0, 0, -1));
}

// G: lets go of a held object, or takes the first object whose "GS" point is within reach.
void EV_CLASS::GrappleOrRelease() {
    if (GetAttachmentStatus(att_hand)) {
        DetachChild(att_hand, 0);
        return;
    }
    VECTOR3 hand;
    Local2Global(hand_points[0], hand);
    const OBJHANDLE self = GetHandle();
    for (int i = 0; i < static_cast<int>(oapiGetVesselCount()); ++i) {
        OBJHANDLE h = oapiGetVesselByIndex(i);
        if (!h || h == self) continue;
        VECTOR3 centre;
        oapiGetGlobalPos(h, &centre);
        if (!(dist(centre, hand) < kGrappleRange)) continue;
        VESSEL* v = oapiGetVesselInterface(h);
        if (!v) continue;
        const DWORD n = v->AttachmentCount(true);
        for (DWORD j = 0; j < n; ++j) {
            ATTACHMENTHANDLE a = v->GetAttachmentHandle(true, j);
            if (!a || !frame::HasIdPrefix(v->GetAttachmentId(a), kGrapplePrefix)) continue;
            if (dist(frame::PointGlobalPos(*v, a), hand) < kGrappleReach) {
                AttachChild(h, att_hand, a);
                return;
            }
        }
    }
}

// V: at a docking port of a nearby vessel the astronaut leaves the simulation.
void EV_CLASS::EndEva() {
    VECTOR3 here;
    GetGlobalPos(here);
    const OBJHANDLE self = GetHandle();
    for (int i = 0; i < static_cast<int>(oapiGetVesselCount()); ++i) {
        OBJHANDLE h = oapiGetVesselByIndex(i);
        if (!h || h == self) continue;
        VECTOR3 centre;
        oapiGetGlobalPos(h, &centre);
        if (!(2 * oapiGetSize(h) > dist(centre, here))) continue;
        VESSEL* v = oapiGetVesselInterface(h);
        if (!v) continue;
        const UINT ports = v->DockCount();
        for (UINT k = 0; k < ports; ++k) {
            DOCKHANDLE d = v->GetDockHandle(k);
            if (!d) continue;
            VECTOR3 pos, dir, rot, g;
            v->GetDockParams(d, pos, dir, rot);
            v->Local2Global(pos, g);
            if (dist(g, here) < kPortReach) {
                oapiDeleteVessel(self, 0);
                return;
            }
        }
    }
}

void EV_CLASS::SwitchHelmetLight() {
    if (frame::ToggleOnOff(light_status)) ApplyHelmetLight();
}

void EV_CLASS::ApplyHelmetLight() { frame::ApplyLight(light_status, helmet_beacon, helmet_light); }

void EV_CLASS::SwitchGrapplePointDisplay() { oapiSetShowGrapplePoints(!oapiGetShowGrapplePoints()); }

void EV_CLASS::SwitchMoveMode() {
    if (move_mode == 0) {
        move_mode = 1;
    } else if (move_mode == 1) {
        move_mode = 0;
    }
}

int EV_CLASS::clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) {
    if (frame::FilterKey(frame::KeyFilter::Shift, down, kstate) == frame::KeyGate::Reject) return 0;
    static const frame::KeyBinding<EV_CLASS> kKeys[] = {
        {OAPI_KEY_G, &EV_CLASS::GrappleOrRelease},
        {OAPI_KEY_V, &EV_CLASS::EndEva},
        {OAPI_KEY_B, &EV_CLASS::SwitchHelmetLight},
        {OAPI_KEY_F5, &EV_CLASS::SwitchGrapplePointDisplay},
    };
    static const frame::KeyBinding<EV_CLASS> kMoveKeys[] = {
        {OAPI_KEY_DIVIDE, &EV_CLASS::SwitchMoveMode},
    };
    if (frame::Dispatch(*this, key, kKeys)) return 1;
    return kConfig.moves_on_parent ? frame::Dispatch(*this, key, kMoveKeys) : 0;
}

bool EV_CLASS::clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, oapi::Sketchpad* skp) {
    VESSEL3::clbkDrawHUD(mode, hps, skp);
    frame::HideDefaultHudDisplays();
    frame::HudLayout hud(hps, skp);
    for (int i = 0; i < kConfig.hud_rows; ++i) {
        const HudRow& r = kConfig.hud[i];
        switch (r.item) {
            case HudRow::kLight:
                hud.Line(r.row, "[B] = Spotlight On/Off");
                break;
            case HudRow::kGrip:
                hud.Line(r.row, "%s", GetAttachmentStatus(att_hand) ? "[G] = Release" : "[G] = Grapple");
                break;
            case HudRow::kMode:
                hud.Line(r.row, "%s", move_mode != 0 ? "Rot/Lin Mode = Rotation" : "Rot/Lin Mode = Linear");
                break;
            case HudRow::kEndEva:
                hud.Line(r.row, "[V] = End EVA");
                break;
            case HudRow::kPoints:
                hud.Line(r.row, "[F5] = Show/Hide Attachment Points");
                break;
        }
    }
    return true;
}

FRAME_MODULE(EV_CLASS, "Jan 21 2012")
