// The mq36 imaging satellite module.
#include "mq36.h"

#include <cmath>

#include "frame/angles.h"
#include "frame/hud.h"
#include "frame/keys.h"
#include "frame/points.h"
#include "frame/mechanism.h"
#include "frame/module.h"

namespace {

// ----- mechanisms ----------------------------------------------------------------------------

constexpr double kLouvreRate = 1.0;     // position per second
// At 0.1 per second the full travel from 0 to 1 takes 10 seconds.
constexpr double kDeployRate = 0.1;     // HGA deployment and panel unfolding
constexpr double kHatchRate = 0.2;
// One unit of azimuth is 360 degrees and one of elevation is 90, so the same rate gives 36 degrees
// per second in azimuth and 9 in elevation.
constexpr double kHgaTrackRate = 0.1;   // azimuth and elevation
// One unit is a full turn of the mount, so this is about 6.1 degrees per second, or 59 seconds for
// a whole revolution.
constexpr double kSolarTrackRate = 0.017;

// The values are stored as plain integers in the scenario, so renumbering them would change the
// meaning of saved states. The Move methods skip a status of zero or below. The antenna and the
// panels end at kDeployed, while louvres and hatches can go on to kClosing and back to kStowed.
enum Status { kStowed = 0, kMoving = 1, kDeployed = 2, kClosing = 3 };

// These values index hatch_pos, hatch_status and anim_hatch, and are also added to kRotHatch1 to
// find the rotation, so they must stay 0 to 3 in the order of the hatch rows in kRotations.
enum Hatch { kHatch1 = 0, kHatch2 = 1, kHatch3 = 2, kHatch4 = 3 };
// Wherever the hatches are handled one after the other.
constexpr int kHatchOrder[kHatchCount] = {kHatch1, kHatch2, kHatch4, kHatch3};

// ----- animation transforms ------------------------------------------------------------------

constexpr int kLouvreCount = 5;
// The group lists are not const because the rotations hold them as plain UINT pointers. Fill
// copies the pointer and not the numbers, so the lists need static storage.
UINT kLouvreGroups[kLouvreCount] = {19, 20, 21, 22, 23};
UINT kHgaAzGroups[] = {28, 29, 32};
UINT kHgaElGroups[] = {25, 26, 27, 30, 31};
UINT kArm1Groups[] = {33};
UINT kArm2Groups[] = {34};
UINT kSolarRotGroups[] = {5, 6, 7, 9};
UINT kPanel1Groups[] = {45, 46};
UINT kPanel2Groups[] = {8, 10};
UINT kHatch1Groups[] = {2, 44};
UINT kHatch2Groups[] = {1, 42};
UINT kHatch3Groups[] = {3, 41};
UINT kHatch4Groups[] = {4, 43};

// The HGA pivot moves no mesh group of its own, only its children (azimuth and elevation): a
// group list that lists none (a null list would be the whole mesh, hull included).
UINT kPivotGroups[] = {0};

// One row of animation data: the point and axis are in mesh coordinates, and degrees is the angle
// turned over the whole range of the component that uses it, which may be just a part of the
// animation.
struct RotationDef {
    UINT mesh;
    UINT* groups;
    UINT ngroups;
    VECTOR3 ref;
    VECTOR3 axis;
    double degrees;
};

// Indexes into kRotations, so the order here and the order of the rows there must change together.
// With five louvres the pivot is 5, the first hatch is 13 and the count is 17.
enum RotationIndex {
    kRotLouvre1,   // five louvres, one group each
    kRotHgaPivot = kRotLouvre1 + kLouvreCount,
    kRotHgaAz,
    kRotHgaEl,
    kRotArm1,
    kRotArm2,
    kRotSolarMount,
    kRotPanel1,
    kRotPanel2,
    kRotHatch1,    // then hatch 2, 3, 4 in numbering order
    kRotationCount = kRotHatch1 + kHatchCount,
};

// Expands to two initialisers, the list and its length. It needs a real array: with a pointer,
// sizeof would give a wrong count.
#define GROUPS(a) a, sizeof(a) / sizeof((a)[0])

// Rows are matched to RotationIndex by position alone. The compiler would accept a missing row and
// leave a zeroed entry at the end, so count the rows after a change.
const RotationDef kRotations[kRotationCount] = {
    {0, kLouvreGroups + 0, 1, {{0, -0.011, 7.7}}, {{1, 0, 0}}, 90},
    {0, kLouvreGroups + 1, 1, {{0, -0.304, 7.7}}, {{1, 0, 0}}, 90},
    {0, kLouvreGroups + 2, 1, {{0, -0.591, 7.7}}, {{1, 0, 0}}, 90},
    {0, kLouvreGroups + 3, 1, {{0, -0.879, 7.7}}, {{1, 0, 0}}, 90},
    {0, kLouvreGroups + 4, 1, {{0, -1.163, 7.7}}, {{1, 0, 0}}, 90},
    {0, kPivotGroups, 0, {{0, 1.836, -7.831}}, {{1, 0, 0}}, 180},
    {0, GROUPS(kHgaAzGroups), {{0, 1.836, -7.831}}, {{0, 1, 0}}, 360},
    {0, GROUPS(kHgaElGroups), {{0, 0.111, -7.831}}, {{1, 0, 0}}, 90},
    {0, GROUPS(kArm1Groups), {{-1.745, 0.786, 0}}, {{0, 0, -1}}, 90},
    {0, GROUPS(kArm2Groups), {{1.745, -0.786, 0}}, {{0, 0, -1}}, 90},
    {0, GROUPS(kSolarRotGroups), {{0, 0, 1.172}}, {{1, 0, 0}}, 360},
    {0, GROUPS(kPanel1Groups), {{-2.138, 0, 1.172}}, {{0, 0, -1}}, 135},
    {0, GROUPS(kPanel2Groups), {{2.138, 0, 1.172}}, {{0, 0, 1}}, 135},
    {0, GROUPS(kHatch1Groups), {{2.166, 0.58, 0}}, {{0, 0, -1}}, 90},
    {0, GROUPS(kHatch2Groups), {{1.121, 1.942, 0}}, {{0, 0, 1}}, 90},
    {0, GROUPS(kHatch3Groups), {{-2.166, 0.58, 0}}, {{0, 0, 1}}, 90},
    {0, GROUPS(kHatch4Groups), {{-1.121, 1.942, 0}}, {{0, 0, -1}}, 90},
};

#undef GROUPS

// A rotation whose data is filled in later; the host only keeps a pointer to it.
struct Rotation : MGROUP_ROTATE {
    Rotation() : MGROUP_ROTATE(0, nullptr, 0, _V(0, 0, 0), _V(1, 0, 0), 0.0f) {}
    // Converts the angle from degrees to radians, the unit the host works in. The group pointer is
    // shared with the definition table.
    void Fill(const RotationDef& s) {
        mesh = s.mesh;
        grp = s.groups;
        ngrp = s.ngroups;
        ref = s.ref;
        axis = s.axis;
        angle = frame::Rad(s.degrees);
    }
};

// Shared by every satellite of the process; filled on the first configuration.
Rotation g_rotations[kRotationCount];
bool g_rotations_filled = false;

// Returns the same static array to each caller. Animation components keep pointers into it, so it
// must not become a local or a container that can move its elements.
Rotation* ClassRotations() {
    if (!g_rotations_filled) {
        for (int i = 0; i < kRotationCount; ++i) g_rotations[i].Fill(kRotations[i]);
        g_rotations_filled = true;
    }
    return g_rotations;
}

// ----- propulsion ----------------------------------------------------------------------------

constexpr double kIsp = 2800;
constexpr double kIspRef = 0;
constexpr double kPressureRef = 101400;
constexpr double kTankMass = 1000;
// This is 12, one past the last attitude thruster. Thruster() returns the main engine for an index
// that is not below kRcsCount, which lets one flame table serve both kinds.
constexpr int kMainIndex = kRcsCount;   // the main engine in the flame table

struct ThrusterDef {
    VECTOR3 pos;
    VECTOR3 dir;
    double thrust;
};

// Entries 2n and 2n + 1 form a pair with opposite positions and opposite directions. Fired
// together, their forces cancel and a pure torque is left: 50 N at 1 m on both sides gives 100 N
// m. Reordering single rows would break the pairs in kAttitudeGroups.
const ThrusterDef kRcsThrusters[kRcsCount] = {
    {{{0, -1, 0}}, {{0, 0, 1}}, 50},  {{{0, 1, 0}}, {{0, 0, -1}}, 50}, {{{0, -1, 0}}, {{0, 0, -1}}, 50},
    {{{0, 1, 0}}, {{0, 0, 1}}, 50},   {{{0, -1, 0}}, {{1, 0, 0}}, 50}, {{{0, 1, 0}}, {{-1, 0, 0}}, 50},
    {{{0, -1, 0}}, {{-1, 0, 0}}, 50}, {{{0, 1, 0}}, {{1, 0, 0}}, 50},  {{{1, 0, 0}}, {{0, 0, 1}}, 50},
    {{{-1, 0, 0}}, {{0, 0, -1}}, 50}, {{{1, 0, 0}}, {{0, 0, -1}}, 50}, {{{-1, 0, 0}}, {{0, 0, 1}}, 50},
};
// The force acts through the vessel's origin, so the main engine adds no torque. At full thrust it
// uses 200 / 2800, about 0.071 kg per second, so a full tank lasts about 14000 seconds.
const ThrusterDef kMainThruster = {{{0, 0, 0}}, {{0, 0, 1}}, 200};

// Attitude pairs: thrusters first and first + 1.
struct PairDef {
    int first;
    THGROUP_TYPE type;
};
// The first index must be even, as the partner is taken from the next entry of kRcsThrusters.
const PairDef kAttitudeGroups[] = {
    {0, THGROUP_ATT_PITCHUP},  {2, THGROUP_ATT_PITCHDOWN}, {4, THGROUP_ATT_BANKLEFT},
    {6, THGROUP_ATT_BANKRIGHT}, {8, THGROUP_ATT_YAWLEFT},   {10, THGROUP_ATT_YAWRIGHT},
};

// Flames on the odd attitude thrusters (index 0 is attitude 1) and the main engine.
constexpr double kFlameLength = 1.5;
constexpr double kFlameWidth = 0.05;
// A flame is only the visible plume: its position and exhaust direction are independent of where
// the thruster's force is applied. The pitch-up thrusters push along Z near the centre, for
// example, while their plumes leave upwards at the tail.
struct FlameDef {
    int thruster;
    VECTOR3 pos;
    VECTOR3 dir;
};
// Flames hang on the first thruster of each pair. The group drives both thrusters together, so the
// level of one is enough to show the pair firing.
const FlameDef kFlames[] = {
    {0, {{1.445, 1.7, -7.32}}, {{0, 1, 0}}},
    {0, {{-1.445, 1.7, -7.32}}, {{0, 1, 0}}},
    {0, {{1.389, 1.7, -7.32}}, {{0, 1, 0}}},
    {0, {{-1.389, 1.7, -7.32}}, {{0, 1, 0}}},
    {2, {{1.445, -1.7, -7.32}}, {{0, -1, 0}}},
    {2, {{-1.445, -1.7, -7.32}}, {{0, -1, 0}}},
    {2, {{1.389, -1.7, -7.32}}, {{0, -1, 0}}},
    {2, {{-1.389, -1.7, -7.32}}, {{0, -1, 0}}},
    {4, {{-1.445, 1.7, -7.32}}, {{0, 1, 0}}},
    {4, {{-1.389, 1.7, -7.32}}, {{0, 1, 0}}},
    {4, {{1.445, -1.7, -7.32}}, {{0, -1, 0}}},
    {4, {{1.389, -1.7, -7.32}}, {{0, -1, 0}}},
    {6, {{1.445, 1.7, -7.32}}, {{0, 1, 0}}},
    {6, {{1.389, 1.7, -7.32}}, {{0, 1, 0}}},
    {6, {{-1.445, -1.7, -7.32}}, {{0, -1, 0}}},
    {6, {{-1.389, -1.7, -7.32}}, {{0, -1, 0}}},
    {8, {{-2.21, 0.03, -7.32}}, {{-1, 0, 0}}},
    {8, {{-2.21, -0.03, -7.32}}, {{-1, 0, 0}}},
    {10, {{2.21, 0.03, -7.32}}, {{1, 0, 0}}},
    {10, {{2.21, -0.03, -7.32}}, {{1, 0, 0}}},
    {kMainIndex, {{2.023, 0.03, -7.47}}, {{0, 0, -1}}},
    {kMainIndex, {{2.023, -0.03, -7.47}}, {{0, 0, -1}}},
    {kMainIndex, {{-2.023, 0.03, -7.47}}, {{0, 0, -1}}},
    {kMainIndex, {{-2.023, -0.03, -7.47}}, {{0, 0, -1}}},
};

// ----- reference and attachment points -------------------------------------------------------

enum PointIndex { kPointMq1, kPointMq2, kOpenLeft, kOpenRight, kCloseHatch3, kCloseHatch4, kCloseHatch1, kCloseHatch2 };

// Vessel coordinates in metres, in the order of PointIndex. The closing points run 3, 4, 1, 2 and
// not in hatch order, so use the enum names and not a hatch number to index them.
const VECTOR3 kReferencePoints[kPointCount] = {
    {{-1.008, 0.652, -4.891}}, {{1.008, 0.652, -4.891}},  {{-1.762, 1.357, -6.913}}, {{1.762, 1.357, -6.913}},
    {{-2.94, 0.98, -6.913}},   {{-1.7, 2.58, -6.913}},    {{2.94, 0.98, -6.913}},    {{1.7, 2.58, -6.913}},
};

// The direction and the rotation vector of an attachment must be perpendicular unit vectors; a
// change to one has to keep that true against the other.
struct PointDef {
    const char* id;
    int point;
    VECTOR3 dir;
    VECTOR3 rot;
};
const PointDef kCapturePoints[2] = {
    {"MQ1", kPointMq1, {{-0.866, 0.5, 0}}, {{0, 0, 1}}},
    {"MQ2", kPointMq2, {{0.866, 0.5, 0}}, {{0, 0, 1}}},
};

// ----- proximity scan ------------------------------------------------------------------------

constexpr double kScanRange = 20.0;      // between vessel centres, inclusive
constexpr double kCaptureRange = 0.5;    // exclusive
// The trigger points lie more than 1.2 m apart, so their 0.3 m spheres do not overlap and one
// point can reach one trigger at a time. A much larger range would lose that.
constexpr double kTriggerRange = 0.3;    // exclusive
constexpr const char kTankPrefix[] = "MQT";
constexpr double kTopUp = 500.0;

// An opening trigger opens the first of its two hatches that is closed.
struct OpenTrigger {
    int point;
    int first, second;
};
// The outer hatch of each side comes first, then the inner. A point held at the trigger opens the
// second hatch at a later scan, because the first has already left kStowed.
const OpenTrigger kOpenTriggers[] = {{kOpenLeft, kHatch3, kHatch4}, {kOpenRight, kHatch1, kHatch2}};

// A closing trigger closes its hatch once it is fully open.
struct CloseTrigger {
    int point;
    int hatch;
};
const CloseTrigger kCloseTriggers[] = {
    {kCloseHatch3, kHatch3}, {kCloseHatch4, kHatch4}, {kCloseHatch1, kHatch1}, {kCloseHatch2, kHatch2}};

// The antenna azimuth is a fraction of a full turn; bring it back into [0, 1]. The integer part
// is taken in floating point: a position loaded far out of range (beyond what an int holds)
// still comes back.
void WrapAzimuth(double& pos) {
    // Drops the whole turns: 1.25 becomes 0.25. Exactly 1 is left as it is.
    if (pos > 1) pos -= std::trunc(pos);
    // The truncated part is negative or zero here, so -0.25 becomes 0.75 and -2.25 also becomes
    // 0.75.
    if (pos < 0) pos = pos + 1 - std::trunc(pos);
}

// ----- HUD -----------------------------------------------------------------------------------

struct HudLine {
    int row;
    const char* text;
    const int mq36::*shown_while_zero;   // null: always shown
};
// The two deployment hints disappear as soon as their status leaves zero, since those actions
// cannot be repeated. The louvre and lock hints stay because their keys toggle.
const HudLine kHudLines[] = {
    {168, "[V] = Deploy HGAs", &mq36::hga_status},
    {184, "[B] = Open Sol.Panels", &mq36::solar_status},
    {200, "[N] = Open/Close Louvres", nullptr},
    {216, "[M] = Lock/Release HGA + Sol.Panels", nullptr},
};

const frame::KeyBinding<mq36> kKeys[] = {
    {OAPI_KEY_V, &mq36::DeployHga},
    {OAPI_KEY_B, &mq36::DeploySolar},
    {OAPI_KEY_N, &mq36::ToggleLouvres},
    {OAPI_KEY_M, &mq36::ToggleLock},
};

}  // namespace

// ----- configuration -------------------------------------------------------------------------

void mq36::clbkSetClassCaps(FILEHANDLE) {
    // The constructor sets no members, so this call gives them their first values. It also matches
    // the state 0 with which each animation is created. A scenario is read later and overwrites
    // these values.
    ResetState();
    DefineAnimations();
    DefinePhysics();
    DefinePropulsion();
    DefinePoints();
}

void mq36::ResetState() {
    last_dt = 0;
    louvre_pos = hga_deploy_pos = hga_az_pos = hga_el_pos = 0;
    solar_deploy_pos = solar_rot_pos = 0;
    louvre_status = hga_status = solar_status = 0;
    for (int k = 0; k < kHatchCount; ++k) {
        hatch_pos[k] = 0;
        hatch_status[k] = 0;
    }
    // Takes no part in the motion. It is kept and saved so that the values after it on the SLPS
    // line hold their places.
    solar_reserved = 0;
    // clbkPreStep flips this before scanning, so the first scan after a reset looks at child
    // points.
    scan_parity = 0;
    lock = 0;
}

void mq36::DefineAnimations() {
    Rotation* r = ClassRotations();

    anim_louvres = CreateAnimation(0);
    // The five louvres share one animation over the same range, so they turn together from a
    // single position.
    for (int i = 0; i < kLouvreCount; ++i) AddAnimationComponent(anim_louvres, 0, 1, &r[kRotLouvre1 + i]);

    // The arms swing out over the first fifth of the deployment; from 0.4 the pivot turns the
    // whole antenna assembly, azimuth and elevation joints included.
    anim_hga_deploy = CreateAnimation(0);
    // The pivot has to be added first because its handle is the parent of the azimuth joint, which
    // in turn is the parent of the elevation joint. At the deployment rate it starts after 4
    // seconds and turns 180 degrees in the remaining 6.
    comp_hga_pivot = AddAnimationComponent(anim_hga_deploy, 0.4, 1, &r[kRotHgaPivot]);
    anim_hga_az = CreateAnimation(0);
    comp_hga_az = AddAnimationComponent(anim_hga_az, 0, 1, &r[kRotHgaAz], comp_hga_pivot);
    anim_hga_el = CreateAnimation(0);
    AddAnimationComponent(anim_hga_el, 0, 1, &r[kRotHgaEl], comp_hga_az);
    // Both arms finish at 0.2, after 2 seconds, well before the pivot starts at 0.4.
    AddAnimationComponent(anim_hga_deploy, 0, 0.2, &r[kRotArm1]);
    AddAnimationComponent(anim_hga_deploy, 0, 0.2, &r[kRotArm2]);

    // The panels unfold on the mount, whose rotation carries both.
    anim_solar_rot = CreateAnimation(0);
    // Created before the unfolding animation because both panels need this handle as their parent.
    // Without it the panels would stay behind when the mount turns.
    comp_solar_rot = AddAnimationComponent(anim_solar_rot, 0, 1, &r[kRotSolarMount]);
    anim_solar_deploy = CreateAnimation(0);
    AddAnimationComponent(anim_solar_deploy, 0, 1, &r[kRotPanel1], comp_solar_rot);
    AddAnimationComponent(anim_solar_deploy, 0, 1, &r[kRotPanel2], comp_solar_rot);

    for (int k : kHatchOrder) {
        anim_hatch[k] = CreateAnimation(0);
        AddAnimationComponent(anim_hatch[k], 0, 1, &r[kRotHatch1 + k]);
    }
}

void mq36::DefinePhysics() {
    SetSize(10);
    // Excludes propellant: with the full 1000 kg tank the satellite weighs 13500 kg.
    SetEmptyMass(12500);
    // The moments are divided by mass, in square metres, so they need no change when the mass
    // does.
    SetPMI(_V(13, 13, 3));
    SetCrossSections(_V(30, 30, 10));
    SetCW(0.3, 0.3, 0.1, 0.3);
    SetRotDrag(_V(1, 1, 2));
    SetTouchdownPoints(_V(0, -2, 5), _V(-2, -2, -5), _V(2, -2, -5));
    SetCameraOffset(_V(0, 3, -4));
    // This is the first mesh added, so it gets index 0, the mesh number used throughout
    // kRotations. A mesh added before it would shift the index and animate the wrong model.
    const UINT mesh = AddMesh("mq36/mq36");
    // Keeps the satellite visible from the internal view too, where the camera sits above the
    // hull.
    SetMeshVisibilityMode(mesh, MESHVIS_ALWAYS);
}

void mq36::DefinePropulsion() {
    // The -1 asks for a full tank at creation. The resource must exist before the thrusters, which
    // are all connected to it.
    ph_main = CreatePropellantResource(kTankMass, -1, 1);
    for (int i = 0; i < kRcsCount; ++i) {
        const ThrusterDef& t = kRcsThrusters[i];
        th_rcs[i] = CreateThruster(t.pos, t.dir, t.thrust, ph_main, kIsp, kIspRef, kPressureRef);
    }
    th_main = CreateThruster(kMainThruster.pos, kMainThruster.dir, kMainThruster.thrust, ph_main, kIsp, kIspRef,
                             kPressureRef);

    // th_pair is only a work buffer, refilled for each group; after the loop it still holds the
    // last pair, yaw right.
    for (const PairDef& g : kAttitudeGroups) {
        th_pair[0] = th_rcs[g.first];
        th_pair[1] = th_rcs[g.first + 1];
        CreateThrusterGroup(th_pair, 2, g.type);
    }
    CreateThrusterGroup(&th_main, 1, THGROUP_MAIN);

    SURFHANDLE tex = oapiRegisterExhaustTexture("exhaust_atrcs");
    for (const FlameDef& f : kFlames) AddExhaust(Thruster(f.thruster), kFlameLength, kFlameWidth, f.pos, f.dir, tex);
}

void mq36::DefinePoints() {
    // The copies in points serve both the attachments below and the proximity scan, which keeps
    // the capture distance measured from the place where the item is attached.
    for (int k = 0; k < kPointCount; ++k) points[k] = kReferencePoints[k];
    ATTACHMENTHANDLE* handles[2] = {&att_mq1, &att_mq2};
    for (int i = 0; i < 2; ++i) {
        // The order of kCapturePoints must match the handles array, or MQ1 and MQ2 would swap. The
        // first false in the call below makes this vessel the parent side of the attachment.
        const PointDef& p = kCapturePoints[i];
        *handles[i] = CreateAttachment(false, points[p.point], p.dir, p.rot, p.id, false);
    }
}

// ----- per frame -----------------------------------------------------------------------------

void mq36::clbkPreStep(double, double simdt, double) {
    // Set before anything else because the tracking and moving methods all take their step from
    // last_dt. The scan comes before the moves, so a hatch triggered in this frame also starts to
    // move in it. Tracking comes before deployment, so a mechanism that finishes now begins to
    // track in the next frame.
    last_dt = simdt;
    scan_parity = scan_parity ? 0 : 1;
    ProximityScan();
    if (solar_status == kDeployed) TrackSun();
    if (hga_status == kDeployed) TrackEarth();
    MoveLouvres();
    MoveSolarPanels();
    MoveHgaDeployment();
    MoveHatches();
}

void mq36::MoveLouvres() {
    if (louvre_status <= 0) return;
    const double step = kLouvreRate * last_dt;
    // A true result from Advance or Retreat ends the motion and changes the status. The animation
    // is set after that, so the final position is drawn even when the status has just become
    // kStowed and later frames return early.
    if (louvre_status == kMoving) {
        if (frame::Advance(louvre_pos, step)) louvre_status = kDeployed;
    } else if (louvre_status == kClosing) {
        if (frame::Retreat(louvre_pos, step)) louvre_status = kStowed;
    }
    SetAnimation(anim_louvres, louvre_pos);
}

// Unfolding and deployment have no way back: a position past 1 ends them whatever the status.
void mq36::MoveSolarPanels() {
    if (solar_status <= 0) return;
    if (solar_status == kMoving) solar_deploy_pos += kDeployRate * last_dt;
    // The test is strict: a position of exactly 1 stays in kMoving until a further step takes it
    // past. With a 0.05 s frame, 0.998 becomes 1.003 and is then clamped to 1.
    if (solar_deploy_pos > 1) {
        solar_deploy_pos = 1;
        solar_status = kDeployed;
    }
    SetAnimation(anim_solar_deploy, solar_deploy_pos);
}

void mq36::MoveHgaDeployment() {
    if (hga_status <= 0) return;
    if (hga_status == kMoving) hga_deploy_pos += kDeployRate * last_dt;
    if (hga_deploy_pos > 1) {
        hga_deploy_pos = 1;
        // From the next frame this status lets TrackEarth run; until then azimuth and elevation
        // keep their values.
        hga_status = kDeployed;
    }
    SetAnimation(anim_hga_deploy, hga_deploy_pos);
}

void mq36::MoveHatches() {
    const double step = kHatchRate * last_dt;
    for (int k : kHatchOrder) {
        if (hatch_status[k] <= 0) continue;
        // The two tests can follow each other without an else, since a hatch that finishes opening
        // becomes kDeployed and so does not match kClosing.
        if (hatch_status[k] == kMoving && frame::Advance(hatch_pos[k], step)) hatch_status[k] = kDeployed;
        if (hatch_status[k] == kClosing && frame::Retreat(hatch_pos[k], step)) hatch_status[k] = kStowed;
        SetAnimation(anim_hatch[k], hatch_pos[k]);
    }
}

// ----- tracking ------------------------------------------------------------------------------

// The antenna turns toward the Earth in azimuth (a full turn, the shorter way) and elevation
// (0 to 90 degrees above the vessel's X-Z plane); the lock parks it at zero.
void mq36::TrackEarth() {
    // This default is the parked direction: it gives azimuth 0 and elevation 0 in the formulas
    // below, so the lock needs no separate path and the antenna returns at its normal rate.
    VECTOR3 v = _V(0, 0, -1);
    if (lock != 1) {
        VECTOR3 earth = _V(0, 0, 0);
        oapiGetGlobalPos(oapiGetObjectByName("Earth"), &earth);   // looked up every frame
        Global2Local(earth, v);
    }
    // Azimuth is zero along -Z and grows toward +X: a target on +X gives 0.25, one on -X gives -90
    // degrees, which the next line turns into 270, or 0.75.
    double a = std::atan2(v.x, -v.z);
    if (a < 0) a += frame::kTwoPi;
    const double az = a / frame::kTwoPi;
    const double h = std::sqrt(v.x * v.x + v.z * v.z);
    // A target below the X-Z plane counts as lying in it, so the elevation stays at 0. At 45
    // degrees above the plane the result is 0.5.
    const double el = std::atan2(v.y < 0 ? 0.0 : v.y, h) / (frame::kPi / 2);
    const double f = last_dt * kHgaTrackRate;

    const double d = az - hga_az_pos;
    // Within one step the position snaps to the target, which prevents it from swinging back and
    // forth around it.
    if (std::fabs(d) < f) {
        // When the difference is more than half a turn the steps below go the other way. From 0.1
        // to 0.9 the difference is 0.8, so the position falls through 0, is wrapped to just under
        // 1 and then continues down to 0.9.
        hga_az_pos = az;
    } else if (d > 0.5) {
        hga_az_pos -= f;
    } else if (d > 0) {
        hga_az_pos += f;
    } else if (d < -0.5) {
        hga_az_pos += f;
    } else if (d < 0) {
        hga_az_pos -= f;
    }
    WrapAzimuth(hga_az_pos);

    const double de = el - hga_el_pos;
    if (std::fabs(de) < f) {
        hga_el_pos = el;
    } else if (de > 0) {
        hga_el_pos += f;
    } else if (de < 0) {
        hga_el_pos -= f;
    }
    // Elevation has end stops and does not wrap. The clamp also brings a position loaded from
    // outside the range back at once.
    if (hga_el_pos > 1) {
        hga_el_pos = 1;
    } else if (hga_el_pos < 0) {
        hga_el_pos = 0;
    }

    SetAnimation(anim_hga_az, hga_az_pos);
    SetAnimation(anim_hga_el, hga_el_pos);
}

// The solar mount turns about the vessel X axis toward the Sun, the shorter way round; the
// lock parks it at zero.
void mq36::TrackSun() {
    // Straight up is the parked direction: the angle is -90 degrees, and adding the quarter turn
    // below gives 0.
    VECTOR3 s = _V(0, 1, 0);
    if (lock != 1) {
        VECTOR3 sun = _V(0, 0, 0);
        oapiGetGlobalPos(oapiGetObjectByName("Sun"), &sun);   // looked up every frame
        Global2Local(sun, s);
    }
    // Only Y and Z count because the mount has a single axis, X. A Sun along +Z gives 0.25 and one
    // along -Y gives 0.5; along -Z the value may come out as -0.25 and is raised to 0.75.
    double t = (std::atan2(-s.y, s.z) + frame::kPi / 2) / frame::kTwoPi;
    if (t < 0) {
        t += 1;
    } else if (t > 1) {
        t -= 1;
    }
    const double f = last_dt * kSolarTrackRate;
    const double d = t - solar_rot_pos;
    const double sign = d < 0 ? -1.0 : 1.0;
    if (f > std::fabs(d)) {
        solar_rot_pos = t;
    } else if (std::fabs(d) < 0.5) {
        solar_rot_pos += sign * f;
    } else {
        // More than half a turn away, the step is reversed: from 0.1 to 0.9 the sign is positive,
        // so subtracting moves the mount down through zero.
        solar_rot_pos -= sign * f;
    }
    if (solar_rot_pos > 1) {
        solar_rot_pos -= std::trunc(solar_rot_pos);
    } else if (solar_rot_pos < 0) {
        // Same wrap as for the antenna azimuth: -0.02 becomes 0.98.
        solar_rot_pos = solar_rot_pos - std::trunc(solar_rot_pos) + 1;
    }
    SetAnimation(anim_solar_rot, solar_rot_pos);
}

// ----- proximity scan ------------------------------------------------------------------------

// Looks at one kind of attachment point of every other vessel within 20 m: to-parent points on
// even frames, child points on odd ones. The first capture or hatch trigger found ends the scan.
// A distant vessel costs one distance: nothing else is asked of it.
void mq36::ProximityScan() {
    VECTOR3 g[kPointCount];
    // The global positions are computed once per scan and shared by all vessels examined, since
    // they depend on this vessel alone.
    for (int k = 0; k < kPointCount; ++k) Local2Global(points[k], g[k]);
    const bool toparent = scan_parity == 0;
    const OBJHANDLE self = GetHandle();
    VECTOR3 here;
    GetGlobalPos(here);

    const DWORD n = oapiGetVesselCount();
    for (DWORD i = 0; i < n; ++i) {
        const OBJHANDLE hw = oapiGetVesselByIndex(static_cast<int>(i));
        if (!hw || hw == self) continue;
        VECTOR3 there;
        oapiGetGlobalPos(hw, &there);
        // Measured in global coordinates before the vessel interface is requested, which keeps the
        // per-frame cost low when there are many vessels.
        if (dist(here, there) > kScanRange) continue;
        const VESSEL* w = oapiGetVesselInterface(hw);
        // Stopping at the first hit limits the satellite to one capture or one hatch action per
        // frame.
        if (w && ScanVessel(*w, toparent, g)) return;
    }
}

bool mq36::ScanVessel(const VESSEL& w, bool toparent, const VECTOR3 (&g)[kPointCount]) {
    const DWORD count = w.AttachmentCount(toparent);
    for (DWORD j = 0; j < count; ++j) {
        const ATTACHMENTHANDLE h = w.GetAttachmentHandle(toparent, j);
        if (!h) continue;
        const VECTOR3 p = frame::PointGlobalPos(w, h);
        if (toparent) {
            // Captures apply to to-parent points, the side by which an item can be attached to
            // this vessel. The trigger test further down runs for both kinds of point.
            if (TryCapture(w, h, p, att_mq1, g[kPointMq1])) return true;
            if (TryCapture(w, h, p, att_mq2, g[kPointMq2])) return true;
        }
        if (TryTrigger(p, g)) return true;
    }
    return false;
}

// A free tank item whose "MQT" point is within reach of a free capture point is attached there.
// The propellant is topped up only when the host accepted the attachment.
bool mq36::TryCapture(const VESSEL& w, ATTACHMENTHANDLE h, const VECTOR3& p, ATTACHMENTHANDLE att,
                      const VECTOR3& target) {
    // The distance is tested first because it is cheap and rejects nearly everything; the ID and
    // the state of the other vessel matter only for a point already in reach.
    if (dist(p, target) >= kCaptureRange) return false;
    if (GetAttachmentStatus(att)) return false;
    const char* id = w.GetAttachmentId(h);
    if (!frame::HasIdPrefix(id, kTankPrefix) || !frame::IsFree(w)) return false;
    if (AttachChild(w.GetHandle(), att, h)) TopUp();
    // Returns true even if the attachment was refused, so the scan ends for this frame and the
    // capture may be tried again at a later one.
    return true;
}

bool mq36::TryTrigger(const VECTOR3& p, const VECTOR3 (&g)[kPointCount]) {
    for (const OpenTrigger& t : kOpenTriggers) {
        if (dist(p, g[t.point]) >= kTriggerRange) continue;
        for (int k : {t.first, t.second}) {
            // If neither hatch of the trigger is closed, nothing happens here and the search goes
            // on to the closing triggers.
            if (hatch_status[k] == kStowed) {
                hatch_status[k] = kMoving;
                return true;
            }
        }
    }
    for (const CloseTrigger& t : kCloseTriggers) {
        // A hatch still moving is ignored, so it cannot be reversed halfway.
        if (dist(p, g[t.point]) < kTriggerRange && hatch_status[t.hatch] == kDeployed) {
            hatch_status[t.hatch] = kClosing;
            return true;
        }
    }
    return false;
}

void mq36::TopUp() {
    const double m = GetPropellantMass(ph_main);
    // 300 kg becomes 800 kg, while 500 kg or more becomes a full 1000 kg. The test prevents
    // overfilling only because kTopUp is half of kTankMass; changing either constant means
    // revisiting it.
    SetPropellantMass(ph_main, m < kTopUp ? m + kTopUp : kTankMass);
}

// ----- keys and HUD --------------------------------------------------------------------------

void mq36::DeployHga() {
    // A repeated press has no effect, and no key brings the antenna back to kStowed.
    if (hga_status == kStowed) hga_status = kMoving;
}

void mq36::DeploySolar() {
    if (solar_status == kStowed) solar_status = kMoving;
}

void mq36::ToggleLouvres() {
    // Presses during a movement are ignored, so the louvres always finish their travel before they
    // can reverse.
    if (louvre_status == kStowed) {
        louvre_status = kMoving;
    } else if (louvre_status == kDeployed) {
        louvre_status = kClosing;
    }
}

void mq36::ToggleLock() {
    // Tracking continues while locked, with the parked direction as its target, so the mechanisms
    // return gradually and do not jump.
    if (lock == 0) {
        lock = 1;
    } else if (lock == 1) {
        lock = 0;
    }
}

int mq36::clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) {
    // Returning 0 leaves the key to the host for its normal handling.
    if (frame::FilterKey(frame::KeyFilter::ShiftCtrl, down, kstate) == frame::KeyGate::Reject) return 0;
    return frame::Dispatch(*this, key, kKeys);
}

bool mq36::clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, oapi::Sketchpad* skp) {
    VESSEL3::clbkDrawHUD(mode, hps, skp);
    frame::HudLayout hud(hps, skp);
    for (const HudLine& line : kHudLines) {
        // The member pointer is checked for null before it is applied to this object; a null entry
        // skips the test and the line is drawn.
        if (line.shown_while_zero && this->*line.shown_while_zero != 0) continue;
        hud.Line(line.row, "%s", line.text);
    }
    return true;
}

// ----- scenario state ------------------------------------------------------------------------

mq36::StateTable mq36::StateLines() {
    // The same table serves saving and loading, so its entries are tied to the members themselves.
    // The order of values is the scenario format: hatches are written 1, 2, 4, 3 and the lock
    // comes first on the SLPS line. Reordering them would make existing scenarios load into the
    // wrong members.
    return {{
        {"LVRS", {frame::Int(louvre_status), frame::Real(louvre_pos)}},
        {"HGAS", {frame::Int(hga_status), frame::Real(hga_deploy_pos), frame::Real(hga_az_pos), frame::Real(hga_el_pos)}},
        {"HTCH",
         {frame::Int(hatch_status[kHatch1]), frame::Real(hatch_pos[kHatch1]), frame::Int(hatch_status[kHatch2]),
          frame::Real(hatch_pos[kHatch2]), frame::Int(hatch_status[kHatch4]), frame::Real(hatch_pos[kHatch4]),
          frame::Int(hatch_status[kHatch3]), frame::Real(hatch_pos[kHatch3])}},
        {"SLPS",
         {frame::Int(lock), frame::Int(solar_status), frame::Real(solar_deploy_pos), frame::Int(solar_reserved),
          frame::Real(solar_rot_pos)}},
    }};
}

void mq36::clbkSaveState(FILEHANDLE scn) {
    // The base class writes the general vessel state first; the satellite's own lines follow it.
    VESSEL2::clbkSaveState(scn);
    StateTable t = StateLines();
    frame::SaveStateLines(scn, t.lines);
}

void mq36::clbkLoadStateEx(FILEHANDLE scn, void* status) {
    StateTable t = StateLines();
    frame::LoadStateLines(*this, scn, status, t.lines);
    // Must come after loading, when the members hold the new values.
    ApplyAnimations();
}

// Moving mechanisms go on from the next frame; only the picture is restored here.
void mq36::ApplyAnimations() const {
    // The per-frame methods skip mechanisms at status zero and draw the tracking angles only once
    // deployed, so without this step a loaded position could remain undrawn.
    SetAnimation(anim_louvres, louvre_pos);
    SetAnimation(anim_hga_deploy, hga_deploy_pos);
    SetAnimation(anim_hga_az, hga_az_pos);
    SetAnimation(anim_hga_el, hga_el_pos);
    SetAnimation(anim_solar_deploy, solar_deploy_pos);
    SetAnimation(anim_solar_rot, solar_rot_pos);
    for (int k : kHatchOrder) SetAnimation(anim_hatch[k], hatch_pos[k]);
}

FRAME_MODULE(mq36, "Jan 24 2012")
