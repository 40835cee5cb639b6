// A module written the simulator's usual way (tests/host/modules/addon.cpp): the callbacks the
// host calls and those it never calls, HUD modes, and everything a sketchpad records.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "addon_link.h"
#include "host_util.h"

namespace {

namespace fs = std::filesystem;

// Drives two module fixtures through the simulator's own API and checks what the host calls back,
// records or writes to disk. In the add-on tests the module reports into a shared link structure:
// the fixture installs it, the host steps or draws, and the counters in it are compared
// afterwards. HUD tests pass a drawing function through that link, so it runs inside the module's
// draw callback, and then read the recorded items. File tests give the host a temporary root and
// compare what lands there. Setup must come before any spawn or file call, because both the link
// and the root are state the host side reads later.
class AddonTest : public FleetTest {
protected:
    void SetUp() override {
        FleetTest::SetUp();
        // A fresh link for each test sets the counters back to their defaults, so the exact counts
        // below don't depend on test order.
        link_ = AddonLink{};
        AddonLinkSet(&link_);
    }
    // The base tears down while the link is still installed, so a callback made during that step
    // still has somewhere to report. The pointer must be cleared before the fixture goes, because
    // the link is one of its members.
    void TearDown() override {
        FleetTest::TearDown();
        AddonLinkSet(nullptr);
    }

    // Draws the add-on's HUD at 1280×720 with `draw` as its drawing.
    const std::vector<fleet::HudItem>& Draw(std::function<void(oapi::Sketchpad*)> draw, int W = kW, int H = kH) {
        // The function is kept in a member because the link holds only a raw pointer to it, and a
        // later draw_hud call can run it again after this method has returned.
        draw_ = std::move(draw);
        // The link takes a plain function pointer, so this lambda captures nothing and gets the
        // real drawing back from ctx.
        link_.draw = [](oapi::Sketchpad* skp, const HUDPAINTSPEC*, void* ctx) {
            (*static_cast<std::function<void(oapi::Sketchpad*)>*>(ctx))(skp);
        };
        link_.draw_ctx = &draw_;
        fleet::draw_hud(W, H);
        // Returned by reference, so callers should read the items before the host draws another
        // HUD.
        return fleet::last_hud_items();
    }
    // Spawns the add-on and makes it the focus vessel, which the HUD mode and drawing tests rely
    // on. A failed spawn comes back as null with the focus left alone, so callers assert on the
    // result first.
    fleet::Vessel* Addon() {
        fleet::Vessel* v = Spawn("Addon", "hosttest/addon");
        if (v) fleet::set_focus(v->handle);
        return v;
    }

    static constexpr int kW = 1280, kH = 720;
    AddonLink link_;
    std::function<void(oapi::Sketchpad*)> draw_;
};
using host_Addon = AddonTest;

TEST_F(host_Addon, AnimateIsCalledEveryFrameAfterThePostStep) {
    ASSERT_NE(Addon(), nullptr);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(fleet::step());
    EXPECT_EQ(link_.poststeps, 5);
    EXPECT_EQ(link_.animates, 5);
    // Counts any animate call that came ahead of its post-step. Equal totals alone would not show
    // the order.
    EXPECT_EQ(link_.animates_early, 0);
    // Five frames start at 0, 0.02, 0.04, 0.06 and 0.08, so the last call sees 0.08 and not the
    // 0.10 reached after the step.
    EXPECT_DOUBLE_EQ(link_.last_animate_simt, 4 * 0.02);   // the frame's own time, as the post-step's
    // A vessel made and deleted within the run: no call once it is gone.
    fleet::Vessel* other = Spawn("Other", "hosttest/addon");
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(fleet::step());
    // Both vessels report into the same link: 5 calls so far plus one from each vessel in this
    // frame makes 7. After the deletion two more frames add one call each, giving 9.
    EXPECT_EQ(link_.animates, 7);
    ASSERT_TRUE(oapiDeleteVessel(other->handle));
    ASSERT_TRUE(fleet::step());
    ASSERT_TRUE(fleet::step());
    EXPECT_EQ(link_.animates, 9);
}

TEST_F(host_Addon, OldLoadStateReadsItsLinesAndPassesTheStandardOnes) {
    LoadText(
        "BEGIN_SHIPS\n"
        "Addon:hosttest/addon\n"
        "  STATUS Orbiting Earth\n"
        "  RPOS 7000000 10 20\n"
        "  ADDON 1\n"
        "  addon 2\n"
        "END\n"
        "END_SHIPS\n");
    EXPECT_EQ(link_.old_load_calls, 1);
    // ADDON and addon both count as the module's own lines. STATUS and RPOS don't, and must be
    // passed on to the host.
    EXPECT_EQ(link_.own_lines, 2);
    fleet::Vessel* v = fleet::vessel("Addon");
    ASSERT_NE(v, nullptr);
    // Shows that the passed-on RPOS line really was applied: a callback that swallowed it would
    // leave the vessel elsewhere without any error.
    EXPECT_TRUE(VecNear(v->pos, _V(7000000, 10, 20), 1e-6));
    EXPECT_TRUE(fleet::warnings().empty());
}

TEST_F(host_Addon, HudModeChangesReachTheFocusVesselAndTheDrawing) {
    ASSERT_NE(Addon(), nullptr);
    EXPECT_EQ(oapiGetHUDMode(), HUD_ORBIT);
    fleet::draw_hud(kW, kH);
    EXPECT_EQ(link_.last_draw_mode, HUD_ORBIT);

    // True means the mode changed. The focus vessel is told during the call itself, with no step
    // needed in between.
    EXPECT_TRUE(oapiSetHUDMode(HUD_DOCKING));
    EXPECT_EQ(link_.hud_mode_calls, 1);
    EXPECT_EQ(link_.last_hud_mode, HUD_DOCKING);
    fleet::draw_hud(kW, kH);
    EXPECT_EQ(link_.last_draw_mode, HUD_DOCKING);

    EXPECT_FALSE(oapiSetHUDMode(HUD_DOCKING));   // no change
    EXPECT_FALSE(oapiSetHUDMode(7));             // no such mode
    // Still 1 after two refused calls: neither a repeated mode nor an unknown one reaches the
    // vessel.
    EXPECT_EQ(link_.hud_mode_calls, 1);
    EXPECT_EQ(oapiGetHUDMode(), HUD_DOCKING);

    EXPECT_TRUE(oapiSetHUDMode(HUD_NONE));   // no HUD: nothing is drawn
    // Taken after the switch to HUD_NONE, so only a draw made by the next call could alter it.
    const int draws = link_.draw_calls;
    fleet::draw_hud(kW, kH);
    EXPECT_EQ(link_.draw_calls, draws);

    // The mode is HUD_NONE at this point, so finding HUD_ORBIT afterwards proves that reset
    // restores the default.
    fleet::reset();
    EXPECT_EQ(oapiGetHUDMode(), HUD_ORBIT);
}

TEST_F(host_Addon, GenericMessagesAreAnsweredAndCockpitCallbacksNeverCome) {
    fleet::Vessel* v = Addon();
    ASSERT_NE(v, nullptr);
    int context = 0;
    // The module's answer, 42, must come back through the host unchanged. It differs from the 0
    // given when there is no vessel, so the two cases can't be confused.
    EXPECT_EQ(fleet::send_generic(v->handle, VMSG_USER, 21, &context), 42);
    EXPECT_EQ(link_.last_msgid, VMSG_USER);
    EXPECT_EQ(link_.last_prm, 21);
    // Compares addresses: the context pointer is handed through as it is.
    EXPECT_EQ(link_.last_context, &context);
    EXPECT_EQ(fleet::send_generic(nullptr, VMSG_USER, 1), 0);   // no vessel

    // A run with keys, HUD drawings, a save and a reload touches none of the cockpit callbacks.
    fleet::queue_key(OAPI_KEY_K, {});
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(fleet::step());
    fleet::draw_hud(kW, kH);
    SaveAndReload();
    // At least one, not exactly one, because the reload may give the focus again.
    EXPECT_GE(link_.focus_calls, 1);
    EXPECT_EQ(link_.never_called, 0);
}

// ----- module services -----------------------------------------------------------------------

TEST_F(host_Addon, RandomNumbersRepeatFromTheSeed) {
    // Each call goes on from where the generator stands, so two draws match only if the seed was
    // set again in between.
    auto draw = [](int n) {
        std::vector<double> out;
        for (int i = 0; i < n; ++i) out.push_back(oapiRand());
        return out;
    };
    const std::uint64_t before = fleet::seed();
    const std::vector<double> first = draw(1000);
    for (double x : first) {
        ASSERT_GE(x, 0.0);
        ASSERT_LT(x, 1.0);
    }
    double mean = 0;
    for (double x : first) mean += x / first.size();
    // The mean of 1000 even draws from 0 to 1 has a standard deviation of about 0.289 / √1000 =
    // 0.009, so 0.05 leaves more than five deviations of room.
    EXPECT_NEAR(mean, 0.5, 0.05);
    fleet::reset();   // starts the numbers again from the same seed
    EXPECT_EQ(draw(1000), first);
    fleet::set_seed(before + 1);
    const std::vector<double> other = draw(1000);
    EXPECT_NE(other, first);
    // Setting the value already in force still restarts the sequence. Otherwise the next draw
    // would continue past the first 1000 numbers.
    fleet::set_seed(before + 1);
    EXPECT_EQ(draw(1000), other);
    fleet::set_seed(before);
    EXPECT_EQ(draw(1000), first);
}

TEST_F(host_Addon, DebugStringChangesAreEventsAndQueriesAnswer) {
    fleet::Vessel* v = Addon();
    ASSERT_NE(v, nullptr);
    // Drops whatever spawning logged, because the count of log events below must be exact.
    fleet::clear_events();
    char* debug = oapiDebugString();
    ASSERT_NE(debug, nullptr);
    EXPECT_STREQ(debug, "");
    // The module writes straight into the host's buffer with no call to announce it, so the host
    // can notice the change only at a step.
    std::snprintf(debug, 256, "alt %d", 42);
    ASSERT_TRUE(fleet::step());
    ASSERT_TRUE(fleet::step());   // unchanged: no second event
    std::memset(debug, 'x', 256);   // the whole buffer, with no terminating zero of its own
    ASSERT_TRUE(fleet::step());
    debug[0] = '\0';
    ASSERT_TRUE(fleet::step());
    std::vector<std::string> seen;
    for (const fleet::Event& e : fleet::events())
        if (e.kind == fleet::Event::kLog) seen.push_back(e.text);
    // Four steps but three events: the second step found the text unchanged.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], "debug string: alt 42");
    // 256 characters were written and 255 are reported. The last byte of the buffer is kept for
    // the terminator, so an unterminated text is cut there and not read past its end.
    EXPECT_EQ(seen[1], "debug string: " + std::string(255, 'x'));
    EXPECT_EQ(seen[2], "debug string cleared");
    fleet::reset();
    EXPECT_STREQ(oapiDebugString(), "");

    // Time and masses.
    fleet::set_mjd(60000);
    // The date is set for the current simulation time, so 86400 seconds later is exactly one day
    // on: 60000 + 1.
    EXPECT_DOUBLE_EQ(oapiTime2MJD(fleet::simtime() + 86400), 60001);
    EXPECT_EQ(oapiTime2MJD(NAN), 0);
    fleet::Vessel* probe = Spawn("Probe", "hosttest/probe");
    ASSERT_NE(probe, nullptr);
    ASSERT_FALSE(probe->tanks.empty());
    // A value set by hand keeps the current mass distinct from the maximum, so a query returning
    // the wrong one of the two would show.
    probe->iface->SetPropellantMass(probe->tanks[0]->handle, 40);
    EXPECT_EQ(oapiGetEmptyMass(probe->handle), probe->empty_mass);
    EXPECT_EQ(oapiGetFuelMass(probe->handle), 40);
    EXPECT_EQ(oapiGetMaxFuelMass(probe->handle), probe->tanks[0]->maxmass);
    EXPECT_EQ(oapiGetPropellantMass(probe->tanks[0]->handle), 40);
    EXPECT_EQ(oapiGetPropellantMaxMass(probe->tanks[0]->handle), probe->tanks[0]->maxmass);
    EXPECT_EQ(oapiGetFuelMass(nullptr), 0);
    EXPECT_EQ(oapiGetPropellantMass(probe->handle), 0);   // not a tank's handle
    // The camera and the cockpit.
    fleet::set_camera_mode(0);
    EXPECT_TRUE(oapiCameraInternal());
    fleet::set_camera_mode(1);
    EXPECT_FALSE(oapiCameraInternal());
    // The camera was left outside by the line before, and the cockpit mode still answers generic.
    EXPECT_EQ(oapiCockpitMode(), COCKPIT_GENERIC);
}

// A module's own files, under a root of the test's own.
class ModuleFiles : public FleetTest {
protected:
    // Builds an empty folder tree and makes it the host's root, so the tests can compare whole
    // files and never touch real ones.
    void SetUp() override {
        FleetTest::SetUp();
        // One folder per test: ctest may run the tests at once.
        dir_ = fs::temp_directory_path() /
               (std::string("fleet_modfiles_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An earlier run that broke off may have left files behind, and these would upset the
        // append and missing-file checks.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "Config" / "MyAddon");
        fleet::set_root(dir_.string());
    }
    // The folder goes last, so that anything the host still writes while the base tears down is
    // removed with it.
    void TearDown() override {
        FleetTest::TearDown();
        fs::remove_all(dir_);
    }
    // Reads in binary so that line ends are compared as they are on disk. A file that can't be
    // opened gives an empty string, which fails the comparisons that use it.
    std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream o;
        o << in.rdbuf();
        return o.str();
    }
    fs::path dir_;
};
using host_ModuleFiles = ModuleFiles;

TEST_F(host_ModuleFiles, WrittenItemsReadBackAndAppendsKeepWhatWasThere) {
    FILEHANDLE out = oapiOpenFile("MyAddon/state.cfg", FILE_OUT, CONFIG);
    ASSERT_NE(out, nullptr);
    oapiWriteItem_string(out, "Name", "Lamp 1");
    oapiWriteItem_float(out, "Angle", 0.1);
    oapiWriteItem_int(out, "Count", -7);
    oapiWriteItem_bool(out, "Armed", true);
    oapiWriteItem_vec(out, "Offset", _V(1.5, -2, 1e-9));
    // Writes are held back until the close, so a half-written file is never seen on disk.
    EXPECT_FALSE(fs::exists(dir_ / "Config/MyAddon/state.cfg")) << "written before it was closed";
    oapiCloseFile(out, FILE_OUT);
    // The handle is dead after its close. This write and the second close must be ignored, and the
    // exact text compared further down would show a stray "Late" line.
    oapiWriteItem_int(out, "Late", 1);   // closed: nothing
    oapiCloseFile(out, FILE_OUT);

    FILEHANDLE app = oapiOpenFile("MyAddon\\state.cfg", FILE_APP, CONFIG);   // '\\' separates folders too
    ASSERT_NE(app, nullptr);
    oapiWriteLine(app, "; appended");
    oapiWriteItem_int(app, "Extra", 3);
    oapiCloseFile(app, FILE_APP);
    // Pins the format: one "key = value" line per item in the order written, numbers in short form
    // (0.1, 1e-09), booleans as TRUE, vectors as three numbers with blanks between, and the
    // appended lines last.
    EXPECT_EQ(Read(dir_ / "Config/MyAddon/state.cfg"),
              "Name = Lamp 1\nAngle = 0.1\nCount = -7\nArmed = TRUE\nOffset = 1.5 -2 1e-09\n; appended\nExtra = 3\n");

    // The same file by another route: CONFIG names start inside the Config folder, ROOT names
    // start one level higher and so spell it out.
    FILEHANDLE in = oapiOpenFile("Config/MyAddon/state.cfg", FILE_IN, ROOT);
    ASSERT_NE(in, nullptr);
    char name[256] = {};
    double angle = 0;
    int count = 0, extra = 0;
    bool armed = false;
    VECTOR3 offset{};
    // The item was written as "Name" and is found as "name", so keys match without regard to case.
    EXPECT_TRUE(oapiReadItem_string(in, "name", name));
    EXPECT_STREQ(name, "Lamp 1");
    EXPECT_TRUE(oapiReadItem_float(in, "Angle", angle));
    // Exact equality on purpose: the text 0.1 must read back as the very same double. The vector
    // below is held to a tolerance of 0 for the same reason.
    EXPECT_EQ(angle, 0.1);
    EXPECT_TRUE(oapiReadItem_int(in, "Count", count));
    EXPECT_EQ(count, -7);
    EXPECT_TRUE(oapiReadItem_bool(in, "Armed", armed));
    EXPECT_TRUE(armed);
    EXPECT_TRUE(oapiReadItem_vec(in, "Offset", offset));
    EXPECT_TRUE(VecNear(offset, _V(1.5, -2, 1e-9), 0));
    EXPECT_TRUE(oapiReadItem_int(in, "Extra", extra));
    EXPECT_EQ(extra, 3);
    oapiCloseFile(in, FILE_IN);
    EXPECT_FALSE(oapiReadItem_int(in, "Extra", extra));   // closed
    EXPECT_TRUE(fleet::warnings().empty());
}

TEST_F(host_ModuleFiles, NamesLeavingTheRootAndUnwritableFilesAreRefused) {
    // Each name breaks the rule in its own way: an absolute path, a step up, a step down followed
    // by two up, a drive letter and an empty name. Both writing and reading must refuse them.
    for (const char* name : {"/etc/passwd", "../outside.cfg", "MyAddon/../../x.cfg", "C:x.cfg", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(oapiOpenFile(name, FILE_OUT, CONFIG), nullptr);
        EXPECT_EQ(oapiOpenFile(name, FILE_IN, CONFIG), nullptr);
    }
    EXPECT_FALSE(fs::exists(dir_.parent_path() / "outside.cfg"));
    EXPECT_EQ(oapiOpenFile(nullptr, FILE_IN), nullptr);
    // A mode outside the enumeration is refused too, and not treated as one of the known ones.
    EXPECT_EQ(oapiOpenFile("a.cfg", static_cast<FileAccessMode>(9)), nullptr);

    // Missing: FILE_IN hands out a file of no items and warns; FILE_IN_ZEROONFAIL says null.
    fleet::clear_warnings();
    EXPECT_EQ(oapiOpenFile("MyAddon/none.cfg", FILE_IN_ZEROONFAIL, CONFIG), nullptr);
    EXPECT_TRUE(fleet::warnings().empty());
    FILEHANDLE none = oapiOpenFile("MyAddon/none.cfg", FILE_IN, CONFIG);
    ASSERT_NE(none, nullptr);
    int x = 5;
    EXPECT_FALSE(oapiReadItem_int(none, "X", x));
    // A failed read leaves the variable alone, so a module can set its default first and ignore
    // the result.
    EXPECT_EQ(x, 5);
    oapiCloseFile(none, FILE_IN);
    // The one warning comes from the FILE_IN open. The failed read of X adds none.
    ASSERT_EQ(fleet::warnings().size(), 1u);

    // A folder where the file should be: a warning naming it at the close, the folder untouched.
    fs::create_directories(dir_ / "Config/MyAddon/taken.cfg");
    fleet::clear_warnings();
    FILEHANDLE out = oapiOpenFile("MyAddon/taken.cfg", FILE_OUT, CONFIG);
    // The open succeeds although the name is taken by a folder, because the disk is not written
    // until the close. That is also where the failure is reported.
    ASSERT_NE(out, nullptr);
    oapiWriteItem_int(out, "X", 1);
    oapiCloseFile(out, FILE_OUT);
    ASSERT_EQ(fleet::warnings().size(), 1u);
    EXPECT_NE(fleet::warnings()[0].file.find("taken.cfg"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(dir_ / "Config/MyAddon/taken.cfg"));
}

TEST_F(host_ModuleFiles, AFileLeftOpenIsWrittenAtReset) {
    FILEHANDLE out = oapiOpenFile("log.txt", FILE_OUT, ROOT);
    ASSERT_NE(out, nullptr);
    oapiWriteLine(out, "one line");
    // Reset closes files the module left open, so their lines are not lost with the run.
    fleet::reset();
    EXPECT_EQ(Read(dir_ / "log.txt"), "one line\n");
    oapiWriteLine(out, "after");   // its handle died with the reset
    // A second reset would write out the late line if the old handle were still alive, so the
    // unchanged file proves it isn't.
    fleet::reset();
    EXPECT_EQ(Read(dir_ / "log.txt"), "one line\n");
}

TEST_F(host_Addon, MeshesDefinitionsAndStreamsAsAModuleChangesThem) {
    ProbeLink probe_link{};
    ProbeLinkSet(&probe_link);
    fleet::Vessel* v = Spawn("Probe", "hosttest/probe");
    ASSERT_NE(v, nullptr);
    VESSEL* p = v->iface;
    ASSERT_GE(v->meshes.size(), 1u);
    // Meshes: the template by name, insertion in place and past the end, shifts, visibility.
    MESHHANDLE tmpl = p->GetMeshTemplate(0);
    // Loading by name gives the handle the vessel already uses as its template, so one name stands
    // for one shared mesh.
    EXPECT_EQ(tmpl, oapiLoadMesh(v->meshes[0].name.c_str()));
    EXPECT_EQ(p->GetMeshTemplate(99), nullptr);
    // Index 0 is taken, so the new mesh replaces the one there and does not push it along.
    EXPECT_EQ(p->InsertMesh("other", 0), 0u);
    EXPECT_EQ(v->meshes[0].name, "other");
    const VECTOR3 ofs = _V(1, 2, 3);
    // Inserting past the end grows the list to four places. Those skipped exist but are marked as
    // not present, so index 3 stays what the caller asked for.
    EXPECT_EQ(p->InsertMesh(tmpl, 3, &ofs), 3u);
    ASSERT_EQ(v->meshes.size(), 4u);
    EXPECT_FALSE(v->meshes[2].present);
    EXPECT_TRUE(p->ShiftMesh(3, _V(1, 0, 0)));
    EXPECT_FALSE(p->ShiftMesh(2, _V(1, 0, 0)));   // an empty place
    p->ShiftMeshes(_V(0, 0, 1));
    // The offsets add up: (1, 2, 3) + (1, 0, 0) from ShiftMesh + (0, 0, 1) from ShiftMeshes = (2,
    // 2, 4). Mesh 0 was inserted without an offset and got only the last shift.
    EXPECT_TRUE(VecNear(v->meshes[3].offset, _V(2, 2, 4), 0));
    EXPECT_TRUE(VecNear(v->meshes[0].offset, _V(0, 0, 1), 0));
    p->SetMeshVisibleInternal(0, true);
    // The inside flag is added to the outside one, and taking it away again must leave the outside
    // one set.
    EXPECT_EQ(v->meshes[0].visibility, MESHVIS_EXTERNAL | MESHVIS_COCKPIT);
    p->SetMeshVisibleInternal(0, false);
    EXPECT_EQ(v->meshes[0].visibility, MESHVIS_EXTERNAL);
    p->ClearMeshes();
    // Holds whether the list was emptied or its places merely marked empty. Code walking the
    // meshes has to check the present flag.
    for (const fleet::Mesh& m : v->meshes) EXPECT_FALSE(m.present);
    oapiDeleteMesh(tmpl);
    EXPECT_NE(oapiLoadMesh("other"), tmpl);

    // Particle streams with their levels.
    ASSERT_FALSE(v->thrusters.empty());
    THRUSTER_HANDLE th = v->thrusters[0]->handle;
    PARTICLESTREAMSPEC pss{};
    pss.srcsize = 2;
    pss.levelmap = PARTICLESTREAMSPEC::LVL_SQRT;
    double own_level = 0.25;
    PSTREAM_HANDLE exhaust = p->AddExhaustStream(th, _V(0, 0, -2), &pss);
    // The stream keeps the address of own_level, not its value, so the variable must live as long
    // as the stream is in use.
    PSTREAM_HANDLE plume = p->AddParticleStream(&pss, _V(0, 1, 0), _V(0, 1, 0), &own_level);
    ASSERT_NE(exhaust, nullptr);
    ASSERT_NE(plume, nullptr);
    EXPECT_EQ(p->AddExhaustStream(nullptr), nullptr);
    ASSERT_EQ(v->streams.size(), 2u);
    EXPECT_EQ(v->streams[0]->params.srcsize, 2);
    p->SetThrusterLevel(th, 0.75);
    own_level = 0.5;
    // The thruster was set after the stream was made, so its level is looked up on each query. It
    // is the plain 0.75: the square-root map in the spec is not applied here (that would give
    // about 0.87).
    EXPECT_EQ(fleet::stream_level(*v->streams[0]), 0.75);
    EXPECT_EQ(fleet::stream_level(*v->streams[1]), 0.5);   // read live
    EXPECT_TRUE(p->DelExhaustStream(plume));
    EXPECT_FALSE(p->DelExhaustStream(plume));
    ASSERT_EQ(v->streams.size(), 1u);

    // The other definitions go as a whole; the exhaust stream's thruster with them.
    p->ClearThrusterDefinitions();
    EXPECT_TRUE(v->thrusters.empty());
    EXPECT_EQ(p->GetThrusterGroupHandle(THGROUP_MAIN), nullptr);
    // The stream outlives its thruster. It stays in the list and answers 0 where its level used to
    // come from the thruster.
    EXPECT_EQ(fleet::stream_level(*v->streams[0]), 0);
    p->ClearAttachments();
    EXPECT_EQ(p->AttachmentCount(true) + p->AttachmentCount(false), 0u);
    p->AddPointLight(_V(0, 0, 0), 10, 1, 0, 0, COLOUR4{1, 1, 1, 1}, COLOUR4{1, 1, 1, 1}, COLOUR4{0, 0, 0, 0});
    p->ClearLightEmitters();
    EXPECT_EQ(p->LightEmitterCount(), 0u);
    p->ClearExhaustRefs();
    EXPECT_TRUE(v->exhausts.empty());

    // The old animation registration is counted; a key sent to the vessel's own callback.
    p->RegisterAnimation();
    p->RegisterAnimation();
    p->UnregisterAnimation();
    // Two registrations less one removal leave 1, so this is a count and not an on/off flag.
    EXPECT_EQ(v->animation_registrations, 1);
    EXPECT_EQ(p->SendBufferedKey(OAPI_KEY_K), 1);
    EXPECT_EQ(probe_link.key_k_actions, 1);
    EXPECT_EQ(p->SendBufferedKey(OAPI_KEY_K, false), 0);   // a key released is not an action
    EXPECT_EQ(p->SendBufferedKey(0x1FF), 0);
    ProbeLinkSet(nullptr);
}

// ----- the sketchpad -------------------------------------------------------------------------

TEST_F(host_Addon, TextIsRecordedWithItsFontWidthAlignmentAndOrigin) {
    ASSERT_NE(Addon(), nullptr);
    oapi::Font* font = oapiCreateFont(24, true, "Arial", FONT_BOLD);
    oapi::Font* fixed = oapiCreateFont(-20, false, "Courier New");   // a negative height is its size
    ASSERT_NE(font, nullptr);
    DWORD width = 0, fixed_width = 0, size = 0, default_size = 0;
    oapi::Font* own_font = nullptr;
    // The function runs before Draw returns, so the locals it fills by reference are ready for the
    // checks below. Widths and sizes are asked for here because they depend on the font selected
    // at that moment.
    const auto& items = Draw([&](oapi::Sketchpad* skp) {
        default_size = skp->GetCharSize();
        skp->Text(10, 20, "plain", 5);
        own_font = skp->SetFont(font);   // the sketchpad's own font, handed back to restore
        width = skp->GetTextWidth("Mill 42");
        size = skp->GetCharSize();
        skp->SetTextAlign(oapi::Sketchpad::CENTER, oapi::Sketchpad::BASELINE);
        // The origin is added to later coordinates, so text drawn at (0, 0) is recorded at (100,
        // 50).
        skp->SetOrigin(100, 50);
        skp->SetTextColor(_RGB(255, 128, 0));
        skp->Text(0, 0, "Mill 42 and more", 7);   // len cuts the text
        EXPECT_EQ(skp->SetFont(fixed), font);
        fixed_width = skp->GetTextWidth("abcd", 2);
        int ox = 0, oy = 0;
        skp->GetOrigin(&ox, &oy);
        EXPECT_EQ(ox, 100);
        EXPECT_EQ(oy, 50);
        EXPECT_EQ(skp->SetFont(nullptr), fixed);   // a null font changes nothing
        EXPECT_EQ(skp->SetFont(own_font), fixed);
        skp->Text(0, 0, "own", 3);
    });
    ASSERT_EQ(items.size(), 3u);
    EXPECT_NE(own_font, nullptr);
    EXPECT_EQ(items[2].font.height, fleet::hud_font_height(kH));   // the own font is back
    EXPECT_FALSE(items[2].font.prop);
    const int f = fleet::hud_font_height(kH);
    EXPECT_EQ(f, 13);
    // One number carries two values: the height in the low 16 bits and the mean character width
    // above them. For height 13 that is 13 and 8 (7.8 rounded).
    EXPECT_EQ(default_size, static_cast<DWORD>(f | (8 << 16)));   // mean width 0.6 × 13, rounded
    EXPECT_EQ(items[0].font.height, f);
    EXPECT_EQ(items[0].width, fleet::hud_text_width(items[0].font, "plain", 5));
    EXPECT_EQ(items[0].width, 39);   // five cells of 0.6 × 13

    const fleet::HudItem& t = items[1];
    EXPECT_EQ(t.kind, fleet::HudItem::kText);
    EXPECT_EQ(t.text, "Mill 42");
    EXPECT_EQ(t.points[0][0], 100);
    EXPECT_EQ(t.points[0][1], 50);
    // Colours hold red in the lowest byte: 255, 128, 0 becomes 0x0080FF, with blue in the highest
    // of the three.
    EXPECT_EQ(t.text_colour, 0x000080FFu);
    EXPECT_EQ(t.halign, oapi::Sketchpad::CENTER);
    EXPECT_EQ(t.valign, oapi::Sketchpad::BASELINE);
    EXPECT_EQ(t.font.height, 24);
    EXPECT_TRUE(t.font.prop);
    EXPECT_EQ(t.font.face, "Arial");
    EXPECT_EQ(t.font.style, FONT_BOLD);
    // The width recorded with the item equals the one the module measured, so a layout worked out
    // from GetTextWidth fits the picture.
    EXPECT_EQ(static_cast<DWORD>(t.width), width);
    // Proportional: M and m wide, i and l narrow, a blank thin, digits in between.
    EXPECT_EQ(width, static_cast<DWORD>(std::lround((0.86 + 0.28 + 0.28 + 0.28 + 0.36 + 0.56 + 0.56) * 24)));
    EXPECT_EQ(size, static_cast<DWORD>(24 | (13 << 16)));
    // Two characters of the four at 0.6 × 20 each give 24: the length limits the measuring as it
    // limits the drawing, and the height -20 counts as 20.
    EXPECT_EQ(fixed_width, static_cast<DWORD>(std::lround(2 * 0.6 * 20)));
    // The text lines keep what was drawn, at its place on the picture.
    ASSERT_EQ(fleet::last_hud().size(), 3u);
    // The text is centred, yet x is the point it was drawn at and not its left edge.
    EXPECT_EQ(fleet::last_hud()[1].x, 100);
    EXPECT_EQ(fleet::last_hud()[1].text, "Mill 42");
    oapiReleaseFont(font);
    oapiReleaseFont(fixed);
}

TEST_F(host_Addon, ShapesAreRecordedWithTheirPenAndBrush) {
    ASSERT_NE(Addon(), nullptr);
    oapi::Pen* dashed = oapiCreatePen(2, 3, _RGB(0, 255, 0));
    oapi::Brush* blue = oapiCreateBrush(_RGB(0, 0, 255));
    oapi::Pen* own_pen = nullptr;
    const IVECTOR2 tri[] = {{{10, 10}}, {{30, 10}}, {{20, 30}}};
    // One flat array for both lines: the counts 2 and 3 split it into points 0 to 1 and points 2
    // to 4.
    const IVECTOR2 two[] = {{{0, 0}}, {{5, 5}}, {{100, 100}}, {{110, 100}}, {{120, 90}}};
    const int counts[] = {2, 3};
    const auto& items = Draw([&](oapi::Sketchpad* skp) {
        skp->Line(1, 2, 3, 4);                        // 0: the default pen, solid white
        own_pen = skp->SetPen(dashed);
        EXPECT_EQ(skp->SetBrush(blue), nullptr);      // no brush before
        skp->Rectangle(50, 60, 40, 80);              // 1
        skp->Ellipse(100, 100, 140, 120);            // 2
        skp->Polygon(tri, 3);                         // 3
        // Null takes the brush or the pen away, unlike SetFont, where null keeps the current font.
        // The old tool is still handed back.
        EXPECT_EQ(skp->SetBrush(nullptr), blue);
        EXPECT_EQ(skp->SetPen(nullptr), dashed);
        // A shape with neither pen nor brush is still recorded, with pen style 0 and no fill.
        skp->Rectangle(0, 0, 10, 10);                // 4: no pen, no brush
        skp->SetPen(dashed);
        skp->MoveTo(200, 200);
        skp->LineTo(210, 220);                        // 5
        skp->LineTo(230, 220);                        // 6: from where the last line ended
        skp->PolyPolyline(two, counts, 2);            // 7, 8
        skp->Pixel(5, 6, _RGB(1, 2, 3));              // 9
        skp->Polygon(tri, 1);                         // too few points: nothing
        skp->Polygon(nullptr, 3);
        EXPECT_EQ(skp->SetPen(own_pen), dashed);
        skp->Line(0, 0, 9, 9);                        // 10: the own pen again
    });
    // Eleven items, numbered 0 to 10 above. The polygon of one point and the one with a null array
    // leave no entry, or the numbers after them would shift.
    ASSERT_EQ(items.size(), 11u);
    ASSERT_NE(own_pen, nullptr);
    EXPECT_EQ(items[10].pen_style, 1);
    EXPECT_EQ(items[10].pen_colour, 0x00FFFFFFu);
    using K = fleet::HudItem;
    const K::Kind kinds[] = {K::kLine, K::kRectangle, K::kEllipse, K::kPolygon, K::kRectangle, K::kLine,
                             K::kLine, K::kPolyline, K::kPolyline, K::kPixel, K::kLine};
    for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].kind, kinds[i]) << i;
    EXPECT_EQ(items[0].pen_style, 1);
    EXPECT_EQ(items[0].pen_colour, 0x00FFFFFFu);
    EXPECT_FALSE(items[0].filled);
    EXPECT_EQ(items[1].pen_style, 2);
    EXPECT_EQ(items[1].pen_width, 3);
    EXPECT_EQ(items[1].pen_colour, 0x0000FF00u);
    EXPECT_TRUE(items[1].filled);
    EXPECT_EQ(items[1].brush_colour, 0x00FF0000u);
    EXPECT_EQ(items[3].points.size(), 3u);
    EXPECT_EQ(items[4].pen_style, 0);
    EXPECT_FALSE(items[4].filled);
    // LineTo moves the current point to its own end, so item 6 begins at (210, 220) and not at the
    // MoveTo position.
    EXPECT_EQ(items[6].points[0], (std::array<int, 2>{210, 220}));
    EXPECT_EQ(items[6].points[1], (std::array<int, 2>{230, 220}));
    EXPECT_EQ(items[7].points.size(), 2u);
    EXPECT_EQ(items[8].points.size(), 3u);
    EXPECT_EQ(items[8].points[0], (std::array<int, 2>{100, 100}));
    // A pixel has neither pen nor brush, so its colour is stored in the text colour field: 1, 2, 3
    // packs to 0x030201.
    EXPECT_EQ(items[9].text_colour, 0x00030201u);
    oapiReleasePen(dashed);
    oapiReleaseBrush(blue);
}

TEST_F(host_Addon, ReleasedOrForeignToolsChangeNothing) {
    ASSERT_NE(Addon(), nullptr);
    oapi::Font* font = oapiCreateFont(30, false, "Fixed");
    oapiReleaseFont(font);
    oapiReleaseFont(font);   // twice: nothing
    // Its address serves as a tool the host never made. The host must turn it down by comparing
    // handles, since reading it as a font or pen would be undefined.
    int junk = 0;
    const auto& items = Draw([&](oapi::Sketchpad* skp) {
        oapi::Font* own = skp->SetFont(font);   // released: the own font stays
        // Getting the own font back here shows that the released font was not selected by the call
        // before.
        EXPECT_EQ(skp->SetFont(reinterpret_cast<oapi::Font*>(&junk)), own);
        oapi::Pen* own_pen = skp->SetPen(reinterpret_cast<oapi::Pen*>(&junk));
        EXPECT_EQ(skp->SetPen(own_pen), own_pen);
        skp->Text(0, 0, "x", 1);
        skp->Line(0, 0, 1, 1);
        EXPECT_EQ(skp->GetDC(), nullptr);
    });
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].font.height, fleet::hud_font_height(kH));
    EXPECT_EQ(items[1].pen_style, 1);
}

TEST_F(host_Addon, AnItemWhollyOffThePictureIsAWarningOnce) {
    ASSERT_NE(Addon(), nullptr);
    // Two of the four items lie wholly outside. The others check the edges: text starting at 1275
    // still has 5 of the 1280 columns, and right-aligned text at 5 reaches back from there.
    auto drawing = [](oapi::Sketchpad* skp) {
        skp->Text(20, -72, "LEGS DOWN", 9);   // above the picture
        skp->Text(1275, 700, "cut", 3);       // partly on it: no warning
        skp->Line(-10, 5, -2, 40);            // left of it
        skp->SetTextAlign(oapi::Sketchpad::RIGHT);
        skp->Text(5, 100, "right", 5);        // ends at x = 5: on it
    };
    fleet::clear_warnings();
    Draw(drawing);
    Draw(drawing);   // the same items again: no new warnings
    const auto& w = fleet::warnings();
    // Two frames with two bad items each make four cases but only two warnings, because a repeat
    // of the same item at the same place is dropped.
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].file, "Addon");
    EXPECT_NE(w[0].text.find("text at (20, -72)"), std::string::npos) << w[0].text;
    EXPECT_NE(w[0].text.find("LEGS DOWN"), std::string::npos) << w[0].text;
    EXPECT_NE(w[0].text.find("outside the 1280x720 HUD"), std::string::npos) << w[0].text;
    EXPECT_NE(w[1].text.find("line at (-10, 5)"), std::string::npos) << w[1].text;

    // Text moving off the picture frame by frame: the warnings stop (at the host's cap on
    // warnings about one source) rather than grow with every place.
    fleet::clear_warnings();
    for (int frame = 0; frame < 3; ++frame)
        Draw([frame](oapi::Sketchpad* skp) {
            // The x values are 0 to 149, 1000 to 1149 and 2000 to 2149, so all 450 items are at
            // different places. Dropping repeats can't hold the number down here, only the cap
            // can.
            for (int i = 0; i < 150; ++i) skp->Text(i + 1000 * frame, -100, "x", 1);
        });
    EXPECT_GT(fleet::warnings().size(), 2u);
    EXPECT_LE(fleet::warnings().size(), 51u);
    // Reset forgets both the warnings and which items were reported. The vessel goes with it, so
    // the add-on is spawned again before the next drawing.
    fleet::reset();   // and a new run reports again
    ASSERT_NE(Addon(), nullptr);
    Draw(drawing);
    EXPECT_EQ(fleet::warnings().size(), 2u);
}

}  // namespace
