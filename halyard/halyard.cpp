#include "halyard.h"

#include <cmath>
#include <cstddef>
#include <iterator>
#include <utility>

#include "frame/angles.h"
#include "frame/hud.h"
#include "frame/keys.h"
#include "frame/module.h"

namespace {

// ----- rates, in position units per second -------------------------------------------------
constexpr double kAntennaRate = 0.05;   // boom out, tilt, sweep
constexpr double kUnfoldRate = 0.25;    // the reflector's unfold position falls at this rate
constexpr double kArrayRate = 0.05;
constexpr double kHgaBoomRate = 0.2;
constexpr double kHgaTrackRate = 0.1;   // both gimbal axes
constexpr double kSunTrackRate = 0.017;

constexpr double kHalfPi = frame::kPi / 2.0;

// Each HGA's azimuth position and its dish's angle differ by an eighth of a turn, added for the
// +Y HGA and taken off for the -Y HGA.
constexpr double kDishOffset = 0.125;
constexpr double kDishOffsetAngle = frame::kTwoPi * kDishOffset;   // pi/4

// The -Y HGA's base gimbal (its boom's hinge) and the distance at which a vessel releases the
// failure, compared strictly.
const VECTOR3 kGimbalPoint = {{0.985, -1.497, -3.072}};
constexpr double kReleaseDistance = 1.0;

constexpr double kMainTankMass = 1000.0;
constexpr double kIsp = 2800.0;
constexpr double kIspRef = 0.0;
constexpr double kPressureRef = 101400.0;
constexpr double kAttitudeThrust = 50.0;
constexpr double kMainThrust = 500.0;

// Exhaust flames: length and width scales.
constexpr double kAttitudeFlameLength = 1.5;
constexpr double kAttitudeFlameWidth = 0.05;
constexpr double kMainFlameLength = 2.0;
constexpr double kMainFlameWidth = 0.2;

// ----- animation transforms ----------------------------------------------------------------
// Mesh group lists. The host takes them as mutable pointers but never writes through them.
//
// A transform that only carries the components beneath it lists no groups: its count is 0 and
// its list points at kNoGroups rather than being null, since a null list stands for the whole
// mesh.
UINT kNoGroups[1] = {0};
UINT kGrpReflector[] = {45, 46};
UINT kGrpReflectorDeployed[] = {45, 46};   // the second unfold form has a list of its own
UINT kGrpTilt[] = {41, 42, 43, 45, 46};
UINT kGrpArray[] = {23, 33};
UINT kGrpHgatBoom[] = {8};
UINT kGrpHgatDish[] = {9, 10, 11};
UINT kGrpHgabBoom[] = {5};
UINT kGrpHgabDish[] = {3, 6, 7};

// Wing panels 1 to 10. Each hinge turns about the y direction: panel 1 a quarter turn, the
// others half a turn each, alternately the other way; the +X wing mirrors the -X wing.
constexpr std::size_t kPanels = 10;
UINT kGrpPanelMX[kPanels] = {22, 21, 20, 19, 18, 17, 16, 15, 14, 13};
UINT kGrpPanelPX[kPanels] = {34, 31, 32, 30, 29, 28, 27, 26, 25, 24};
constexpr double kPanelRefX[kPanels] = {1.48, 1.513, 1.547, 1.579, 1.613, 1.645, 1.679, 1.711, 1.745, 1.777};
constexpr double kPanelRefZ[kPanels] = {-3.758, -1.138, -3.675, -1.138, -3.675,
                                        -1.138, -3.675, -1.138, -3.675, -1.138};

// side: -1 for the -X wing, +1 for the +X wing.
MGROUP_ROTATE PanelHinge(int side, std::size_t k) {
    const double axis_y = side * ((k % 2 == 0) ? 1.0 : -1.0);   // -X panel 1 turns about -y
    UINT* grp = side < 0 ? &kGrpPanelMX[k] : &kGrpPanelPX[k];
    return MGROUP_ROTATE(0, grp, 1, _V(side * kPanelRefX[k], 0, kPanelRefZ[k]), _V(0, axis_y, 0),
                         frame::Rad(k == 0 ? 90.0 : 180.0));
}

template <std::size_t... I>
std::array<MGROUP_ROTATE, kPanels> Wing(int side, std::index_sequence<I...>) {
    return {{PanelHinge(side, I)...}};
}

const VECTOR3 kAntennaHinge = {{0, -2.327, 8.28}};

// Every transform the class hands to the host: filled on the first configuration and shared by
// every vessel of the class for the life of the module.
struct Transforms {
    MGROUP_SCALE ant_unfold{0, kGrpReflector, 2, _V(0, -2.327, 7.59), _V(0.05, 0.05, 4.75)};
    MGROUP_ROTATE ant_sweep{0, kNoGroups, 0, kAntennaHinge, _V(0, 1, 0), frame::Rad(45)};
    MGROUP_ROTATE ant_boom{0, kNoGroups, 0, kAntennaHinge, _V(-1, 0, 0), frame::Rad(90)};
    MGROUP_ROTATE ant_tilt{0, kGrpTilt, 5, kAntennaHinge, _V(-1, 0, 0), frame::Rad(45)};
    MGROUP_ROTATE sol_rot{0, kGrpArray, 2, _V(0, 0, -3.758), _V(1, 0, 0), frame::Rad(360)};
    std::array<MGROUP_ROTATE, kPanels> panel_mx = Wing(-1, std::make_index_sequence<kPanels>());
    std::array<MGROUP_ROTATE, kPanels> panel_px = Wing(+1, std::make_index_sequence<kPanels>());
    MGROUP_ROTATE hgat_boom{0, kGrpHgatBoom, 1, _V(-0.985, 1.187, -0.896), _V(-0.7071068, 0, 0.7071068),
                            frame::Rad(90)};
    MGROUP_ROTATE hgat_az{0, kNoGroups, 0, _V(0.755, 1.187, 0.843), _V(0.7071068, 0, 0.7071068), frame::Rad(360)};
    MGROUP_ROTATE hgat_el{0, kGrpHgatDish, 3, _V(0.755, 1.187, 0.843), _V(0.7071068, 0, -0.7071068),
                          frame::Rad(90)};
    MGROUP_ROTATE hgab_boom{0, kGrpHgabBoom, 1, kGimbalPoint, _V(0.7071068, 0, 0.7071068), frame::Rad(90)};
    MGROUP_ROTATE hgab_az{0, kNoGroups, 0, _V(-0.755, -1.497, -1.333), _V(0.7071068, 0, -0.7071068),
                          frame::Rad(360)};
    MGROUP_ROTATE hgab_el{0, kGrpHgabDish, 3, _V(-0.755, -1.497, -1.333), _V(-0.7071068, 0, -0.7071068),
                          frame::Rad(90)};
};

Transforms& AnimationTransforms() {
    static Transforms transforms;
    return transforms;
}

// The reflector's scale once the boom has turned it a quarter turn about the antenna hinge: the
// first form's reference point turned with it. Filled on the first frame that unfolds.
MGROUP_SCALE& DeployedUnfold() {
    static MGROUP_SCALE unfold(0, kGrpReflectorDeployed, 2, _V(0, -3.017, 8.28), _V(0.05, 0.05, 4.75));
    return unfold;
}

// Attitude thrusters 1 to 12: position, thrust direction.
struct AttitudeThruster {
    VECTOR3 pos, dir;
};
const AttitudeThruster kAttitude[] = {
    {{{0, -1, 0}}, {{0, 0, 1}}},  {{{0, 1, 0}}, {{0, 0, -1}}},  {{{0, -1, 0}}, {{0, 0, -1}}},
    {{{0, 1, 0}}, {{0, 0, 1}}},   {{{0, -1, 0}}, {{1, 0, 0}}},  {{{0, 1, 0}}, {{-1, 0, 0}}},
    {{{0, -1, 0}}, {{-1, 0, 0}}}, {{{0, 1, 0}}, {{1, 0, 0}}},   {{{1, 0, 0}}, {{0, 0, 1}}},
    {{{-1, 0, 0}}, {{0, 0, -1}}}, {{{1, 0, 0}}, {{0, 0, -1}}},  {{{-1, 0, 0}}, {{0, 0, 1}}},
};

// Thruster groups of attitude pairs (1, 2), (3, 4), ... (11, 12).
const THGROUP_TYPE kPairGroups[] = {THGROUP_ATT_PITCHUP, THGROUP_ATT_PITCHDOWN, THGROUP_ATT_BANKLEFT,
                                    THGROUP_ATT_BANKRIGHT, THGROUP_ATT_YAWLEFT, THGROUP_ATT_YAWRIGHT};

// Attitude flames: two for the first thruster of each pair (index into the attitude thrusters).
struct Flame {
    int thruster;
    VECTOR3 pos, dir;
};
const Flame kAttitudeFlames[] = {
    {0, {{1.336, 1.3, -6.765}}, {{0, 1, 0}}},     {0, {{-1.336, 1.3, -6.765}}, {{0, 1, 0}}},
    {2, {{1.336, -1.62, -6.765}}, {{0, -1, 0}}},  {2, {{-1.336, -1.62, -6.765}}, {{0, -1, 0}}},
    {4, {{-1.336, 1.3, -6.765}}, {{0, 1, 0}}},    {4, {{1.336, -1.62, -6.765}}, {{0, -1, 0}}},
    {6, {{1.336, 1.3, -6.765}}, {{0, 1, 0}}},     {6, {{-1.336, -1.62, -6.765}}, {{0, -1, 0}}},
    {8, {{-1.44, 1.178, -6.765}}, {{-1, 0, 0}}},  {8, {{-1.44, -1.495, -6.765}}, {{-1, 0, 0}}},
    {10, {{1.44, 1.178, -6.765}}, {{1, 0, 0}}},   {10, {{1.44, -1.495, -6.765}}, {{1, 0, 0}}},
};

// Position of the object of that name in the vessel frame, looked up by name every frame; the
// handle is passed on as found.
VECTOR3 BodyInVesselFrame(const VESSEL& v, const char* name) {
    VECTOR3 global = _V(0, 0, 0), local = _V(0, 0, 0);
    oapiGetGlobalPos(oapiGetObjectByName(name), &global);
    v.Global2Local(global, local);
    return local;
}

}  // namespace

// ----- configuration -------------------------------------------------------------------------

void halyard::clbkSetClassCaps(FILEHANDLE) {
    last_dt = 0;
    ant_unfold_pos = 1;
    ant_boom_pos = 0;
    ant_tilt_pos = 0;
    ant_sweep_pos = 0.5;
    ant_status = 0;
    scan_status = 0;
    for (Hga* h : {&hgat, &hgab}) {
        h->status = 0;
        h->boom_pos = h->az_pos = h->el_pos = 0;
    }
    sol_status = 0;
    sol_reserved = 0;
    sol_unfold_pos = 0;
    sol_rot_pos = 0;
    fail_flag = 0;

    DefineAnimations();

    SetSize(10);
    SetEmptyMass(13500);
    SetPMI(_V(13, 13, 3));
    SetCrossSections(_V(30, 30, 10));
    SetCW(0.3, 0.3, 0.1, 0.3);
    SetRotDrag(_V(1, 1, 2));
    SetTouchdownPoints(_V(0, -2, 5), _V(-2, -2, -5), _V(2, -2, -5));
    SetCameraOffset(_V(0, 3, -4));

    SetMeshVisibilityMode(AddMesh("halyard"), MESHVIS_ALWAYS);

    ph_main = CreatePropellantResource(kMainTankMass, -1, 1);   // starts full
    ph_empty = CreatePropellantResource(0, -1, 1);               // never holds propellant: disables thrusters

    static_assert(std::size(kAttitude) == kAttitudeThrusters, "one entry per attitude thruster");
    static_assert(2 * std::size(kPairGroups) == kAttitudeThrusters, "the attitude thrusters pair up");
    for (std::size_t i = 0; i < std::size(kAttitude); ++i) {
        th_att[i] = CreateThruster(kAttitude[i].pos, kAttitude[i].dir, kAttitudeThrust, ph_main, kIsp, kIspRef,
                                   kPressureRef);
    }
    th_main = CreateThruster(_V(0, 0, -1), _V(0, 0, 1), kMainThrust, ph_main, kIsp, kIspRef, kPressureRef);

    for (std::size_t g = 0; g < std::size(kPairGroups); ++g) {
        th_pair[0] = th_att[2 * g];
        th_pair[1] = th_att[2 * g + 1];
        CreateThrusterGroup(th_pair, 2, kPairGroups[g]);
    }
    CreateThrusterGroup(&th_main, 1, THGROUP_MAIN);

    SURFHANDLE tex_rcs = oapiRegisterExhaustTexture("exhaust_atrcs");
    for (const Flame& f : kAttitudeFlames)
        AddExhaust(th_att[f.thruster], kAttitudeFlameLength, kAttitudeFlameWidth, f.pos, f.dir, tex_rcs);
    SURFHANDLE tex_main = oapiRegisterExhaustTexture("exhaust");
    AddExhaust(th_main, kMainFlameLength, kMainFlameWidth, _V(0, -0.157, -7.2), _V(0, 0, -1), tex_main);
}

void halyard::DefineAnimations() {
    Transforms& t = AnimationTransforms();

    anim_ant_unfold = CreateAnimation(0);
    anim_ant_sweep = CreateAnimation(0.5);
    anim_ant_boom = CreateAnimation(0);
    anim_ant_tilt = CreateAnimation(0);
    anim_sol_rot = CreateAnimation(0);
    anim_sol_unfold = CreateAnimation(0);
    for (Hga* h : {&hgat, &hgab}) {
        h->anim_boom = CreateAnimation(0);
        h->anim_az = CreateAnimation(0);
        h->anim_el = CreateAnimation(0);
    }

    ac_ant_unfold = AddAnimationComponent(anim_ant_unfold, 0, 1, &t.ant_unfold);
    ac_ant_sweep = AddAnimationComponent(anim_ant_sweep, 0.1, 0.9, &t.ant_sweep);
    ac_ant_boom = AddAnimationComponent(anim_ant_boom, 0, 1, &t.ant_boom, ac_ant_sweep);
    AddAnimationComponent(anim_ant_tilt, 0, 1, &t.ant_tilt, ac_ant_boom);
    ac_sol_rot = AddAnimationComponent(anim_sol_rot, 0, 1, &t.sol_rot);

    // Each panel hangs from the one before it; panel 1 from the array rotation.
    struct WingChain {
        std::array<MGROUP_ROTATE, kPanels>& hinges;
        ANIMATIONCOMPONENT_HANDLE* handles;
    };
    for (const WingChain& wing : {WingChain{t.panel_mx, ac_panel_mx}, WingChain{t.panel_px, ac_panel_px}}) {
        ANIMATIONCOMPONENT_HANDLE parent = ac_sol_rot;
        for (std::size_t k = 0; k < kPanels; ++k) {
            parent = AddAnimationComponent(anim_sol_unfold, 0, 1, &wing.hinges[k], parent);
            if (k < static_cast<std::size_t>(kPanelHandles)) wing.handles[k] = parent;
        }
    }

    ac_hgat_boom = AddAnimationComponent(hgat.anim_boom, 0, 1, &t.hgat_boom);
    ac_hgat_az = AddAnimationComponent(hgat.anim_az, 0, 1, &t.hgat_az, ac_hgat_boom);
    AddAnimationComponent(hgat.anim_el, 0, 1, &t.hgat_el, ac_hgat_az);
    ac_hgab_boom = AddAnimationComponent(hgab.anim_boom, 0, 1, &t.hgab_boom);
    ac_hgab_az = AddAnimationComponent(hgab.anim_az, 0, 1, &t.hgab_az, ac_hgab_boom);
    AddAnimationComponent(hgab.anim_el, 0, 1, &t.hgab_el, ac_hgab_az);
}

// ----- failure -------------------------------------------------------------------------------

void halyard::ConnectThrusters(PROPELLANT_HANDLE tank) {
    for (THRUSTER_HANDLE th : th_att) SetThrusterResource(th, tank);
    SetThrusterResource(th_main, tank);
}

void halyard::clbkPostCreation() {
    if (fail_flag == 1) ConnectThrusters(ph_empty);
}

// Any vessel but this one and its parent whose centre lies within 1 m of the -Y HGA's base
// gimbal ends the failure.
void halyard::ReleaseCheck() {
    const DWORD n = oapiGetVesselCount();
    VECTOR3 gimbal;
    Local2Global(kGimbalPoint, gimbal);

    OBJHANDLE parent = nullptr;
    const DWORD points = AttachmentCount(true);
    for (DWORD i = 0; i < points && !parent; ++i) parent = GetAttachmentStatus(GetAttachmentHandle(true, i));

    const OBJHANDLE self = GetHandle();
    for (DWORD i = 0; i < n; ++i) {
        OBJHANDLE other = oapiGetVesselByIndex(static_cast<int>(i));
        if (!other || other == self || other == parent) continue;
        VECTOR3 pos;
        oapiGetGlobalPos(other, &pos);
        if (dist(pos, gimbal) < kReleaseDistance) {
            Release();
            return;
        }
    }
}

void halyard::Release() {
    fail_flag = 0;
    ConnectThrusters(ph_main);
    hgab.status = 1;
}

// ----- per-frame step ------------------------------------------------------------------------

void halyard::clbkPreStep(double, double simdt, double) {
    last_dt = simdt;
    if (fail_flag == 1) ReleaseCheck();
    if (sol_status == 2) TrackSun();
    if (hgat.status == 2 && hgab.status == 2) TrackEarth();
    AntennaUnfoldStep(simdt);
    AntennaBoomStep(simdt);
    ScanStep(simdt);
    ArrayUnfoldStep(simdt);
    HgaBoomStep(hgat, simdt);
    HgaBoomStep(hgab, simdt);
}

// While unfolding, the reflector's scale is swapped for the form that matches the swung-out
// boom, in every frame; once unfolded the animation is removed and the tilt begins.
void halyard::AntennaUnfoldStep(double dt) {
    if (ant_status >= 3) return;
    if (ant_status == 2) {
        DelAnimationComponent(anim_ant_unfold, ac_ant_unfold);
        ac_ant_unfold = AddAnimationComponent(anim_ant_unfold, 0, 1, &DeployedUnfold());
        ant_unfold_pos -= kUnfoldRate * dt;
        if (ant_unfold_pos < 0) {
            ant_unfold_pos = 0;
            ant_status = 3;
            DelAnimation(anim_ant_unfold);
            scan_status = 1;
            return;
        }
    }
    SetAnimation(anim_ant_unfold, ant_unfold_pos);
}

void halyard::AntennaBoomStep(double dt) {
    if (ant_status <= 0) return;
    if (ant_status == 1) ant_boom_pos += kAntennaRate * dt;
    if (ant_boom_pos > 1) {
        ant_boom_pos = 1;
        if (ant_status == 1) ant_status = 2;
    }
    SetAnimation(anim_ant_boom, ant_boom_pos);
}

// Tilt out, then sweep up and down for good. The status is read afresh at each stage, so the
// turn at the top takes effect in the same frame and the turn at the bottom in the next.
void halyard::ScanStep(double dt) {
    if (scan_status <= 0) return;
    if (scan_status == 1) ant_tilt_pos += kAntennaRate * dt;
    if (ant_tilt_pos > 1) {
        ant_tilt_pos = 1;
        if (scan_status == 1) scan_status = 2;
    }
    if (scan_status == 2) ant_sweep_pos += kAntennaRate * dt;
    if (ant_sweep_pos > 1) {
        ant_sweep_pos = 1;
        if (scan_status == 2) scan_status = 3;
    }
    if (scan_status == 3) ant_sweep_pos -= kAntennaRate * dt;
    if (ant_sweep_pos < 0) {
        ant_sweep_pos = 0;
        if (scan_status == 3) scan_status = 2;
    }
    SetAnimation(anim_ant_sweep, ant_sweep_pos);
    SetAnimation(anim_ant_tilt, ant_tilt_pos);
}

void halyard::ArrayUnfoldStep(double dt) {
    if (sol_status <= 0) return;
    if (sol_status == 1) sol_unfold_pos += kArrayRate * dt;
    if (sol_unfold_pos > 1) {
        sol_unfold_pos = 1;
        sol_status = 2;
    }
    SetAnimation(anim_sol_unfold, sol_unfold_pos);
}

void halyard::HgaBoomStep(Hga& hga, double dt) {
    if (hga.status <= 0) return;
    if (hga.status == 1) hga.boom_pos += kHgaBoomRate * dt;
    if (hga.boom_pos > 1) {
        hga.boom_pos = 1;
        hga.status = 2;
    }
    SetAnimation(hga.anim_boom, hga.boom_pos);
}

// Turns the array about its axis toward the Sun, the shorter way round, one step a frame.
void halyard::TrackSun() {
    const VECTOR3 s = BodyInVesselFrame(*this, "Sun");
    double t = std::atan2(-s.y, s.z) / frame::kTwoPi;
    if (t < 0) t += 1;
    double p = sol_rot_pos;
    const double d = t - p;
    const double sign = d < 0 ? -1.0 : 1.0;
    const double step = kSunTrackRate * last_dt;
    if (step > std::fabs(d)) {
        p = t;
    } else if (std::fabs(d) < 0.5) {
        p += sign * step;
    } else {
        p -= sign * step;   // across the joint of 0 and 1
    }
    // Back into one turn by the whole integer part (std::trunc, not a cast to int: a loaded
    // position may lie far outside [0, 1]).
    if (p > 1) {
        p -= std::trunc(p);
    } else if (p < 0) {
        p = p - std::trunc(p) + 1;
    }
    sol_rot_pos = p;
    SetAnimation(anim_sol_rot, sol_rot_pos);
}

// Points the HGA on the Earth's side at the Earth; the other one holds still.
void halyard::TrackEarth() {
    const VECTOR3 v = BodyInVesselFrame(*this, "Earth");
    double a = std::atan2(-v.x, -v.z);
    if (a < 0) a += frame::kTwoPi;
    const double e = std::atan2(std::fabs(v.y), std::sqrt(v.x * v.x + v.z * v.z));
    const double m = kHgaTrackRate * last_dt;

    const bool top = !(v.y < 0);
    Hga& hga = top ? hgat : hgab;

    // Azimuth: the dish's angle is offset by an eighth of a turn from its position, one way
    // for each HGA.
    double& q = hga.az_pos;
    double b;
    if (top) {
        b = frame::kTwoPi * q + kDishOffsetAngle;
        if (b > frame::kTwoPi) b -= frame::kTwoPi;
    } else {
        b = frame::kTwoPi * q - kDishOffsetAngle;
        if (b < 0) b += frame::kTwoPi;
    }
    double d = a - b;
    if (std::fabs(d) <= frame::kTwoPi * m) {
        q = a / frame::kTwoPi + (top ? -kDishOffset : kDishOffset);
    } else {
        if (d < 0) d += frame::kTwoPi;
        if (d > 0 && d < frame::kPi) {
            q += m;
        } else if (d > frame::kPi) {
            q -= m;
        }
        // Back into one turn; below 0 the integer part taken off is that of q itself, so even
        // a position below -1 lands in [0, 1).
        if (q > 1) q -= std::trunc(q);
        if (q < 0) q = q + 1 - std::trunc(q);
    }
    if (top && q < 0) q += 1;
    if (!top && q > 1) q -= 1;

    double& r = hga.el_pos;
    const double de = e - r * kHalfPi;
    if (std::fabs(de) <= m * kHalfPi) {
        r = e / kHalfPi;
    } else {
        r += de > 0 ? m : -m;
        if (r < 0) r = 0;
        if (r > 1) r = 1;
    }

    SetAnimation(hgat.anim_az, hgat.az_pos);
    SetAnimation(hgat.anim_el, hgat.el_pos);
    SetAnimation(hgab.anim_az, hgab.az_pos);
    SetAnimation(hgab.anim_el, hgab.el_pos);
}

// ----- keys ----------------------------------------------------------------------------------

void halyard::KeyDeployHgas() {
    if (fail_flag != 0) return;
    if (hgat.status == 0) hgat.status = 1;
    if (hgab.status == 0) hgab.status = 1;
}

void halyard::KeyOpenArray() {
    if (fail_flag == 0 && sol_status == 0) sol_status = 1;
}

void halyard::KeyDeployAntenna() {
    if (fail_flag == 0 && ant_status == 0) ant_status = 1;
}

int halyard::clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) {
    if (frame::FilterKey(frame::KeyFilter::ShiftCtrl, down, kstate) == frame::KeyGate::Reject) return 0;
    static const frame::KeyBinding<halyard> kKeys[] = {
        {OAPI_KEY_V, &halyard::KeyDeployHgas},
        {OAPI_KEY_B, &halyard::KeyOpenArray},
        {OAPI_KEY_N, &halyard::KeyDeployAntenna},
    };
    return frame::Dispatch(*this, key, kKeys);
}

// ----- HUD -----------------------------------------------------------------------------------

bool halyard::clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, oapi::Sketchpad* skp) {
    VESSEL3::clbkDrawHUD(mode, hps, skp);
    const frame::HudLayout hud(hps, skp);
    if (fail_flag == 0) {
        hud.Line(168, "[V] = Deploy HGAs");
        hud.Line(184, "[B] = Open Sol.Panels");
        hud.Line(200, "[N] = Deploy Antenna");
    } else if (fail_flag == 1) {
        hud.Line(168, "Systems Failure!! Release -Y HGA by");
        hud.Line(184, "moving EVA <1m from HGA base gimbal");
    }
    return true;
}

// ----- scenario state ------------------------------------------------------------------------

halyard::StateTable halyard::StateLines() {
    return {{
        {"BANT", {frame::Real(ant_tilt_pos), frame::Real(ant_unfold_pos), frame::Int(ant_status),
                  frame::Real(ant_boom_pos), frame::Int(scan_status), frame::Real(ant_sweep_pos)}},
        {"HGAT", {frame::Int(hgat.status), frame::Real(hgat.boom_pos), frame::Real(hgat.az_pos),
                  frame::Real(hgat.el_pos)}},
        {"HGAB", {frame::Int(hgab.status), frame::Real(hgab.boom_pos), frame::Real(hgab.az_pos),
                  frame::Real(hgab.el_pos)}},
        {"SOLP", {frame::Int(sol_status), frame::Real(sol_unfold_pos), frame::Int(sol_reserved),
                  frame::Real(sol_rot_pos)}},
        {"FAIL", {frame::Int(fail_flag)}},
    }};
}

void halyard::clbkSaveState(FILEHANDLE scn) {
    VESSEL2::clbkSaveState(scn);
    const StateTable lines = StateLines();
    frame::SaveStateLines(scn, lines.data(), lines.size());
}

void halyard::clbkLoadStateEx(FILEHANDLE scn, void* status) {
    const StateTable lines = StateLines();
    frame::LoadStateLines(*this, scn, status, lines.data(), lines.size());
    ApplyAnimations();
}

// Puts every animation at its loaded position; statuses carry on from there in the next frame.
void halyard::ApplyAnimations() {
    if (ant_status == 3) {
        DelAnimation(anim_ant_unfold);
    } else {
        SetAnimation(anim_ant_unfold, ant_unfold_pos);
    }
    SetAnimation(anim_ant_boom, ant_boom_pos);
    SetAnimation(anim_ant_tilt, ant_tilt_pos);
    SetAnimation(anim_ant_sweep, ant_sweep_pos);
    for (const Hga* h : {&hgat, &hgab}) {
        SetAnimation(h->anim_boom, h->boom_pos);
        SetAnimation(h->anim_az, h->az_pos);
        SetAnimation(h->anim_el, h->el_pos);
    }
    SetAnimation(anim_sol_unfold, sol_unfold_pos);
    SetAnimation(anim_sol_rot, sol_rot_pos);
}

FRAME_MODULE(halyard, "Nov 23 2011")
