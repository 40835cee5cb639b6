/*
 * Runs one Lua script as a coroutine between simulation frames and turns its outcome into a
 * status. load_string leaves the compiled function on the coroutine's stack, poll resumes it once
 * its wait is due, and after_frame advances the frame count those waits compare against. A count
 * hook set on the main thread before the coroutine is made bounds each resume and the closing of
 * the state. Keys the script holds are tracked in two sets, so that finishing, exiting, failing or
 * closing lets them go.
 */
#include "script_engine.h"

#include <cstdio>

#include <cstring>
#include <fstream>
#include <sstream>

#include <lua.hpp>

#include "lua_api.h"

namespace fleet::script {

namespace {

// "file:line:" of the innermost Lua function on a (failed) coroutine's stack, or "".
std::string innermost_where(lua_State* co) {
    // Level 0 is the innermost call. C functions report no current line (-1), so the walk goes
    // outward past them to the first Lua frame.
    lua_Debug ar;
    for (int level = 0; lua_getstack(co, level, &ar); ++level) {
        if (lua_getinfo(co, "Sl", &ar) && ar.currentline > 0)
            return std::string(ar.short_src) + ":" + std::to_string(ar.currentline) + ":";
    }
    return "";
}

// For "main.lua:12: boom" the colons are at 8 and 11 and only digits lie between, so the message
// already has a position and poll adds none.
bool starts_with_where(const std::string& msg) {
    // "name:123:" somewhere near the start.
    size_t c1 = msg.find(':');
    if (c1 == std::string::npos || c1 == 0) return false;
    size_t c2 = msg.find(':', c1 + 1);
    if (c2 == std::string::npos || c2 == c1 + 1) return false;
    for (size_t i = c1 + 1; i < c2; ++i)
        if (msg[i] < '0' || msg[i] > '9') return false;
    return true;
}

// The limit is only tested at multiples of this. With 1000000000 the product must exceed the
// limit, so the 10001st hook call stops the script.
constexpr int kHookEvery = 100000;   // instructions between two looks at the limits

void count_hook(lua_State* L, lua_Debug*) {
    Engine* e = lua::engine(L);
    if (!e) return;
    const char* why = e->count_instructions();
    if (!why) return;
    // Past the wall-clock limit, every instruction fails: a handler that catches the error
    // cannot go on.
    if (e->out_of_time()) lua_sethook(L, count_hook, LUA_MASKCOUNT, 1);
    luaL_error(L, "%s", why);
}

// The message of an error object: a string as it is, else its __tostring, called protected (it
// may fail, yield or run on) on the main thread.
int to_text(lua_State* L) {
    luaL_tolstring(L, 1, nullptr);
    return 1;
}

// Expects the error object on top of co and leaves co's stack as it was, because poll may still
// read the failing line from it.
std::string error_text(lua_State* L, lua_State* co) {
    if (lua_type(co, -1) == LUA_TSTRING) return lua_tostring(co, -1);
    const std::string kind = luaL_typename(co, -1);
    if (luaL_getmetafield(co, -1, "__tostring") == LUA_TNIL) return "error object is a " + kind + " value";
    lua_pop(co, 1);
    lua_pushcfunction(L, to_text);
    lua_pushvalue(co, -1);
    // The copy moves to L because a coroutine that ended in an error can't run the handler.
    lua_xmove(co, L, 1);
    std::string msg;
    if (lua_pcall(L, 1, 1, 0) == LUA_OK && lua_type(L, -1) == LUA_TSTRING) msg = lua_tostring(L, -1);
    else msg = "error object is a " + kind + " value whose __tostring failed";
    // A protected call leaves one value here either way, the text or its error.
    lua_pop(L, 1);
    return msg;
}

// A main script as Lua's own loadfile reads a file: a UTF-8 byte-order mark is skipped, and a
// first line starting with '#' (as "#!/usr/bin/env lua") is read as an empty line.
std::string without_file_header(std::string code) {
    static const char kBom[] = "\xEF\xBB\xBF";
    if (code.compare(0, 3, kBom) == 0) code.erase(0, 3);
    if (!code.empty() && code[0] == '#') {
        const size_t eol = code.find('\n');
        code.erase(0, eol == std::string::npos ? code.size() : eol);
    }
    return code;
}

}  // namespace

const char* Engine::count_instructions() {
    if (out_of_time()) return "the run took longer than its wall-clock limit";
    if (++hooks_ * static_cast<long long>(kHookEvery) > config_.instruction_limit)
        return "the script ran too long without waiting for a frame";
    return nullptr;
}

// Latches: once the deadline has been seen to pass, the answer stays true and the clock is no
// longer read.
bool Engine::out_of_time() {
    if (!stopped_by_wall_ && config_.wall_deadline && std::chrono::steady_clock::now() >= *config_.wall_deadline)
        stopped_by_wall_ = true;
    return stopped_by_wall_;
}

Engine::Engine(Config config) : config_(std::move(config)) {
    // Empty callbacks become no-ops, so they can be called without a test.
    if (!config_.print) config_.print = [](const std::string&) {};
    if (!config_.output_failed) config_.output_failed = [](const std::string&) {};
    L_ = luaL_newstate();
    luaL_openlibs(L_);
    open_api(L_, this);
    lua::open_sandbox(L_, config_.trusted);
    // math.random repeats from run to run: the seed is the configured one, never the clock.
    lua_getglobal(L_, "math");
    if (lua_istable(L_, -1)) {
        lua_getfield(L_, -1, "randomseed");
        lua_pushinteger(L_, static_cast<lua_Integer>(config_.seed));
        if (lua_pcall(L_, 1, 0, 0) != LUA_OK) lua_pop(L_, 1);
    }
    lua_pop(L_, 1);
    // The limits' hook on the main thread (which runs finalizers, also when the state closes)
    // and on every thread made from it.
    lua_sethook(L_, count_hook, LUA_MASKCOUNT, kHookEvery);
    // A new Lua thread inherits its creator's hook, so it must be made after lua_sethook or the
    // script would run without limits.
    co_ = lua_newthread(L_);
    lua_setfield(L_, LUA_REGISTRYINDEX, "fleet.script.thread");   // keeps the coroutine alive
}

Engine::~Engine() { close(); }

// Can be called repeatedly: the null pointers make a second call return at once, load_string
// report an error and poll do nothing.
void Engine::close() {
    if (!L_) return;
    release_all_keys();
    // The state's finalizers run here, under the hook's limits.
    hooks_ = 0;
    lua_close(L_);
    L_ = nullptr;
    co_ = nullptr;
}

void Engine::add_module_path(const std::string& folder) { module_paths_.insert(module_paths_.begin(), folder); }

bool Engine::load_file(const std::string& path, const std::string& shown_as, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read script " + path;
        return false;
    }
    std::ostringstream code;
    code << in.rdbuf();
    return load_string(without_file_header(code.str()), shown_as, error);
}

bool Engine::load_string(const std::string& code, const std::string& shown_as, std::string* error) {
    if (!co_) {
        if (error) *error = "cannot load " + shown_as + ": the script engine is closed";
        return false;
    }
    lua_settop(co_, 0);
    // The "@" tells Lua the chunk name is a file name, so messages read "shown_as:line:". Mode "t"
    // below refuses precompiled chunks.
    const std::string chunk = "@" + shown_as;
    if (luaL_loadbufferx(co_, code.data(), code.size(), chunk.c_str(), "t") != LUA_OK) {
        if (error) *error = lua_tostring(co_, -1) ? lua_tostring(co_, -1) : "cannot compile " + shown_as;
        // An empty stack is how poll recognises that no script is loaded.
        lua_settop(co_, 0);
        return false;
    }
    status_ = Status::kNotStarted;
    return true;
}

bool Engine::due() const {
    switch (wait_.kind) {
    case Wait::kNone: return true;
    // The tolerance keeps rounding from costing an extra frame: a wait for 10.0 is due at
    // 9.99999995.
    case Wait::kSimTime: return fleet::simtime() >= wait_.simtime - 1e-7;
    case Wait::kFrames: return frames_ >= wait_.frame;
    }
    return true;
}

void Engine::fail(const std::string& message) {
    status_ = Status::kFailed;
    error_ = message;
    release_all_keys();
}

Engine::Status Engine::poll() {
    if (done() || !co_) return status_;
    if (status_ == Status::kNotStarted && lua_gettop(co_) == 0) {
        fail("no script loaded");
        return status_;
    }
    if (status_ == Status::kWaiting && !due()) {
        // Paused frames don't advance simulation time, so this wait would never end. Frame waits
        // go on, since frames are still counted.
        if (wait_.kind == Wait::kSimTime && fleet::paused())
            fail(wait_.where + " waits for simulation time while the simulation is paused");
        return status_;
    }
    // Cleared before resuming because the script sets its next wait while it runs. A yield that
    // sets none is due at the next poll.
    wait_ = Wait{};
    // The instruction limit thus covers one resume, not the whole run.
    hooks_ = 0;
    int nres = 0;
    const int rc = lua_resume(co_, L_, 0, &nres);
    if (rc == LUA_YIELD) {
        lua_pop(co_, nres);
        // request_exit only sets a flag; the run ends here, when the coroutine yields, or below
        // when it returns.
        if (exit_requested_) {
            status_ = Status::kExited;
            release_all_keys();
        } else {
            status_ = Status::kWaiting;
        }
    } else if (rc == LUA_OK) {
        lua_settop(co_, 0);
        status_ = exit_requested_ ? Status::kExited : Status::kFinished;
        release_all_keys();
    } else {
        std::string msg = error_text(L_, co_);
        if (!starts_with_where(msg)) {
            // Lua doesn't unwind a failed coroutine's stack, so the failing line can still be
            // found.
            const std::string where = innermost_where(co_);
            if (!where.empty()) msg = where + " " + msg;
        }
        fail(msg);
    }
    return status_;
}

void Engine::after_frame() {
    ++frames_;
    last_frame_paused_ = fleet::paused();
    for (DWORD k : one_frame_)
        if (!held_.count(k)) fleet::release_key(k);
    one_frame_.clear();
}

void Engine::request_exit(int code) {
    exit_requested_ = true;
    exit_code_ = code;
}

void Engine::note(const std::string& kind, const std::string& text, bool ok) {
    RunEvent e{fleet::simtime(), kind, text, ok};
    e.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    notes_.push_back(std::move(e));
}

void Engine::check(bool ok, const std::string& text, const std::string* line, const std::string& where) {
    note("check", text, ok);
    notes_.back().where = where;
    if (!line || !config_.print) return;
    printing_check_ = true;
    config_.print(*line);
    printing_check_ = false;
}

void Engine::hold_key(DWORD key, bool noted) {
    // The caller must add the note just before this call. An index is kept because a growing
    // vector moves its elements.
    if (noted && !notes_.empty()) held_note_[key] = notes_.size() - 1;
    held_.insert(key);
    fleet::hold_key(key);
}

void Engine::release_key(DWORD key) {
    auto n = held_note_.find(key);
    if (n != held_note_.end()) {
        RunEvent& e = notes_[n->second];
        // Several keys may share a note; only the first one released adds the duration. Held from
        // 12.0 to 14.5, it gains " for 2.50 s".
        if (timed_notes_.insert(n->second).second) {
            char buf[48];
            std::snprintf(buf, sizeof buf, " for %.2f s", fleet::simtime() - e.t);
            e.text += buf;
        }
        held_note_.erase(n);
    }
    held_.erase(key);
    // A key also pressed for one frame stays down until after_frame releases it.
    if (!one_frame_.count(key)) fleet::release_key(key);
}

void Engine::release_all_keys() {
    for (DWORD k : held_) fleet::release_key(k);
    for (DWORD k : one_frame_) fleet::release_key(k);
    held_.clear();
    one_frame_.clear();
}

void Engine::hold_for_one_frame(DWORD key) {
    one_frame_.insert(key);
    fleet::hold_key(key);
}

}  // namespace fleet::script
