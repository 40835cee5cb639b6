// The scripting engine: coroutine waits, exit codes, errors with file and line, the Lua names
// against what the host holds, and keys held by scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#include <lua.hpp>

#include "VesselAPI.h"
#include "fleet_test.h"
#include "runner_util.h"
#include "script_engine.h"

using fleet::script::Engine;

namespace {

// The fixture for scripts run against a host that holds one box scenario. Load compiles the Lua
// text into a new engine, Fly alternates the engine's poll with host frames, and the readers below
// fetch what the script left in Lua globals. The engine outlives the script for this purpose, so a
// test reads its results after Fly and before the next Load, which replaces the engine and its
// globals. The host is not reset between two Fly calls: vessels, pause and simulated time carry
// over within a test.
class ScriptTest : public FleetTest {
protected:
    void SetUp() override {
        FleetTest::SetUp();
        root_ = std::make_unique<TempRoot>();
        fleet::set_root(root_->path());
        LoadText(box_scenario());
    }
    // The engine is destroyed before the base class tears down, so its destructor never runs after
    // that step. The temporary root stays until the fixture's members are destroyed.
    void TearDown() override {
        engine_.reset();
        FleetTest::TearDown();
    }

    // Works on a copy of config_, so a test must change config_ and folders_ before it calls Load
    // or Fly. The instruction limit is overwritten in the copy whatever the test had set. Module
    // folders are added before the text is loaded. A compile error is recorded as a test failure
    // but the engine is still returned, so text that must not compile needs an engine of its own.
    // The chunk name t.lua is the one the error tests look for.
    Engine& Load(const std::string& code) {
        Engine::Config cfg = config_;
        cfg.instruction_limit = 10000000;   // a stuck script fails within a fraction of a second
        engine_ = std::make_unique<Engine>(cfg);
        for (const std::string& folder : folders_) engine_->add_module_path(folder);
        std::string err;
        EXPECT_TRUE(engine_->load_string(code, "t.lua", &err)) << err;
        return *engine_;
    }
    // Flies frames of 0.02 s as the runner does until the script is done; the frames flown, or
    // -1 when it was still running after max_frames. `each` runs after every frame.
    long Fly(const std::string& code, long max_frames = 5000, const std::function<void(long)>& each = {}) {
        // Starts with a new engine, so neither globals nor the status of an earlier script are
        // seen by this one.
        Engine& e = Load(code);
        // The poll comes before the step, so a script that never waits returns 0 with no frame
        // flown, and one that waits for 7 frames is found done at the eighth poll and returns 7.
        // The bound is inclusive: with max_frames 50, a script still running has been polled and
        // stepped 51 times when -1 is returned.
        for (long f = 0; f <= max_frames; ++f) {
            e.poll();
            if (e.done()) return f;
            // The acceleration is read for each frame after the poll, so oapi.set_tacc acts on the
            // very next step: at 3 the frame is 0.06 s long.
            fleet::step(0.02 * fleet::time_accel());
            e.after_frame();
            // The callback sees the state the frame left, before the script is polled again. Its
            // argument counts frames from 1.
            if (each) each(f + 1);
        }
        return -1;
    }

    // Reads a global as a double. A nil or a value that does not convert to a number gives 0, so
    // tests check the script's status first and use IsNil where nil matters.
    double Number(const char* global) {
        lua_State* L = engine_->state();
        lua_getglobal(L, global);
        double v = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return v;
    }
    // The global must be something Lua can index: lua_getfield on a nil raises an error, and no
    // protected call surrounds it here. Two values are popped, the field and its table.
    double Field(const char* global, const char* field) {
        lua_State* L = engine_->state();
        lua_getglobal(L, global);
        lua_getfield(L, -1, field);
        double v = lua_tonumber(L, -1);
        lua_pop(L, 2);
        return v;
    }
    // The text is copied into a std::string before the pop, since Lua's pointer is only guaranteed
    // while the value is on the stack. Numbers pass lua_isstring too and come back as text; for
    // other types the marker shows in the failure message.
    std::string String(const char* global) {
        lua_State* L = engine_->state();
        lua_getglobal(L, global);
        std::string v = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<not a string>";
        lua_pop(L, 1);
        return v;
    }
    bool IsNil(const char* global) {
        lua_State* L = engine_->state();
        lua_getglobal(L, global);
        bool nil = lua_isnil(L, -1);
        lua_pop(L, 1);
        return nil;
    }

    std::unique_ptr<TempRoot> root_;
    // Null until the first Load; the readers above use it without a check.
    std::unique_ptr<Engine> engine_;
    Engine::Config config_;                // the engine's configuration (the limit is set by Load)
    std::vector<std::string> folders_;     // require's folders
};

// Each case gives the frames Fly must count at 0.02 s a frame. 0.5 s is 25 frames; 0.51 s would be
// 25.5, so the script resumes at the 26th. Three waits of 0.1 s take 5 frames each, 15 in all, so
// the rounding of summed times must not cost an extra frame. A wait that is already over, such as
// 0 or a time in the past, takes none.
TEST_F(ScriptTest, WaitsResumeAtTheFirstFrameThatReachesThem) {
    struct Case {
        const char* code;
        long frames;
    } cases[] = {
        {"proc.wait_simdt(0.5)", 25},
        {"proc.wait_simdt(0.51)", 26},
        {"proc.wait_simtime(0.3)", 15},
        {"for i = 1, 3 do proc.wait_simdt(0.1) end", 15},
        {"proc.wait_frames(7)", 7},
        {"proc.skip() proc.skip()", 2},
        {"proc.wait_simdt(0)", 0},
        {"proc.wait_simtime(-1)", 0},
        {"proc.wait_frames(0)", 0},
    };
    for (const Case& c : cases) {
        // wait_simtime waits for an absolute time, so every case needs a clock that starts afresh:
        // after the 26 frames of the second case the time would be 0.52 s, and the wait for 0.3 s
        // would be over at once.
        fleet::reset();
        fleet::set_root(root_->path());
        fleet::set_gravity(false);
        LoadText(box_scenario());
        EXPECT_EQ(Fly(c.code), c.frames) << c.code;
        EXPECT_EQ(engine_->status(), Engine::Status::kFinished) << c.code;
    }
}

// A vessel created after the exit call would show that the script went on, so the absence of B
// matters as much as the code. Vessels stay in the host from one script to the next, hence a new
// name in each.
TEST_F(ScriptTest, ExitEndsTheScriptWithItsCode) {
    Fly("fleet.create_vessel('A', 'box') oapi.exit(7) fleet.create_vessel('B', 'box')");
    EXPECT_EQ(engine_->status(), Engine::Status::kExited);
    EXPECT_EQ(engine_->exit_code(), 7);
    EXPECT_NE(fleet::vessel("A"), nullptr);
    EXPECT_EQ(fleet::vessel("B"), nullptr);

    // From inside a protected call too: the exit is not an error that pcall catches.
    Fly("pcall(function() proc.skip() oapi.exit(3) end) fleet.create_vessel('C', 'box')");
    // The skip makes the script yield inside pcall, so the exit comes after a resume. C would
    // exist if pcall had caught the exit and returned to the script.
    EXPECT_EQ(engine_->status(), Engine::Status::kExited);
    EXPECT_EQ(engine_->exit_code(), 3);
    EXPECT_EQ(fleet::vessel("C"), nullptr);

    // Reaching the end of the text is a status of its own, with code 0; the 3 of the previous
    // script went with its engine.
    Fly("proc.skip()");
    EXPECT_EQ(engine_->status(), Engine::Status::kFinished);
    EXPECT_EQ(engine_->exit_code(), 0);
}

TEST_F(ScriptTest, ErrorsNameTheScriptAndTheLine) {
    struct Case {
        const char* code;
        const char* where;
    } cases[] = {
        {"\nlocal x = nil\nx.y = 1", "t.lua:3:"},
        {"oapi.set_focusobject('NOSUCH')", "t.lua:1:"},
        {"local v = vessel.get_interface('BOX')\nfleet.delete_vessel(v)\nproc.skip()\nreturn v:get_mass()", "t.lua:4:"},
        {"proc.skip()\nerror({})", "t.lua:2:"},
        {"proc.wait_simdt('soon')", "t.lua:1:"},
        {"local function f()\n  error('deep')\nend\nf()", "t.lua:2:"},
        {"oapi.set_tacc(0)", "t.lua:1:"},
        {"fleet.hold_key(300)", "t.lua:1:"},
        {"oapi.simulatebufferedkey(OAPI_KEY.G, {OAPI_KEY.LSHIFT, -1})", "t.lua:1:"},
        {"oapi.set_pause(true)\nproc.wait_simdt(1)", "t.lua:2:"},   // would wait for ever
        {"proc.skip()\nwhile true do end", "t.lua:2:"},               // never waits again
        // Waits that could never end.
        {"proc.skip()\nproc.wait_simdt(0/0)", "t.lua:2:"},
        {"proc.wait_simtime(0/0)", "t.lua:1:"},
        {"proc.wait_simdt(math.huge)", "t.lua:1:"},
        {"proc.wait_simtime(math.huge)", "t.lua:1:"},
        {"proc.wait_frames(0/0)", "t.lua:1:"},
        {"proc.wait_frames(math.huge)", "t.lua:1:"},
        {"load(string.dump(function() end))()", "t.lua:1:"},   // a precompiled chunk
    };
    // All cases share one host, so the pause that one of them sets is lifted after each, or it
    // would hold for those that follow.
    for (const Case& c : cases) {
        Fly(c.code, 100);
        EXPECT_EQ(engine_->status(), Engine::Status::kFailed) << c.code;
        // rfind with position 0 can match only at the start, so this tests for a prefix, not for
        // the text somewhere in the message.
        EXPECT_EQ(engine_->error().rfind(c.where, 0), 0u) << c.code << " -> " << engine_->error();
        fleet::set_pause(false);
    }

    // Load expects its text to compile, so failures of loading are tried on a separate engine.
    // They are returned through err without a poll, and a syntax error names its line as a
    // run-time error does.
    Engine e(Engine::Config{});
    std::string err;
    EXPECT_FALSE(e.load_string("x = 1\ny = = 2", "t.lua", &err));
    EXPECT_EQ(err.rfind("t.lua:2:", 0), 0u) << err;
    EXPECT_FALSE(e.load_file(root_->file("Script/none.lua"), "none.lua", &err));
}

// Scripts run Lua text only: every way of loading code refuses precompiled chunks, and no C
// library can be loaded.
TEST_F(ScriptTest, LoadsOnlyLuaText) {
    std::string dir = root_->path() + "/Script";
    std::replace(dir.begin(), dir.end(), '\\', '/');   // a Windows path inside Lua strings
    // io.open creates no folders, so the file is made here first; the script then overwrites it
    // with the bytes of string.dump.
    root_->write("Script/compiled.lua", "");
#ifdef _WIN32
    // A library that Windows has, so a refusal by package.loadlib is not merely a file that could
    // not be found.
    const char* lib = "kernel32.dll";
#else
    const char* lib = "libc.so.6";
#endif
    // With the folder registered, require('compiled') can find the file, so its failure comes from
    // the content and not from the search. The compiled function counts its runs in the global
    // ran, which stays nil unless some route executes it.
    folders_ = {dir};
    const std::string code = std::string("local f = assert(io.open('") + dir + "/compiled.lua', 'wb'))\n"
        "f:write(string.dump(function() ran = (ran or 0) + 1 end))\n"
        "f:close()\n"
        "loaded = load(string.dump(function() end)) ~= nil\n"
        "loadedfile = loadfile('" + dir + "/compiled.lua') ~= nil\n"
        "done = pcall(dofile, '" + dir + "/compiled.lua')\n"
        "required = pcall(require, 'compiled')\n"
        "clib = package.loadlib('" + lib + "', '*') ~= nil\n"
        "text = load('return 7')() == 7 and pcall(load, 'return 1', 'x', 'b') and load('return 1', 'x', 'b') == nil\n";
    ASSERT_GE(Fly(code), 0);
    ASSERT_EQ(engine_->status(), Engine::Status::kFinished) << engine_->error();
    // Only text may be true: it covers ordinary source, and load with mode 'b', which must return
    // nil for source and not raise an error. The others are false or, for ran, never set, and
    // lua_toboolean gives false for nil as well.
    for (const char* g : {"loaded", "loadedfile", "done", "required", "clib", "ran", "text"}) {
        lua_getglobal(engine_->state(), g);
        EXPECT_EQ(lua_toboolean(engine_->state(), -1) != 0, std::string(g) == "text") << g;
        lua_pop(engine_->state(), 1);
    }
}

// What a script can do to the engine itself: error objects that cannot be shown, the debug
// library on the host's functions and hook, exit codes a process cannot have, waits past the
// frame counter. Each ends as a script error (or as asked), never a crash.
TEST_F(ScriptTest, ScriptsCannotBreakTheEngineItRunsIn) {
    // exit_code is compared only where the status is kExited. The failing scripts stand on a
    // single line because the loop expects their messages to start with t.lua:1:.
    struct Case {
        const char* code;
        Engine::Status status;
        int exit_code;
    } cases[] = {
        // Error objects whose __tostring fails, yields or gives no string.
        {"error(setmetatable({}, {__tostring = function() error('again') end}))", Engine::Status::kFailed, 0},
        {"proc.skip() error(setmetatable({}, {__tostring = function() coroutine.yield() end}))",
         Engine::Status::kFailed, 0},
        {"error(setmetatable({}, {__tostring = function() return 1 end}))", Engine::Status::kFailed, 0},
        {"error(setmetatable({}, {__tostring = function() while true do end end}))", Engine::Status::kFailed, 0},
        // The host's functions hold nothing a script can replace.
        {"debug.setupvalue(oapi.exit, 1, 'x') oapi.exit(5)", Engine::Status::kFailed, 0},
        {"for i = 1, 4 do debug.setupvalue(print, i, 'x') end", Engine::Status::kFailed, 0},
        {"string.gsub('abc', '%w', function() debug.setlocal(2, 1, {}) end)", Engine::Status::kFailed, 0},
        {"local ok = pcall(debug.setlocal, 1, 1, 2) oapi.exit(ok and 1 or 2)", Engine::Status::kExited, 2},
        // The limits' hook stays.
        {"debug.sethook() while true do end", Engine::Status::kFailed, 0},
        {"pcall(debug.sethook) proc.skip() while true do end", Engine::Status::kFailed, 0},
        // Codes a process cannot have.
        {"oapi.exit(256)", Engine::Status::kFailed, 0},
        {"oapi.exit(2^32)", Engine::Status::kFailed, 0},
        {"oapi.exit(-1)", Engine::Status::kFailed, 0},
        {"oapi.exit(255)", Engine::Status::kExited, 255},
        // os.exit ends the run as oapi.exit does.
        {"os.exit(3) fleet.create_vessel('X', 'box')", Engine::Status::kExited, 3},
        {"os.exit(false)", Engine::Status::kExited, 1},
        {"os.exit(true)", Engine::Status::kExited, 0},
        {"os.exit(300)", Engine::Status::kFailed, 0},
        // The locale is not the script's.
        {"os.setlocale('de_DE.UTF-8')", Engine::Status::kFailed, 0},
        {"oapi.exit(os.setlocale() == 'C' and 4 or 5)", Engine::Status::kExited, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The endless loops, among them the one inside __tostring that runs when the error is
        // turned into text, must be cut off by the instruction limit Load sets. Otherwise poll
        // would not return and the bound of 100 frames would never be reached.
        ASSERT_GE(Fly(c.code, 100), 0);
        EXPECT_EQ(engine_->status(), c.status) << engine_->error();
        if (c.status == Engine::Status::kExited) {
            EXPECT_EQ(engine_->exit_code(), c.exit_code);
        } else {
            EXPECT_EQ(engine_->error().rfind("t.lua:1:", 0), 0u) << engine_->error();
        }
    }
    // X is created after os.exit(3) in the same script, so it would exist if os.exit had returned.
    EXPECT_EQ(fleet::vessel("X"), nullptr);

    // No unguarded loader behind the guards: no function upvalue of load, loadfile, dofile or
    // require's searcher loads a precompiled chunk.
    ASSERT_GE(Fly("local n = 0\n"
                  "for _, f in ipairs({load, loadfile, dofile, require, package.searchers[2]}) do\n"
                  "  for i = 1, 8 do\n"
                  "    local _, v = debug.getupvalue(f, i)\n"
                  "    if type(v) == 'function' and pcall(v, string.dump(function() end)) then\n"
                  "      local ok, chunk = pcall(v, string.dump(function() end))\n"
                  "      if ok and type(chunk) == 'function' then n = n + 1 end\n"
                  "    end\n"
                  "  end\n"
                  "end\n"
                  "leaks = n\n"),
              0);
    // The status is checked before the count because leaks is set on the script's last line, and
    // an unset global would also read as 0.
    EXPECT_EQ(engine_->status(), Engine::Status::kFinished) << engine_->error();
    EXPECT_EQ(Number("leaks"), 0);

    // A wait longer than the frame counter waits, it does not return at once.
    EXPECT_EQ(Fly("proc.wait_frames(math.maxinteger) oapi.exit(9)", 50), -1);
    // The -1 only says that the script was not done in time; the status shows that it is still in
    // its wait. The largest Lua integer is thus an accepted count, while math.huge is refused as
    // an error.
    EXPECT_EQ(engine_->status(), Engine::Status::kWaiting);
}

// require finds modules in the engine's folders only, whatever characters their names hold;
// never in the current folder, Lua's default places or LUA_PATH.
TEST_F(ScriptTest, RequireSearchesTheScriptFoldersOnly) {
#ifdef _WIN32
    const std::string odd = "odd;dir";   // no '?' in a Windows file name
#else
    // In Lua's package.path a semicolon separates entries and a question mark stands for the
    // module name, so a folder with this name would be misread if it were put into such a path.
    const std::string odd = "odd;dir?";
#endif
    // The module lies in the lib folder below the registered Script folder, and require('mine')
    // must find it there.
    root_->write(odd + "/Script/lib/mine.lua", "return { seven = 7 }\n");
    // A decoy under the root but outside the registered folder. Dots in a module name stand for
    // folder separators, so 'other.lib.mine' would name exactly this file from the root, and it
    // must not be found.
    root_->write("other/lib/mine.lua", "return { seven = 'wrong folder' }\n");
    std::string dir = root_->path() + "/" + odd + "/Script";
    std::replace(dir.begin(), dir.end(), '\\', '/');
    folders_ = {dir};
    ASSERT_GE(Fly("seven = require('mine').seven\n"
                  "empty = package.path == '' and package.cpath == ''\n"
                  "missing = not pcall(require, 'other.lib.mine')\n"),
              0);
    ASSERT_EQ(engine_->status(), Engine::Status::kFinished) << engine_->error();
    EXPECT_EQ(Number("seven"), 7);
    lua_getglobal(engine_->state(), "empty");
    EXPECT_TRUE(lua_toboolean(engine_->state(), -1));
    lua_getglobal(engine_->state(), "missing");
    EXPECT_TRUE(lua_toboolean(engine_->state(), -1));
    // Both values were left on the stack by the checks above and are removed together.
    lua_pop(engine_->state(), 2);
}

// A main script is read as Lua reads any script file: a byte-order mark and a '#!' line are
// skipped, and the line numbers stay those of the file.
TEST_F(ScriptTest, MainScriptMayStartWithAByteOrderMarkOrAHashLine) {
    // The three forms are a mark alone, a hash line alone, and a mark followed by a hash line. The
    // exit code 6 proves that the statement after the skipped part was run.
    const std::string files[] = {
        "\xEF\xBB\xBF" "oapi.exit(6)\n",
        "#!/usr/bin/env lua\noapi.exit(6)\n",
        "\xEF\xBB\xBF#!/usr/bin/env fleet\noapi.exit(6)\n",
    };
    for (const std::string& text : files) {
        SCOPED_TRACE(text);
        // An engine of its own, because Load goes through load_string and the skipping is tested
        // on load_file. One poll is enough, since the scripts never wait.
        Engine e(Engine::Config{});
        std::string err;
        ASSERT_TRUE(e.load_file(root_->write("Script/m.lua", text), "m.lua", &err)) << err;
        e.poll();
        EXPECT_EQ(e.status(), Engine::Status::kExited) << e.error();
        EXPECT_EQ(e.exit_code(), 6);
    }
    Engine e(Engine::Config{});
    std::string err;
    ASSERT_TRUE(e.load_file(root_->write("Script/m.lua", "#!/usr/bin/env lua\n\nerror('here')\n"), "m.lua", &err));
    e.poll();
    EXPECT_EQ(e.error().rfind("m.lua:3:", 0), 0u) << e.error();
}

// A script a scenario names is not trusted: no process or shell, files only under the root
// (reading) and the output folders (writing), the debug library's readers only.
TEST_F(ScriptTest, UntrustedScriptsReachOnlyTheRootAndTheOutputs) {
    root_->write("Script/data.txt", "inside\n");
    // Written so that the output folder exists before the script opens a file in it, as io.open
    // makes none.
    root_->write("out/old.txt", "");
    // A second temporary folder outside the root, whose file the script must not be able to read.
    TempRoot elsewhere;
    elsewhere.write("secret.txt", "outside\n");
    std::string root = root_->path(), other = elsewhere.path();
    std::replace(root.begin(), root.end(), '\\', '/');
    std::replace(other.begin(), other.end(), '\\', '/');
    // Set before Fly, since Load copies config_ into the new engine. The out folder is the only
    // one open for writing, although it lies within the readable root.
    config_.trusted = false;
    config_.write_folders = {root + "/out"};
    // refused turns a raised error into true, while io.open and loadfile are expected to return
    // nil. The escape path begins with the permitted out folder and climbs: out/.. is the root,
    // the next .. its parent, and from there it goes down into the other temporary folder.
    // Comparing only the start of the path would let it through. nowrite tries a place that may be
    // read but not written.
    const std::string code =
        "local function refused(f, ...) return not pcall(f, ...) end\n"
        "shell = refused(os.execute, 'true') and refused(io.popen, 'true') and refused(os.remove, 'x')\n"
        "  and refused(os.rename, 'a', 'b') and refused(os.getenv, 'HOME') and refused(os.tmpname)\n"
        "nodebug = debug.getupvalue == nil and debug.sethook == nil and debug.getinfo ~= nil\n"
        "inside = io.open('" + root + "/Script/data.txt'):read('l')\n"
        "outside = io.open('" + other + "/secret.txt') == nil\n"
        "escape = io.open('" + root + "/out/../../" + other.substr(other.rfind('/') + 1) + "/secret.txt') == nil\n"
        "nowrite = io.open('" + root + "/Script/new.txt', 'w') == nil\n"
        "local f = io.open('" + root + "/out/made.txt', 'w') f:write('made') f:close()\n"
        "nolines = not pcall(io.lines, '" + other + "/secret.txt')\n"
        "noload = loadfile('" + other + "/secret.txt') == nil\n";
    ASSERT_GE(Fly(code), 0);
    ASSERT_EQ(engine_->status(), Engine::Status::kFinished) << engine_->error();
    for (const char* g : {"shell", "nodebug", "outside", "escape", "nowrite", "nolines", "noload"}) {
        lua_getglobal(engine_->state(), g);
        EXPECT_TRUE(lua_toboolean(engine_->state(), -1)) << g;
        lua_pop(engine_->state(), 1);
    }
    EXPECT_EQ(String("inside"), "inside");
    EXPECT_EQ(root_->read("out/made.txt"), "made");
    // A nil from io.open is not enough: the refused open must not have created the file either.
    EXPECT_FALSE(root_->exists("Script/new.txt"));
}

// The script passes fleet.frame() out as its exit code: three paused frames give 3. Simulated time
// is compared exactly with 0 because a paused frame must add nothing at all.
TEST_F(ScriptTest, PausedFramesCountForFrameWaitsButMoveNothing) {
    Fly("oapi.set_pause(true) proc.wait_frames(3) oapi.set_pause(false) oapi.exit(fleet.frame())");
    EXPECT_EQ(engine_->status(), Engine::Status::kExited);
    EXPECT_EQ(engine_->exit_code(), 3);
    EXPECT_EQ(fleet::simtime(), 0.0);
}

// Each skip lets one frame pass, and the next line reads that frame's length. At acceleration 3 it
// is 3 * 0.02 = 0.06 s, then 0 for the paused frame, then 0.02 s at acceleration 1.
TEST_F(ScriptTest, SimStepIsTheLastFramesLengthAndNothingWhenItWasPaused) {
    Fly(R"(
        oapi.set_tacc(3)
        proc.skip()
        running = oapi.get_simstep()
        oapi.set_pause(true)
        proc.skip()
        paused = oapi.get_simstep()
        oapi.set_pause(false)
        oapi.set_tacc(1)
        proc.skip()
        again = oapi.get_simstep()
    )");
    ASSERT_EQ(engine_->status(), Engine::Status::kFinished) << engine_->error();
    EXPECT_NEAR(Number("running"), 0.06, 1e-12);
    EXPECT_EQ(Number("paused"), 0.0);
    EXPECT_NEAR(Number("again"), 0.02, 1e-12);
    // The sum of the three frames, 0.06 + 0 + 0.02.
    EXPECT_NEAR(fleet::simtime(), 0.08, 1e-12);
}

// The expected keys are read from the header when the test runs, so a key added there without its
// Lua entry fails here. Lookups by name cover one direction and the final count the other;
// together they show that both sets are the same.
TEST_F(ScriptTest, KeyTableHasEveryKeyOfTheHostInterface) {
    std::ifstream in(FLEET_SOURCE_DIR "/common/OrbiterAPI.h");
    ASSERT_TRUE(in) << "cannot read the host interface header";
    std::map<std::string, long> defined;
    // Takes only defines whose value is a plain hexadecimal or decimal number, with the name after
    // OAPI_KEY_ as the first group and the value as the second.
    const std::regex def(R"(^#define OAPI_KEY_(\w+)\s+(0x[0-9A-Fa-f]+|\d+))");
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        // Base 0 lets stol tell hexadecimal from decimal by the 0x prefix.
        if (std::regex_search(line, m, def)) defined[m[1]] = std::stol(m[2], nullptr, 0);
    }
    // If the pattern stopped matching the header, the map would be empty and the loop below would
    // check nothing.
    ASSERT_GT(defined.size(), 100u);

    // An empty script that is never polled: the key table must be there as soon as the engine has
    // loaded.
    Load("");
    lua_State* L = engine_->state();
    lua_getglobal(L, "OAPI_KEY");
    ASSERT_TRUE(lua_istable(L, -1));
    for (const auto& [name, code] : defined) {
        lua_getfield(L, -1, name.c_str());
        EXPECT_TRUE(lua_isinteger(L, -1)) << name;
        EXPECT_EQ(lua_tointeger(L, -1), code) << name;
        lua_pop(L, 1);
    }
    size_t n = 0;
    // A nil key starts the traversal. lua_next replaces the key with the next key and its value,
    // so only the value is popped in the loop; the key has to stay for the next call.
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        ++n;
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    EXPECT_EQ(n, defined.size()) << "the table has keys the header does not define";
}

// A script sends a module its generic messages and reads the run's seed.
TEST_F(ScriptTest, GenericMessagesReachTheModuleAndTheSeedIsKnown) {
    // Replaces what SetUp prepared, both the scenario and the temporary root, before the probe
    // vessel is created.
    fleet::reset();
    fleet::set_root(FLEET_TEST_ROOT);   // where the add-on probe's module is
    ASSERT_NE(fleet::create_vessel("Addon", "hosttest/addon"), nullptr);
    Fly(R"(
        local v = vessel.get_interface("Addon")
        doubled = fleet.generic(v, 0x1000, 21)
        other = fleet.generic(v, 1)
        seed = fleet.seed()
    )");
    ASSERT_EQ(engine_->error(), "");
    EXPECT_EQ(Number("doubled"), 42);   // the probe answers VMSG_USER with twice its parameter
    EXPECT_EQ(Number("other"), 0);
    EXPECT_EQ(Number("seed"), static_cast<double>(fleet::seed()));
}

// Compares the Lua calls with the host's own data. The script never waits, so Fly returns before
// any step and nothing moves between its reading and the checks; that is why positions and masses
// can be compared as equal doubles.
TEST_F(ScriptTest, VesselInterfaceReadsWhatTheHostHolds) {
    OBJHANDLE hb = fleet::create_vessel("B", "box");
    ASSERT_NE(hb, nullptr);
    fleet::Vessel* a = fleet::vessel("BOX");
    fleet::Vessel* b = fleet::vessel(hb);
    ASSERT_TRUE(a && b);
    // BOX takes B as its child: attachment 0 of BOX towards a child is joined to attachment 0 of B
    // towards a parent. The script then reads the link from both ends.
    ASSERT_TRUE(a->iface->AttachChild(hb, a->iface->GetAttachmentHandle(false, 0), b->iface->GetAttachmentHandle(true, 0)));
    fleet::step(0.02);

    Fly(R"(
        v = vessel.get_interface("BOX")
        name, cls = v:get_name(), v:get_classname()
        pos, mass = v:get_globalpos(), v:get_mass()
        fuel, nofuel = v:get_propellantmass(0), v:get_propellantmass(5)
        np, nc = v:get_attachmentcount(true), v:get_attachmentcount(false)
        id = v:get_attachmentid(v:get_attachmenthandle(true, 0))
        missing = v:get_attachmenthandle(true, 3)
        hold_pos = v:get_attachmentparams(v:get_attachmenthandle(false, 0))
        child = v:get_attachmentstatus(v:get_attachmenthandle(false, 0)):get_name()
        parent = vessel.get_interface("B"):get_attachmentstatus(vessel.get_interface("B"):get_attachmenthandle(true, 0)):get_name()
        dock = v:get_dockparams(v:get_dockhandle(0))
        rpos = v:state_values("RPOS")
        status_line = v:state_lines()[1]
        same = vessel.get_interface("BOX") == v
        focus = vessel.get_focusinterface():get_name()
        gone = vessel.get_interface("NOSUCH")
        count = #fleet.vessels()
    )");
    ASSERT_EQ(engine_->status(), Engine::Status::kFinished) << engine_->error();
    EXPECT_EQ(String("name"), "BOX");
    EXPECT_EQ(String("cls"), "box");
    EXPECT_DOUBLE_EQ(Field("pos", "x"), a->pos.x);
    EXPECT_DOUBLE_EQ(Field("pos", "z"), a->pos.z);
    EXPECT_DOUBLE_EQ(Number("mass"), a->Mass());
    EXPECT_DOUBLE_EQ(Number("fuel"), a->tanks.at(0)->mass);
    // An index past the last tank gives nil rather than a script error; the attachment handle 3
    // below behaves the same.
    EXPECT_TRUE(IsNil("nofuel"));
    EXPECT_EQ(Number("np"), 1);
    EXPECT_EQ(Number("nc"), 1);
    EXPECT_EQ(String("id"), "BX");
    EXPECT_TRUE(IsNil("missing"));
    EXPECT_DOUBLE_EQ(Field("hold_pos", "y"), 0.5);
    EXPECT_EQ(String("child"), "B");
    EXPECT_EQ(String("parent"), "BOX");
    EXPECT_DOUBLE_EQ(Field("dock", "z"), 1.0);
    lua_State* L = engine_->state();
    lua_getglobal(L, "rpos");
    for (int i = 0; i < 3; ++i) {
        // Lua's list starts at 1 and the vector's data at 0. This comparison allows a thousandth,
        // unlike the exact one for get_globalpos.
        lua_rawgeti(L, -1, i + 1);
        EXPECT_NEAR(lua_tonumber(L, -1), a->pos.data[i], 1e-3) << "RPOS value " << i;
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    EXPECT_EQ(String("status_line").rfind("STATUS", 0), 0u);
    // Two separate calls for one vessel must give values that compare equal in Lua.
    lua_getglobal(L, "same");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 1);
    EXPECT_EQ(String("focus"), "BOX");
    EXPECT_TRUE(IsNil("gone"));
    EXPECT_EQ(Number("count"), 2);
}

// dock returns a number, 0 when it succeeds. The attempt on port 3 of B returns 2 and must leave
// the ports free, as the next attempt succeeds. The vessels are then parted from B's side though
// they were docked from A's, and A's port must read as empty; a second undock finds nothing to
// part and returns false.
TEST_F(ScriptTest, VesselsDockAndPartAndSwitchModes) {
    ASSERT_NE(fleet::create_vessel("B", "box"), nullptr);
    Fly(R"(
        a, b = vessel.get_interface("BOX"), vessel.get_interface("B")
        refused = a:dock(b, 0, 3)
        docked = a:dock(b, 0, 0, 2)
        mate = a:get_dockstatus(a:get_dockhandle(0)):get_name()
        parted = b:undock(0)
        free = a:get_dockstatus(a:get_dockhandle(0))
        again = b:undock()
        nav = a:set_navmode(NAVMODE.KILLROT)
        navstate = a:get_navmodestate(NAVMODE.KILLROT)
        rcs = a:set_rcsmode(RCSMODE.LIN)
        rcsmode = a:get_rcsmode()
        toggled = a:toggle_rcsmode()
        a:set_adcmode(3)
        adc = a:get_adcmode()
    )");
    ASSERT_EQ(engine_->status(), Engine::Status::kFinished) << engine_->error();
    lua_State* L = engine_->state();
    auto boolean = [&](const char* name) {
        lua_getglobal(L, name);
        bool b = lua_toboolean(L, -1);
        lua_pop(L, 1);
        return b;
    };
    EXPECT_EQ(Number("refused"), 2);
    EXPECT_EQ(Number("docked"), 0);
    EXPECT_EQ(String("mate"), "B");
    EXPECT_TRUE(boolean("parted"));
    EXPECT_TRUE(IsNil("free"));
    EXPECT_FALSE(boolean("again"));
    EXPECT_FALSE(boolean("nav")) << "a box has no attitude thrusters";
    EXPECT_FALSE(boolean("navstate"));
    EXPECT_TRUE(boolean("rcs"));
    EXPECT_EQ(Number("rcsmode"), RCS_LIN);
    EXPECT_EQ(Number("toggled"), RCS_ROT);
    EXPECT_EQ(Number("adc"), 3);
}

// The flight calls read what the host's API answers: altitude, place, attitude against the
// horizon, the orbit's elements, flight status; ENGINE holds the engine types; a force added
// from a script acts in the next frame.
TEST_F(ScriptTest, FlightCallsReadTheGroundAndTheOrbit) {
    fleet::Vessel* a = fleet::vessel("BOX");
    ASSERT_NE(a, nullptr);
    // Far from the origin and at about 7.5 km/s, so that altitude, attitude and orbital elements
    // have something to work on. The script takes no frame, so the host calls below see the same
    // state and must give equal doubles.
    fleet::place(a->iface->GetHandle(), _V(7e6, 1e5, 2e5), _V(100, -50, 7500));
    Fly(R"(
        v = vessel.get_interface("BOX")
        alt, pitch, bank, heading = v:get_altitude(), v:get_pitch(), v:get_bank(), v:get_heading()
        equ, el, status = v:get_equpos(), v:get_elements(), v:get_flightstatus()
        speed, hover = v:get_groundspeed(), ENGINE.HOVER
        v:add_force({x = 0, y = v:get_mass(), z = 0}, {x = 0, y = 0, z = 0})
    )");
    ASSERT_EQ(engine_->status(), Engine::Status::kFinished) << engine_->error();
    const VESSEL* vi = a->iface;
    EXPECT_DOUBLE_EQ(Number("alt"), vi->GetAltitude());
    EXPECT_DOUBLE_EQ(Number("pitch"), vi->GetPitch());
    EXPECT_DOUBLE_EQ(Number("bank"), vi->GetBank());
    double heading = 0, lng = 0, lat = 0, rad = 0;
    oapiGetHeading(vi->GetHandle(), &heading);
    vi->GetEquPos(lng, lat, rad);
    EXPECT_DOUBLE_EQ(Number("heading"), heading);
    EXPECT_DOUBLE_EQ(Field("equ", "lat"), lat);
    EXPECT_DOUBLE_EQ(Field("equ", "rad"), rad);
    ELEMENTS el{};
    double mjd = 0;
    vi->GetElements(el, mjd);
    EXPECT_DOUBLE_EQ(Field("el", "a"), el.a);
    EXPECT_DOUBLE_EQ(Field("el", "i"), el.i);
    EXPECT_EQ(Number("status"), 0);
    EXPECT_DOUBLE_EQ(Number("speed"), vi->GetGroundspeed());
    EXPECT_EQ(Number("hover"), ENGINE_HOVER);
    EXPECT_TRUE(a->loaded) << "the force waits for the next frame";
    const VECTOR3 before = a->vel;
    // Gravity is switched off only after the readings, so that the added force alone changes the
    // velocity in the next step.
    fleet::set_gravity(false);
    fleet::step(0.5);
    // A force of the vessel's mass in newtons gives 1 m/s², thus 0.5 m/s after 0.5 s. The force
    // was given along the vessel's own y axis, which a->R turns into the global frame before the
    // change in velocity is projected on it.
    EXPECT_NEAR(dotp(a->vel - before, mul(a->R, _V(0, 1, 0))), 0.5, 1e-12) << "1 m/s² for half a second";
}

// All calls run in a single poll without a frame, so BOX must be exactly where it was placed. An
// unknown class makes create_vessel return nil and the script goes on. The value held in made
// stays non-nil although C has been deleted.
TEST_F(ScriptTest, FleetTableDrivesTheHost) {
    Fly(R"(
        fleet.place("BOX", {x = 1, y = 2, z = 3}, {x = 0, y = 0, z = 0})
        made = fleet.create_vessel("C", "box", {x = 5, y = 0, z = 0})
        bad = fleet.create_vessel("D", "nosuchclass")
        fleet.delete_vessel("C")
        oapi.set_tacc(4)
        lines = #fleet.hud_draw(1024, 768)
    )");
    ASSERT_EQ(engine_->status(), Engine::Status::kFinished) << engine_->error();
    fleet::Vessel* a = fleet::vessel("BOX");
    EXPECT_NEAR(a->pos.x, 1, 1e-12);
    EXPECT_NEAR(a->pos.z, 3, 1e-12);
    EXPECT_FALSE(IsNil("made"));
    EXPECT_TRUE(IsNil("bad"));
    EXPECT_EQ(fleet::vessel("C"), nullptr);
    EXPECT_EQ(fleet::time_accel(), 4);
    EXPECT_EQ(Number("lines"), 0);   // a plain vessel draws nothing
}

TEST_F(ScriptTest, HeldKeysStayDownImmediateKeysForOneFrameAndAllGoAtTheEnd) {
    // One entry for each frame flown, filled by the callback after the step.
    std::vector<std::array<bool, 3>> seen;   // J, G, LSHIFT in the focus vessel's key state
    Fly(R"(
        fleet.hold_key(OAPI_KEY.J)
        oapi.simulateimmediatekey(OAPI_KEY.G, OAPI_KEY.LSHIFT)
        proc.wait_frames(3)
        fleet.release_key(OAPI_KEY.J)
        proc.skip()
        fleet.hold_key(OAPI_KEY.K)
    )",
        100, [&](long) {
            // The high bit, 0x80, of a key's byte marks it as down.
            const char* ks = fleet::last_direct_keystate();
            seen.push_back({(ks[OAPI_KEY_J] & 0x80) != 0, (ks[OAPI_KEY_G] & 0x80) != 0, (ks[OAPI_KEY_LSHIFT] & 0x80) != 0});
        });
    // Three frames pass in the wait and one in the skip. J is down in frames 1 to 3 and released
    // before the fourth; G and LSHIFT are down in frame 1 alone. K is pressed in the last poll,
    // after which no frame is flown.
    ASSERT_EQ(seen.size(), 4u);
    const std::array<bool, 3> expect[4] = {{true, true, true}, {true, false, false}, {true, false, false},
                                           {false, false, false}};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(seen[i], expect[i]) << "frame " << i + 1;
    // Checked while the engine still exists, so the release comes from the script's end and not
    // from the engine's destruction.
    EXPECT_FALSE(fleet::key_held(OAPI_KEY_K)) << "keys a finished script held are released";
}

}  // namespace
