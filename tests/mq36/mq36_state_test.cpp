// Keys, the HUD key help and the scenario state lines of the satellite.
#include <cstdlib>

#include "mq36_fixture.h"

using namespace mq36test;

namespace {

using Values = std::vector<double>;

struct KeyCase {
    const char* name;
    DWORD key;
    const char* lines;
    const char* tag;
    Values after;
};

// Every bound key is consumed, whether or not it changes anything.
const KeyCase kKeyCases[] = {
    {"V deploys", OAPI_KEY_V, "", "HGAS", {1, 0, 0, 0}},
    {"V while deploying", OAPI_KEY_V, "HGAS 1 0.5 0 0", "HGAS", {1, 0.5, 0, 0}},
    {"V when deployed", OAPI_KEY_V, "HGAS 2 1.0 0.3 0.2", "HGAS", {2, 1, 0.3, 0.2}},
    {"B unfolds", OAPI_KEY_B, "", "SLPS", {0, 1, 0, 0, 0}},
    {"B when deployed", OAPI_KEY_B, "SLPS 0 2 1.0 0 0.4", "SLPS", {0, 2, 1, 0, 0.4}},
    {"N opens", OAPI_KEY_N, "", "LVRS", {1, 0}},
    {"N while opening", OAPI_KEY_N, "LVRS 1 0.3", "LVRS", {1, 0.3}},
    {"N closes", OAPI_KEY_N, "LVRS 2 1.0", "LVRS", {3, 1}},
    {"N while closing", OAPI_KEY_N, "LVRS 3 0.6", "LVRS", {3, 0.6}},
    {"M locks", OAPI_KEY_M, "", "SLPS", {1, 0, 0, 0, 0}},
    {"M releases", OAPI_KEY_M, "SLPS 1 2 1.0 0 0.5", "SLPS", {0, 2, 1, 0, 0.5}},
    {"M with an unknown lock value", OAPI_KEY_M, "SLPS 2 0 0 0 0", "SLPS", {2, 0, 0, 0, 0}},
};

const char* kSomeState = "LVRS 1 0.3\nHGAS 1 0.4 0 0\nHTCH 1 0.5 0 0 0 0 2 1.0\nSLPS 0 1 0.2 0 0";

}  // namespace

TEST_F(mq36_test, BoundKeysAreConsumedAndSetStatuses) {
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(c.name);
        ResetWorld();
        LoadSat(c.lines);
        EXPECT_EQ(fleet::send_key(c.key), 1);
        EXPECT_EQ(Saved(c.tag), c.after);
    }
}

// Unbound keys, key releases and keys with Shift or Ctrl held are left to the host and
// change nothing.
TEST_F(mq36_test, OtherKeysReleasesAndModifiersAreNotConsumed) {
    LoadSat(kSomeState);
    const std::vector<std::string> before = OwnLines();
    for (DWORD key : {OAPI_KEY_J, OAPI_KEY_G, OAPI_KEY_K, OAPI_KEY_F5, OAPI_KEY_NUMPAD8, OAPI_KEY_UP})
        EXPECT_EQ(fleet::send_key(key), 0) << "key " << key;
    for (DWORD key : {OAPI_KEY_V, OAPI_KEY_B, OAPI_KEY_N, OAPI_KEY_M}) {
        EXPECT_EQ(fleet::send_key(key, {}, false), 0) << "release of " << key;
        for (DWORD mod : {OAPI_KEY_LSHIFT, OAPI_KEY_RSHIFT, OAPI_KEY_LCONTROL, OAPI_KEY_RCONTROL})
            EXPECT_EQ(fleet::send_key(key, {mod}), 0) << "key " << key << " with modifier " << mod;
    }
    EXPECT_EQ(OwnLines(), before);
}

TEST_F(mq36_test, HudLayoutAtThreeScreenSizes) {
    const struct {
        int W, H, x;
        int y[4];
    } cases[] = {
        {1024, 768, 10, {167, 183, 199, 215}},
        {1280, 720, 210, {75, 90, 105, 120}},
        {1920, 1080, 310, {113, 135, 158, 180}},
    };
    const char* texts[4] = {"[V] = Deploy HGAs", "[B] = Open Sol.Panels", "[N] = Open/Close Louvres",
                            "[M] = Lock/Release HGA + Sol.Panels"};
    SpawnSat();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
        const std::vector<fleet::HudText>& hud = fleet::draw_hud(c.W, c.H);
        ASSERT_EQ(hud.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(hud[i].text, texts[i]);
            EXPECT_EQ(hud[i].x, c.x);
            EXPECT_EQ(hud[i].y, c.y[i]);
            EXPECT_EQ(hud[i].colour, 0x66FF66u);
        }
    }
    // The host's default indicators stay as they are.
    EXPECT_EQ(fleet::def_nav_display(), -1);
    EXPECT_EQ(fleet::def_rcs_display(), -1);
}

// The help for V and B goes once pressed and never comes back; the other lines keep their rows.
TEST_F(mq36_test, DeployHelpVanishesForGood) {
    SpawnSat();
    fleet::send_key(OAPI_KEY_V);
    std::vector<fleet::HudText> hud = fleet::draw_hud(1024, 768);
    ASSERT_EQ(hud.size(), 3u);
    EXPECT_EQ(hud[0].text, "[B] = Open Sol.Panels");
    EXPECT_EQ(hud[0].y, 183);
    fleet::send_key(OAPI_KEY_B);
    fleet::run(12.0);   // both deployments finish
    ASSERT_EQ(Saved("HGAS").at(0), 2);
    SaveAndReload();
    fleet::set_focus(Handle(fleet::vessel("SAT")));
    hud = fleet::draw_hud(1024, 768);
    ASSERT_EQ(hud.size(), 2u);
    EXPECT_EQ(hud[0].text, "[N] = Open/Close Louvres");
    EXPECT_EQ(hud[0].y, 199);
    EXPECT_EQ(hud[1].y, 215);
}

// Saving and reloading a satellite caught in mid-motion restores every position to four
// decimals, every status and the lock; it then goes on moving from there.
TEST_F(mq36_test, SaveAndReloadRestoresEveryMechanism) {
    fleet::Vessel* sat = LoadSat("LVRS 1 0\nHGAS 2 1.0 0.1 0.9\nHTCH 1 0.1 3 0.9 1 0.3 3 0.7\nSLPS 0 1 0.25 7 0.6");
    fleet::run(0.73);
    ASSERT_EQ(fleet::send_key(OAPI_KEY_M), 1);
    std::vector<double> anims;
    for (int a = 0; a < kAnimationCount; ++a) anims.push_back(Anim(sat, a));
    const std::vector<std::string> lines = OwnLines();
    EXPECT_EQ(Saved("SLPS").at(0), 1);
    EXPECT_EQ(Saved("SLPS").at(3), 7);   // the reserved field travels unchanged

    SaveAndReload();
    sat = fleet::vessel("SAT");
    ASSERT_NE(sat, nullptr);
    for (int a = 0; a < kAnimationCount; ++a) EXPECT_NEAR(Anim(sat, a), anims[a], 0.00005) << "animation " << a;
    EXPECT_EQ(OwnLines(), lines);
    fleet::step(0.1);
    EXPECT_GT(Anim(sat, kAnimLouvres), anims[kAnimLouvres]);
    EXPECT_GT(Anim(sat, HatchAnim(1)), anims[HatchAnim(1)]);
    EXPECT_LT(Anim(sat, HatchAnim(2)), anims[HatchAnim(2)]);
}

TEST_F(mq36_test, OwnLinesAreWrittenInOrderAfterTheHostsLines) {
    LoadSat(kSomeState);
    const std::vector<std::string> lines = SavedLines("SAT");
    ASSERT_GE(lines.size(), 4u);
    const size_t n = lines.size();
    EXPECT_EQ(lines[n - 4], "LVRS 1 0.3000");
    EXPECT_EQ(lines[n - 3], "HGAS 1 0.4000 0.0000 0.0000");
    EXPECT_EQ(lines[n - 2], "HTCH 1 0.5000 0 0.0000 0 0.0000 2 1.0000");
    EXPECT_EQ(lines[n - 1], "SLPS 0 1 0.2000 0 0.0000");
    EXPECT_EQ(lines[0].rfind("STATUS", 0), 0u);
}

TEST_F(mq36_test, StateLineParsing) {
    const struct {
        const char* name;
        const char* lines;
        const char* tag;
        Values values;
    } cases[] = {
        {"lower-case tag", "lvrs 2 0.5", "LVRS", {2, 0.5}},
        {"lower-case solar tag", "slps 1 2 1.0 0 0.5", "SLPS", {1, 2, 1, 0, 0.5}},
        {"mixed-case tag", "HtCh 2 1.0 0 0 1 0.25 0 0", "HTCH", {2, 1, 0, 0, 1, 0.25, 0, 0}},
        {"tag followed by letters", "SLPSX 1 1 0.5 7 0.3", "SLPS", {0, 0, 0, 0, 0}},
        {"later line wins field by field", "HGAS 1 0.5 0.2 0.3\nHGAS 2 0.7", "HGAS", {2, 0.7, 0.2, 0.3}},
        {"short line", "HTCH 1 0.5 2", "HTCH", {1, 0.5, 2, 0, 0, 0, 0, 0}},
        {"malformed value stops the scan", "HGAS 2 abc 0.5 0.5", "HGAS", {2, 0, 0, 0}},
        {"reserved solar field", "SLPS 1 2 1.0 -7 0.3", "SLPS", {1, 2, 1, -7, 0.3}},
        {"no hatch line: all closed", "LVRS 2 1.0", "HTCH", {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetWorld();
        LoadSat(c.lines);
        EXPECT_EQ(Saved(c.tag), c.values);
    }
}

// The host's own lines still reach the host: position and propellant come back.
TEST_F(mq36_test, StandardLinesPassToTheHost) {
    fleet::Vessel* sat = LoadSat("PRPLEVEL 0:0.7\nLVRS 2 1.0", _V(7e6, 123, 0));
    EXPECT_DOUBLE_EQ(Propellant(sat), 700);
    EXPECT_DOUBLE_EQ(sat->pos.y, 123);
}

// Loaded positions are on the mesh before the first frame, each on its own animation.
TEST_F(mq36_test, LoadedPositionsReachTheAnimationsAtOnce) {
    fleet::Vessel* sat = LoadSat("LVRS 1 0.11\nHGAS 1 0.22 0.33 0.44\nHTCH 1 0.55 1 0.66 1 0.77 1 0.88\nSLPS 0 1 0.12 0 0.23");
    const struct {
        UINT anim;
        double pos;
    } want[] = {{kAnimLouvres, 0.11},  {kAnimHgaDeploy, 0.22},   {kAnimHgaAz, 0.33},      {kAnimHgaEl, 0.44},
                {kAnimSolarDeploy, 0.12}, {kAnimSolarRot, 0.23}, {HatchAnim(1), 0.55},    {HatchAnim(2), 0.66},
                {HatchAnim(4), 0.77},     {HatchAnim(3), 0.88}};
    for (const auto& w : want) EXPECT_DOUBLE_EQ(Anim(sat, w.anim), w.pos) << "animation " << w.anim;
}

// A value far outside its range makes a line longer than the 256-byte buffer; it is written
// whole and reads back equal.
TEST_F(mq36_test, HugeValueIsSavedWholeAndReloadsEqual) {
    LoadSat("LVRS 0 1e300\nHGAS 0 -1e300 0 0");
    const std::string line = SavedLine("SAT", "LVRS");
    EXPECT_GT(line.size(), 256u);
    EXPECT_EQ(std::strtod(line.c_str() + 7, nullptr), 1e300) << line.substr(0, 40);
    EXPECT_EQ(Saved("LVRS"), (Values{0, 1e300}));
    SaveAndReload();
    EXPECT_EQ(Saved("LVRS"), (Values{0, 1e300}));
    EXPECT_EQ(Saved("HGAS"), (Values{0, -1e300, 0, 0}));
}
