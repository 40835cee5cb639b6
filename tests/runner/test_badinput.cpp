// What the host does with bad input: scenario files that hold no scenario or end their blocks
// as users write them, descriptions that must read back as themselves, names it cannot store,
// names from files that would leave their folder, values that are no numbers, files that cannot
// be written. Every case asserts on what the host holds or what is on the disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "fleet/driver.h"
#include "fleet/output.h"
#include "fleet_test.h"
#include "runner_util.h"

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
const char* const kModuleSuffix = ".dll";
#else
const char* const kModuleSuffix = ".so";
#endif

// A world rooted in a fresh folder with the cfg-only class "box".
class BadInput : public ::testing::Test {
protected:
    void SetUp() override {
        fleet::reset();
        fleet::set_root(root_.path());
        fleet::set_gravity(false);
    }
    void TearDown() override { fleet::reset(); }
    bool Load(const std::string& text, std::string* error = nullptr) {
        fleet::reset();
        fleet::set_root(root_.path());
        return fleet::load_scenario_text(text, "t.scn", error);
    }
    TempRoot root_;
};

const std::string kShips = "BEGIN_SHIPS\nBOX:box\n  RPOS 7000000 0 0\nEND\nEND_SHIPS\n";

TEST_F(BadInput, DescriptionEndsAsTheSimulatorWritesItAndUsersEditIt) {
    const std::string ends[] = {
        "END_DESC",
        "END_DESC ; a comment",
        "END_DESC;comment",
        "  END_DESC  \t",
        "END_DESC\r",
        std::string("END_DESC\0", 9),
        std::string("END_DESC\0\0 junk", 15),
    };
    for (const std::string& end : ends) {
        SCOPED_TRACE(::testing::PrintToString(end));
        std::string err;
        ASSERT_TRUE(Load("BEGIN_DESC\nOne box.\n" + end + "\n" + kShips, &err)) << err;
        EXPECT_NE(fleet::vessel("BOX"), nullptr);
        EXPECT_EQ(fleet::save_scenario_text().rfind("BEGIN_DESC\nOne box.\nEND_DESC\n", 0), 0u);
    }
    // The other block ends, the same way: a second vessel after each.
    const std::string blocks[][2] = {
        {"END ; box done", "END_SHIPS"},
        {std::string("END\0", 4), std::string("END_SHIPS\0", 10)},
        {"  END\t", "END_SHIPS ; all"},
    };
    for (const auto& b : blocks) {
        SCOPED_TRACE(::testing::PrintToString(b[0]) + " " + ::testing::PrintToString(b[1]));
        std::string err;
        ASSERT_TRUE(Load("BEGIN_SHIPS\nBOX:box\n  RPOS 7000000 0 0\n" + b[0] + "\nTWO:box\n  RPOS 7000000 0 9\nEND\n" +
                         b[1] + "\nBEGIN_FOCUS\n  Ship TWO\nEND_FOCUS\n", &err)) << err;
        EXPECT_EQ(fleet::vessels().size(), 2u);
        EXPECT_EQ(fleet::vessel(fleet::focus()), fleet::vessel("TWO"));
        EXPECT_TRUE(fleet::warnings().empty());
    }
}

TEST_F(BadInput, FileWithoutScenarioIsAnError) {
    std::mt19937 rng(12);
    std::string random(200000, '\0');
    for (char& c : random) c = static_cast<char>(rng());
    const std::string cases[] = {
        "",
        "\n\n   \n",
        std::string(100000, '\0'),
        random,
        "BEGIN_ENVIRONMENT\n  System Sol\nEND_ENVIRONMENT\n",
        // A description never ended takes the ships with it.
        "BEGIN_DESC\nOne box.\nEND_DESCRIPTION\n" + kShips,
        // So does a skipped block never closed.
        "BEGIN_NOTES\nsomething\n" + kShips,
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        std::string err;
        EXPECT_FALSE(Load(text, &err));
        EXPECT_FALSE(err.empty());
        EXPECT_TRUE(fleet::vessels().empty());
    }
    // An empty ships block is a scenario without vessels.
    EXPECT_TRUE(Load("BEGIN_SHIPS\nEND_SHIPS\n"));
}

TEST_F(BadInput, WarningsAboutOneFileStopWithACountAndShowNoControlBytes) {
    std::string text = kShips;
    for (int i = 0; i < 1000; ++i) text += "junk\x1b[2J\x07 line\n";
    text += std::string(1 << 20, 'x') + "\n";   // one huge line
    ASSERT_TRUE(Load(text));
    const std::vector<fleet::Warning>& w = fleet::warnings();
    ASSERT_EQ(w.size(), 51u);
    EXPECT_EQ(w.back().line, 0);   // the count of the rest
    EXPECT_NE(w.back().text.find("951"), std::string::npos) << w.back().text;
    for (const fleet::Warning& x : w) {
        EXPECT_LT(x.text.size(), 1000u);
        for (char c : x.text) ASSERT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << x.text;
    }
    // Each read counts afresh.
    ASSERT_TRUE(Load(kShips + "junk\n"));
    EXPECT_EQ(fleet::warnings().size(), 1u);
}

// Warnings about a class or a vessel (no file read ends them) stop at the cap all the same,
// with the count of the rest, kept up to date.
TEST_F(BadInput, WarningsAboutAClassStopWithACountThatKeepsUp) {
    VESSELSTATUS2 vs{};
    vs.version = 2;
    vs.rbody = oapiGetObjectByName("Earth");
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(oapiCreateVesselEx(("X" + std::to_string(i)).c_str(), "no_such_class", &vs), nullptr);
    std::vector<fleet::Warning> about;
    for (const fleet::Warning& w : fleet::warnings())
        if (w.file == "no_such_class") about.push_back(w);
    ASSERT_EQ(about.size(), 51u);
    EXPECT_EQ(about.back().text, "10 more warnings about this file not shown");
    EXPECT_EQ(oapiCreateVesselEx("Y", "no_such_class", &vs), nullptr);
    EXPECT_EQ(fleet::warnings().back().text, "11 more warnings about this file not shown");
}

TEST_F(BadInput, DescriptionReadsBackAsItselfAndNothingElse) {
    const std::string cases[] = {
        "plain text; with a semicolon",
        "END_DESC",
        "first\nEND_DESC\nBEGIN_SHIPS\nEVIL:box\nEND\nEND_SHIPS\nBEGIN_DESC\nlast",
        "  END_DESC ; with a comment",
        "\\END_DESC",
        "\\\\ \\END_DESC",
        "  \\\\END_DESC",
        std::string("END_DESC\0x", 10),
        "lines\n\nwith a gap\n",
        "\\ a backslash line that stays",
    };
    for (const std::string& desc : cases) {
        SCOPED_TRACE(::testing::PrintToString(desc));
        ASSERT_TRUE(Load(kShips));
        const std::string saved = fleet::save_scenario_text(desc);
        std::string err;
        ASSERT_TRUE(Load(saved, &err)) << err;
        EXPECT_EQ(fleet::vessels().size(), 1u);
        EXPECT_EQ(fleet::vessel("EVIL"), nullptr);
        // The description the host now holds is written exactly as the one given (the writing
        // is one to one), so it is that description, line for line.
        EXPECT_EQ(fleet::save_scenario_text(), saved);
    }
}

TEST_F(BadInput, CreationRefusesNamesTheScenarioFormatCannotCarry) {
    const std::string refused[] = {
        "", "a;b", "a\nb", "a\r", "a\tb", " lead", "trail ", "a:b", "END_SHIPS x", std::string("a\0b", 3), "bell\x07",
        std::string(256, 'n'),
    };
    for (const std::string& name : refused) {
        EXPECT_EQ(fleet::create_vessel(name, "box"), nullptr) << ::testing::PrintToString(name);
    }
    EXPECT_TRUE(fleet::vessels().empty());
    const std::string taken[] = {"a b", "END_SHIPS", "END", "Caf\xc3\xa9", "x\\y/z", "#1", std::string(255, 'n')};
    for (const std::string& name : taken) {
        VESSELSTATUS2 vs{};
        vs.version = 2;
        vs.rpos = _V(7e6, 0, 0);
        EXPECT_NE(fleet::create_vessel(name, "box", &vs), nullptr) << name;
    }
    // Every name taken comes back from a save.
    std::string err;
    ASSERT_TRUE(Load(fleet::save_scenario_text(), &err)) << err;
    for (const std::string& name : taken) EXPECT_NE(fleet::vessel(name), nullptr) << name;
    EXPECT_EQ(fleet::vessels().size(), std::size(taken));
}

TEST_F(BadInput, ModuleNamesFromFilesStayInModules) {
    // A real module inside Modules/ and the same file outside it.
    const fs::path built = fs::path(FLEET_TEST_ROOT) / "Modules" / (std::string("hosttest_noobject") + kModuleSuffix);
    ASSERT_TRUE(fs::exists(built)) << built;
    fs::create_directories(root_.file("Modules/sub"));
    fs::copy_file(built, root_.file(std::string("Modules/sub/inside") + kModuleSuffix));
    fs::copy_file(built, root_.file(std::string("outside") + kModuleSuffix));
    struct Case {
        const char* module;
        bool loads;
    } cases[] = {
        {"sub/inside", true},
        {"sub\\inside", true},
        {"../outside", false},
        {"sub/../../outside", false},
        {"..\\outside", false},
        {"/nonexistent/outside", false},
        {"C:outside", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        fleet::reset();
        fleet::set_root(root_.path());
        root_.write("Config/Vessels/modded.cfg", std::string("Module = ") + c.module + "\nMass = 10\n");
        EXPECT_EQ(fleet::create_vessel("M", "modded") != nullptr, c.loads);
        EXPECT_EQ(fleet::modules().size(), c.loads ? 1u : 0u);
    }
    // Names too long for the file system are a refusal, not an exception.
    fleet::reset();
    fleet::set_root(root_.path());
    root_.write("Config/Vessels/long.cfg", "Module = " + std::string(300, 'm') + "\n");
    EXPECT_EQ(fleet::create_vessel("L", "long"), nullptr);
    EXPECT_EQ(fleet::create_vessel("L", std::string(300, 'c')), nullptr);
    EXPECT_EQ(fleet::create_vessel("L", std::string(300, 'c') + "/" + std::string(300, 'd')), nullptr);
    std::string err;
    EXPECT_FALSE(fleet::load_scenario_file(root_.file(std::string(300, 's') + ".scn"), &err));
}

// ----- files written whole or not at all ---------------------------------------------------

TEST_F(BadInput, OutputFileLeavesTheTargetAsItWasOnAnyFailure) {
    const std::string target = root_.write("out/keep.scn", "old contents\n");
    {   // Written but never committed.
        fleet::OutputFile f;
        ASSERT_TRUE(f.open(target));
        f.write("new");
    }
    EXPECT_EQ(root_.read("out/keep.scn"), "old contents\n");
    // Committed: replaced whole.
    std::string err;
    ASSERT_TRUE(fleet::write_file(target, "new contents\n", &err)) << err;
    EXPECT_EQ(root_.read("out/keep.scn"), "new contents\n");
    // Targets that cannot be written.
    root_.write("afile", "x");
    EXPECT_FALSE(fleet::write_file(root_.file("out"), "x", &err));          // a folder
    EXPECT_FALSE(fleet::write_file(root_.file("afile/below"), "x", &err));  // below a file
    EXPECT_FALSE(fleet::write_file("", "x", &err));
    EXPECT_FALSE(err.empty());
    // Nothing but the target is left in its folder.
    int entries = 0;
    for (const auto& e : fs::directory_iterator(root_.file("out"))) {
        ++entries;
        EXPECT_EQ(e.path().filename().string(), "keep.scn");
    }
    EXPECT_EQ(entries, 1);
}

#ifndef _WIN32
// A disk that fills up part-way: the file-size limit makes every write past 4 KiB fail.
TEST_F(BadInput, SaveThatFailsPartWayKeepsTheOldFile) {
    const std::string target = root_.write("good.scn", "the user's good scenario\n");
    ASSERT_TRUE(Load(kShips));
    const std::string big(1 << 20, 'd');   // a description far over the limit
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string err;
    const bool saved = fleet::save_scenario_file(target, big, &err);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(saved);
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(root_.read("good.scn"), "the user's good scenario\n");
    int entries = 0;
    for (const auto& e : fs::directory_iterator(root_.path()))
        if (e.is_regular_file()) ++entries;
    EXPECT_EQ(entries, 1);   // no temporary left behind
}

// A link is written through to the file it leads to, and stays a link; this process's own
// descriptors (/dev/stdout, /proc/self/fd/N) are written as they are open; devices in place.
TEST_F(BadInput, OutputThroughLinksGoesToTheirTargetAndTheLinkStays) {
    const std::string real = root_.write("real/x.scn", "old\n");
    fs::create_symlink("real/x.scn", root_.file("link.scn"));   // relative to the link's folder
    fs::create_symlink("link.scn", root_.file("chain.scn"));
    fs::create_symlink("real/new.scn", root_.file("dangling.scn"));
    std::string err;
    ASSERT_TRUE(fleet::write_file(root_.file("link.scn"), "new\n", &err)) << err;
    ASSERT_TRUE(fleet::write_file(root_.file("dangling.scn"), "made\n", &err)) << err;
    for (const char* link : {"link.scn", "chain.scn", "dangling.scn"})
        EXPECT_TRUE(fs::is_symlink(root_.file(link))) << link;
    EXPECT_EQ(root_.read("real/x.scn"), "new\n");
    EXPECT_EQ(root_.read("real/new.scn"), "made\n");
    ASSERT_TRUE(fleet::write_file(root_.file("chain.scn"), "newer\n", &err)) << err;
    EXPECT_EQ(root_.read("real/x.scn"), "newer\n");
    // Nothing but the files themselves is left beside them.
    int entries = 0;
    for (const auto& e : fs::directory_iterator(root_.file("real"))) ++entries, static_cast<void>(e);
    EXPECT_EQ(entries, 2);

    // A descriptor of this process, by a link to it and by its own name: written through it.
    std::FILE* captured = std::fopen(root_.file("captured").c_str(), "wb");
    ASSERT_NE(captured, nullptr);
    const std::string fd_path = "/proc/self/fd/" + std::to_string(fileno(captured));
    fs::create_symlink(fd_path, root_.file("fd.lnk"));
    EXPECT_TRUE(fleet::write_file(root_.file("fd.lnk"), "through the link\n", &err)) << err;
    EXPECT_TRUE(fleet::write_file("/dev/fd/" + std::to_string(fileno(captured)), "and by number\n", &err)) << err;
    std::fclose(captured);
    EXPECT_TRUE(fs::is_symlink(root_.file("fd.lnk")));
    EXPECT_EQ(root_.read("captured"), "through the link\nand by number\n");
    EXPECT_TRUE(fleet::write_file("/dev/null", "gone\n", &err)) << err;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// Temporary names others cannot take first, and a target name as long as the system allows.
TEST_F(BadInput, TemporariesCannotBeTakenFirstAndFitTheNameLimit) {
    const std::string target = root_.write("shared/t.scn", "old\n");
    // The names a predictable scheme (process id and serial) would try.
    const std::string pid = std::to_string(getpid());
    for (int k = 0; k < 4000; ++k) root_.write("shared/t.scn.tmp-" + pid + "-" + std::to_string(k), "");
    std::string err;
    EXPECT_TRUE(fleet::write_file(target, "new\n", &err)) << err;
    EXPECT_EQ(root_.read("shared/t.scn"), "new\n");
    for (size_t len : {236u, 250u, 255u}) {
        const std::string name = std::string(len - 4, 'n') + ".scn";
        SCOPED_TRACE(len);
        ASSERT_TRUE(fleet::write_file(root_.file("long/" + name), "long\n", &err)) << err;
        EXPECT_EQ(root_.read("long/" + name), "long\n");
        ASSERT_TRUE(fleet::write_file(root_.file("long/" + name), "again\n", &err)) << err;
        EXPECT_EQ(root_.read("long/" + name), "again\n");
    }
    int entries = 0;
    for (const auto& e : fs::directory_iterator(root_.file("long"))) ++entries, static_cast<void>(e);
    EXPECT_EQ(entries, 3);
}

// What is neither a file nor a device is refused when opened, at once, and makes nothing.
TEST_F(BadInput, PlacesThatAreNoFileAreRefusedWhenOpened) {
    ASSERT_EQ(mkfifo(root_.file("fifo").c_str(), 0600), 0);
    fs::create_symlink("fifo", root_.file("to_fifo"));
    fs::create_directories(root_.file("folder"));
    for (const char* place : {"out/x.scn/", "fifo", "to_fifo", "folder", "folder/"}) {
        SCOPED_TRACE(place);
        fleet::OutputFile f;
        std::string err;
        EXPECT_FALSE(f.open(root_.file(place), &err));
        EXPECT_NE(err.find(place), std::string::npos) << err;
    }
    EXPECT_FALSE(fs::exists(root_.file("out")));   // no folder made for a name ending in a slash
}

TEST_F(BadInput, DeviceThatIsFullFailsTheWrite) {
    std::string err;
    EXPECT_FALSE(fleet::write_file("/dev/full", "small\n", &err));
    EXPECT_FALSE(err.empty());
    ASSERT_TRUE(Load(kShips));
    EXPECT_FALSE(fleet::save_scenario_file("/dev/full"));
    fleet::OutputFile f;
    ASSERT_TRUE(f.open("/dev/full"));
    std::fprintf(f.stream(), "through the stream %d\n", 1);
    EXPECT_FALSE(f.commit(&err));
}
#endif

}  // namespace

namespace {

class BadInputFlown : public FleetTest {
protected:
    static void Fresh(const std::string& text) {
        fleet::reset();
        fleet::set_root(FLEET_TEST_ROOT);
        fleet::set_gravity(false);
        LoadText(text);
    }
};

// An input box left open by a vessel that is then deleted is closed with it: its callback would
// be handed the object that is gone (or code whose module is unloaded).
TEST_F(BadInputFlown, InputBoxOfADeletedVesselClosesWithIt) {
    for (bool other_lamp : {true, false}) {
        SCOPED_TRACE(other_lamp ? "the module stays loaded" : "the module is unloaded");
        fleet::reset();
        fleet::set_root(FLEET_TEST_ROOT);
        fleet::Vessel* lamp = Spawn("Lamp", "spot_light");
        if (other_lamp) Spawn("Other", "spot_light", _V(7.0e6, 0, 50));
        ASSERT_NE(lamp, nullptr);
        ASSERT_TRUE(fleet::set_focus(oapiGetVesselByName("Lamp")));
        ASSERT_EQ(fleet::send_key(OAPI_KEY_N), 1);
        ASSERT_TRUE(fleet::input_box().open);
        ASSERT_TRUE(fleet::delete_vessel(oapiGetVesselByName("Lamp")));
        EXPECT_FALSE(fleet::input_box().open);
        EXPECT_FALSE(fleet::answer_input_box("150"));
        EXPECT_EQ(fleet::module("pad_beacon") != nullptr, other_lamp);
    }
}

}  // namespace

namespace {

// Every class's own state lines with values that are no finite numbers: the scan stops at the
// first one, so the vessel saves exactly as it did before the line was read.
TEST_F(BadInputFlown, StateValuesThatAreNoFiniteNumbersChangeNothingInAnyClass) {
    const char* const classes[] = {"mq36",    "mq36_sm1",   "mq36/ev1",             "mq36/ev2",
                                   "halyard", "spot_light", "amber_kite/tz49_east", "amber_kite/tz49_west"};
    const std::string standard[] = {"STATUS", "RPOS", "RVEL", "AROT", "VROT", "ATTACHED", "PRPLEVEL", "THLEVEL"};
    for (const char* cls : classes) {
        SCOPED_TRACE(cls);
        const std::string head = std::string("BEGIN_SHIPS\nX:") + cls + "\n  RPOS 7000000 0 0\n";
        Fresh(head + "END\nEND_SHIPS\n");
        const std::vector<std::string> base = SavedLines("X");
        int poisoned_lines = 0;
        for (const std::string& line : base) {
            const std::string tag = line.substr(0, line.find(' '));
            if (std::find(std::begin(standard), std::end(standard), tag) != std::end(standard)) continue;
            for (const char* bad : {"nan", "-inf", "1e999"}) {
                // Every real of the line (a word with a '.') replaced, every integer made one
                // outside the int range.
                std::istringstream words(line.substr(tag.size()));
                std::string w, text = tag;
                while (words >> w) text += " " + (w.find('.') != std::string::npos ? std::string(bad) : "4294967296");
                ++poisoned_lines;
                SCOPED_TRACE(text);
                Fresh(head + "  " + text + "\nEND\nEND_SHIPS\n");
                EXPECT_EQ(SavedLines("X"), base);
            }
        }
        EXPECT_GT(poisoned_lines, 0);
    }
}

}  // namespace
