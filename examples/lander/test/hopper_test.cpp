// The hopper in the headless host, through the driver API: it stands on its legs, hops on its
// hover engine when H is pressed, comes down gently where it stood, and is saved landed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Orbitersdk.h"
#include "fleet/driver.h"

namespace {

// Each test starts from a reset host with the hopper/hop scenario loaded, and reaches its vessel
// through v_. The tests drive the host with keys and time steps, then read the outcome through the
// vessel's simulator interface, the host's own counters and the saved scenario text. SetUp has to
// set the root before resolving the scenario.
class HopperTest : public ::testing::Test {
protected:
    void SetUp() override {
        fleet::reset();
        fleet::set_root(FLEET_TEST_ROOT);
        std::string err;
        ASSERT_TRUE(fleet::load_scenario_file(fleet::resolve_scenario("hopper/hop"), &err)) << err;
        v_ = fleet::vessel("Hopper");
        ASSERT_NE(v_, nullptr);
    }
    void TearDown() override { fleet::reset(); }
    fleet::Vessel* v_ = nullptr;
};

TEST_F(HopperTest, StandsOnItsLegsWhereTheScenarioPutsIt) {
    const VESSEL* vi = v_->iface;
    EXPECT_EQ(vi->GetFlightStatus() & 1u, 1u);
    // The leg points lie 1.2 m below the centre, so standing altitude is 1.2, not 0.
    EXPECT_NEAR(vi->GetAltitude(), 1.2, 1e-6);
    double lng = 0, lat = 0, rad = 0;
    vi->GetEquPos(lng, lat, rad);
    EXPECT_NEAR(lng * DEG, -52, 1e-9);
    EXPECT_NEAR(lat * DEG, 0, 1e-9);
    EXPECT_NEAR(vi->GetPitch(), 0, 1e-9);
    EXPECT_NEAR(vi->GetBank(), 0, 1e-9);
    fleet::run(10);
    EXPECT_NEAR(vi->GetGroundspeed(), 0, 1e-9) << "it stands still on the turning ground";
}

TEST_F(HopperTest, HHopsToThirtyMetresAndSetsItDownGently) {
    const VESSEL* vi = v_->iface;
    double lng0 = 0, lat0 = 0, rad = 0;
    vi->GetEquPos(lng0, lat0, rad);
    EXPECT_EQ(fleet::send_key(OAPI_KEY_H, {OAPI_KEY_LSHIFT}), 0);
    ASSERT_EQ(fleet::send_key(OAPI_KEY_H), 1);
    double top = 0;
    bool left = false;
    for (int i = 0; i < 60 * 50; ++i) {
        ASSERT_TRUE(fleet::step(0.02));
        top = std::max(top, vi->GetAltitude());
        // Latched because the hopper starts out landed; testing the landed bit alone would end the
        // loop at the first step.
        left = left || (vi->GetFlightStatus() & 1u) == 0;
        if (left && (vi->GetFlightStatus() & 1u)) break;
    }
    EXPECT_TRUE(left);
    EXPECT_EQ(vi->GetFlightStatus() & 1u, 1u) << "landed again within a minute";
    // The climb rate is still about 4 m/s when hold begins at 30 m, so the top overshoots by
    // roughly 1.5 m.
    EXPECT_NEAR(top - 1.2, 30, 2);
    EXPECT_EQ(v_->touchdowns, 1);
    EXPECT_GT(v_->touchdown_speed, -1.0) << "a gentle touchdown";
    double lng = 0, lat = 0;
    vi->GetEquPos(lng, lat, rad);
    EXPECT_NEAR(std::hypot((lng - lng0) * std::cos(lat), lat - lat0) * rad, 0, 1) << "on the same spot";
    EXPECT_LT(vi->GetFuelMass(), 150);
    // The phase changes in clbkPreStep, so contact made during the last step may only be acted on
    // in this one.
    ASSERT_TRUE(fleet::step(0.02));   // the autopilot sees it has landed
    EXPECT_EQ(vi->GetThrusterGroupLevel(THGROUP_HOVER), 0);
    EXPECT_EQ(vi->GetFlightStatus() & 1u, 1u);
    const std::string saved = fleet::save_scenario_text();
    EXPECT_NE(saved.find("STATUS Landed Earth"), std::string::npos);
    EXPECT_NE(saved.find("HOP 0"), std::string::npos);
}

}  // namespace
