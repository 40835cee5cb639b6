/*
 * Gives a test a known empty world and reads results back through the text the host would save.
 * SavedLine picks from the block that SavedLines cuts out of a fresh save, so both show the state
 * at the moment of the call. SaveAndReload resets the world in between and therefore sets the root
 * and gravity again before loading.
 */
#include "fleet_test.h"

#include <sstream>

void FleetTest::SetUp() {
    fleet::reset();
    fleet::set_root(FLEET_TEST_ROOT);
    fleet::set_gravity(false);
    fleet::set_dt(0.02);
}

void FleetTest::TearDown() { fleet::reset(); }

fleet::Vessel* FleetTest::Spawn(const std::string& name, const std::string& classname, const VECTOR3& pos) {
    OBJHANDLE h = fleet::create_vessel(name, classname);
    EXPECT_NE(h, nullptr) << "could not create " << name << ":" << classname;
    if (!h) return nullptr;
    fleet::place(h, pos);
    return fleet::vessel(h);
}

void FleetTest::LoadText(const std::string& text) {
    std::string err;
    ASSERT_TRUE(fleet::load_scenario_text(text, "<test>", &err)) << err;
}

namespace {
std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}
}  // namespace

std::vector<std::string> FleetTest::SavedLines(const std::string& vessel_name) {
    std::istringstream in(fleet::save_scenario_text());
    std::vector<std::string> out;
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        std::string t = Trim(line);
        if (!inside) {
            size_t colon = t.find(':');
            if (colon != std::string::npos && t.substr(0, colon) == vessel_name) inside = true;
        } else {
            if (t == "END") break;
            out.push_back(t);
        }
    }
    return out;
}

std::string FleetTest::SavedLine(const std::string& vessel_name, const std::string& tag) {
    for (const std::string& l : SavedLines(vessel_name)) {
        // The character after the tag must be a space or the line's end, so the tag SOST does not
        // match a line beginning with SOSTX.
        if (l.compare(0, tag.size(), tag) == 0 && (l.size() == tag.size() || l[tag.size()] == ' ')) return l;
    }
    return "";
}

std::string FleetTest::SaveAndReload() {
    std::string text = fleet::save_scenario_text();
    // The load creates the vessels anew, so a Vessel pointer taken before this call has to be
    // looked up again by name.
    fleet::reset();
    fleet::set_root(FLEET_TEST_ROOT);
    fleet::set_gravity(false);
    std::string err;
    EXPECT_TRUE(fleet::load_scenario_text(text, "<reload>", &err)) << err;
    return text;
}
