// The signal mast in the headless host, through the driver API: keys, animations, the tip's
// attachment point, the HUD line and the scenario line.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Orbitersdk.h"
#include "fleet/driver.h"

namespace {

class SignalMast : public ::testing::Test {
protected:
    void SetUp() override {
        fleet::reset();
        fleet::set_root(FLEET_TEST_ROOT);
        fleet::set_gravity(false);
        h_ = fleet::create_vessel("Mast", "signal_mast");
        ASSERT_NE(h_, nullptr);
        ASSERT_TRUE(fleet::set_focus(h_));
        v_ = fleet::vessel(h_);
    }
    void TearDown() override { fleet::reset(); }

    double Tip() const { return v_->child_points.at(0)->pos.y; }
    std::string Hud() {
        const std::vector<fleet::HudText>& lines = fleet::draw_hud(1280, 720);
        return lines.empty() ? std::string() : lines[0].text;
    }

    OBJHANDLE h_ = nullptr;
    fleet::Vessel* v_ = nullptr;
};

TEST_F(SignalMast, ModuleAnswersAsTheSimulatorExpects) {
    const fleet::Module* m = fleet::module("signal_mast");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->initlib_calls, 1);   // the attach hook that ORBITER_MODULE brings
    EXPECT_EQ(m->initmodule_calls, 1);
    EXPECT_NE(m->ExitModule, nullptr);
    EXPECT_EQ(m->GetModuleVersion(), Date2Int(ORBITER_INTERFACE_DATE));
    EXPECT_STREQ(m->ModuleDate(), __DATE__);
    ASSERT_EQ(v_->animations.size(), 2u);
    ASSERT_EQ(v_->child_points.size(), 1u);
    EXPECT_EQ(v_->child_points[0]->id, "TOP");
}

TEST_F(SignalMast, KRaisesAndLowersTheMastAndOnlyKWithoutModifiers) {
    EXPECT_EQ(fleet::send_key(OAPI_KEY_K, {OAPI_KEY_LSHIFT}), 0);
    EXPECT_EQ(fleet::send_key(OAPI_KEY_J), 0);
    fleet::run(1);
    EXPECT_EQ(v_->animations[0].state, 0);
    EXPECT_EQ(Hud(), "Mast: DOWN 0%  [K]");

    ASSERT_EQ(fleet::send_key(OAPI_KEY_K), 1);
    fleet::run(2);
    EXPECT_NEAR(v_->animations[0].state, 0.5, 1e-6);
    EXPECT_NEAR(Tip(), 3.0, 1e-6);
    EXPECT_EQ(v_->animations[1].state, 0) << "the head turns only once the mast is up";
    EXPECT_EQ(Hud(), "Mast: RAISING 50%  [K]");

    // Reversed halfway: it goes back down from where it is.
    ASSERT_EQ(fleet::send_key(OAPI_KEY_K), 1);
    fleet::run(1);
    EXPECT_NEAR(v_->animations[0].state, 0.25, 1e-6);
    fleet::run(2);
    EXPECT_EQ(v_->animations[0].state, 0);
    EXPECT_NEAR(Tip(), 1.0, 1e-12);
    EXPECT_EQ(Hud(), "Mast: DOWN 0%  [K]");
}

// The code box: the module's font and pen from InitModule, the prefix from its own file, a code
// drawn from the run's seed (the same again after a reset, which starts the numbers again).
TEST_F(SignalMast, HudBoxesTheSignalCodeInTheModulesFont) {
    fleet::draw_hud(1280, 720);
    const std::vector<fleet::HudItem>& items = fleet::last_hud_items();
    ASSERT_EQ(items.size(), 3u);
    const fleet::HudItem& box = items[1];
    const fleet::HudItem& code = items[2];
    ASSERT_EQ(box.kind, fleet::HudItem::kRectangle);
    ASSERT_EQ(code.kind, fleet::HudItem::kText);
    EXPECT_EQ(code.text.rfind("SIG-", 0), 0u) << code.text;
    const int n = std::stoi(code.text.substr(4));
    EXPECT_GE(n, 100);
    EXPECT_LE(n, 999);
    EXPECT_EQ(code.font.face, "Arial");
    EXPECT_EQ(code.font.height, 20);
    EXPECT_EQ(box.pen_colour, 0x0000FF00u);
    // The box holds the text as wide as the font metric makes it.
    EXPECT_EQ(box.points[1][0] - box.points[0][0], code.width + 8);

    fleet::reset();
    fleet::set_root(FLEET_TEST_ROOT);
    ASSERT_TRUE(fleet::set_focus(fleet::create_vessel("Mast", "signal_mast")));
    fleet::draw_hud(1280, 720);
    ASSERT_EQ(fleet::last_hud_items().size(), 3u);
    EXPECT_EQ(fleet::last_hud_items()[2].text, code.text);
}

TEST_F(SignalMast, HeadTurnsWhileUpAndWrapsAround) {
    ASSERT_EQ(fleet::send_key(OAPI_KEY_K), 1);
    fleet::run(4.1);
    EXPECT_EQ(v_->animations[0].state, 1);
    EXPECT_NEAR(Tip(), 5.0, 1e-12);
    const double head = v_->animations[1].state;
    EXPECT_GT(head, 0);
    fleet::run(9);   // 9 s at one turn in 8 s
    EXPECT_NEAR(v_->animations[1].state, std::fmod(head + 1.125, 1.0), 1e-6);
}

TEST_F(SignalMast, ScenarioLineRoundTripsAndBadLinesAreLeftToTheHost) {
    ASSERT_EQ(fleet::send_key(OAPI_KEY_K), 1);
    fleet::run(1);
    const std::string saved = fleet::save_scenario_text();
    EXPECT_NE(saved.find("MAST 1 0.2500"), std::string::npos) << saved;

    fleet::reset();
    fleet::set_root(FLEET_TEST_ROOT);
    ASSERT_TRUE(fleet::load_scenario_text(saved));
    fleet::Vessel* again = fleet::vessel("Mast");
    ASSERT_NE(again, nullptr);
    EXPECT_NEAR(again->animations[0].state, 0.25, 1e-9);   // posed at load
    EXPECT_NEAR(again->child_points.at(0)->pos.y, 2.0, 1e-9);

    // A status or position out of range keeps the mast as it was (down) and is a host warning.
    for (const char* line : {"MAST 7 0.5", "MAST 1 1.5", "MAST x"}) {
        fleet::reset();
        fleet::set_root(FLEET_TEST_ROOT);
        const std::string scn = "BEGIN_SHIPS\nM:signal_mast\n  STATUS Orbiting Earth\n  RPOS 7000000 0 0\n  " +
                                std::string(line) + "\nEND\nEND_SHIPS\n";
        ASSERT_TRUE(fleet::load_scenario_text(scn)) << line;
        EXPECT_EQ(fleet::vessel("M")->animations[0].state, 0) << line;
        EXPECT_FALSE(fleet::warnings().empty()) << line;
    }
}

}  // namespace
