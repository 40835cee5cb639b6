// The shipped satellite scenarios, flown as the runner flies them.
#include <cmath>

#include "mq36_fixture.h"

using namespace mq36test;

namespace {

void LoadShipped(const std::string& name) {
    std::string err;
    ASSERT_TRUE(fleet::load_scenario_file(fleet::resolve_scenario(name), &err)) << err;
    EXPECT_TRUE(fleet::warnings().empty()) << fleet::warnings().front().text;
}

}  // namespace

TEST_F(mq36_test, StowedScenarioStaysStowed) {
    LoadShipped("mq36/stowed.scn");
    const std::vector<std::string> before = OwnLines("MQ36");
    EXPECT_EQ(before[0], "LVRS 0 0.0000");
    fleet::run(10.0);
    EXPECT_EQ(OwnLines("MQ36"), before);
}

// Saved in mid-motion, every mechanism finishes within a minute and the antenna then points
// at the Earth.
TEST_F(mq36_test, DeployingScenarioFinishesWithinAMinute) {
    LoadShipped("mq36/deploying.scn");
    fleet::Vessel* sat = fleet::vessel("MQ36");
    ASSERT_NE(sat, nullptr);
    fleet::run(60.0);
    EXPECT_EQ(Saved("LVRS", "MQ36"), (std::vector<double>{2, 1}));
    EXPECT_EQ(Saved("HGAS", "MQ36").at(0), 2);
    EXPECT_EQ(Saved("HGAS", "MQ36").at(1), 1);
    EXPECT_EQ(Saved("HTCH", "MQ36"), (std::vector<double>{2, 1, 0, 0, 2, 1, 2, 1}));
    const std::vector<double> slps = Saved("SLPS", "MQ36");
    EXPECT_EQ(slps.at(1), 2);
    EXPECT_EQ(slps.at(2), 1);

    const VECTOR3 earth = Local(sat, _V(0, 0, 0));
    double a = std::atan2(earth.x, -earth.z);
    if (a < 0) a += 2 * PI;
    EXPECT_NEAR(Anim(sat, kAnimHgaAz), a / (2 * PI), 1e-4);
    EXPECT_NEAR(Anim(sat, kAnimHgaEl), 0, 1e-4);
}

// In orbit, with gravity on, the drifting tank item is captured at MQ1 and tops the tank up.
TEST_F(mq36_test, TankCaptureScenarioCapturesTheDriftingTank) {
    fleet::set_gravity(true);
    LoadShipped("mq36/tank_capture.scn");
    fleet::Vessel* sat = fleet::vessel("MQ36");
    fleet::Vessel* tank = fleet::vessel("TANK1");
    ASSERT_NE(sat, nullptr);
    ASSERT_NE(tank, nullptr);
    EXPECT_DOUBLE_EQ(Propellant(sat), 300);
    fleet::run(10.0);
    EXPECT_EQ(HeldAt(sat, 0), nullptr);
    fleet::run(50.0);
    EXPECT_EQ(HeldAt(sat, 0), tank);
    EXPECT_DOUBLE_EQ(Propellant(sat), 800);
    EXPECT_LT(length(Global(tank, kTankMqtPos) - PointGlobal(sat, 0)), 1e-6);
}
