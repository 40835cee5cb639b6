// Shared fixture for tests that fly the real modules in the real host.
#ifndef FLEET_TEST_H
#define FLEET_TEST_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fleet/driver.h"

// Every test starts from an empty world rooted at this build's host root, with gravity off so
// that vessels stay where a test puts them, and a fixed step of 0.02 s.
class FleetTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates a vessel at `pos` (global frame, Earth at the origin), identity attitude.
    static fleet::Vessel* Spawn(const std::string& name, const std::string& classname,
                                const VECTOR3& pos = _V(7.0e6, 0, 0));
    // Loads scenario text and fails the test on an error.
    static void LoadText(const std::string& text);
    // The lines the host would save for one vessel (its block without the name line and END),
    // trimmed.
    static std::vector<std::string> SavedLines(const std::string& vessel_name);
    // The saved line that starts with this tag (whole word), or "" when there is none.
    static std::string SavedLine(const std::string& vessel_name, const std::string& tag);
    // Saves the whole scenario, resets the world and loads the saved text again.
    static std::string SaveAndReload();
};

#endif  // FLEET_TEST_H
