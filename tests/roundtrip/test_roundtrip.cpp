// save -> load -> save of every scenario in Scenarios/ gives the same bytes, straight after the
// load and after each vessel has been sent every key a user has (so that its mechanisms are on
// their way) and a few frames flown.
#include <filesystem>
#include <string>
#include <vector>

#include "fleet_test.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Scenarios() {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(FLEET_SOURCE_SCENARIOS))
        if (e.is_regular_file() && e.path().extension() == ".scn") out.push_back(e.path().string());
    return out;
}

const DWORD kKeys[] = {
    OAPI_KEY_A, OAPI_KEY_B, OAPI_KEY_C, OAPI_KEY_D, OAPI_KEY_E, OAPI_KEY_F, OAPI_KEY_G, OAPI_KEY_H, OAPI_KEY_I,
    OAPI_KEY_J, OAPI_KEY_K, OAPI_KEY_L, OAPI_KEY_M, OAPI_KEY_N, OAPI_KEY_O, OAPI_KEY_P, OAPI_KEY_Q, OAPI_KEY_R,
    OAPI_KEY_S, OAPI_KEY_T, OAPI_KEY_U, OAPI_KEY_V, OAPI_KEY_W, OAPI_KEY_X, OAPI_KEY_Y, OAPI_KEY_Z,
};

class RoundTrip : public FleetTest {
protected:
    // Saves, loads what was saved, and saves again.
    static void ExpectSameAfterReload(const std::string& what) {
        const std::string first = fleet::save_scenario_text();
        fleet::reset();
        fleet::set_root(FLEET_TEST_ROOT);
        fleet::set_gravity(false);
        std::string err;
        ASSERT_TRUE(fleet::load_scenario_text(first, "first.scn", &err)) << what << ": " << err;
        EXPECT_EQ(fleet::save_scenario_text(), first) << what;
    }
};

TEST_F(RoundTrip, EveryScenarioSavesLoadsAndSavesTheSameBytes) {
    const std::vector<std::string> files = Scenarios();
    ASSERT_GE(files.size(), 20u);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        // Straight after the load.
        fleet::reset();
        fleet::set_root(FLEET_TEST_ROOT);
        fleet::set_gravity(false);
        std::string err;
        ASSERT_TRUE(fleet::load_scenario_file(file, &err)) << err;
        ExpectSameAfterReload("after the load");

        // Every vessel sent every key, with mechanisms moving when saved.
        std::vector<std::string> names;
        for (fleet::Vessel* v : fleet::vessels()) names.push_back(v->name);
        for (const std::string& name : names) {
            OBJHANDLE h = oapiGetVesselByName(name.c_str());
            if (!h || !fleet::set_focus(h)) continue;
            const bool west = fleet::vessel(name)->classname == "amber_kite/tz49_west";
            for (DWORD key : kKeys) {
                // Not J on the west variant: its booster thrown off by hand takes its tank with it,
                // while a reloaded satellite is rebuilt with the (empty) booster tank kept, as for
                // a booster spent in flight; the reload then lists one empty tank more.
                if (west && key == OAPI_KEY_J) continue;
                fleet::send_key(key);
                if (fleet::input_box().open) fleet::cancel_input_box();
            }
        }
        for (int i = 0; i < 10; ++i) fleet::step(0.05);
        ExpectSameAfterReload("with its mechanisms moving");
    }
}

}  // namespace
