// Forces and rotation: a torque-free body turning by Euler's equations, forces a module adds,
// the force vectors it reads back, moving the centre of mass, and the Sun's light.
#include "host_util.h"

namespace {

constexpr double kMu = 3.986004418e14;
constexpr double kAU = 1.495978707e11;

OBJHANDLE H(const fleet::Vessel* v) { return v->iface->GetHandle(); }

VECTOR3 Times(const VECTOR3& a, const VECTOR3& b) { return _V(a.x * b.x, a.y * b.y, a.z * b.z); }

using host_Forces = FleetTest;

// An asymmetric body turning freely keeps its angular momentum in space and its rotational
// energy (to 1e-9 over 1,000 s at every step) while its spin axis wanders through the body.
TEST_F(host_Forces, ATorqueFreeAsymmetricBodyKeepsItsAngularMomentumAndEnergy) {
    const VECTOR3 pmi = _V(1, 2, 3), w0 = _V(0.3, 0.05, 0.4);
    for (double dt : {0.01, 0.1, 1.0}) {
        SCOPED_TRACE(dt);
        fleet::reset();
        fleet::set_root(FLEET_TEST_ROOT);
        fleet::set_gravity(false);
        fleet::Vessel* v = Spawn("T", "hosttest/plain");
        ASSERT_NE(v, nullptr);
        v->iface->SetPMI(pmi);
        v->iface->SetAngularVel(w0);
        const VECTOR3 L0 = mul(v->R, Times(pmi, w0));
        const double E0 = dotp(w0, Times(pmi, w0)) / 2;
        double moved = 0;
        const long frames = std::lround(1000 / dt);
        for (long i = 0; i < frames; ++i) {
            ASSERT_TRUE(fleet::step(dt));
            moved = std::max(moved, std::acos(std::min(1.0, dotp(unit(v->avel), unit(w0)))));
        }
        const VECTOR3 L = mul(v->R, Times(pmi, v->avel));
        const double E = dotp(v->avel, Times(pmi, v->avel)) / 2;
        std::printf("torque-free body at dt %g s over 1000 s: |dL|/|L| %.2e, |dE|/E %.2e, axis wandered up to %.2f rad\n",
                    dt, length(L - L0) / length(L0), std::fabs(E - E0) / E0, moved);
        EXPECT_LE(length(L - L0) / length(L0), 1e-9);
        EXPECT_LE(std::fabs(E - E0) / E0, 1e-9);
        EXPECT_GT(moved, 0.5) << "the spin axis moves through the body";
        EXPECT_TRUE(MatNear(mul(Transpose(v->R), v->R), identity(), 1e-12));
    }
}

// A symmetric top (moments 1, 1, 2) spinning mostly about its axis: the spin's part across the
// axis turns about it at (I3 − I1)/I1·w3, as Euler's equations give in closed form.
TEST_F(host_Forces, ASymmetricTopPrecessesAtTheRateEulerGives) {
    fleet::Vessel* v = Spawn("T", "hosttest/plain");
    ASSERT_NE(v, nullptr);
    v->iface->SetPMI(_V(1, 1, 2));
    v->iface->SetAngularVel(_V(0.1, 0, 1));
    const double dt = 0.01, t = 10, rate = (2 - 1) / 1.0 * 1;
    fleet::set_dt(dt);
    for (long i = 0; i < std::lround(t / dt); ++i) ASSERT_TRUE(fleet::step());
    EXPECT_TRUE(VecNear(v->avel, _V(0.1 * std::cos(rate * t), 0.1 * std::sin(rate * t), 1), 1e-5));
}

// A force added for a frame (at a point off the centre) changes velocity by F·dt/m and spin by
// (r × F)·dt/(pmi·m), once: the next frame has none. GetForceVector and GetTorqueVector show it
// for that frame.
TEST_F(host_Forces, AnAddedForceActsForOneFrame) {
    fleet::Vessel* v = Spawn("F", "hosttest/plain");   // 100 kg, moments 1
    ASSERT_NE(v, nullptr);
    const VECTOR3 p0 = v->pos;
    v->iface->AddForce(_V(0, 0, 50), _V(2, 0, 0));
    ASSERT_TRUE(fleet::step(0.1));
    EXPECT_TRUE(VecNear(v->vel, _V(0, 0, 0.05), 1e-15));
    EXPECT_TRUE(VecNear(v->avel, _V(0, -0.1, 0), 1e-15)) << "r × F = (0, -100, 0)";
    EXPECT_TRUE(VecNear(v->pos - p0, _V(0, 0, 0.0025), 1e-12)) << "half of a·dt²";
    VECTOR3 F, M;
    EXPECT_TRUE(v->iface->GetForceVector(F));
    v->iface->GetTorqueVector(M);
    EXPECT_TRUE(VecNear(F, _V(0, 0, 50), 1e-12));
    EXPECT_TRUE(VecNear(M, _V(0, -100, 0), 1e-12));
    ASSERT_TRUE(fleet::step(0.1));
    EXPECT_TRUE(VecNear(v->vel, _V(0, 0, 0.05), 1e-15)) << "no force in the next frame";
    EXPECT_FALSE(v->iface->GetForceVector(F));
    EXPECT_TRUE(VecNear(F, _V(0, 0, 0), 0));
    v->iface->AddForce(_V(NAN, 0, 0), _V(0, 0, 0));
    EXPECT_FALSE(v->loaded);
}

// The weight is m·g in the vessel frame, the thrust the burning thrusters' (not one whose tank
// is empty), their torque r × F.
TEST_F(host_Forces, WeightAndThrustVectorsInTheVesselFrame) {
    fleet::set_gravity(true);
    fleet::Vessel* v = Spawn("W", "hosttest/plain", _V(7e6, 0, 0));
    ASSERT_NE(v, nullptr);
    fleet::set_attitude(H(v), AxisRotation(_V(0, 0, 1), PI / 2));   // the vessel's +y along global -x
    const VESSEL* vi = v->iface;
    PROPELLANT_HANDLE full = vi->CreatePropellantResource(50), empty = vi->CreatePropellantResource(10, 0);
    THRUSTER_HANDLE a = vi->CreateThruster(_V(1, 0, 0), _V(0, 0, 2), 1000, full, 3000);
    THRUSTER_HANDLE b = vi->CreateThruster(_V(0, 1, 0), _V(1, 0, 0), 1000, empty, 3000);
    vi->SetThrusterLevel(a, 0.5);
    vi->SetThrusterLevel(b, 1);
    VECTOR3 G, T, M;
    EXPECT_TRUE(vi->GetWeightVector(G));
    const double g = kMu / (7e6 * 7e6);
    EXPECT_TRUE(VecNear(G, tmul(v->R, _V(-150 * g, 0, 0)), 1e-9));
    EXPECT_NEAR(length(G), 150 * g, 1e-9);
    EXPECT_TRUE(vi->GetThrustVector(T));
    EXPECT_TRUE(VecNear(T, _V(0, 0, 500), 1e-12));
    vi->GetTorqueVector(M);
    EXPECT_TRUE(VecNear(M, crossp(_V(1, 0, 0), _V(0, 0, 500)), 1e-12));
    VECTOR3 F;
    EXPECT_TRUE(vi->GetForceVector(F));
    EXPECT_TRUE(VecNear(F, T + G, 1e-9));
}

// ShiftCG: every definition keeps its place in space, the vessel's centre moves by R·shift.
TEST_F(host_Forces, ShiftingTheCentreOfMassMovesNothingInSpace) {
    fleet::Vessel* v = Spawn("S", "hosttest/plain", _V(7e6, 10, -20));
    ASSERT_NE(v, nullptr);
    fleet::set_attitude(H(v), AxisRotation(_V(1, 2, 3), 0.7));
    VESSEL* vi = v->iface;
    const VECTOR3 ofs = _V(1, 1, 1);
    vi->AddMesh("m", &ofs);
    THRUSTER_HANDLE th = vi->CreateThruster(_V(0, 0, -3), _V(0, 0, 1), 100);
    ATTACHMENTHANDLE ap = vi->CreateAttachment(false, _V(0, 2, 0), _V(0, 1, 0), _V(0, 0, 1), "X");
    DOCKHANDLE dock = vi->CreateDock(_V(0, 0, 4), _V(0, 0, 1), _V(0, 1, 0));
    vi->SetTouchdownPoints(_V(0, -2, 2), _V(-2, -2, -2), _V(2, -2, -2));
    LightEmitter* light = vi->AddPointLight(_V(3, 0, 0), 10, 1, 0, 0, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0});
    vi->SetCameraOffset(_V(0, 1, 5));
    auto global = [&](const VECTOR3& local) { return mul(v->R, local) + v->pos; };
    auto places = [&] {
        VECTOR3 tp, ad, ar, ap_pos, dp, dd, dr, cam, t1, t2, t3;
        vi->GetThrusterRef(th, tp);
        vi->GetAttachmentParams(ap, ap_pos, ad, ar);
        vi->GetDockParams(dock, dp, dd, dr);
        vi->GetCameraOffset(cam);
        vi->GetTouchdownPoints(t1, t2, t3);
        return std::vector<VECTOR3>{global(v->meshes[0].offset), global(tp), global(ap_pos), global(dp),
                                    global(t1), global(t2), global(t3), global(light->GetPosition()), global(cam)};
    };
    const std::vector<VECTOR3> before = places();
    const VECTOR3 pos = v->pos;
    const VECTOR3 shift = _V(0.5, -1, 2);
    vi->ShiftCG(shift);
    const std::vector<VECTOR3> after = places();
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(VecNear(after[i], before[i], 1e-9)) << "definition " << i;
    EXPECT_TRUE(VecNear(v->pos, pos + mul(v->R, shift), 1e-9));
    VECTOR3 t1, t2, t3;
    vi->GetTouchdownPoints(t1, t2, t3);
    EXPECT_TRUE(VecNear(t1, _V(-0.5, -1, 0), 1e-12));
    vi->SetCOG_elev(1.5);
    EXPECT_EQ(vi->GetCOG_elev(), 1.5);
}

// The Sun's light: a sail in sunlight gets the momentum flux of 4.56e-6 N/m² (scaled by the
// inverse square of its distance) along the light, times its area, and is pushed by it; in the
// Earth's shadow it gets none. A module that gives no force is not asked again.
TEST_F(host_Forces, TheSunsLightPushesASailOutsideTheEarthsShadow) {
    const VECTOR3 sun = fleet::body_position("Sun");
    const VECTOR3 toward_sun = unit(sun);
    for (bool lit : {true, false}) {
        SCOPED_TRACE(lit ? "in sunlight" : "in the shadow");
        fleet::reset();
        fleet::set_root(FLEET_TEST_ROOT);
        fleet::set_gravity(false);
        const VECTOR3 pos = toward_sun * (lit ? 7e6 : -7e6);
        fleet::Vessel* v = Spawn("Sail", "hosttest/sail", pos);
        ASSERT_NE(v, nullptr);
        ASSERT_TRUE(fleet::step(10));
        const VECTOR3 ray = pos - sun;
        const double d = length(ray);
        const VECTOR3 F = lit ? unit(ray) * (4.56e-6 * (kAU / d) * (kAU / d) * 100) : _V(0, 0, 0);
        EXPECT_TRUE(VecNear(v->vel, F / 10 * 10, 1e-15));
        VECTOR3 got;
        v->iface->GetForceVector(got);
        EXPECT_TRUE(VecNear(got, F, 1e-15));
        VECTOR3 M;
        v->iface->GetTorqueVector(M);
        EXPECT_TRUE(VecNear(M, crossp(_V(0, 0, 1), F), 1e-15));
        EXPECT_TRUE(v->radiation);
    }
    fleet::Vessel* plain = Spawn("C", "hosttest/ctor");
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->radiation);
    ASSERT_TRUE(fleet::step(1));
    EXPECT_FALSE(plain->radiation) << "its VESSEL3 gives no force of its own";
    EXPECT_TRUE(VecNear(plain->vel, _V(0, 0, 0), 0));
}

}  // namespace
