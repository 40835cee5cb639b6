// The fleet program as a user runs it: exit codes, what it saves, the trace, the pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fleet/driver.h"
#ifndef _WIN32
#include <sys/stat.h>
#endif
#include "runner_util.h"

namespace {

class Cli : public ::testing::Test {
protected:
    void SetUp() override { root_.write("Scenarios/box.scn", box_scenario()); }
    // fleet with --root set to the test root, run in that folder.
    int Fleet(const std::string& args) { return run_fleet("--root '" + root_.path() + "' " + args, root_.path()); }
    // Loads a saved scenario into the host and returns the box, or null.
    fleet::Vessel* LoadSaved(const std::string& relative) {
        fleet::reset();
        fleet::set_root(root_.path());
        std::string err;
        if (!fleet::load_scenario_file(root_.file(relative), &err)) {
            ADD_FAILURE() << relative << ": " << err;
            return nullptr;
        }
        return fleet::vessel("BOX");
    }
    void TearDown() override { fleet::reset(); }

    TempRoot root_;
};

TEST_F(Cli, BadCommandLinesAndMissingFilesFailWithTheirCodes) {
    root_.write("Scenarios/alien.scn", "BEGIN_SHIPS\nX:no_such_class\n  STATUS Orbiting Earth\nEND\nEND_SHIPS\n");
    root_.write("Scenarios/noscript.scn", box_scenario("missing_script"));
    root_.write("Scenarios/syntax.scn", box_scenario("syntax"));
    root_.write("Script/syntax.lua", "proc.skip(\n");
    root_.write("Scenarios/runtime.scn", box_scenario("runtime"));
    root_.write("Script/runtime.lua", "proc.skip()\nlocal v = nil\nv:get_mass()\n");
    struct Case {
        const char* args;
        int code;
    } cases[] = {
        {"", 2},
        {"--scenario", 2},
        {"--bogus --scenario box", 2},
        {"--scenario box --fixedstep fast", 2},
        {"--scenario box --fixedstep 0", 2},
        {"--scenario box --maxframes -3", 2},
        {"--scenario box --hudsize 1280", 2},
        {"--scenario box --trace t.csv --trace-every 0", 2},
        {"--scenario box --trace t.csv --trace-every 2.5", 2},
        {"--scenario box --scenariox box", 2},
        {"--scenario box --scenario box", 2},
        {"--scenario box extra", 2},
        {"--scenario --save x.scn", 2},   // a value never begins with --
        {"--scenario box --save=", 2},
        {"--scenario box --quiet --verbose", 2},
        {"--scenario nosuch", 3},
        {"--scenario alien", 3},
        {"--scenario noscript", 3},
        {"--scenario box --script nosuch.lua", 3},
        {"--scenariox syntax", 4},
        {"--scenariox runtime", 4},
        {"--scenario runtime", 4},
        {"--help", 0},
        {"--version", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Fleet(std::string(c.args) + " --nosave"), c.code) << c.args;
}

TEST_F(Cli, OutputsThatCannotBeWrittenFailTheRun) {
    root_.write("afolder/x", "");
    root_.write("Scenarios/saves.scn", box_scenario("saves"));
    root_.write("Script/saves.lua",
                "local ok, err = oapi.save_scenario('afolder', 'x')\n"
                "if ok ~= false or type(err) ~= 'string' then oapi.exit(9) end\n"
                "oapi.exit(0)\n");
    struct Case {
        const char* args;
        int code;
    } cases[] = {
        {"--scenario box --maxframes 2 --save afolder", 3},   // tried before the flight
        {"--scenario box --maxframes 2 --nosave --trace afolder", 3},   // tried before the flight
        {"--scenario box --maxframes 2 --nosave --timeline afolder", 6},
        {"--scenario box --maxframes 2 --nosave --hud afolder/x", 6},
        {"--scenariox saves --nosave", 6},   // the script saw the failure and went on
#ifndef _WIN32
        {"--scenario box --maxframes 2 --save /dev/full", 6},
        {"--scenario box --maxframes 2 --nosave --trace /dev/full", 6},
        {"--scenario box --maxframes 2 --nosave --timeline /dev/full", 6},
#endif
        {"--scenario box --maxframes 2 --save out/fine.scn --trace out/t.csv --timeline out/t.svg --hud out/hud", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Fleet(c.args), c.code) << c.args;
    EXPECT_TRUE(root_.exists("afolder/x"));
}

TEST_F(Cli, NamesFromFilesStayInTheRootAndBadFilesAreErrors) {
    root_.write("outside.lua", "oapi.exit(0)\n");
    root_.write("Script/sub/inside.lua", "oapi.exit(0)\n");
    root_.write("Scenarios/inside.scn", box_scenario("sub/inside"));
    root_.write("Scenarios/up.scn", box_scenario("../outside"));
    root_.write("Scenarios/upback.scn", box_scenario("sub\\..\\..\\outside"));
    root_.write("Scenarios/absolute.scn", box_scenario(root_.file("outside")));
    root_.write("Scenarios/longscript.scn", box_scenario(std::string(300, 's')));
    root_.write("Config/Vessels/longmodule.cfg", "Module = " + std::string(300, 'm') + "\n");
    root_.write("Scenarios/longmodule.scn", "BEGIN_SHIPS\nL:longmodule\nEND\nEND_SHIPS\n");
    root_.write("Scenarios/empty.scn", "");
    root_.write("Scenarios/zeros.scn", std::string(4096, '\0'));
    root_.write("Scenarios/nodescend.scn", "BEGIN_DESC\nno end\n" + box_scenario().substr(box_scenario().find("BEGIN_ENV")));
    struct Case {
        std::string args;
        int code;
    } cases[] = {
        {"--scenariox inside", 0},
        {"--scenariox up", 3},
        {"--scenariox upback", 3},
        {"--scenariox absolute", 3},
        {"--scenariox longscript", 3},
        {"--scenario longmodule", 3},
        {"--scenario " + std::string(300, 'n'), 3},
        {"--scenario empty", 3},
        {"--scenario zeros", 3},
        {"--scenario nodescend", 3},
        {"--scenariox box --script outside.lua", 0},   // the command line is the user's own choice
    };
    for (const Case& c : cases) EXPECT_EQ(Fleet(c.args + " --nosave --maxframes 3"), c.code) << c.args;
}

TEST_F(Cli, SavingOverTheInputKeepsAScenarioWhoseBlocksEndWithComments) {
    std::string text = box_scenario();
    text.replace(text.find("END_DESC"), 8, "END_DESC ; edited by hand");
    root_.write("Scenarios/edited.scn", text);
    ASSERT_EQ(Fleet("--scenario edited --maxframes 2 --save Scenarios/edited.scn"), 0);
    ASSERT_EQ(Fleet("--scenario edited --maxframes 2 --save Scenarios/edited.scn"), 0);
    EXPECT_NE(LoadSaved("Scenarios/edited.scn"), nullptr);
    // A description that never ends loses the ships: an error, and the file is left as it was.
    std::string broken = box_scenario();
    broken.replace(broken.find("END_DESC"), 8, "END_DESCRIPTION");
    root_.write("Scenarios/broken.scn", broken);
    EXPECT_EQ(Fleet("--scenario broken --maxframes 2 --save Scenarios/broken.scn"), 3);
    EXPECT_EQ(root_.read("Scenarios/broken.scn"), broken);
}

TEST_F(Cli, FliesForTheLimitGivenWithGravityAndSaves) {
    // 1 s at 0.1 s a frame: the box coasts 100 m along z and falls about 4 m toward the Earth.
    ASSERT_EQ(Fleet("--scenario box --maxsimtime 1 --fixedstep 0.1 --save saved/one.scn"), 0);
    fleet::Vessel* v = LoadSaved("saved/one.scn");
    ASSERT_NE(v, nullptr);
    EXPECT_NEAR(v->pos.z, 100, 0.01);
    const double g = 3.986004418e14 / (7.0e6 * 7.0e6);
    EXPECT_NEAR(7.0e6 - v->pos.x, 0.5 * g, 0.5 * g * 0.15);

    ASSERT_EQ(Fleet("--scenario box --maxframes 7 --fixedstep=0.1 --save saved/seven.scn"), 0);
    v = LoadSaved("saved/seven.scn");
    ASSERT_NE(v, nullptr);
    EXPECT_NEAR(v->pos.z, 70, 0.01);
}

TEST_F(Cli, WithoutScriptOrLimitItFliesTenSecondsAndSavesUnderOut) {
    ASSERT_EQ(Fleet("--scenario box --fixedstep 0.5"), 0);
    fleet::Vessel* v = LoadSaved("out/box.scn");
    ASSERT_NE(v, nullptr);
    EXPECT_NEAR(v->pos.z, 1000, 0.05);
}

TEST_F(Cli, ScenarioxExitsWithTheScriptsCode) {
    root_.write("Scenarios/seven.scn", box_scenario("seven"));
    root_.write("Script/seven.lua", "proc.wait_simdt(0.5)\noapi.exit(7)\n");
    root_.write("Scenarios/ends.scn", box_scenario("sub/ends"));
    root_.write("Script/sub/ends.lua", "proc.wait_frames(3)\n");
    root_.write("Scenarios/slow.scn", box_scenario("slow"));
    root_.write("Script/slow.lua", "proc.wait_simdt(100)\noapi.exit(0)\n");
    root_.write("Scenarios/tacc.scn", box_scenario("tacc"));
    root_.write("Script/tacc.lua", "oapi.set_tacc(10)\nproc.wait_simdt(1)\noapi.exit(fleet.frame())\n");
    root_.write("other.lua", "oapi.exit(9)\n");
    struct Case {
        const char* args;
        int code;
    } cases[] = {
        {"--scenariox seven", 7},
        {"--scenario seven", 0},   // --scenario flies the script but exits 0
        {"--scenariox ends", 0},
        {"--scenariox slow --maxsimtime 1", 5},   // stopped before the script ended
        {"--scenario slow --maxsimtime 1", 0},
        {"--scenariox tacc", 5},   // ten times 0.02 s a frame: 1 s in 5 frames
        {"--scenariox seven --script other.lua", 9},
    };
    for (const Case& c : cases) EXPECT_EQ(Fleet(std::string(c.args) + " --nosave"), c.code) << c.args;
}

TEST_F(Cli, ScriptEndsTheRunWhereItEnds) {
    root_.write("Scenarios/short.scn", box_scenario("short"));
    root_.write("Script/short.lua", "proc.wait_simdt(0.3)\n");
    ASSERT_EQ(Fleet("--scenariox short --fixedstep 0.1 --save short.scn"), 0);
    fleet::Vessel* v = LoadSaved("short.scn");
    ASSERT_NE(v, nullptr);
    EXPECT_NEAR(v->pos.z, 30, 0.01);
}

// A CSV file as a spreadsheet reads it: fields split at commas outside quotes, "" inside quotes.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows(1);
    std::string cell;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') cell += text[++i];
            else if (c == '"') quoted = false;
            else cell += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().push_back(cell);
            cell.clear();
        } else if (c == '\n') {
            rows.back().push_back(cell);
            cell.clear();
            rows.emplace_back();
        } else {
            cell += c;
        }
    }
    if (rows.back().empty()) rows.pop_back();
    return rows;
}

size_t Column(const std::vector<std::string>& header, const std::string& name) {
    for (size_t i = 0; i < header.size(); ++i)
        if (header[i] == name) return i;
    ADD_FAILURE() << "no column " << name;
    return 0;
}

TEST_F(Cli, TraceHasOneRowPerVesselPerSampledFrameWithNamedColumns) {
    root_.write("Scenarios/two.scn", box_scenario("two"));
    root_.write("Script/two.lua",
                "fleet.create_vessel('B, the second', 'box', {x = 7e6, y = 10, z = 0})\nproc.wait_frames(5)\n");
    ASSERT_EQ(Fleet("--scenariox two --fixedstep 0.1 --trace trace/run.csv --trace-every 2 --save two.scn"), 0);
    const auto rows = ReadCsv(root_.read("trace/run.csv"));
    ASSERT_EQ(rows.size(), 5u);   // the header, then frames 2 and 4 for both vessels
    const std::vector<std::string>& h = rows[0];
    const std::vector<std::string> fixed = {"frame", "time", "vessel", "class", "parent", "x", "y", "z",
                                            "vx", "vy", "vz", "arot_x", "arot_y", "arot_z", "mass", "propellant"};
    ASSERT_GE(h.size(), fixed.size() + 1);
    EXPECT_EQ(std::vector<std::string>(h.begin(), h.begin() + static_cast<long>(fixed.size())), fixed);
    for (const auto& r : rows) EXPECT_EQ(r.size(), h.size()) << "every row has every column";
    EXPECT_EQ(rows[1][0], "2");
    EXPECT_EQ(rows[3][0], "4");
    EXPECT_EQ(rows[3][2], "BOX");
    EXPECT_EQ(rows[4][2], "B, the second");
    EXPECT_EQ(rows[3][Column(h, "parent")], "");
    fleet::Vessel* v = LoadSaved("two.scn");
    ASSERT_NE(v, nullptr);
    // Frame 4 of the five: one frame before the saved state.
    EXPECT_NEAR(std::stod(rows[3][1]), 0.4, 1e-9);
    EXPECT_NEAR(std::stod(rows[3][Column(h, "z")]), v->pos.z - 0.1 * v->vel.z, 0.05);
    EXPECT_NEAR(std::stod(rows[3][Column(h, "vz")]), 100, 0.01);
    EXPECT_NEAR(std::stod(rows[3][Column(h, "mass")]), v->Mass(), 1e-3);
    EXPECT_EQ(rows[3][Column(h, "tank 0")], "50.0000");
    EXPECT_EQ(rows[3][Column(h, "arot_x")], "0.000000");
}

TEST_F(Cli, TraceNamesAnimationsAndStateValuesFromTheClassTable) {
    // The build's own root, which fleet finds beside itself.
    ASSERT_EQ(run_fleet("--scenario mq36/deploying --maxframes 6 --trace-every 3 --trace '" +
                            root_.file("m.csv") + "' --nosave --quiet",
                        root_.path()),
              0)
        << root_.read("fleet.err");
    const auto rows = ReadCsv(root_.read("m.csv"));
    ASSERT_EQ(rows.size(), 3u);
    const std::vector<std::string>& h = rows[0];
    for (const char* name : {"louvres", "HGA azimuth", "hatch 3", "louvres status", "louvre position",
                             "hatch 2 status", "solar reserved"})
        EXPECT_NE(std::find(h.begin(), h.end(), name), h.end()) << name;
    for (const char* key : {"anim 0", "LVRS.1", "HTCH.3"})
        EXPECT_EQ(std::find(h.begin(), h.end(), key), h.end()) << key << " should go by its name";
    for (size_t r = 1; r < rows.size(); ++r) {
        EXPECT_EQ(rows[r][0], std::to_string(3 * r));
        EXPECT_EQ(rows[r][Column(h, "louvres status")], "1");   // opening
        EXPECT_EQ(rows[r][Column(h, "hatch 2 status")], "3");   // closing
        // The animation follows the position the module saves.
        EXPECT_NEAR(std::stod(rows[r][Column(h, "louvres")]), std::stod(rows[r][Column(h, "louvre position")]), 1e-4);
    }
    EXPECT_GT(std::stod(rows[2][Column(h, "louvre position")]), std::stod(rows[1][Column(h, "louvre position")]));
}

// A module's random numbers come from the run's seed: one seed flies to the same bytes, another
// seed flies otherwise, and the report says which seed it was.
TEST_F(Cli, OneSeedRepeatsARunAndAnotherDoesNot) {
    root_.write("spin.scn",
                "BEGIN_SHIPS\nSpin:hosttest/addon_spin\n  STATUS Orbiting Earth\n  RPOS 7000000 0 0\n"
                "  RVEL 0 7500 0\nEND\nEND_SHIPS\n");
    // The build's own root, where the add-on probe's module is.
    auto fly = [&](const std::string& seed, const std::string& out) {
        return run_fleet("--scenario '" + root_.file("spin.scn") + "' --maxframes 20 --nosave --quiet --trace '" +
                             root_.file(out) + "'" + (seed.empty() ? "" : " --seed " + seed) +
                             " --report '" + root_.file(out + ".html") + "'",
                         root_.path());
    };
    for (const auto& [seed, out] : {std::pair<std::string, std::string>{"7", "a.csv"}, {"7", "b.csv"}, {"8", "c.csv"},
                                    {"", "d.csv"}, {"", "e.csv"}})
        ASSERT_EQ(fly(seed, out), 0) << root_.read("fleet.err");
    EXPECT_EQ(root_.read("a.csv"), root_.read("b.csv"));
    EXPECT_NE(root_.read("a.csv"), root_.read("c.csv"));
    EXPECT_EQ(root_.read("d.csv"), root_.read("e.csv"));   // the default seed is fixed
    EXPECT_NE(root_.read("a.csv"), root_.read("d.csv"));
    EXPECT_NE(root_.read("a.csv.html").find("\"seed\":\"7\""), std::string::npos);
    EXPECT_NE(root_.read("d.csv.html").find("\"seed\":\"" + std::to_string(fleet::seed()) + "\""),
              std::string::npos);
    EXPECT_EQ(run_fleet("--scenario '" + root_.file("spin.scn") + "' --seed -1 --nosave", root_.path()), 2);
    EXPECT_EQ(run_fleet("--scenario '" + root_.file("spin.scn") + "' --seed 99999999999999999999 --nosave",
                        root_.path()),
              2);
}

TEST_F(Cli, PicturesAreWrittenWhenAskedAndAtTheEnd) {
    root_.write("Scenarios/pics.scn", box_scenario("pics"));
    root_.write("Script/pics.lua",
                "proc.skip()\n"
                "assert(fleet.hud_picture('first'))\n"
                "assert(fleet.hud_picture() ~= nil)\n"
                "proc.skip()\n");
    ASSERT_EQ(Fleet("--scenariox pics --hud huds --hudsize 800x600 --timeline tl/run.svg --nosave"), 0);
    for (const char* f : {"huds/first.svg", "huds/hud_001.svg", "huds/hud_final.svg", "tl/run.svg"}) {
        ASSERT_TRUE(root_.exists(f)) << f;
#ifndef _WIN32   // rendered in the Linux build only (FLEET_NEEDS_SVG_RENDERER)
        const std::string png = root_.file(std::string(f) + ".png");
        ASSERT_TRUE(render_svg(root_.file(f), png)) << f;
        Image img = load_png(png);
        EXPECT_TRUE(img.ok()) << f;
        if (std::string(f).rfind("huds/", 0) == 0) {
            EXPECT_EQ(img.w, 800) << f;
            EXPECT_EQ(img.h, 600) << f;
        }
#endif
    }
    // Without --hud a script's request writes nothing and returns nil.
    root_.write("Scenarios/nopics.scn", box_scenario("nopics"));
    root_.write("Script/nopics.lua", "oapi.exit(fleet.hud_picture('lost') == nil and 3 or 1)\n");
    EXPECT_EQ(Fleet("--scenariox nopics --nosave"), 3);
    EXPECT_FALSE(root_.exists("lost.svg"));
}

TEST_F(Cli, ReportHoldsTheRunItsChecksAndEventsAndNeedsNothingElse) {
    root_.write("Scenarios/rep.scn", box_scenario("rep"));
    root_.write("Script/rep.lua",
                "fleet.check(true, 'the box is there', '  ok    the box is there')\n"
                "proc.wait_frames(3)\n"
                "fleet.check(false, 'the box <flew> away & back')\n"
                "term.out('about to fail')\n"
                "error('stop here')\n");
    EXPECT_EQ(Fleet("--scenariox rep --fixedstep 0.1 --nosave --report out/rep.html"), 4);
    ASSERT_TRUE(root_.exists("out/rep.html"));
    const std::string html = root_.read("out/rep.html");
    // The page carries the run as one JSON object, which its script draws.
    const size_t from = html.find("<script type=\"application/json\" id=\"run-data\">");
    ASSERT_NE(from, std::string::npos);
    const std::string run = html.substr(from, html.find("</script>", from) - from);
    EXPECT_NE(run.find("\"exit_code\":4,"), std::string::npos);
    EXPECT_NE(run.find("the script failed: "), std::string::npos);
    EXPECT_NE(run.find("stop here"), std::string::npos);
    // Each check with its result and its place in the script, by its name under the root.
    EXPECT_NE(run.find("\"kind\":\"check\",\"text\":\"the box is there\",\"ok\":true,\"where\":\"Script/rep.lua:1\""),
              std::string::npos);
    EXPECT_NE(run.find("\"kind\":\"check\",\"text\":\"the box \\u003cflew\\u003e away \\u0026 back\",\"ok\":false,"
                       "\"where\":\"Script/rep.lua:3\""),
              std::string::npos);
    EXPECT_NE(run.find("\"kind\":\"say\",\"text\":\"about to fail\""), std::string::npos) << "what the script printed is in the log";
    EXPECT_EQ(run.find("  ok    the box is there"), std::string::npos) << "a check's line is not a second entry";
    EXPECT_EQ(run.find(root_.path()), std::string::npos) << "no absolute path of this machine:\n" << run;
    // Self-contained: nothing is fetched from anywhere (an address appears only as the SVG
    // namespace, which names and fetches nothing), and the page's policy refuses anything else.
    for (const char* outside : {"src=", "href=", "@import", "https:"})
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t p = html.find(what); p != std::string::npos; p = html.find(what, p + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("http:"), count("http://www.w3.org/2000/svg"));
    EXPECT_EQ(count("url("), count("url(#")) << "only references within the page";
    EXPECT_NE(html.find("Content-Security-Policy\" content=\"default-src 'none'"), std::string::npos);
}

TEST_F(Cli, PicturesAndReportsThatCannotBeWrittenAreErrors) {
    root_.write("blocked", "a file where a folder would be");
    const struct {
        const char* args;
        const char* said;
        int code;
    } cases[] = {
        {"--report blocked/rep.html", "cannot write the report", 3},   // tried before the flight
        {"--timeline blocked/t.svg", "cannot write the timeline", 6},
        {"--scene blocked/scene", "cannot write the scene picture", 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Fleet(std::string("--scenario box --maxframes 2 --nosave ") + c.args), c.code) << c.args;
        EXPECT_NE(root_.read("fleet.err").find(c.said), std::string::npos) << root_.read("fleet.err");
    }
}

TEST_F(Cli, VersionIsOneLine) {
    // One line, ended as the platform ends console lines (CR LF on Windows).
    ASSERT_EQ(Fleet("--version"), 0);
    EXPECT_TRUE(std::regex_match(root_.read("fleet.out"), std::regex("fleet [0-9]+\\.[0-9]+(\\.[0-9]+)*\r?\n")))
        << root_.read("fleet.out");
}

// Sets an environment variable for the programs this test starts, and takes it back after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        set(value.empty() ? nullptr : value.c_str());
    }
    ~ScopedEnv() { set(had_ ? old_.c_str() : nullptr); }

private:
    void set(const char* value) {
#ifdef _WIN32
        _putenv_s(name_, value ? value : "");
#else
        if (value) setenv(name_, value, 1);
        else unsetenv(name_);
#endif
    }
    const char* name_;
    bool had_ = false;
    std::string old_;
};

TEST_F(Cli, RootIsTheOptionElseTheVariableElseTheBuildsRoot) {
    TempRoot other;
    other.write("Scenarios/only_other.scn", box_scenario());
    root_.write("Scenarios/only_here.scn", box_scenario());
    const std::string here = "--root '" + root_.path() + "' ";
    struct Case {
        const char* variable;   // "" unset, "other" the second root
        std::string args;
        int code;
    } cases[] = {
        {"", "--scenario mq36/deploying", 0},   // the build's own root
        {"", "--scenario only_other", 3},
        {"other", "--scenario only_other", 0},
        {"other", "--scenario mq36/deploying", 3},
        {"other", here + "--scenario only_here", 0},
        {"other", here + "--scenario only_other", 3},
    };
    for (const Case& c : cases) {
        ScopedEnv env("FLEET_ROOT", std::string(c.variable) == "other" ? other.path() : "");
        EXPECT_EQ(run_fleet(c.args + " --maxframes 1 --nosave", root_.path()), c.code)
            << c.variable << " " << c.args;
    }
}

TEST_F(Cli, ScenarioScriptIsFoundBesideTheScenarioBeforeTheRootsScripts) {
    root_.write("Scenarios/sub/pick.scn", box_scenario("pick"));
    root_.write("Script/pick.lua", "oapi.exit(7)\n");
    EXPECT_EQ(Fleet("--scenariox sub/pick --nosave"), 7);
    root_.write("Scenarios/sub/pick.lua", "oapi.exit(6)\n");
    EXPECT_EQ(Fleet("--scenariox sub/pick --nosave"), 6);
    // A scenario given by its path looks beside itself too, wherever it is.
    root_.write("elsewhere/pick.scn", box_scenario("nested/pick"));
    root_.write("elsewhere/nested/pick.lua", "oapi.exit(8)\n");
    EXPECT_EQ(Fleet("--scenariox elsewhere/pick.scn --nosave"), 8);
    root_.write("elsewhere/lost.scn", box_scenario("lost"));
    EXPECT_EQ(Fleet("--scenariox elsewhere/lost.scn --nosave"), 3);
}

TEST_F(Cli, AnUnwritableSavePathFailsBeforeTheFlight) {
    root_.write("blocker", "a file where a folder would have to be\n");
    std::filesystem::create_directories(root_.file("a_folder"));
    std::vector<std::string> places = {"--save blocker/run.scn", "--save a_folder", "--save slash/x.scn/",
                                       "--report slash/r.html/", "--trace slash/t.csv/"};
#ifndef _WIN32
    ASSERT_EQ(mkfifo(root_.file("fifo").c_str(), 0600), 0);
    places.push_back("--save fifo");
    places.push_back("--report fifo");
#endif
    for (const std::string& place : places) {
        EXPECT_EQ(Fleet("--scenario box --maxframes 3 --timeline tl.svg " + place), 3) << place;
        // Nothing was flown: the timeline, written after the flight, is not there.
        EXPECT_FALSE(root_.exists("tl.svg")) << place;
        EXPECT_FALSE(root_.exists("slash")) << place;   // nor a folder made for a name ending in a slash
    }
    EXPECT_EQ(Fleet("--scenario box --maxframes 3 --timeline tl.svg --save fine/run.scn"), 0);
    EXPECT_TRUE(root_.exists("tl.svg"));
    EXPECT_TRUE(root_.exists("fine/run.scn"));
}

}  // namespace

namespace {

// Runs whose clock cannot move, and scripts that never give control back: each ends, with
// exit code 7 and its reason, the outputs written where the run could still write them.
TEST_F(Cli, RunsThatCannotGoOnStopWithTheirReason) {
    struct Case {
        const char* script;   // the scenario's script, or none
        const char* args;
        bool saved;           // the save was written
    } cases[] = {
        {nullptr, "--fixedstep 1e-300 --maxsimtime 1", true},
        {"oapi.set_tacc(1e-17) proc.wait_simdt(1)", "--maxsimtime 5", true},
        {"oapi.set_pause(true) while true do proc.skip() end", "--maxsimtime 1", true},
        {"while true do proc.skip() end", "--maxwall 0.5", true},
        {"while true do pcall(function() while true do end end) end", "--maxwall 0.5", true},
        // Inside one C call no hook runs: the process ends after a grace period, unsaved.
        {"string.find(('a'):rep(40), ('a*'):rep(40) .. 'b')", "--maxwall 0.5", false},
        // Nor inside a finalizer: one that never ends when the state closes, after the outputs.
        {"setmetatable({}, {__gc = function() while true do end end})", "--maxwall 0.5", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.args) + " " + (c.script ? c.script : ""));
        const std::string name = "stuck" + std::to_string(++n);
        root_.write("Scenarios/" + name + ".scn", box_scenario(c.script ? name : ""));
        if (c.script) root_.write("Script/" + name + ".lua", c.script);
        EXPECT_EQ(Fleet("--scenario " + name + " --quiet --save " + name + ".scn " + c.args), 7);
        EXPECT_EQ(root_.exists(name + ".scn"), c.saved);
        EXPECT_NE(root_.read("fleet.err").find("fleet: "), std::string::npos);
    }
}

// Exit codes a process can have; options whose numbers do not fit.
TEST_F(Cli, ExitCodesAndSizesOutOfRangeAreRefused) {
    root_.write("Scenarios/code.scn", box_scenario("code"));
    for (const char* code : {"256", "2^32", "-1"}) {
        root_.write("Script/code.lua", std::string("oapi.exit(") + code + ")");
        EXPECT_EQ(Fleet("--scenariox code --quiet --nosave"), 4) << code;
    }
    root_.write("Script/code.lua", "oapi.exit(255)");
    EXPECT_EQ(Fleet("--scenariox code --quiet --nosave"), 255);
    for (const char* args : {"--hudsize 4294967312x100", "--hudsize 100x-100", "--hudsize 8x100", "--maxwall 0",
                             "--maxwall soon"})
        EXPECT_EQ(Fleet(std::string("--scenario box --nosave ") + args), 2) << args;
}

// A scenario's own script has no shell unless the user trusts it; the user's --script has.
TEST_F(Cli, AScenariosScriptIsTrustedOnlyWhenTheUserSaysSo) {
    root_.write("Scenarios/shell.scn", box_scenario("shell"));
    root_.write("Script/shell.lua", "os.execute('exit 0')\nlocal f = io.open('/etc/hostname') if f then f:close() end\n");
    EXPECT_EQ(Fleet("--scenariox shell --quiet --nosave"), 4);
    EXPECT_NE(root_.read("fleet.err").find("shell.lua:1:"), std::string::npos) << root_.read("fleet.err");
    EXPECT_EQ(Fleet("--scenariox shell --quiet --nosave --trust"), 0);
    EXPECT_EQ(Fleet("--scenariox box --quiet --nosave --script Script/shell.lua"), 0);
}

}  // namespace

namespace {

// A class's lane table is read as every other file: a pipe or a device is no table (and hangs
// nothing), junk gives at most 50 warnings and a count, and control bytes never reach the
// terminal raw. The trace is UTF-8 whatever the names' encoding.
TEST_F(Cli, LaneTablesAreReadAsEveryOtherFileAndTheTraceIsUtf8) {
    const std::string lanes = root_.file("Config/Vessels/box.lanes");
#ifndef _WIN32
    ASSERT_EQ(mkfifo(lanes.c_str(), 0600), 0);
    EXPECT_EQ(Fleet("--scenario box --maxframes 2 --trace t.csv --timeline t.svg --nosave --quiet"), 0);
    EXPECT_NE(root_.read("fleet.err").find("not a regular file"), std::string::npos) << root_.read("fleet.err");
    std::filesystem::remove(lanes);
    std::filesystem::create_symlink("/dev/zero", lanes);
    EXPECT_EQ(Fleet("--scenario box --maxframes 2 --trace t.csv --nosave --quiet"), 0);
    EXPECT_NE(root_.read("fleet.err").find("not a regular file"), std::string::npos) << root_.read("fleet.err");
    std::filesystem::remove(lanes);
#endif
    std::string junk;
    for (int i = 0; i < 1000; ++i) junk += "junk \x1b[2J line\n";
    root_.write("Config/Vessels/box.lanes", junk);
    EXPECT_EQ(Fleet("--scenario box --maxframes 2 --trace t.csv --nosave --quiet"), 0);
    const std::string err = root_.read("fleet.err");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 51) << err.substr(0, 400);
    EXPECT_NE(err.find("950 more warnings"), std::string::npos);
    EXPECT_EQ(err.find('\x1b'), std::string::npos);

    // A name in Windows-1252 (as the simulator's files have them) is UTF-8 in the trace.
    root_.write("Config/Vessels/box.lanes", "");
    root_.write("Scenarios/accent.scn", "BEGIN_SHIPS\nCaf\xE9:box\n  RPOS 7000000 0 0\nEND\nEND_SHIPS\n");
    ASSERT_EQ(Fleet("--scenario accent --maxframes 1 --trace a.csv --nosave --quiet"), 0) << root_.read("fleet.err");
    const std::string csv = root_.read("a.csv");
    EXPECT_NE(csv.find("Caf\xC3\xA9"), std::string::npos) << csv;
    EXPECT_EQ(csv.find("Caf\xE9"), std::string::npos);
}

}  // namespace
