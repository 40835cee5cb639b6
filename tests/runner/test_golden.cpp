// Golden runs and verdicts for CI: the comparison of a trace and an event log with a reference
// (the unit), and fleet's --compare, --bless, --replay, --junit and --list as a user runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>

#include "compare.h"
#include "runner_util.h"

namespace {

using fleet::runner::Divergence;
using fleet::runner::Table;
using fleet::runner::Tolerances;

// Returns the table even when parsing fails, since an ASSERT cannot be used in a function that
// returns a value. The failure is recorded with the parser's message and the calling test goes on
// with whatever the table then holds.
Table csv(const std::string& text) {
    Table t;
    std::string error;
    EXPECT_TRUE(fleet::runner::parse_csv(text, &t, &error)) << error;
    return t;
}

// The cases below are made by replacing text in this table, so its values must keep matching their
// patterns: a pattern that no longer matches leaves the text as it is, and the case then compares
// the reference with itself. Two cells are empty on purpose, the parent of A and the mast status
// of B. ",B,box,A," stands in both frames, so losing the parent is reported at frame 10, the
// earlier one.
const char* const kReference =
    "frame,time,vessel,class,parent,x,mast status\n"
    "10,0.2000,A,box,,7000000.0000,1\n"
    "10,0.2000,B,box,A,10.0000,\n"
    "20,0.4000,A,box,,7000001.0000,2\n"
    "20,0.4000,B,box,A,10.5000,\n";

TEST(GoldenCompare, TracesDivergeAtTheFirstCellBeyondItsTolerance) {
    Tolerances tol;
    std::string error;
    // A line is a column name, an absolute and a relative tolerance, and "*" covers the columns
    // that have no line of their own. For x the limit is 0.001: 7000001.0009 is off by 0.0009 and
    // passes, 10.5020 against 10.5000 is off by 0.0020 and diverges. The mast status falls under
    // "*", so 3 for 2 is beyond 1e-06.
    ASSERT_TRUE(tol.parse("# positions to a millimetre\nx 0.001 0\n* 1e-6 0\n", "tol.txt", &error)) << error;
    struct Case {
        const char* what;
        std::string run;
        const char* message;   // a regular expression, or null for no divergence
    } cases[] = {
        {"the same", kReference, nullptr},
        {"within the column's tolerance",
         std::regex_replace(kReference, std::regex("7000001.0000"), "7000001.0009"), nullptr},
        {"beyond it",
         std::regex_replace(kReference, std::regex("10.5000"), "10.5020"),
         "^frame 20, t = 0.4000 s, vessel B, column x: reference 10.5000, this 10.5020, tolerance 0.001 "},
        {"a text value", std::regex_replace(kReference, std::regex("20,0.4000,A,box"), "20,0.4000,A,crate"),
         "^frame 20, t = 0.4000 s, vessel A, column class: reference box, this crate \\(text, compared exactly\\)"},
        {"a number beyond the default", std::regex_replace(kReference, std::regex(",,7000001.0000,2"), ",,7000001.0000,3"),
         "^frame 20, t = 0.4000 s, vessel A, column mast status: reference 2, this 3, tolerance 1e-06 "},
        {"a value that went",
         std::regex_replace(kReference, std::regex(",B,box,A,"), ",B,box,,"),
         "^frame 10, .*vessel B, column parent: reference A, this \\(empty\\)"},
        {"a vessel missing", "frame,time,vessel,class,parent,x,mast status\n10,0.2000,A,box,,7000000.0000,1\n"
                             "20,0.4000,A,box,,7000001.0000,2\n20,0.4000,B,box,A,10.5000,\n",
         "^frame 10, t = 0.2000 s: vessel B is in the reference, not in this run"},
        {"a frame more", std::string(kReference) + "30,0.6000,A,box,,7000002.0000,2\n",
         "^frame 30, t = 0.6000 s: this run has this frame, the reference does not \\(its last is frame 20\\)"},
        {"a run that stopped early", "frame,time,vessel,class,parent,x,mast status\n10,0.2000,A,box,,7000000.0000,1\n"
                                     "10,0.2000,B,box,A,10.0000,\n",
         "^frame 20, t = 0.4000 s: the reference has this frame, this run does not \\(its last is frame 10\\)"},
        {"a new column", std::regex_replace(kReference, std::regex("mast status\n"), "mast status,lamp\n") +
                             "",
         nullptr},
    };
    for (const Case& c : cases) {
        // The reference is the first argument and the run the second; the messages depend on that
        // order, as in which side lacks a vessel or a frame. It also decides the last case: a
        // column that only the run has, here lamp, is no divergence.
        const Divergence d = fleet::runner::compare_traces(csv(kReference), csv(c.run), tol);
        EXPECT_EQ(d.found, c.message != nullptr) << c.what << ": " << d.message;
        // A null message means that no divergence is expected, and a regular expression cannot be
        // built from a null pointer.
        if (c.message) {
            EXPECT_TRUE(std::regex_search(d.message, std::regex(c.message))) << c.what << ": " << d.message;
        }
    }
}

TEST(GoldenCompare, RelativeToleranceScalesWithTheReference) {
    Tolerances tol;
    std::string error;
    // With an absolute part of 0 the limit comes from the reference value alone: 7000000 * 1e-6 =
    // 7. A difference of 6.9 is therefore within it and one of 7.1 is not.
    ASSERT_TRUE(tol.parse("* 0 1e-6\n", "t", &error));
    const Table ref = csv("frame,time,vessel,x\n1,0.0200,A,7000000\n");
    EXPECT_FALSE(fleet::runner::compare_traces(ref, csv("frame,time,vessel,x\n1,0.0200,A,7000006.9\n"), tol).found);
    EXPECT_TRUE(fleet::runner::compare_traces(ref, csv("frame,time,vessel,x\n1,0.0200,A,7000007.1\n"), tol).found);
}

TEST(GoldenCompare, ToleranceLinesAreANameAndTwoNumbers) {
    Tolerances tol;
    std::string error;
    ASSERT_TRUE(tol.parse("mast status 0.5 0\nx 1 0\n", "t", &error)) << error;
    EXPECT_EQ(tol.of("mast status").abs, 0.5);   // a name with a blank in it
    EXPECT_EQ(tol.of("x").abs, 1);
    // Neither a line for y nor a "*" line was given, so the built-in default applies.
    EXPECT_EQ(tol.of("y").abs, fleet::runner::kDefaultTolerance.abs);
    // In turn: one number only, a negative tolerance, a word where a number belongs, and two
    // numbers without a name before them.
    for (const char* bad : {"x 1\n", "x 1 -1\n", "x one 0\n", "1 2\n"}) {
        Tolerances t;
        EXPECT_FALSE(t.parse(std::string("# first\n") + bad, "tol.txt", &error)) << bad;
        EXPECT_EQ(error.rfind("tol.txt:2: ", 0), 0u) << error;
    }
}

TEST(GoldenCompare, EventsDivergeAtTheFirstThatDiffers) {
    using fleet::script::RunEvent;
    // Indices into this list and event numbers in messages differ. The list counts from 0 and
    // includes the say event; the messages count from 1 in the written text, where say is left
    // out. The check is index 2 here but event 2 there, and the attachment is index 3 here and
    // event 3 there.
    const std::vector<RunEvent> events = {{0.0, "created", "EV1 (mq36/ev1)", true},
                                          {0.5, "say", "what a script prints is not compared", true},
                                          {1.0, "check", "G: EV1 holds the tank", true},
                                          {2.0, "attached", "TANK1 to EV1 at GS", true}};
    // Each line is time, kind and text with tabs between them. Only a check carries its outcome,
    // as "ok" or "FAIL" before its text, so a changed outcome shows up as a changed text.
    const std::string ref = fleet::runner::events_text(events);
    EXPECT_EQ(ref,
              "0.0000\tcreated\tEV1 (mq36/ev1)\n1.0000\tcheck\tok G: EV1 holds the tank\n"
              "2.0000\tattached\tTANK1 to EV1 at GS\n");
    Tolerances tol;
    // Rewrites the time and outcome of one event in a copy and compares the result with the
    // reference. Both values are always set, so a call that means to change only one must pass the
    // other as it was: with(2, 1.0, true) gives back the reference itself.
    auto with = [&](size_t i, double t, bool ok) {
        std::vector<RunEvent> e = events;
        e[i].t = t;
        e[i].ok = ok;
        return fleet::runner::compare_events(ref, fleet::runner::events_text(e), tol);
    };
    EXPECT_FALSE(with(2, 1.0, true).found);
    EXPECT_FALSE(with(3, 2.0001, true).found);   // within the default time tolerance
    // The text is the same on both sides and only the time is off, by 0.02 s, so the message has
    // to add the run's time to show the difference.
    const Divergence late = with(3, 2.02, true);
    EXPECT_TRUE(std::regex_search(late.message, std::regex("^event 3 \\(t = 2.0000 s\\): reference 'attached TANK1 "
                                                           "to EV1 at GS', this 'attached TANK1 to EV1 at GS' at t = "
                                                           "2.0200 s")))
        << late.message;
    const Divergence failed = with(2, 1.0, false);
    EXPECT_TRUE(std::regex_search(failed.message, std::regex("reference 'check ok G: .*', this 'check FAIL G: ")))
        << failed.message;
    // The first three events include the say, so the run's text holds two events, which is the
    // count the message gives.
    std::vector<RunEvent> fewer(events.begin(), events.begin() + 3);
    const Divergence missing = fleet::runner::compare_events(ref, fleet::runner::events_text(fewer), tol);
    EXPECT_TRUE(std::regex_search(missing.message, std::regex("^event 3 .*this run has no more events \\(2\\)")))
        << missing.message;
}

TEST(GoldenCompare, AReferenceTableEndsItsRowsAtTheirLastValue) {
    const Table t = csv("a,b,c\n1,\"x,\"\"y\"\"\",\n,,\n");
    // Empty cells at the end of a row are not written: the first row loses its third cell and the
    // row of three empty cells becomes an empty line. Reading must count that empty line as a row,
    // or the table would come back with one row instead of two. A cell with a comma or quotes is
    // quoted, its quotes doubled.
    EXPECT_EQ(fleet::runner::csv_text(t), "a,b,c\n1,\"x,\"\"y\"\"\"\n\n");
    const Table back = csv(fleet::runner::csv_text(t));
    ASSERT_EQ(back.rows.size(), 2u);
    EXPECT_EQ(back.rows[0][1], "x,\"y\"");
    Table bad;
    std::string error;
    // A quote still open at the end of the text is an error, not a cell that ends there.
    EXPECT_FALSE(fleet::runner::parse_csv("a\n\"open", &bad, &error));
}

TEST(GoldenCompare, HudPicturesCompareAsDrawnItems) {
    fleet::script::HudScene scene;
    scene.lines = {{0x00FF00, 10, 20, "[G] = Grapple"}, {0x00FF00, 10, 35, "Mode = Linear"}};
    fleet::script::HudNote note;
    note.text = "SECURED";
    scene.notes = {note};
    // Items are numbered from 1 with the lines before the notes, so the note is item 3. Colours
    // are written in decimal: 0x00FF00 appears as 65280.
    const std::string ref = fleet::runner::hud_text("grab", 1.0, scene);
    EXPECT_EQ(ref.substr(0, ref.find('\n')), "PICTURE\tgrab\t1.0000");
    Tolerances tol;
    // Captures the tolerances by reference, so the same call gives another verdict once they are
    // parsed anew at the end of the test.
    auto with = [&](const fleet::script::HudScene& s, const std::string& name = "grab") {
        return fleet::runner::compare_huds(ref, fleet::runner::hud_text(name, 1.0, s), tol);
    };
    EXPECT_FALSE(with(scene).found);
    fleet::script::HudScene moved = scene, changed = scene, fewer = scene;
    moved.lines[1].x = 11;
    changed.lines[0].text = "[G] = Release";
    fewer.notes.clear();
    struct Case {
        const fleet::script::HudScene* scene;
        const char* name;
        const char* message;
    } cases[] = {
        {&moved, "grab", "^HUD picture 'grab' \\(t = 1.0000 s\\), item 2: reference 'TEXT\t10 35\t65280\tMode = Linear', "
                         "this 'TEXT\t11 35\t65280\tMode = Linear'"},
        {&changed, "grab", "item 1: reference 'TEXT\t10 20\t65280\t\\[G\\] = Grapple', this .*Release"},
        {&fewer, "grab", "item 3: reference 'NOTE\t.*SECURED', this run draws no more"},
        {&scene, "other", "this run's picture 1 is 'other'"},
    };
    for (const Case& c : cases) {
        const Divergence d = with(*c.scene, c.name);
        EXPECT_TRUE(std::regex_search(d.message, std::regex(c.message))) << d.message;
    }
    // The name "hud" sets the tolerance for positions in pictures. The moved line is off by
    // exactly 1, from x = 10 to 11, so a difference equal to the limit still passes.
    ASSERT_TRUE(tol.parse("hud 1 0\n", "t", nullptr));
    EXPECT_FALSE(with(moved).found) << "a pixel is within a tolerance of one";
}

// ----- the program ----------------------------------------------------------------------------

class Golden : public ::testing::Test {
protected:
    // The two scripts share their first check. slower.lua then flies 0.52 s instead of 0.5 s and
    // never makes the second check, so a run with it differs from box.lua's in length and in
    // events.
    void SetUp() override {
        root_.write("Scenarios/box.scn", box_scenario("box"));
        root_.write("Script/box.lua", "proc.wait_simdt(0.5)\nfleet.check(true, 'half a second')\n"
                                      "proc.wait_simdt(0.5)\nfleet.check(true, 'one second')\n");
        root_.write("Script/slower.lua", "proc.wait_simdt(0.5)\nfleet.check(true, 'half a second')\n"
                                         "oapi.set_tacc(1)\nproc.wait_simdt(0.52)\n");
    }
    // Returns the program's exit code; what it printed is read afterwards from fleet.out and
    // fleet.err in the root. The quotes keep a root path with blanks in it as one argument.
    int Fleet(const std::string& args) { return run_fleet("--root '" + root_.path() + "' " + args, root_.path()); }
    // The test framework builds a new fixture for each test, so a reference blessed in one test is
    // not there in the next.
    TempRoot root_;
};

TEST_F(Golden, BlessThenCompareAndADifferentRunNamesItsFirstDivergence) {
    // The runs that follow repeat --trace-every 5, so that their traces sample the same frames as
    // the reference.
    EXPECT_EQ(Fleet("--scenariox box --nosave --compare ref --bless --trace-every 5"), 0);
    ASSERT_TRUE(root_.exists("ref/trace.csv"));
    ASSERT_TRUE(root_.exists("ref/events.txt"));
    EXPECT_NE(root_.read("ref/events.txt").find("check\tok half a second"), std::string::npos);
    EXPECT_EQ(Fleet("--scenariox box --nosave --compare ref --trace-every 5"), 0);
    EXPECT_FALSE(root_.exists("out/box.replay")) << "a run that passes leaves no replay";

    // A run that flies longer: its frames go past the reference's, and its checks differ.
    const std::string reference = root_.read("ref/trace.csv");
    // Exit code 8 means that the run finished but differs from its reference, apart from 1 for a
    // failed script, 2 for wrong usage and 3 for files that cannot be used.
    EXPECT_EQ(Fleet("--scenariox box --nosave --compare ref --trace-every 5 --script Script/slower.lua"), 8);
    EXPECT_EQ(root_.read("ref/trace.csv"), reference) << "only --bless writes the reference";
    std::string err = root_.read("fleet.err");
    // Carriage returns and backslashes are normalised so that the expected text, with plain line
    // ends and forward slashes, matches on Windows as well.
    err.erase(std::remove(err.begin(), err.end(), '\r'), err.end());
    std::replace(err.begin(), err.end(), '\\', '/');
    EXPECT_TRUE(std::regex_search(err, std::regex("the run differs from its reference ref\n  first divergence: event 2 "
                                                  "\\(t = 1.0000 s\\): the reference has 'check ok one second', this "
                                                  "run has no more events \\(1\\)")))
        << err;
    // The replay: this run's record, the reference, the files flown and the command.
    for (const char* f : {"trace.csv", "events.txt", "reference/trace.csv", "reference/events.txt", "files/box.scn",
                          "files/slower.lua", "command.sh", "checksums.txt"})
        EXPECT_TRUE(root_.exists(std::string("out/box.replay/") + f)) << f;
    EXPECT_NE(err.find("the failed run's replay: out/box.replay"), std::string::npos) << err;
    const std::string command = root_.read("out/box.replay/command.sh");
    EXPECT_NE(command.find("'--script' 'Script/slower.lua'"), std::string::npos) << command;
    // The replay records the run's random seed next to the checksums.
    EXPECT_TRUE(std::regex_search(root_.read("out/box.replay/checksums.txt"), std::regex("\nseed [0-9]+\n")));

    // A tolerance that lets the time through still finds the missing events.
    root_.write("loose.txt", "* 1e9 0\n");
    EXPECT_EQ(Fleet("--scenariox box --nosave --compare ref --trace-every 5 --tolerances loose.txt "
                    "--script Script/slower.lua"),
              8);
}

TEST_F(Golden, HudPicturesAreComparedWhenTheRunTakesThem) {
    root_.write("Script/shot.lua", "proc.wait_frames(2)\nfleet.hud_picture('first')\n");
    root_.write("Script/renamed.lua", "proc.wait_frames(2)\nfleet.hud_picture('second')\n");
    EXPECT_EQ(Fleet("--scenariox box --nosave --script Script/shot.lua --hud out/hud --compare ref --bless"), 0);
    // Two frames of 0.02 s put the script's picture at 0.0400. The run adds one of its own at its
    // end, hud_final, at the same time here because the script ends right after its picture.
    EXPECT_NE(root_.read("ref/hud.txt").find("PICTURE\tfirst\t0.0400\nPICTURE\thud_final\t0.0400\n"),
              std::string::npos)
        << root_.read("ref/hud.txt");
    EXPECT_EQ(Fleet("--scenariox box --nosave --script Script/shot.lua --hud out/hud --compare ref"), 0);
    // The two scripts differ only in the picture's name, so the name alone is enough for a
    // divergence.
    EXPECT_EQ(Fleet("--scenariox box --nosave --script Script/renamed.lua --hud out/hud --compare ref"), 8);
    EXPECT_NE(root_.read("fleet.err").find("HUD picture 'first' (t = 0.0400 s): this run's picture 1 is 'second'"),
              std::string::npos)
        << root_.read("fleet.err");
    // Not asked for pictures, the run is compared without them.
    EXPECT_EQ(Fleet("--scenariox box --nosave --script Script/renamed.lua --compare ref"), 0);
}

TEST_F(Golden, UsageAndMissingReferencesAreErrors) {
    // Both --bless and --tolerances mean something only together with --compare; without it they
    // are refused as wrong usage.
    EXPECT_EQ(Fleet("--scenariox box --nosave --bless"), 2);
    EXPECT_EQ(Fleet("--scenariox box --nosave --tolerances t.txt"), 2);
    EXPECT_EQ(Fleet("--scenariox box --nosave --compare nothing"), 3);
    EXPECT_NE(root_.read("fleet.err").find("no reference in nothing"), std::string::npos);
    // The trace and event files are there so that the reference counts as present and the run gets
    // as far as the tolerances, whose only line lacks its second number.
    root_.write("ref/trace.csv", "frame,time,vessel\n");
    root_.write("ref/events.txt", "");
    root_.write("ref/tolerances.txt", "x 1\n");
    EXPECT_EQ(Fleet("--scenariox box --nosave --compare ref"), 3);
    EXPECT_NE(root_.read("fleet.err").find("tolerances.txt:1: "), std::string::npos);
    // A failed run is never blessed.
    root_.write("Script/fails.lua", "oapi.exit(1)\n");
    EXPECT_EQ(Fleet("--scenariox box --nosave --compare blessed --bless --script Script/fails.lua"), 1);
    EXPECT_FALSE(root_.exists("blessed/trace.csv"));
}

TEST_F(Golden, JunitHoldsEachCheckAndTheRun) {
    root_.write("Script/mixed.lua", "fleet.check(true, 'first <holds>')\n"
                                    "proc.wait_simdt(0.1)\nfleet.check(false, 'second & fails')\noapi.exit(1)\n");
    EXPECT_EQ(Fleet("--scenariox box --nosave --script Script/mixed.lua --junit out/j.xml"), 1);
    const std::string xml = root_.read("out/j.xml");
    // Three tests are the two checks and the run itself. Two fail: the second check, and the run
    // because the script exits with 1.
    EXPECT_NE(xml.find("<testsuite name=\"box\" tests=\"3\" failures=\"2\""), std::string::npos) << xml;
    EXPECT_TRUE(std::regex_search(xml, std::regex("<testcase classname=\"box\" name=\"first &lt;holds&gt;\" time=\"[0-9.]+\" "
                                                  "file=\"Script/mixed.lua\" line=\"1\">\n      <system-out>")))
        << xml;
    // The line number is that of the call in the script: the false check stands on the third line
    // of mixed.lua, after the wait of 0.1 s that gives its time.
    EXPECT_TRUE(std::regex_search(xml, std::regex("name=\"second &amp; fails\" .* line=\"3\">\n      <failure message=\""
                                                  "Script/mixed.lua:3: check failed at t = 0.10 s")))
        << xml;
    EXPECT_TRUE(std::regex_search(xml, std::regex("name=\"run\" .*>\n      <failure message=\"exit code 1: the script "
                                                  "called oapi.exit\\(1\\)\" type=\"exit\"/>")))
        << xml;
    // No script: the run alone, which passed.
    root_.write("Scenarios/plain.scn", box_scenario());
    EXPECT_EQ(Fleet("--scenario plain --nosave --maxframes 2 --junit out/k.xml"), 0);
    const std::string alone = root_.read("out/k.xml");
    EXPECT_NE(alone.find("tests=\"1\" failures=\"0\""), std::string::npos) << alone;
    // Its place is tried before the flight.
    EXPECT_EQ(Fleet("--scenario box --nosave --maxframes 2 --junit /proc/none/j.xml"), 3);
}

TEST_F(Golden, ListNamesTheScenariosAsScenarioTakesThem) {
    root_.write("Scenarios/family/one.scn", box_scenario());
    root_.write("Scenarios/family/notes.txt", "not a scenario");
    EXPECT_EQ(Fleet("--list"), 0);
    std::string out = root_.read("fleet.out");
    out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
    // Names are relative to the Scenarios folder, with forward slashes and without .scn; notes.txt
    // is left out.
    EXPECT_EQ(out, "box\nfamily/one\n");
    // With box.scn gone, the run that follows can succeed only by finding the scenario in the
    // subfolder under its listed name.
    ASSERT_TRUE(std::filesystem::remove(root_.file("Scenarios/box.scn")));
    EXPECT_EQ(Fleet("--scenario family/one --nosave --maxframes 1"), 0);
}

}  // namespace
