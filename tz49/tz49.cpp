#include "tz49.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "frame/angles.h"
#include "frame/hud.h"
#include "frame/keys.h"
#include "frame/mechanism.h"
#include "frame/module.h"

namespace {

// ---------------------------------------------------------------------------------------------
// What both launch configurations share
// ---------------------------------------------------------------------------------------------

constexpr UINT kLidMesh = 1;

// Mesh offsets, reused as the points at which the parts are released.
const VECTOR3 kLidOffset = {{1.874, 0, 0.404}};

const VECTOR3 kLidPush = {{0, 0, 0.5}};     // m/s, satellite frame
const VECTOR3 kStagePush = {{0, 0, -0.3}};  // m/s, satellite frame
constexpr double kLidSpin = 0.5;            // rad/s added to the first two spin components

// Mechanism rates, position per second.
constexpr double kArrayRate = 0.05;
constexpr double kScopeRate = 0.1;
constexpr double kScanFallFactor = 0.1;   // the scan falls at a tenth of the telescope rate
constexpr double kPanelRate = 0.25;
constexpr double kSunRate = 0.017;        // at most, fraction of a turn per second

// Tanks, kg.
constexpr double kRcsTankMax = 50;
constexpr double kIonTankMax = 5;

// Every thruster is rated against the same reference pressure, with no reference Isp.
constexpr double kRefPressure = 101400;   // Pa

constexpr double kIonThrust = 0.05;   // N
constexpr double kIonIsp = 15000;     // m/s

// Exhaust flames, length and width scales.
constexpr double kRcsFlameLength = 1.0;
constexpr double kRcsFlameWidth = 0.03;
constexpr double kIonFlameLength = 1.5;
constexpr double kIonFlameWidth = 0.05;

// A part thrown off as a vessel of its own.
struct ReleaseSpec {
    const char* name;
    const char* classname;
    VECTOR3 point;   // satellite frame
    VECTOR3 push;    // satellite frame
    double spin;     // added to the first two angular-velocity components
};

struct Flame {
    VECTOR3 pos, dir;
};

// A launch stage: its mesh, tank and motor, what the satellite weighs once it is gone, and its
// delta-v read-out.
struct StageSpec {
    const char* mesh;
    UINT mesh_index;
    VECTOR3 offset;
    double tank_max;
    double thrust, isp;
    bool solid;                // held at full thrust from lighting to burn-out
    double empty_mass_after;   // the satellite's empty mass once this stage is gone
    THRUSTER_HANDLE tz49::*th;
    PROPELLANT_HANDLE tz49::*ph;
    void (tz49::*jettison)();
    const Flame* flames;
    int nflames;
    double flame_length, flame_width;
    const char* hud_label;      // "<label> dV = ..."
    int hud_from, hud_to;       // stage values in which the read-out is shown
};

struct VariantSpec {
    double empty_mass;
    const ReleaseSpec* lid;
    const char* stage_texture;   // null: the stage flames use the attitude texture
};

// ---------------------------------------------------------------------------------------------
// The two launch configurations
// ---------------------------------------------------------------------------------------------
#ifdef TZ49_EAST

const VECTOR3 kSrb2Offset = {{0, 0, -0.95}};
const VECTOR3 kSrb1Offset = {{0, 0, -2.272}};

const ReleaseSpec kLidRelease = {"TZ49-Lid", "amber_kite/tz49_lid", kLidOffset, kLidPush, kLidSpin};
const ReleaseSpec kSrb1Release = {"TZ49-SRB1", "amber_kite/tz49_srb1", kSrb1Offset, kStagePush, 0};
const ReleaseSpec kSrb2Release = {"TZ49-SRB2", "amber_kite/tz49_srb2", kSrb2Offset, kStagePush, 0};

const Flame kSrb1Flames[] = {{{{0, 0, -3.37}}, {{0, 0, -1}}}};
const Flame kSrb2Flames[] = {{{{0, 0, -1.97}}, {{0, 0, -1}}}};

// SRB2 sits between SRB1 and the satellite; its mesh is added first, so SRB1's is index 3.
const StageSpec kStages[] = {
    {"amber_kite/tz49_srb1", 3, kSrb1Offset, 1015, 46234, 2867, true, 1835, &tz49::th_srb1, &tz49::ph_srb1,
     &tz49::JettisonSrb1, kSrb1Flames, 1, 3, 0.3, "SRB1", 0, 0},
    {"amber_kite/tz49_srb2", 2, kSrb2Offset, 1015, 46234, 2867, true, 1735, &tz49::th_srb2, &tz49::ph_srb2,
     &tz49::JettisonSrb2, kSrb2Flames, 1, 3, 0.3, "SRB2", 2, 2},
};

const VariantSpec kVariant = {1935, &kLidRelease, "exhaust2"};

const frame::KeyBinding<tz49> kKeys[] = {
    {OAPI_KEY_V, &tz49::KeyDeployTelescope},
    {OAPI_KEY_B, &tz49::KeyOpenArray},
    {OAPI_KEY_N, &tz49::KeySwitchIonPz},
    {OAPI_KEY_M, &tz49::KeySwitchIonMy},
};

#else  // TZ49_WEST

const VECTOR3 kBoosterOffset = {{0, 0, -0.93}};

const ReleaseSpec kLidRelease = {"TZ49-Cover", "amber_kite/tz49_lid", kLidOffset, kLidPush, kLidSpin};
const ReleaseSpec kBoosterRelease = {"TZ49-Booster", "amber_kite/tz49_booster", kBoosterOffset, kStagePush, 0};

const Flame kBoosterFlames[] = {
    {{{0.1, 0.1, -1.38}}, {{0, 0, -1}}},
    {{{-0.1, 0.1, -1.38}}, {{0, 0, -1}}},
    {{{0.1, -0.1, -1.38}}, {{0, 0, -1}}},
    {{{-0.1, -0.1, -1.38}}, {{0, 0, -1}}},
};

const StageSpec kStages[] = {
    {"amber_kite/tz49_booster", 2, kBoosterOffset, 150, 1000, 2500, false, 1735, &tz49::th_booster,
     &tz49::ph_booster, &tz49::JettisonBooster, kBoosterFlames, 4, 4.0, 0.15, "Remaining Booster", INT_MIN, 1},
};

const VariantSpec kVariant = {1835, &kLidRelease, nullptr};

const frame::KeyBinding<tz49> kKeys[] = {
    {OAPI_KEY_V, &tz49::KeyDeployTelescope},
    {OAPI_KEY_B, &tz49::KeyOpenArray},
    {OAPI_KEY_N, &tz49::KeySwitchIonPz},
    {OAPI_KEY_M, &tz49::KeySwitchIonMy},
    {OAPI_KEY_J, &tz49::KeyJettisonBooster},
};

#endif

constexpr int kStageCount = static_cast<int>(sizeof kStages / sizeof kStages[0]);
constexpr int kAllGone = 2 * kStageCount;   // the stage value once every stage is gone

// ---------------------------------------------------------------------------------------------
// Attitude thrusters
// ---------------------------------------------------------------------------------------------
struct RcsSpec {
    VECTOR3 pos, dir;
};

const RcsSpec kRcs[18] = {
    {{{0, -1, 0}}, {{0, 0, 1}}},  {{{0, 1, 0}}, {{0, 0, -1}}},    // pitch up
    {{{0, -1, 0}}, {{0, 0, -1}}}, {{{0, 1, 0}}, {{0, 0, 1}}},     // pitch down
    {{{0, -1, 0}}, {{1, 0, 0}}},  {{{0, 1, 0}}, {{-1, 0, 0}}},    // bank left
    {{{0, -1, 0}}, {{-1, 0, 0}}}, {{{0, 1, 0}}, {{1, 0, 0}}},     // bank right
    {{{1, 0, 0}}, {{0, 0, 1}}},   {{{-1, 0, 0}}, {{0, 0, -1}}},   // yaw left
    {{{1, 0, 0}}, {{0, 0, -1}}},  {{{-1, 0, 0}}, {{0, 0, 1}}},    // yaw right
    {{{0, 0, 0}}, {{0, 1, 0}}},   {{{0, 0, 0}}, {{0, -1, 0}}},    // up, down
    {{{0, 0, 0}}, {{-1, 0, 0}}},  {{{0, 0, 0}}, {{1, 0, 0}}},     // left, right
    {{{0, 0, 0}}, {{0, 0, 1}}},   {{{0, 0, 0}}, {{0, 0, -1}}},    // forward, back
};
constexpr double kRcsThrust = 20;
constexpr double kRcsIsp = 2500;

// Thruster groups in creation order: the paired rotations (indices into th_rcs), then the main
// engine, then the single translations.
struct PairGroup {
    int a, b;
    THGROUP_TYPE type;
};
const PairGroup kPairGroups[] = {
    {0, 1, THGROUP_ATT_PITCHUP},  {2, 3, THGROUP_ATT_PITCHDOWN}, {4, 5, THGROUP_ATT_BANKLEFT},
    {6, 7, THGROUP_ATT_BANKRIGHT}, {8, 9, THGROUP_ATT_YAWLEFT},   {10, 11, THGROUP_ATT_YAWRIGHT},
};
struct SingleGroup {
    int th;
    THGROUP_TYPE type;
};
const SingleGroup kSingleGroups[] = {
    {12, THGROUP_ATT_UP},   {13, THGROUP_ATT_DOWN},    {14, THGROUP_ATT_LEFT},
    {15, THGROUP_ATT_RIGHT}, {16, THGROUP_ATT_FORWARD}, {17, THGROUP_ATT_BACK},
};

// Attitude flames: four on the first thruster of each paired group and on each translation
// thruster.
struct RcsFlames {
    int th;
    Flame flame[4];
};
const VECTOR3 kFwd = {{0, 0, 1}};
const VECTOR3 kAft = {{0, 0, -1}};
const VECTOR3 kUpPx = {{0.5, 0.866, 0}};     // +y, leaning toward +x
const VECTOR3 kUpMx = {{-0.5, 0.866, 0}};    // +y, leaning toward -x
const VECTOR3 kDnPx = {{0.5, -0.866, 0}};    // -y, leaning toward +x
const VECTOR3 kDnMx = {{-0.5, -0.866, 0}};   // -y, leaning toward -x
const RcsFlames kRcsFlames[] = {
    {0, {{{{1.005, 1.311, 0.447}}, kFwd}, {{{-1.005, 1.311, 0.447}}, kFwd},
         {{{1.005, -1.311, -0.447}}, kAft}, {{{-1.005, -1.311, -0.447}}, kAft}}},
    {2, {{{{1.005, -1.311, 0.447}}, kFwd}, {{{-1.005, -1.311, 0.447}}, kFwd},
         {{{1.005, 1.311, -0.447}}, kAft}, {{{-1.005, 1.311, -0.447}}, kAft}}},
    {8, {{{{-1.005, -1.311, 0.447}}, kFwd}, {{{-1.005, 1.311, 0.447}}, kFwd},
         {{{1.005, -1.311, -0.447}}, kAft}, {{{1.005, 1.311, -0.447}}, kAft}}},
    {10, {{{{1.005, -1.311, 0.447}}, kFwd}, {{{1.005, 1.311, 0.447}}, kFwd},
          {{{-1.005, -1.311, -0.447}}, kAft}, {{{-1.005, 1.311, -0.447}}, kAft}}},
    {16, {{{{1.005, -1.311, -0.447}}, kAft}, {{{1.005, 1.311, -0.447}}, kAft},
          {{{-1.005, -1.311, -0.447}}, kAft}, {{{-1.005, 1.311, -0.447}}, kAft}}},
    {17, {{{{1.005, -1.311, 0.447}}, kFwd}, {{{1.005, 1.311, 0.447}}, kFwd},
          {{{-1.005, -1.311, 0.447}}, kFwd}, {{{-1.005, 1.311, 0.447}}, kFwd}}},
    {4, {{{{-0.98, 1.382, 0.375}}, kUpPx}, {{{-0.98, 1.382, -0.375}}, kUpPx},
         {{{0.98, -1.382, 0.375}}, kDnMx}, {{{0.98, -1.382, -0.375}}, kDnMx}}},
    {6, {{{{0.98, 1.382, 0.375}}, kUpMx}, {{{0.98, 1.382, -0.375}}, kUpMx},
         {{{-0.98, -1.382, 0.375}}, kDnPx}, {{{-0.98, -1.382, -0.375}}, kDnPx}}},
    {12, {{{{0.98, -1.382, 0.375}}, kDnMx}, {{{0.98, -1.382, -0.375}}, kDnMx},
          {{{-0.98, -1.382, 0.375}}, kDnPx}, {{{-0.98, -1.382, -0.375}}, kDnPx}}},
    {13, {{{{0.98, 1.382, 0.375}}, kUpMx}, {{{0.98, 1.382, -0.375}}, kUpMx},
          {{{-0.98, 1.382, 0.375}}, kUpPx}, {{{-0.98, 1.382, -0.375}}, kUpPx}}},
    {14, {{{{-0.98, -1.382, 0.375}}, kDnPx}, {{{-0.98, -1.382, -0.375}}, kDnPx},
          {{{-0.98, 1.382, 0.375}}, kUpPx}, {{{-0.98, 1.382, -0.375}}, kUpPx}}},
    {15, {{{{0.98, -1.382, 0.375}}, kDnMx}, {{{0.98, -1.382, -0.375}}, kDnMx},
          {{{0.98, 1.382, 0.375}}, kUpMx}, {{{0.98, 1.382, -0.375}}, kUpMx}}},
};

// ---------------------------------------------------------------------------------------------
// Animation transforms of the main mesh, shared by every vessel of the class
// ---------------------------------------------------------------------------------------------
UINT kGrpSun[] = {21};
UINT kGrpArray1[] = {18, 20};
UINT kGrpArray2[] = {19};
UINT kGrpArray3[] = {17};
UINT kGrpArray4[] = {16};
UINT kGrpArray5[] = {15};
// The raising rotation moves no group of its own, it only carries the scan: an empty group list
// (a list with no entries, not a null one, which would stand for the whole mesh).
UINT kGrpScope[1] = {0};
UINT kGrpScan[] = {0, 1, 2, 3, 4, 5, 6};
UINT kGrpPanelInner[] = {9};
UINT kGrpPanelOuter[] = {12};

struct Transforms {
    MGROUP_ROTATE sun{0, kGrpSun, 1, _V(0, 0, 0.015), _V(1, 0, 0), frame::Rad(360)};
    MGROUP_ROTATE array1{0, kGrpArray1, 2, _V(-1.388, 0, 0.015), _V(0, -1, 0), frame::Rad(135)};
    MGROUP_ROTATE array2{0, kGrpArray2, 1, _V(-1.405, 0, 0.589), _V(0, 1, 0), frame::Rad(180)};
    MGROUP_ROTATE array3{0, kGrpArray3, 1, _V(-1.45, 0, -0.762), _V(0, -1, 0), frame::Rad(90)};
    MGROUP_ROTATE array4{0, kGrpArray4, 1, _V(-1.468, 0, 0.777), _V(0, 1, 0), frame::Rad(180)};
    MGROUP_ROTATE array5{0, kGrpArray5, 1, _V(-1.485, 0, -0.762), _V(0, -1, 0), frame::Rad(180)};
    MGROUP_ROTATE scope{0, kGrpScope, 0, _V(0, 0.01, 0), _V(1, 0, 0), frame::Rad(90)};
    MGROUP_ROTATE scan{0, kGrpScan, 7, _V(0, 0.01, 0), _V(-1, 0, 0), frame::Rad(60)};
    MGROUP_ROTATE panel_inner{0, kGrpPanelInner, 1, _V(2.325, 0, 0.348), _V(0, 1, 0), frame::Rad(90)};
    MGROUP_ROTATE panel_outer{0, kGrpPanelOuter, 1, _V(3.15, 0, 0.348), _V(0, 1, 0), frame::Rad(90)};
};

// Delta-v left in one tank at the vessel's current mass.
double DeltaV(const VESSEL& v, PROPELLANT_HANDLE ph, double exhaust_velocity) {
    const double m = v.GetMass();
    return exhaust_velocity * std::log(m / (m - v.GetPropellantMass(ph)));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Definition
// ---------------------------------------------------------------------------------------------
void tz49::clbkSetClassCaps(FILEHANDLE) {
    comp_sun = nullptr;
    for (ANIMATIONCOMPONENT_HANDLE& c : comp_array) c = nullptr;
    comp_scope = nullptr;
    comp_panel = nullptr;
#ifdef TZ49_EAST
    th_srb1 = th_srb2 = nullptr;
    ph_srb1 = ph_srb2 = nullptr;
#else
    th_booster = nullptr;
    ph_booster = nullptr;
#endif
    for (THRUSTER_HANDLE& t : th_rcs) t = nullptr;
    th_pair[0] = th_pair[1] = nullptr;
    th_ion_pz = th_ion_my = nullptr;
    ph_rcs = ph_ion = nullptr;
    anim_scope = anim_scan = anim_array = anim_sun = anim_panel = 0;
    scope_pos = 0;
    scan_pos = 0.5;
    array_pos = 0;
    sun_pos = 0;
    scope_status = 0;
    scan_dir = 0;
    array_status = 0;
    array_reserved = 0;
    panel_pos = 1;
    panel_status = 2;
    lid_gone = 0;
    stage = 0;
    last_dt = 0;

    BuildAnimations();

    SetSize(5);
    SetEmptyMass(kVariant.empty_mass);
    SetPMI(_V(2, 2, 1));
    SetCrossSections(_V(2, 2, 10));
    SetCW(1, 1, 0.3, 0.5);
    SetRotDrag(_V(2, 2, 1));
    SetTouchdownPoints(_V(0, -1, 5), _V(-2, -1, -5), _V(2, -1, -5));
    SetCameraOffset(_V(0, 3, -2));

    // Meshes: the satellite, its lid, then the stages from the satellite outward (the last to
    // burn first), so the indices are those of the stage table.
    SetMeshVisibilityMode(AddMesh("amber_kite/tz49"), MESHVIS_ALWAYS);
    SetMeshVisibilityMode(AddMesh("amber_kite/tz49_lid", &kLidOffset), MESHVIS_ALWAYS);
    for (int k = kStageCount - 1; k >= 0; --k) {
        SetMeshVisibilityMode(AddMesh(kStages[k].mesh, &kStages[k].offset), MESHVIS_ALWAYS);
    }

    ph_rcs = CreatePropellantResource(kRcsTankMax, -1, 1);
    ph_ion = CreatePropellantResource(kIonTankMax, -1, 1);
    for (const StageSpec& s : kStages) this->*s.ph = CreatePropellantResource(s.tank_max, -1, 1);

    for (int i = 0; i < 18; ++i) {
        th_rcs[i] = CreateThruster(kRcs[i].pos, kRcs[i].dir, kRcsThrust, ph_rcs, kRcsIsp, 0, kRefPressure);
    }
    for (const StageSpec& s : kStages) {
        this->*s.th = CreateThruster(_V(0, 0, 0), _V(0, 0, 1), s.thrust, this->*s.ph, s.isp, 0, kRefPressure);
    }
    th_ion_pz = CreateThruster(_V(0, 0, 0), _V(0, 0, -1), kIonThrust, ph_ion, kIonIsp, 0, kRefPressure);
    th_ion_my = CreateThruster(_V(0, 0, 0), _V(0, 1, 0), kIonThrust, ph_ion, kIonIsp, 0, kRefPressure);

    // Only the first stage's motor is the main engine; the later ones join it as their
    // predecessors leave, and the ion engines stay outside every group.
    for (const PairGroup& g : kPairGroups) {
        th_pair[0] = th_rcs[g.a];
        th_pair[1] = th_rcs[g.b];
        CreateThrusterGroup(th_pair, 2, g.type);
    }
    CreateThrusterGroup(&(this->*kStages[0].th), 1, THGROUP_MAIN);
    for (const SingleGroup& g : kSingleGroups) CreateThrusterGroup(&th_rcs[g.th], 1, g.type);

    SURFHANDLE rcs_tex = oapiRegisterExhaustTexture("exhaust_atrcs");
    for (const RcsFlames& f : kRcsFlames) {
        for (const Flame& fl : f.flame) {
            AddExhaust(th_rcs[f.th], kRcsFlameLength, kRcsFlameWidth, fl.pos, fl.dir, rcs_tex);
        }
    }
    SURFHANDLE stage_tex = kVariant.stage_texture ? oapiRegisterExhaustTexture(kVariant.stage_texture) : rcs_tex;
    for (const StageSpec& s : kStages) {
        for (int i = 0; i < s.nflames; ++i) {
            AddExhaust(this->*s.th, s.flame_length, s.flame_width, s.flames[i].pos, s.flames[i].dir, stage_tex);
        }
    }
    SURFHANDLE ion_tex = oapiRegisterExhaustTexture("exhaust");
    AddExhaust(th_ion_pz, kIonFlameLength, kIonFlameWidth, _V(0, 0, 0.66), _V(0, 0, 1), ion_tex);
    AddExhaust(th_ion_my, kIonFlameLength, kIonFlameWidth, _V(0, -1.705, 0), _V(0, -1, 0), ion_tex);
}

void tz49::BuildAnimations() {
    // Filled the first time any vessel of the class is defined; the host keeps pointers to them.
    static Transforms t;

    anim_sun = CreateAnimation(0);
    comp_sun = AddAnimationComponent(anim_sun, 0, 1, &t.sun);

    anim_array = CreateAnimation(0);
    comp_array[0] = AddAnimationComponent(anim_array, 0, 0.5, &t.array1, comp_sun);
    comp_array[1] = AddAnimationComponent(anim_array, 0, 0.5, &t.array2, comp_array[0]);
    comp_array[2] = AddAnimationComponent(anim_array, 0.5, 1, &t.array3, comp_array[1]);
    comp_array[3] = AddAnimationComponent(anim_array, 0.5, 1, &t.array4, comp_array[2]);
    AddAnimationComponent(anim_array, 0.5, 1, &t.array5, comp_array[3]);

    anim_scope = CreateAnimation(0);
    comp_scope = AddAnimationComponent(anim_scope, 0, 1, &t.scope);

    anim_scan = CreateAnimation(0.5);
    AddAnimationComponent(anim_scan, 0, 1, &t.scan, comp_scope);

    anim_panel = CreateAnimation(0);
    comp_panel = AddAnimationComponent(anim_panel, 0.5, 1, &t.panel_inner);
    AddAnimationComponent(anim_panel, 0, 0.5, &t.panel_outer, comp_panel);
}

// ---------------------------------------------------------------------------------------------
// Every frame
// ---------------------------------------------------------------------------------------------
void tz49::clbkPreStep(double, double simdt, double) {
    last_dt = simdt;
    if (array_status == 2) TrackSun();
    StageStep();

    // Fold-out panel: held folded until the deploy key, then opens; once open the telescope
    // starts rising in the same frame.
    if (panel_status == 2) {
        SetAnimation(anim_panel, 1);
    } else if (panel_status == 1) {
        if (frame::Retreat(panel_pos, kPanelRate * simdt)) {
            panel_status = 0;
            if (scope_status == 0) scope_status = 1;
        }
        SetAnimation(anim_panel, panel_pos);
    }

    if (array_status == 1 && frame::Advance(array_pos, kArrayRate * simdt)) array_status = 2;
    SetAnimation(anim_array, array_pos);

    if (scope_status == 1 && frame::Advance(scope_pos, kScopeRate * simdt)) scope_status = 2;
    SetAnimation(anim_scope, scope_pos);

    if (scope_status == 2) {
        if (scan_dir == 0) {
            if (frame::Advance(scan_pos, kScopeRate * simdt)) scan_dir = 1;
        } else if (scan_dir == 1) {
            if (frame::Retreat(scan_pos, kScopeRate * kScanFallFactor * simdt)) scan_dir = 0;
        }
        SetAnimation(anim_scan, scan_pos);
    }
}

// Turns the array about the X axis toward the Sun, at most kSunRate of a turn per second, the
// short way round. The Sun is looked up by name every frame.
void tz49::TrackSun() {
    VECTOR3 gpos = _V(0, 0, 0), lpos = _V(0, 0, 0);
    oapiGetGlobalPos(oapiGetObjectByName("Sun"), &gpos);
    Global2Local(gpos, lpos);

    double target = std::atan2(lpos.y, -lpos.z) / frame::kTwoPi;
    if (target < 0) target += 1;

    const double diff = target - sun_pos;
    const double step = last_dt * kSunRate;
    const double s = diff < 0 ? -1.0 : 1.0;
    if (step > std::fabs(diff)) {
        sun_pos = target;
    } else if (std::fabs(diff) < 0.5) {
        sun_pos += s * step;
    } else {
        sun_pos -= s * step;   // across the 0/1 seam
    }
    if (sun_pos > 1) {
        sun_pos -= std::trunc(sun_pos);
    } else if (sun_pos < 0) {
        sun_pos = sun_pos - std::trunc(sun_pos) + 1;
    }
    SetAnimation(anim_sun, sun_pos);
}

// One pass of the stage machine. For stage k (in burn order) the value 2k means "not yet lit"
// and 2k + 1 "lit"; 2 x (number of stages) means all are gone. Any other value does nothing.
void tz49::StageStep() {
    if (stage < 0 || stage >= kAllGone) return;
    const int k = stage / 2;
    const StageSpec& s = kStages[k];
    if (stage % 2 == 0) {
        if (GetThrusterGroupLevel(THGROUP_MAIN) > 0) ++stage;
        return;
    }
    const double left = GetPropellantMass(this->*s.ph);
    if (s.solid) {
        // A solid motor cannot be throttled: once lit it burns at full thrust until empty.
        if (left > 0) {
            SetThrusterGroupLevel(THGROUP_MAIN, 1);
            return;
        }
    } else if (left != 0) {
        return;
    }
    (this->*s.jettison)();
    DropStage(k);
    stage = 2 * (k + 1);
}

// Removes what the satellite loses with stage k, and hands the main engine to the next stage,
// unlit until a fresh command.
void tz49::DropStage(int k) {
    DelMesh(kStages[k].mesh_index);
    SetEmptyMass(kStages[k].empty_mass_after);
    DelThrusterGroup(THGROUP_MAIN, true);
    if (k + 1 < kStageCount) {
        CreateThrusterGroup(&(this->*kStages[k + 1].th), 1, THGROUP_MAIN);
        SetThrusterGroupLevel(THGROUP_MAIN, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Jettison
// ---------------------------------------------------------------------------------------------
namespace {

// Creates the part at its release point with the satellite's motion plus its push (and spin).
void Release(const VESSEL& sat, const ReleaseSpec& r) {
    VESSELSTATUS vs;
    sat.GetStatus(vs);
    sat.Local2Rel(r.point, vs.rpos);
    VECTOR3 push;
    sat.GlobalRot(r.push, push);
    vs.rvel.x += push.x;
    vs.rvel.y += push.y;
    vs.rvel.z += push.z;
    vs.status = 0;
    vs.vrot.x += r.spin;
    vs.vrot.y += r.spin;
    oapiCreateVessel(r.name, r.classname, vs);
}

}  // namespace

void tz49::JettisonLid() {
    Release(*this, *kVariant.lid);
    DelMesh(kLidMesh);
    lid_gone = 1;
}

#ifdef TZ49_EAST
void tz49::JettisonSrb1() { Release(*this, kSrb1Release); }
void tz49::JettisonSrb2() { Release(*this, kSrb2Release); }
#else
void tz49::JettisonBooster() { Release(*this, kBoosterRelease); }
#endif

// Rebuilds a vessel loaded from a scenario to its stage: the parts already gone are vessels of
// their own in that scenario, so only the satellite's side is redone here.
void tz49::clbkPostCreation() {
    RebuildStages();
    if (lid_gone == 1) DelMesh(kLidMesh);
}

void tz49::RebuildStages() {
    // How many stages are gone. A value beyond the last (only from an edited line) keeps the
    // last stage on: east counts it as SRB1 gone, west as the booster still there.
    int gone = 0;
    if (stage == kAllGone) {
        gone = kStageCount;
    } else if (stage >= 2) {
        gone = std::min(stage / 2, kStageCount - 1);
    }
    if (gone == 0) return;

    // The host's THLEVEL lines number the thrusters as they were saved, with the gone stages'
    // motors already removed; here they were applied to the full set. Keep the loaded levels by
    // position and hand them on to the same positions once the motors are gone, so that (say)
    // an ion engine saved running is running again and no stage motor is lit by its number.
    constexpr DWORD kMaxThrusters = 32;
    double levels[kMaxThrusters] = {};
    const DWORD before = std::min(GetThrusterCount(), kMaxThrusters);
    for (DWORD i = 0; i < before; ++i) levels[i] = GetThrusterLevel(GetThrusterHandleByIndex(i));

    for (int k = 0; k < gone; ++k) {
        DelMesh(kStages[k].mesh_index);
#ifdef TZ49_WEST
        // West's booster thrown off by hand (J) took its tank along, so the saved lines did not
        // list it and it is full again here: it goes again, and the vessel has the tanks it was
        // saved with. Burnt out, the tank stayed, empty, and was saved so.
        if (GetPropellantMass(ph_booster) > 0) {
            DelPropellantResource(ph_booster);
            continue;
        }
#endif
        // A gone stage took its propellant with it (or burnt it): a tank that the saved lines
        // no longer list must not come back full.
        SetPropellantMass(this->*kStages[k].ph, 0);
    }
    DelThrusterGroup(THGROUP_MAIN, true);
    // The main group held the first motor only; later motors of gone stages go as well.
    for (int k = 1; k < gone; ++k) DelThruster(this->*kStages[k].th);
    if (gone < kStageCount) CreateThrusterGroup(&(this->*kStages[gone].th), 1, THGROUP_MAIN);
    SetEmptyMass(kStages[gone - 1].empty_mass_after);

    const DWORD after = std::min(GetThrusterCount(), kMaxThrusters);
    for (DWORD i = 0; i < after; ++i) SetThrusterLevel(GetThrusterHandleByIndex(i), levels[i]);
}

// ---------------------------------------------------------------------------------------------
// Scenario lines
// ---------------------------------------------------------------------------------------------
tz49::StateTable tz49::StateLines() {
    return {{
        {"TSCP", {frame::Int(scan_dir), frame::Real(scan_pos), frame::Int(scope_status), frame::Real(scope_pos)}},
        {"SLPS", {frame::Int(array_reserved), frame::Real(sun_pos), frame::Int(array_status), frame::Real(array_pos)}},
        {"SOST", {frame::Int(lid_gone), frame::Int(stage), frame::Int(panel_status), frame::Real(panel_pos)}},
    }};
}

void tz49::clbkSaveState(FILEHANDLE scn) {
    VESSEL2::clbkSaveState(scn);
    const StateTable lines = StateLines();
    frame::SaveStateLines(scn, lines.data(), lines.size());
}

void tz49::clbkLoadStateEx(FILEHANDLE scn, void* status) {
    const StateTable lines = StateLines();
    frame::LoadStateLines(*this, scn, status, lines.data(), lines.size());
    SetAnimation(anim_array, array_pos);
    SetAnimation(anim_sun, sun_pos);
    SetAnimation(anim_scope, scope_pos);
    SetAnimation(anim_scan, scan_pos);
    SetAnimation(anim_panel, panel_pos);
}

// ---------------------------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------------------------
#ifdef TZ49_EAST
// The numeric-keypad minus key never reaches the host while the satellite has the focus.
int tz49::clbkConsumeDirectKey(char* kstate) {
    if (KEYDOWN(kstate, OAPI_KEY_SUBTRACT)) RESETKEY(kstate, OAPI_KEY_SUBTRACT);
    return 0;
}
#endif

int tz49::clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) {
    if (frame::FilterKey(frame::KeyFilter::ShiftCtrl, down, kstate) == frame::KeyGate::Reject) return 0;
    return frame::Dispatch(*this, key, kKeys);
}

// V: throws off the lid if it is still on, then starts the panel if it is still folded.
void tz49::KeyDeployTelescope() {
    if (lid_gone == 0) JettisonLid();
    if (panel_status == 2) panel_status = 1;
}

void tz49::KeyOpenArray() {
    if (array_status == 0) array_status = 1;
}

void tz49::KeySwitchIonPz() { SwitchIon(th_ion_pz); }
void tz49::KeySwitchIonMy() { SwitchIon(th_ion_my); }

void tz49::SwitchIon(THRUSTER_HANDLE th) { SetThrusterLevel(th, GetThrusterLevel(th) == 0 ? 1 : 0); }

#ifdef TZ49_WEST
// J: throws the booster off at once, with whatever propellant it still holds.
void tz49::KeyJettisonBooster() {
    if (stage >= 2) return;
    JettisonBooster();
    DropStage(0);
    DelPropellantResource(ph_booster);
    stage = 2;
}
#endif

// ---------------------------------------------------------------------------------------------
// HUD
// ---------------------------------------------------------------------------------------------
bool tz49::clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, oapi::Sketchpad* skp) {
    VESSEL3::clbkDrawHUD(mode, hps, skp);
    const frame::HudLayout hud(hps, skp);

    if (array_status == 0) hud.Line(184, "[B] = Open Solar Array");
    if (panel_status == 2) hud.Line(168, "[V] = Deploy AmberKite Telescope");
    hud.LineColour(200, GetThrusterLevel(th_ion_pz) == 0 ? frame::kHudGreen : frame::kHudYellow,
                   "[N] = +Z Ion Engine On/Off");
    hud.LineColour(216, GetThrusterLevel(th_ion_my) == 0 ? frame::kHudGreen : frame::kHudYellow,
                   "[M] = -Y Ion Engine On/Off");
    hud.LineColour(232, frame::kHudYellow, "Remaining Ion Eng.dV = %0.2fl m/s", DeltaV(*this, ph_ion, kIonIsp));
    for (const StageSpec& s : kStages) {
        if (stage >= s.hud_from && stage <= s.hud_to) {
            hud.LineColour(248, frame::kHudYellow, "%s dV = %0.2fl m/s", s.hud_label,
                           DeltaV(*this, this->*s.ph, s.isp));
        }
    }
#ifdef TZ49_WEST
    if (stage < 2) hud.Line(264, "[J] = Jettison Booster");
#endif
    return true;
}

FRAME_MODULE(tz49, "Dec 25 2011")
