// Propulsion: tanks, thrusters, their levels and groups, propellant burn and thrust.
#include "host_util.h"

namespace {

using host_Propulsion = FleetTest;

// A rotated vessel burns half-filled propellant at half thrust, and the test compares the tank,
// the total mass and the velocity with the closed-form rocket equation. Mass is read through the
// interface and from the vessel's own record, so the two must agree.
TEST_F(host_Propulsion, BurnFollowsThrustOverEfficiencyAndIsp) {
    fleet::Vessel* v = Spawn("V", "hosttest/plain");   // empty mass 100
    ASSERT_NE(v, nullptr);
    const VESSEL* vi = v->iface;
    // A turn about a skewed axis sends the thrust direction to a world vector with no zero
    // component to hide behind, so mixing up R with its transpose would fail the velocity check.
    const MATRIX3 R = AxisRotation(_V(1, 1, 1), 0.9);
    fleet::set_attitude(vi->GetHandle(), R);
    // The arguments are maximum mass, current mass and efficiency. The efficiency of 0.5 halves
    // the effective exhaust speed and so doubles the flow.
    PROPELLANT_HANDLE tank = vi->CreatePropellantResource(200, 100, 0.5);
    ASSERT_NE(tank, nullptr);
    EXPECT_EQ(vi->GetPropellantMass(tank), 100);
    EXPECT_EQ(vi->GetPropellantMaxMass(tank), 200);
    EXPECT_DOUBLE_EQ(vi->GetMass(), 200);
    // The thrust line runs through the vessel's origin, so the burn gives no torque and the
    // direction R·(0, 0, 1) holds for the whole burn.
    THRUSTER_HANDLE th = vi->CreateThruster(_V(0, 0, -1), _V(0, 0, 1), 1000, tank, 2000);
    vi->SetThrusterLevel(th, 0.5);

    // 1000 N · 0.5 / (0.5 · 2000 m/s) = 0.5 kg/s, for 2 s.
    for (int i = 0; i < 100; ++i) fleet::step();
    EXPECT_NEAR(vi->GetPropellantMass(tank), 99.0, 1e-9);
    EXPECT_NEAR(v->tanks[0]->mass, 99.0, 1e-9);
    EXPECT_NEAR(vi->GetMass(), 199.0, 1e-9);
    EXPECT_EQ(vi->GetThrusterLevel(th), 0.5) << "the level persists";

    // 500 N along R·dir while the mass falls from 200 to 199 kg: dv = (F/mdot) ln(m0/m1).
    const double dv = 500 / 0.5 * std::log(200.0 / 199.0);
    // dv is 1000 · ln(200/199) = 5.0125 m/s. A constant mass of 200 kg would give 5.0, which the
    // tolerance of 0.01 still rejects, while the error of stepping the burn fits inside it.
    EXPECT_TRUE(VecNear(v->vel, mul(R, _V(0, 0, 1)) * dv, 0.01));
}

// At level 0.5 the flow is 0.5 kg/s, so 0.3 kg lasts 0.6 s, or 30 of the 50 steps. The remaining
// 20 steps run on an empty tank.
TEST_F(host_Propulsion, AnEmptyTankCutsTheThrusterOffForGood) {
    fleet::Vessel* v = Spawn("V", "hosttest/plain");
    ASSERT_NE(v, nullptr);
    const VESSEL* vi = v->iface;
    PROPELLANT_HANDLE tank = vi->CreatePropellantResource(10, 0.3);
    THRUSTER_HANDLE th = vi->CreateThruster(_V(0, 0, 0), _V(1, 0, 0), 1000, tank, 1000);   // 1 kg/s at full
    THRUSTER_HANDLE dry = vi->CreateThruster(_V(0, 0, 0), _V(0, 1, 0), 1000);               // no tank at all
    vi->SetThrusterLevel(th, 0.5);
    vi->SetThrusterLevel(dry, 1);
    for (int i = 0; i < 50; ++i) fleet::step();
    // The comparison is exact: neither a rounding remainder nor a slightly negative mass may be
    // left behind.
    EXPECT_EQ(vi->GetPropellantMass(tank), 0.0) << "clamped at empty";
    EXPECT_EQ(vi->GetThrusterLevel(th), 0.0);
    EXPECT_EQ(vi->GetThrusterLevel(dry), 0.0);
    // This expects 3 m/s. One step more or less of thrust is 500 · 0.02 / 100 = 0.1 m/s, which the
    // tolerance covers together with the small propellant mass.
    EXPECT_NEAR(v->vel.x, 500 * 0.6 / 100, 0.15) << "500 N on 100 kg for the 0.6 s the propellant lasts";
    EXPECT_NEAR(v->vel.y, 0, 1e-12) << "a thruster without a tank never pushes";

    // Refuelled, it stays off until something sets its level again.
    vi->SetPropellantMass(tank, 5);
    const VECTOR3 vel = v->vel;
    for (int i = 0; i < 10; ++i) fleet::step();
    EXPECT_EQ(vi->GetThrusterLevel(th), 0.0);
    EXPECT_EQ(vi->GetPropellantMass(tank), 5.0);
    EXPECT_TRUE(VecNear(v->vel, vel, 1e-12));
    vi->SetThrusterLevel(th, 1);
    fleet::step();
    // One step of 0.02 s at 1 kg/s takes 0.02 kg and leaves 4.98 kg, so the thruster works
    // normally once its level has been set again.
    EXPECT_NEAR(vi->GetPropellantMass(tank), 5.0 - 1.0 * 0.02, 1e-9);
}

// A thruster never adds propellant: one defined with a negative maximum thrust has none, and
// leaves its tank and its vessel as they were.
TEST_F(host_Propulsion, ANegativeMaximumThrustIsNone) {
    fleet::Vessel* v = Spawn("V", "hosttest/plain");
    ASSERT_NE(v, nullptr);
    const VESSEL* vi = v->iface;
    PROPELLANT_HANDLE tank = vi->CreatePropellantResource(10, 5);
    THRUSTER_HANDLE th = vi->CreateThruster(_V(0, 0, 0), _V(0, 0, 1), -1000, tank, 1000);
    // The definition is accepted and gives a usable handle; only the stored maximum becomes 0.
    ASSERT_NE(th, nullptr);
    EXPECT_EQ(vi->GetThrusterMax0(th), 0.0);
    vi->SetThrusterLevel(th, 1);
    const VECTOR3 vel = v->vel;
    // Had -1000 N been kept, the flow would be -1 kg/s and these 2 s would raise the tank from 5
    // to 7 kg.
    for (int i = 0; i < 100; ++i) fleet::step();
    EXPECT_EQ(vi->GetPropellantMass(tank), 5.0);
    EXPECT_TRUE(VecNear(v->vel, vel, 1e-12));
}

TEST_F(host_Propulsion, LevelsAreClampedAndResourcesCanBeSwitched) {
    fleet::Vessel* v = Spawn("V", "hosttest/plain");
    ASSERT_NE(v, nullptr);
    const VESSEL* vi = v->iface;
    PROPELLANT_HANDLE a = vi->CreatePropellantResource(10);
    PROPELLANT_HANDLE b = vi->CreatePropellantResource(20, -1, 0.8);
    EXPECT_EQ(vi->GetPropellantMass(b), 20) << "negative mass means full";
    EXPECT_EQ(vi->GetPropellantCount(), 2u);
    THRUSTER_HANDLE th = vi->CreateThruster(_V(0, 0, 0), _V(0, 0, 1), 10, a, 1000);
    THRUSTER_HANDLE other = vi->CreateThruster(_V(0, 0, 0), _V(0, 0, -1), 10, a, 1000);
    // Values outside 0 to 1 go to the nearer bound. Ending on 1.0 leaves the thruster running when
    // the resource switches below begin.
    const struct {
        double set, get;
    } levels[] = {{0.3, 0.3}, {1.5, 1.0}, {-0.2, 0.0}, {1.0, 1.0}};
    for (const auto& l : levels) {
        vi->SetThrusterLevel(th, l.set);
        EXPECT_EQ(vi->GetThrusterLevel(th), l.get) << "set " << l.set;
    }

    vi->SetThrusterResource(th, b);
    EXPECT_EQ(vi->GetThrusterResource(th), b);
    vi->SetThrusterResource(th, nullptr);
    EXPECT_EQ(vi->GetThrusterResource(th), nullptr);
    EXPECT_EQ(vi->GetThrusterLevel(th), 0.0) << "disconnecting zeroes the level";

    vi->SetThrusterLevel(other, 0.4);
    // The call sets the variable it is given to null, so it gets a copy.
    PROPELLANT_HANDLE gone = a;
    vi->DelPropellantResource(gone);
    EXPECT_EQ(gone, nullptr);
    EXPECT_EQ(vi->GetPropellantCount(), 1u);
    EXPECT_EQ(vi->GetThrusterResource(other), nullptr) << "unlinked from the deleted tank";
    // Indices close up after a deletion, so b moves from index 1 to 0, while its handle stays
    // valid.
    EXPECT_EQ(vi->GetPropellantHandleByIndex(0), b);
    EXPECT_DOUBLE_EQ(vi->GetMass(), 100 + 20);
}

// A group's level is worked out from its current members and not stored, which explains the values
// after each replacement below.
TEST_F(host_Propulsion, GroupsAverageReplaceAndDelete) {
    fleet::Vessel* v = Spawn("V", "hosttest/plain");
    ASSERT_NE(v, nullptr);
    const VESSEL* vi = v->iface;
    PROPELLANT_HANDLE tank = vi->CreatePropellantResource(100);
    THRUSTER_HANDLE th[3];
    for (int i = 0; i < 3; ++i) th[i] = vi->CreateThruster(_V(i, 0, 0), _V(0, 0, 1), 100, tank, 3000);

    ASSERT_NE(vi->CreateThrusterGroup(th, 2, THGROUP_MAIN), nullptr);
    EXPECT_EQ(vi->GetGroupThrusterCount(THGROUP_MAIN), 2u);
    vi->SetThrusterLevel(th[0], 0.2);
    vi->SetThrusterLevel(th[1], 0.6);
    EXPECT_DOUBLE_EQ(vi->GetThrusterGroupLevel(THGROUP_MAIN), 0.4);
    vi->SetThrusterGroupLevel(THGROUP_MAIN, 0.7);
    EXPECT_EQ(vi->GetThrusterLevel(th[0]), 0.7);
    EXPECT_EQ(vi->GetThrusterLevel(th[1]), 0.7);
    EXPECT_EQ(vi->GetThrusterLevel(th[2]), 0.0) << "not a member";

    // A second group of the same type replaces the list.
    ASSERT_NE(vi->CreateThrusterGroup(&th[2], 1, THGROUP_MAIN), nullptr);
    EXPECT_EQ(vi->GetGroupThrusterCount(THGROUP_MAIN), 1u);
    // The group now reads th[2], still at 0, and not the 0.7 set on the former members.
    EXPECT_EQ(vi->GetThrusterGroupLevel(THGROUP_MAIN), 0.0);
    vi->SetThrusterGroupLevel(THGROUP_MAIN, 0.9);
    EXPECT_EQ(vi->GetThrusterLevel(th[2]), 0.9);
    EXPECT_EQ(vi->GetThrusterLevel(th[0]), 0.7) << "no longer a member";

    // Empty and missing groups read 0.
    vi->CreateThrusterGroup(th, 0, THGROUP_HOVER);
    // With no members there is nothing to average, so the answer must be 0 and not 0/0.
    EXPECT_EQ(vi->GetThrusterGroupLevel(THGROUP_HOVER), 0.0);
    EXPECT_EQ(vi->GetThrusterGroupLevel(THGROUP_ATT_BACK), 0.0);
    EXPECT_EQ(vi->GetThrusterGroupHandle(THGROUP_ATT_BACK), nullptr);

    // Removing a group keeps its thrusters unless asked to delete them, with their exhausts.
    EXPECT_TRUE(vi->DelThrusterGroup(THGROUP_MAIN));
    EXPECT_EQ(vi->GetThrusterGroupHandle(THGROUP_MAIN), nullptr);
    EXPECT_EQ(vi->GetThrusterGroupLevel(THGROUP_MAIN), 0.0);
    EXPECT_EQ(vi->GetThrusterCount(), 3u);

    SURFHANDLE tex = oapiRegisterExhaustTexture("hosttest_flame");
    EXPECT_EQ(oapiRegisterExhaustTexture("hosttest_flame"), tex);
    EXPECT_NE(oapiRegisterExhaustTexture("hosttest_glow"), tex);
    vi->AddExhaust(th[0], 2, 0.5, tex);
    vi->AddExhaust(th[1], 2, 0.5, 0.25, tex);
    vi->AddExhaust(th[2], 1, 0.2, _V(0, 1, 0), _V(0, 0, -1), tex);
    ASSERT_EQ(v->exhausts.size(), 3u);
    // The main group is gone by now, so th[0] and th[1] get a new group to be deleted through.
    ASSERT_NE(vi->CreateThrusterGroup(th, 2, THGROUP_RETRO), nullptr);
    EXPECT_TRUE(vi->DelThrusterGroup(THGROUP_RETRO, true));
    EXPECT_EQ(vi->GetThrusterCount(), 1u);
    EXPECT_EQ(vi->GetThrusterHandleByIndex(0), th[2]);
    ASSERT_EQ(v->exhausts.size(), 1u);
    ASSERT_EQ(v->thrusters.size(), 1u);
    // The surviving exhaust must still point at the thruster that has moved to the front of the
    // list.
    EXPECT_EQ(v->exhausts[0].thruster, v->thrusters[0].get());
    // Only the third exhaust was given an explicit position, so this identifies it as the
    // survivor.
    EXPECT_TRUE(v->exhausts[0].has_pos);
    EXPECT_FALSE(vi->DelThrusterGroup(THGROUP_RETRO)) << "already gone";
}

}  // namespace
