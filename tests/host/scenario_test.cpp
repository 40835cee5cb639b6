// Scenario and class files: load, save and load again; the standard lines; attitude angles;
// malformed and hostile input reported as warnings, never a crash; the cfg item readers.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "host_util.h"

namespace {

// The shared scenario for the load, round-trip, truncation and hostile-line tests. Item stands at
// RPOS 0 0 0 and gets its real place only from its ATTACHED line. The focus block names Holder
// before any ship has been read. HostileLinesNeverCorruptTheWorld searches for the exact text of
// the PRPLEVEL line, two leading spaces included, so a change to that line must be made there too.
const char* const kFleet = R"(BEGIN_DESC
A holder with an item at its side, and a probe.
END_DESC

BEGIN_ENVIRONMENT
  System Sol
  Date MJD 55000.5
  Script hosttest_script
END_ENVIRONMENT

BEGIN_FOCUS
  Ship Holder
END_FOCUS

BEGIN_SHIPS
Holder:hosttest/holder
  STATUS Orbiting Earth
  RPOS 7000000.5 1000 -2000
  RVEL 1 7500 -2
  AROT 10 20 30
  VROT 0.5 -1 2
END
Item:hosttest/item
  STATUS Orbiting Earth
  RPOS 0 0 0
  RVEL 0 0 0
  AROT 0 0 0
  ATTACHED 0:1,Holder
END
Probe:hosttest/probe
  STATUS Orbiting Earth
  RPOS 7000100 0 0   ; a comment after the values
  RVEL 0 0 0
  AROT 0 0 0
  PRPLEVEL 0:0.25
  THLEVEL 0:0.5
; END   a comment line, not the end of the block
  LVRS 1 0.3333
  SLPS 2 0.5 1
END
END_SHIPS
)";

// For tests that build several worlds in one body. The root and gravity are set after the reset,
// so every pass starts from the same settings whatever the pass before it did.
void FreshWorld() {
    fleet::reset();
    fleet::set_root(FLEET_TEST_ROOT);
    fleet::set_gravity(false);
}

// Takes the values from a saved line so that they can be compared with a tolerance and not as
// text. "PRPLEVEL 0:0.25" gives {0, 0.25}. A part that is not a number ends the reading of its
// word, so "0:1,Holder" gives {0, 1}. An empty line gives an empty vector, which is why callers
// assert the size before they index.
std::vector<double> Numbers(const std::string& line) {
    std::vector<double> out;
    std::istringstream in(line);
    std::string word;
    in >> word;   // the tag
    while (in >> word) {
        for (char& c : word)
            if (c == ':' || c == ',') c = ' ';
        // The colons and commas are blanks by now, so one word such as "0:0.25" can yield several
        // numbers.
        std::istringstream parts(word);
        double x;
        while (parts >> x) out.push_back(x);
    }
    return out;
}

// Compares angles around the circle: 179 and -179 differ by 358, whose remainder to the nearest
// multiple of 360 is -2, so the result is 2. A plain difference would fail on angles that wrap.
double AngleDiff(double a, double b) { return std::fabs(std::remainder(a - b, 360.0)); }

// Matches the end of the file name, so a cfg can be named by its path below the root while the
// warning may hold a longer path. An empty suffix matches any file.
bool HasWarning(const std::string& file_suffix, int line) {
    for (const fleet::Warning& w : fleet::warnings()) {
        // The size test must come before the compare: the subtraction is unsigned, and for a name
        // shorter than the suffix it would wrap to a huge start position and make compare throw.
        if (w.line == line && w.file.size() >= file_suffix.size() &&
            w.file.compare(w.file.size() - file_suffix.size(), file_suffix.size(), file_suffix) == 0)
            return true;
    }
    return false;
}

// Each warning begins with a line break, so the result can be appended straight to a failure
// message, and it adds nothing when there are no warnings.
std::string AllWarnings() {
    std::string s;
    for (const fleet::Warning& w : fleet::warnings()) s += "\n  " + w.file + ":" + std::to_string(w.line) + ": " + w.text;
    return s;
}

using host_Scenario = ProbeFixture;

TEST_F(host_Scenario, LoadRestoresStandardLinesAttachmentsAndEnvironment) {
    LoadText(kFleet);
    fleet::Vessel* holder = fleet::vessel("Holder");
    fleet::Vessel* item = fleet::vessel("Item");
    fleet::Vessel* probe = fleet::vessel("Probe");
    ASSERT_TRUE(holder && item && probe);
    EXPECT_EQ(fleet::vessels().size(), 3u);
    EXPECT_TRUE(VecNear(holder->pos, _V(7000000.5, 1000, -2000), 1e-6));
    EXPECT_TRUE(VecNear(holder->vel, _V(1, 7500, -2), 1e-9));
    EXPECT_TRUE(MatNear(holder->R, ArotMatrix(10, 20, 30), 1e-9));
    EXPECT_TRUE(VecNear(holder->avel, _V(0.5, -1, 2) * RAD, 1e-12)) << "VROT is in degrees per second";
    EXPECT_TRUE(VecNear(probe->pos, _V(7000100, 0, 0), 1e-6));

    // In "ATTACHED 0:1,Holder" the first number is the item's own parent point and the second is
    // the child point on Holder, hence index 1 here and parent_points[0] below. Aligned can hold
    // only if the attachment moved Item away from the zero position in its block.
    ATTACHMENTHANDLE side = holder->iface->GetAttachmentHandle(false, 1);
    EXPECT_EQ(holder->iface->GetAttachmentStatus(side), item->iface->GetHandle());
    EXPECT_TRUE(Aligned(holder, holder->child_points[1].get(), item, item->parent_points[0].get()));

    PROPELLANT_HANDLE tank = probe->iface->GetPropellantHandleByIndex(0);
    // PRPLEVEL is a fraction of the tank's capacity: 0.25 of 100 gives 25.
    EXPECT_NEAR(probe->iface->GetPropellantMass(tank), 25, 1e-9);
    EXPECT_NEAR(probe->iface->GetThrusterLevel(probe->iface->GetThrusterHandleByIndex(0)), 0.5, 1e-9);

    EXPECT_EQ(fleet::focus(), holder->iface->GetHandle());
    EXPECT_DOUBLE_EQ(fleet::mjd(), 55000.5);
    EXPECT_DOUBLE_EQ(oapiGetSimMJD(), 55000.5);
    EXPECT_EQ(fleet::scenario_script(), "hosttest_script");

    // The standard lines as saved.
    EXPECT_EQ(SavedLine("Item", "ATTACHED"), "ATTACHED 0:1,Holder");
    // The link is saved on the child's side only, so the parent has no line for it.
    EXPECT_EQ(SavedLine("Holder", "ATTACHED"), "");
    EXPECT_EQ(SavedLine("Probe", "VROT"), "") << "written only when turning";
    // The angular velocity went from degrees to radians on load and back on save, so the values
    // are compared as numbers with a tolerance and not as text.
    std::vector<double> vrot = Numbers(SavedLine("Holder", "VROT"));
    ASSERT_EQ(vrot.size(), 3u);
    EXPECT_TRUE(VecNear(_V(vrot[0], vrot[1], vrot[2]), _V(0.5, -1, 2), 1e-4));
    std::vector<double> prp = Numbers(SavedLine("Probe", "PRPLEVEL"));
    ASSERT_EQ(prp.size(), 2u);
    EXPECT_EQ(prp[0], 0);
    EXPECT_NEAR(prp[1], 0.25, 1e-4);
    std::vector<double> thl = Numbers(SavedLine("Probe", "THLEVEL"));
    ASSERT_EQ(thl.size(), 2u);
    EXPECT_NEAR(thl[1], 0.5, 1e-4);
    EXPECT_EQ(SavedLine("Holder", "THLEVEL"), "") << "no non-zero levels";
    // LVRS stands after the "; END" comment line in kFleet, so its value coming back shows that
    // the comment did not close Probe's block.
    EXPECT_EQ(SavedLine("Probe", "LVRS"), "LVRS 1 0.3333");
    EXPECT_EQ(SavedLine("Probe", "STATUS"), "STATUS Orbiting Earth");
}

TEST_F(host_Scenario, SavingALoadedSaveGivesTheSameFile) {
    LoadText(kFleet);
    // saves[0] is written from the world loaded from kFleet. Each pass then loads the newest save
    // into an empty world and saves again, giving saves[1] and saves[2]. The description is passed
    // anew each time, so it cannot make them differ.
    std::vector<std::string> saves = {fleet::save_scenario_text("round trip")};
    for (int i = 0; i < 2; ++i) {
        FreshWorld();
        std::string err;
        ASSERT_TRUE(fleet::load_scenario_text(saves.back(), "<save " + std::to_string(i + 1) + ">", &err)) << err;
        EXPECT_TRUE(fleet::warnings().empty()) << "a saved file loads cleanly:" << AllWarnings();
        saves.push_back(fleet::save_scenario_text("round trip"));
    }
    // The hand-written kFleet and the first save are not compared as text; what is asked is that a
    // further load and save changes nothing.
    EXPECT_EQ(saves[1], saves[2]);
    EXPECT_NE(saves[2].find("round trip"), std::string::npos) << "the description is written";
    EXPECT_EQ(fleet::vessels().size(), 3u);
    fleet::Vessel* holder = fleet::vessel("Holder");
    ASSERT_NE(holder, nullptr);
    EXPECT_TRUE(VecNear(holder->pos, _V(7000000.5, 1000, -2000), 1e-3));
    EXPECT_TRUE(MatNear(holder->R, ArotMatrix(10, 20, 30), 1e-6));
    EXPECT_NE(holder->iface->GetAttachmentStatus(holder->iface->GetAttachmentHandle(false, 1)), nullptr);
}

TEST_F(host_Scenario, AttachmentsAreRestoredOnceEveryVesselExists) {
    // The child and grandchild come before their parents in the file.
    LoadText(
        "BEGIN_SHIPS\n"
        "Tip:hosttest/item\n  RPOS 0 0 0\n  ATTACHED 0:0,Middle\nEND\n"
        "Middle:hosttest/item\n  RPOS 0 0 0\n  ATTACHED 0:0,Base\nEND\n"
        "Base:hosttest/holder\n  RPOS 7000000 0 0\n  AROT 0 30 0\nEND\n"
        "END_SHIPS\n");
    // Only Base has a position and attitude of its own; the other two blocks say zero. Tip names
    // Middle, and Middle names Base, before the named vessel has been read, so the links can only
    // be made after all the blocks.
    fleet::Vessel* tip = fleet::vessel("Tip");
    fleet::Vessel* middle = fleet::vessel("Middle");
    fleet::Vessel* base = fleet::vessel("Base");
    ASSERT_TRUE(tip && middle && base);
    EXPECT_EQ(middle->iface->GetAttachmentStatus(middle->iface->GetAttachmentHandle(false, 0)), tip->iface->GetHandle());
    EXPECT_EQ(base->iface->GetAttachmentStatus(base->iface->GetAttachmentHandle(false, 0)), middle->iface->GetHandle());
    EXPECT_TRUE(Aligned(base, base->child_points[0].get(), middle, middle->parent_points[0].get()));
    // This fails if Middle is moved onto Base without Tip following it, so it checks that
    // placement runs down the whole chain and not just one link.
    EXPECT_TRUE(Aligned(middle, middle->child_points[0].get(), tip, tip->parent_points[0].get()));
    EXPECT_EQ(SavedLine("Tip", "ATTACHED"), "ATTACHED 0:0,Middle");
}

TEST_F(host_Scenario, AttitudeAnglesConvertBothWays) {
    const VECTOR3 cases[] = {
        _V(0, 0, 0), _V(10, 20, 30), _V(-45, 60, 170), _V(90, -30, -120), _V(179, 1, -179), _V(-170, -85, 5),
    };
    // Reading and writing are tested in separate worlds against the same matrix. If one world did
    // both, an error in reading could be cancelled by the opposite error in writing.
    for (const VECTOR3& c : cases) {
        SCOPED_TRACE("AROT " + Str(c));
        const MATRIX3 R = ArotMatrix(c.x, c.y, c.z);
        FreshWorld();
        std::ostringstream text;
        // Seventeen significant digits carry any double through text unchanged, so the text never
        // limits the 1e-9 comparison, even for a case with fractions.
        text.precision(17);
        text << "BEGIN_SHIPS\nV:hosttest/plain\n  RPOS 7000000 0 0\n  AROT " << c.x << " " << c.y << " " << c.z
             << "\nEND\nEND_SHIPS\n";
        LoadText(text.str());
        ASSERT_NE(fleet::vessel("V"), nullptr);
        EXPECT_TRUE(MatNear(fleet::vessel("V")->R, R, 1e-9));

        FreshWorld();
        fleet::Vessel* w = Spawn("W", "hosttest/plain");
        ASSERT_NE(w, nullptr);
        fleet::set_attitude(w->iface->GetHandle(), R);
        std::vector<double> a = Numbers(SavedLine("W", "AROT"));
        ASSERT_EQ(a.size(), 3u);
        // One attitude can be written as more than one set of angles, so a new case has to be a
        // set that the host itself writes back. In the cases here the second angle stays within 90
        // degrees either way.
        EXPECT_LT(AngleDiff(a[0], c.x), 1e-3);
        EXPECT_LT(AngleDiff(a[1], c.y), 1e-3);
        EXPECT_LT(AngleDiff(a[2], c.z), 1e-3);
    }
}

TEST_F(host_Scenario, MalformedLinesAreWarnedWithFileAndLine) {
    const std::string path = std::string(HOSTTEST_DATA_DIR) + "/hosttest_malformed.scn";
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    // The stream buffer iterators keep blanks and line breaks, so line numbers in the text agree
    // with those in the file. The extra parentheses around the first argument stop the line from
    // being parsed as a function declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct Load {
        const char* what;
        std::string file;
    };
    // The same content is loaded by path and as text. The warnings must carry the path in the
    // first case and the given label in the second, with the same line numbers.
    for (const Load& l : {Load{"from a file", path}, Load{"from text", "<malformed>"}}) {
        SCOPED_TRACE(l.what);
        FreshWorld();
        std::string err;
        if (l.file == path)
            ASSERT_TRUE(fleet::load_scenario_file(path, &err)) << err;
        else
            ASSERT_TRUE(fleet::load_scenario_text(text, l.file, &err)) << err;
        for (int line : {4, 6, 7}) EXPECT_TRUE(HasWarning(l.file, line)) << "line " << line << AllWarnings();
        for (int line : {2, 3, 5, 9, 10}) EXPECT_FALSE(HasWarning(l.file, line)) << "line " << line << AllWarnings();
        for (const fleet::Warning& w : fleet::warnings()) EXPECT_FALSE(w.text.empty());

        // What could be read was read.
        fleet::Vessel* alpha = fleet::vessel("Alpha");
        fleet::Vessel* beta = fleet::vessel("Beta");
        ASSERT_TRUE(alpha && beta);
        EXPECT_TRUE(VecNear(alpha->vel, _V(0, 7500, 0), 1e-9));
        EXPECT_TRUE(VecNear(beta->pos, _V(7000100, 0, 0), 1e-6));
        EXPECT_TRUE(Finite(alpha->pos));
        EXPECT_TRUE(Finite(alpha->R));
    }
    fleet::clear_warnings();
    EXPECT_TRUE(fleet::warnings().empty());
}

// Lines the host can use only in part are used as far as they go and warned about at their own
// line: values beyond what a line takes, levels for tanks and thrusters the vessel lacks or
// outside 0..1, a body other than the Earth, an attachment or focus that cannot be restored.
TEST_F(host_Scenario, LinesUsedOnlyInPartAreWarnedAtTheirLine) {
    // The trailing numbers are the line numbers the checks below rely on. The focus string holds
    // three lines, so adding or removing a line anywhere shifts all the expectations after it.
    const char* text =
        "BEGIN_ENVIRONMENT\n"                 // 1
        "  Date MJD 55000.5 12\n"             // 2
        "END_ENVIRONMENT\n"                   // 3
        "BEGIN_FOCUS\n  Ship Nobody\nEND_FOCUS\n"   // 4-6
        "BEGIN_SHIPS\n"                       // 7
        "Probe:hosttest/probe\n"              // 8
        "  STATUS Orbiting Moon\n"            // 9
        "  RPOS 7000000 0 0\n"                // 10
        "  VROT 1 2 3 4\n"                    // 11
        "  THLEVEL 0:0.5 7:1\n"               // 12
        "  PRPLEVEL 3:0.5 0:1.5\n"            // 13
        "  ATTACHED 0:0,Nobody\n"             // 14
        "END\n"                               // 15
        "END_SHIPS\n";
    std::string err;
    ASSERT_TRUE(fleet::load_scenario_text(text, "<partial>", &err)) << err;
    for (int line : {2, 5, 9, 11, 12, 13, 14}) EXPECT_TRUE(HasWarning("<partial>", line)) << "line " << line << AllWarnings();
    for (int line : {0, 8, 10}) EXPECT_FALSE(HasWarning("<partial>", line)) << "line " << line << AllWarnings();
    int at13 = 0;
    // Tank 3 does not exist and 1.5 is above full, so the one line must give two warnings; a host
    // that stopped at the first bad entry would give one.
    for (const fleet::Warning& w : fleet::warnings()) at13 += w.line == 13;
    EXPECT_EQ(at13, 2) << "both entries of the PRPLEVEL line" << AllWarnings();

    // What could be used was used.
    EXPECT_EQ(fleet::mjd(), 55000.5);
    // The usable part of each line still counts: VROT keeps its first three values, and thruster 0
    // gets its 0.5 although the next entry names a thruster that is not there.
    const fleet::Vessel* v = fleet::vessel("Probe");
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(VecNear(v->avel, _V(1, 2, 3) * RAD, 1e-12));
    EXPECT_EQ(v->thrusters[0]->level, 0.5);
    EXPECT_EQ(v->tanks[0]->mass, v->tanks[0]->maxmass) << "1.5 taken as full";
    EXPECT_EQ(v->Parent(), nullptr);
}

TEST_F(host_Scenario, AnUnknownClassFailsTheLoadButKeepsTheRest) {
    std::string err;
    EXPECT_FALSE(fleet::load_scenario_text(
        "BEGIN_SHIPS\n"
        "Alpha:hosttest/plain\n  RPOS 7000000 0 0\nEND\n"
        "Ghost:hosttest/no_such_class\n  RPOS 7000050 0 0\nEND\n"
        "Beta:hosttest/plain\n  RPOS 7000100 0 0\nEND\n"
        "END_SHIPS\n",
        "<unknown>", &err));
    EXPECT_NE(err.find("no_such_class"), std::string::npos) << err;
    // The failed class stands between two good ones, so a count of 2 shows that reading went on
    // past it. The false return therefore does not mean an empty world.
    EXPECT_EQ(oapiGetVesselCount(), 2u);
    EXPECT_NE(fleet::vessel("Alpha"), nullptr);
    EXPECT_NE(fleet::vessel("Beta"), nullptr);
    EXPECT_EQ(oapiGetObjectByName("Ghost"), nullptr);

    // The world is emptied first, so that the vessel count below speaks for the missing file
    // alone.
    FreshWorld();
    EXPECT_FALSE(fleet::load_scenario_file(std::string(HOSTTEST_DATA_DIR) + "/no_such_file.scn", &err));
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(oapiGetVesselCount(), 0u);
}

// Every vessel finite after a few frames, the list consistent, and the world still saves.
void ExpectSaneWorld(const std::string& what) {
    EXPECT_EQ(fleet::vessels().size(), oapiGetVesselCount()) << what;
    // The zero-length frame comes first: anything divided by the frame's length would become
    // non-finite there and show in the checks below.
    fleet::step(0);
    fleet::step();
    for (fleet::Vessel* v : fleet::vessels()) {
        EXPECT_TRUE(Finite(v->pos) && Finite(v->vel) && Finite(v->R) && Finite(v->avel)) << what << ": " << v->name;
    }
    const std::string saved = fleet::save_scenario_text();
    EXPECT_NE(saved.find("BEGIN_SHIPS"), std::string::npos) << what;
    // The search covers the whole saved text in lower case, so "NaN" and "-inf" are found too. It
    // also means that no name or description in these scenarios may contain "nan" or "inf", as
    // "Finance" would.
    std::string lower = saved;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(lower.find("nan"), std::string::npos) << what;
    EXPECT_EQ(lower.find("inf"), std::string::npos) << what;
}

TEST_F(host_Scenario, TruncatedFilesNeverCrashTheHost) {
    const std::string full = kFleet;
    // Cuts fall at every seventh character, mostly inside a line, and right after every line
    // break. The set drops those that coincide. The first cut gives empty text and the last the
    // complete file, since kFleet ends with a line break.
    std::set<size_t> cuts;
    for (size_t i = 0; i < full.size(); i += 7) cuts.insert(i);
    for (size_t i = 0; i < full.size(); ++i)
        if (full[i] == '\n') cuts.insert(i + 1);
    for (size_t cut : cuts) {
        FreshWorld();
        // The result is ignored, since a cut file may load or fail; only the state of the world
        // afterwards is judged.
        fleet::load_scenario_text(full.substr(0, cut), "<cut>");
        ExpectSaneWorld("cut at " + std::to_string(cut));
        // Stops at the first cut that fails, which keeps the log to one position and not hundreds
        // of repeats.
        if (HasFatalFailure() || HasNonfatalFailure()) break;
    }
}

TEST_F(host_Scenario, HostileLinesNeverCorruptTheWorld) {
    const char* lines[] = {
        "RPOS nan nan nan",
        "RPOS 1e400 0 0",
        "RVEL inf -inf 0",
        "AROT nan 0 0",
        "VROT 1e308 1e308 1e308",
        "PRPLEVEL 99:1 -1:0.5 0:nan",
        "PRPLEVEL 0:7",
        "THLEVEL 0:nan 5:1",
        "ATTACHED 5:7,Holder",
        "ATTACHED 0:0,Probe",
        "ATTACHED 0:0,Nobody",
        "ATTACHED 0:0",
        "ATTACHED",
        "STATUS",
        "STATUS Landed Earth",
        "RPOS",
        "LVRS",
        "SLPS 99999999999999999999 1e999 -",
        ":",
        "END_SHIPS",
        "BEGIN_SHIPS",
    };
    const std::string base = kFleet;
    // The match includes the two leading blanks, so it is the start of a line inside Probe's
    // block. Each hostile line goes in there, after the good position lines and before the good
    // level lines.
    const size_t at = base.find("  PRPLEVEL 0:0.25");
    ASSERT_NE(at, std::string::npos);
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        FreshWorld();
        fleet::load_scenario_text(base.substr(0, at) + "  " + line + "\n" + base.substr(at), "<hostile>");
        ExpectSaneWorld(line);
        // Lines such as END_SHIPS may end the block early, so Probe is not assumed to exist. The
        // range test also rejects a NaN mass, because every comparison with NaN is false.
        if (fleet::vessel("Probe")) {
            PROPELLANT_HANDLE tank = fleet::vessel("Probe")->iface->GetPropellantHandleByIndex(0);
            const double m = fleet::vessel("Probe")->iface->GetPropellantMass(tank);
            EXPECT_TRUE(m >= 0 && m <= 100) << m;
        }
    }
    // Hostile environment and focus lines.
    for (const char* line : {"  Date MJD nan", "  Date MJD", "  Date", "  System", "  Script"}) {
        SCOPED_TRACE(line);
        FreshWorld();
        // The base is taken from BEGIN_SHIPS on, which leaves out its own environment and focus
        // blocks, so the hostile ones are the only ones read.
        fleet::load_scenario_text(std::string("BEGIN_ENVIRONMENT\n") + line +
                                      "\nEND_ENVIRONMENT\nBEGIN_FOCUS\n  Ship Nobody\nEND_FOCUS\n" +
                                      base.substr(base.find("BEGIN_SHIPS")),
                                  "<hostile>");
        EXPECT_TRUE(std::isfinite(fleet::mjd()));
        ExpectSaneWorld(line);
    }
    // Very long lines and names.
    FreshWorld();
    // A name or line buffer of ordinary fixed size would overflow on these lengths. Whether the
    // vessel is accepted is left open; only the world's state is checked.
    const std::string long_name(5000, 'N');
    fleet::load_scenario_text("BEGIN_SHIPS\n" + long_name + ":hosttest/plain\n  RPOS 7000000 0 0\n  SLPS " +
                                  std::string(100000, '7') + "\nEND\nEND_SHIPS\n",
                              "<long>");
    ExpectSaneWorld("long lines");
}

TEST_F(host_Scenario, MalformedCfgLinesAreWarnedAndTheRestApplies) {
    OBJHANDLE h = fleet::create_vessel("M", "hosttest/malformed");
    ASSERT_NE(h, nullptr);
    const fleet::Vessel* v = fleet::vessel(h);
    const std::string file = "hosttest/malformed.cfg";
    // These are line numbers in the cfg file itself, so an edit there has to be matched here.
    // Creation succeeds in spite of the warnings.
    for (int line : {2, 5, 8, 9, 13, 16, 18}) EXPECT_TRUE(HasWarning(file, line)) << "line " << line << AllWarnings();
    for (int line : {3, 4, 7, 10, 14}) EXPECT_FALSE(HasWarning(file, line)) << "line " << line << AllWarnings();
    EXPECT_EQ(v->empty_mass, 250);
    EXPECT_FALSE(v->focus_enabled);
    EXPECT_FALSE(v->iface->GetEnableFocus());
    EXPECT_TRUE(std::isfinite(v->size));
    // A malformed attachment entry leaves no half-filled point behind: one point remains in each
    // list, and index 0 is an entry that could be read.
    ASSERT_EQ(v->parent_points.size(), 1u);
    EXPECT_EQ(v->parent_points[0]->id, "GOOD");
    ASSERT_EQ(v->child_points.size(), 1u);
    EXPECT_EQ(v->child_points[0]->id, "LAST");
    // Lines with more values than they take are used as far as they go (and warned about).
    EXPECT_TRUE(VecNear(v->camera_offset(), _V(0, 1, 2), 0));
    ASSERT_EQ(v->docks.size(), 2u);
    EXPECT_TRUE(VecNear(v->docks[0]->pos, _V(0, 0, 3), 0));
    EXPECT_TRUE(VecNear(v->docks[1]->pos, _V(0, 0, 4), 0));
}

TEST_F(host_Scenario, CfgItemReadersAnswerAsModulesExpect) {
    ASSERT_NE(Spawn("P", "hosttest/probe"), nullptr);
    // The probe does the reads itself while it is being created, and the results are kept in
    // link_.cfg, so the vessel has to be spawned first. The check on done shows that they ran
    // exactly once; without it the lines below could be judging values never written.
    const ProbeCfgReads& r = link_.cfg;
    ASSERT_EQ(r.done, 1);
    EXPECT_TRUE(r.vec_ok);
    EXPECT_TRUE(VecNear(r.vec, _V(1, 2.5, -3), 0));
    EXPECT_FALSE(r.short_ok);
    EXPECT_TRUE(VecNear(r.short_vec, _V(0, 0, 0), 0)) << "written all the same";
    EXPECT_FALSE(r.absent_vec_ok);
    // A failed vector read overwrites its target with zeros, while a failed float read leaves the
    // 9 that was there. A default set before the call therefore survives for a float but not for a
    // vector.
    EXPECT_TRUE(VecNear(r.absent_vec, _V(0, 0, 0), 0)) << "written all the same";
    EXPECT_TRUE(r.float_ok) << "tags ignore case";
    EXPECT_EQ(r.fval, 2.5);
    EXPECT_FALSE(r.absent_float_ok);
    EXPECT_EQ(r.absent_fval, 9) << "left untouched";
    EXPECT_TRUE(r.int_ok);
    EXPECT_EQ(r.ival, 42);
    EXPECT_TRUE(r.bool_ok);
    EXPECT_TRUE(r.bval);
}

}  // namespace
