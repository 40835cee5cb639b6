// Engines and thrusters: the engine-level calls on their groups, the default tank and isp,
// thruster parameters, levels for one frame, and groups by handle.
#include "host_util.h"

namespace {

using host_Engines = FleetTest;

// ENGINE_MAIN, _RETRO and _HOVER are the groups of those types; levels clamp to 0..1;
// SetMaxThrust shares the engine's thrust among its thrusters; the attitude "engine" has none.
TEST_F(host_Engines, EngineLevelsAreTheirGroupsLevels) {
    fleet::Vessel* v = Spawn("E", "hosttest/plain");
    ASSERT_NE(v, nullptr);
    const VESSEL* vi = v->iface;
    PROPELLANT_HANDLE tank = vi->CreatePropellantResource(100);
    THRUSTER_HANDLE main[2] = {vi->CreateThruster(_V(-1, 0, 0), _V(0, 0, 1), 500, tank, 3000),
                               vi->CreateThruster(_V(1, 0, 0), _V(0, 0, 1), 500, tank, 3000)};
    THRUSTER_HANDLE retro = vi->CreateThruster(_V(0, 0, 0), _V(0, 0, -1), 200, tank, 3000);
    vi->CreateThrusterGroup(main, 2, THGROUP_MAIN);
    vi->CreateThrusterGroup(&retro, 1, THGROUP_RETRO);
    vi->SetEngineLevel(ENGINE_MAIN, 0.4);
    EXPECT_EQ(vi->GetThrusterLevel(main[0]), 0.4);
    EXPECT_EQ(vi->GetThrusterLevel(main[1]), 0.4);
    vi->IncEngineLevel(ENGINE_MAIN, 0.9);
    EXPECT_EQ(vi->GetEngineLevel(ENGINE_MAIN), 1.0);
    vi->IncEngineLevel(ENGINE_RETRO, -0.5);
    EXPECT_EQ(vi->GetEngineLevel(ENGINE_RETRO), 0.0);
    EXPECT_EQ(vi->GetMaxThrust(ENGINE_MAIN), 1000);
    vi->SetMaxThrust(ENGINE_MAIN, 3000);
    EXPECT_EQ(vi->GetThrusterMax0(main[0]), 1500);
    EXPECT_EQ(vi->GetMaxThrust(ENGINE_MAIN), 3000);
    EXPECT_EQ(vi->GetMaxThrust(ENGINE_HOVER), 0) << "no hover group";
    vi->SetEngineLevel(ENGINE_ATTITUDE, 1);
    EXPECT_EQ(vi->GetEngineLevel(ENGINE_ATTITUDE), 0);
    EXPECT_EQ(vi->GetThrusterLevel(retro), 0);
}

// The default tank is the first one until another is named; the fuel calls read and set it;
// its flow is the thrusters' maxth·level/isp; a thruster made without isp takes SetISP's.
TEST_F(host_Engines, TheDefaultTankFeedsTheEngineAtThrustOverIsp) {
    fleet::Vessel* v = Spawn("E", "hosttest/plain");   // 100 kg
    ASSERT_NE(v, nullptr);
    const VESSEL* vi = v->iface;
    PROPELLANT_HANDLE first = vi->CreatePropellantResource(100), second = vi->CreatePropellantResource(40, 30);
    EXPECT_EQ(vi->GetFuelMass(), 100);
    vi->SetDefaultPropellantResource(second);
    EXPECT_EQ(vi->GetFuelMass(), 30);
    EXPECT_EQ(vi->GetMaxFuelMass(), 40);
    vi->SetFuelMass(35);
    EXPECT_EQ(vi->GetPropellantMass(second), 35);
    THRUSTER_HANDLE th = vi->CreateThruster(_V(0, 0, 0), _V(0, 0, 1), 1000, second);   // no isp of its own
    vi->CreateThrusterGroup(&th, 1, THGROUP_MAIN);
    vi->SetEngineLevel(ENGINE_MAIN, 1);
    EXPECT_EQ(vi->GetFuelRate(), 0) << "no isp: burns nothing";
    vi->SetISP(2000);
    EXPECT_EQ(vi->GetISP(), 2000);
    EXPECT_EQ(vi->GetThrusterIsp0(th), 2000);
    EXPECT_DOUBLE_EQ(vi->GetFuelRate(), 0.5);
    EXPECT_DOUBLE_EQ(vi->GetPropellantFlowrate(second), 0.5);
    EXPECT_EQ(vi->GetPropellantFlowrate(first), 0);
    ASSERT_TRUE(fleet::step(2));
    EXPECT_DOUBLE_EQ(vi->GetFuelMass(), 34);
    // The rocket equation: dv = isp·ln(m0/m1) with m0 = 100 + 100 + 35, m1 = m0 - 1.
    EXPECT_NEAR(v->vel.z, 2000 * std::log(235.0 / 234.0), 1e-9);
    PROPELLANT_HANDLE gone = second;
    vi->DelPropellantResource(gone);
    EXPECT_EQ(vi->GetFuelMass(), 100) << "back to the first tank";
}

// A thruster's direction, reference point, thrust and isp can be changed; a level for one frame
// gives that frame's impulse and then the thruster's own level again.
TEST_F(host_Engines, ThrusterParametersAndALevelForOneFrame) {
    fleet::Vessel* v = Spawn("E", "hosttest/plain");
    ASSERT_NE(v, nullptr);
    const VESSEL* vi = v->iface;
    PROPELLANT_HANDLE tank = vi->CreatePropellantResource(1e-6);   // weighs nothing, lasts
    THRUSTER_HANDLE th = vi->CreateThruster(_V(0, 0, 0), _V(0, 0, 1), 100, tank, 1e12);
    vi->SetThrusterDir(th, _V(1, 0, 0));
    vi->SetThrusterRef(th, _V(0, 0, 2));
    vi->SetThrusterMax0(th, 200);
    vi->SetThrusterIsp(th, 5e12, 4e12, 1e5);
    VECTOR3 d, r;
    vi->GetThrusterDir(th, d);
    vi->GetThrusterRef(th, r);
    EXPECT_TRUE(VecNear(d, _V(1, 0, 0), 0));
    EXPECT_TRUE(VecNear(r, _V(0, 0, 2), 0));
    EXPECT_EQ(vi->GetThrusterMax(th), 200);
    EXPECT_EQ(vi->GetThrusterIsp(th), 5e12);
    vi->SetThrusterLevel(th, 0.25);
    vi->SetThrusterLevel_SingleStep(th, 1);
    EXPECT_EQ(vi->GetThrusterLevel(th), 1);
    VECTOR3 F, T;
    vi->GetThrusterMoment(th, F, T);
    EXPECT_TRUE(VecNear(F, _V(200, 0, 0), 1e-12));
    EXPECT_TRUE(VecNear(T, crossp(_V(0, 0, 2), _V(200, 0, 0)), 1e-12));
    vi->SetThrusterRef(th, _V(0, 0, 0));   // through the centre: it pushes without turning
    ASSERT_TRUE(fleet::step(1));
    EXPECT_NEAR(v->vel.x, 200.0 / 100, 1e-7) << "full thrust for the frame";
    EXPECT_EQ(vi->GetThrusterLevel(th), 0.25) << "its own level again";
    ASSERT_TRUE(fleet::step(1));
    EXPECT_NEAR(v->vel.x, 2 + 50.0 / 100, 1e-7);
    vi->IncThrusterLevel_SingleStep(th, 0.5);
    EXPECT_EQ(vi->GetThrusterLevel(th), 0.75);
    ASSERT_TRUE(fleet::step(0));
    EXPECT_EQ(vi->GetThrusterLevel(th), 0.25);
}

// Groups by handle: user groups are new groups each time and found by index; the handle forms
// read, set and delete them; a handle of another vessel's group or of a deleted one does nothing.
TEST_F(host_Engines, ThrusterGroupsByHandle) {
    fleet::Vessel* v = Spawn("E", "hosttest/plain");
    fleet::Vessel* other = Spawn("O", "hosttest/plain");
    ASSERT_NE(v, nullptr);
    ASSERT_NE(other, nullptr);
    const VESSEL* vi = v->iface;
    PROPELLANT_HANDLE tank = vi->CreatePropellantResource(10);
    THRUSTER_HANDLE th[3];
    for (auto& t : th) t = vi->CreateThruster(_V(0, 0, 0), _V(0, 0, 1), 10, tank, 1000);
    THGROUP_HANDLE u1 = vi->CreateThrusterGroup(th, 2, THGROUP_USER);
    THGROUP_HANDLE u2 = vi->CreateThrusterGroup(th + 2, 1, THGROUP_USER);
    THGROUP_HANDLE hover = vi->CreateThrusterGroup(th + 1, 2, THGROUP_HOVER);
    ASSERT_NE(u1, nullptr);
    EXPECT_NE(u1, u2);
    EXPECT_EQ(vi->GetUserThrusterGroupCount(), 2u);
    EXPECT_EQ(vi->GetUserThrusterGroupHandleByIndex(1), u2);
    EXPECT_EQ(vi->GetUserThrusterGroupHandleByIndex(2), nullptr);
    EXPECT_EQ(vi->GetThrusterGroupHandle(THGROUP_HOVER), hover);
    EXPECT_EQ(vi->GetGroupThrusterCount(u1), 2u);
    EXPECT_EQ(vi->GetGroupThruster(u1, 1), th[1]);
    EXPECT_EQ(vi->GetGroupThruster(THGROUP_HOVER, 1), th[2]);
    EXPECT_EQ(vi->GetGroupThruster(u1, 2), nullptr);
    vi->SetThrusterGroupLevel(u1, 0.5);
    vi->IncThrusterGroupLevel(hover, 0.25);
    EXPECT_EQ(vi->GetThrusterLevel(th[0]), 0.5);
    EXPECT_EQ(vi->GetThrusterLevel(th[1]), 0.75);
    EXPECT_EQ(vi->GetThrusterGroupLevel(hover), (0.75 + 0.25) / 2);
    // Another vessel's interface refuses this vessel's group.
    other->iface->SetThrusterGroupLevel(u1, 1);
    EXPECT_EQ(vi->GetThrusterLevel(th[0]), 0.5);
    EXPECT_FALSE(other->iface->DelThrusterGroup(u1));
    EXPECT_TRUE(vi->DelThrusterGroup(u1, true));
    EXPECT_EQ(vi->GetThrusterCount(), 1u) << "its thrusters went with it";
    EXPECT_EQ(vi->GetUserThrusterGroupCount(), 1u);
    EXPECT_EQ(vi->GetGroupThrusterCount(u1), 0u);
    EXPECT_FALSE(vi->DelThrusterGroup(u1));
    EXPECT_EQ(vi->GetGroupThrusterCount(hover), 1u) << "the hover group keeps its remaining thruster";
    EXPECT_TRUE(vi->DelThrusterGroup(hover));
    EXPECT_EQ(vi->GetThrusterGroupHandle(THGROUP_HOVER), nullptr);
}

}  // namespace
