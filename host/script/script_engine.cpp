#include "script_engine.h"

#include <cstdio>

#include <cstring>
#include <fstream>
#include <sstream>

#include <lua.hpp>

namespace fleet::script {

namespace {

// "file:line:" of the innermost Lua function on a (failed) coroutine's stack, or "".
std::string innermost_where(lua_State* co) {
    lua_Debug ar;
    for (int level = 0; lua_getstack(co, level, &ar); ++level) {
        if (lua_getinfo(co, "Sl", &ar) && ar.currentline > 0)
            return std::string(ar.short_src) + ":" + std::to_string(ar.currentline) + ":";
    }
    return "";
}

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

// Scripts run Lua text only. load, loadfile, dofile and require refuse precompiled chunks (which
// can break the interpreter's memory safety), and no C library is ever loaded: the C searchers
// of require are gone, and package.loadlib fails as for a missing library.
const char* const kTextOnly = R"lua(
local load, loadfile, find, format = load, loadfile, string.find, string.format
local function textmode(mode)
  if mode == nil or find(mode, "t", 1, true) then return "t" end
end
_G.load = function(chunk, name, mode, ...)
  if not textmode(mode) then return nil, "only Lua text is loaded" end
  return load(chunk, name, "t", ...)
end
_G.loadfile = function(file, mode, ...)
  if not textmode(mode) then return nil, "only Lua text is loaded" end
  return loadfile(file, "t", ...)
end
_G.dofile = function(file)
  local f, err = loadfile(file, "t")
  if not f then error(err, 2) end
  return f()
end
package.searchers[2] = function(name)
  local path, err = package.searchpath(name, package.path)
  if not path then return err end
  local f, lerr = loadfile(path, "t")
  if not f then error(format("error loading module '%s' from file '%s':\n\t%s", name, path, lerr), 2) end
  return f, path
end
package.searchers[4] = nil
package.searchers[3] = nil
package.cpath = ""
package.loadlib = function() return nil, "scripts load no C libraries", "absent" end
)lua";

constexpr int kHookEvery = 100000;   // instructions between two looks at the limit
const char* const kEngineKey = "fleet.script.engine";

void count_hook(lua_State* L, lua_Debug*) {
    lua_getfield(L, LUA_REGISTRYINDEX, kEngineKey);
    auto* e = static_cast<Engine*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    if (e && e->count_instructions()) luaL_error(L, "the script ran too long without waiting for a frame");
}

}  // namespace

bool Engine::count_instructions() {
    return ++hooks_ * static_cast<long long>(kHookEvery) > config_.instruction_limit;
}

Engine::Engine(Config config) : config_(std::move(config)) {
    if (!config_.print) config_.print = [](const std::string&) {};
    if (!config_.output_failed) config_.output_failed = [](const std::string&) {};
    L_ = luaL_newstate();
    luaL_openlibs(L_);
    open_api(L_, this);
    if (luaL_loadbufferx(L_, kTextOnly, std::strlen(kTextOnly), "=fleet", "t") != LUA_OK || lua_pcall(L_, 0, 0, 0) != LUA_OK)
        lua_pop(L_, 1);   // cannot happen with the text above; the engine then stays as Lua made it
    co_ = lua_newthread(L_);
    lua_setfield(L_, LUA_REGISTRYINDEX, "fleet.script.thread");   // keeps the coroutine alive
    lua_pushlightuserdata(L_, this);
    lua_setfield(L_, LUA_REGISTRYINDEX, kEngineKey);
    lua_sethook(co_, count_hook, LUA_MASKCOUNT, kHookEvery);
}

Engine::~Engine() {
    release_all_keys();
    lua_close(L_);
}

void Engine::add_module_path(const std::string& folder) {
    lua_getglobal(L_, "package");
    lua_getfield(L_, -1, "path");
    std::string path = lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "";
    lua_pop(L_, 1);
    path = folder + "/?.lua;" + folder + "/lib/?.lua;" + path;
    lua_pushstring(L_, path.c_str());
    lua_setfield(L_, -2, "path");
    lua_pop(L_, 1);
}

bool Engine::load_file(const std::string& path, const std::string& shown_as, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read script " + path;
        return false;
    }
    std::ostringstream code;
    code << in.rdbuf();
    return load_string(code.str(), shown_as, error);
}

bool Engine::load_string(const std::string& code, const std::string& shown_as, std::string* error) {
    lua_settop(co_, 0);
    const std::string chunk = "@" + shown_as;
    if (luaL_loadbufferx(co_, code.data(), code.size(), chunk.c_str(), "t") != LUA_OK) {
        if (error) *error = lua_tostring(co_, -1) ? lua_tostring(co_, -1) : "cannot compile " + shown_as;
        lua_settop(co_, 0);
        return false;
    }
    status_ = Status::kNotStarted;
    return true;
}

bool Engine::due() const {
    switch (wait_.kind) {
    case Wait::kNone: return true;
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
    if (done()) return status_;
    if (status_ == Status::kNotStarted && lua_gettop(co_) == 0) {
        fail("no script loaded");
        return status_;
    }
    if (status_ == Status::kWaiting && !due()) {
        if (wait_.kind == Wait::kSimTime && fleet::paused())
            fail(wait_.where + " waits for simulation time while the simulation is paused");
        return status_;
    }
    wait_ = Wait{};
    hooks_ = 0;
    int nres = 0;
    const int rc = lua_resume(co_, L_, 0, &nres);
    if (rc == LUA_YIELD) {
        lua_pop(co_, nres);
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
        std::string msg;
        if (lua_type(co_, -1) == LUA_TSTRING) {
            msg = lua_tostring(co_, -1);
        } else if (luaL_callmeta(co_, -1, "__tostring") && lua_type(co_, -1) == LUA_TSTRING) {
            msg = lua_tostring(co_, -1);
        } else {
            msg = std::string("error object is a ") + luaL_typename(co_, -1) + " value";
        }
        if (!starts_with_where(msg)) {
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
    notes_.push_back(RunEvent{fleet::simtime(), kind, text, ok});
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
    if (noted && !notes_.empty()) held_note_[key] = notes_.size() - 1;
    held_.insert(key);
    fleet::hold_key(key);
}

void Engine::release_key(DWORD key) {
    auto n = held_note_.find(key);
    if (n != held_note_.end()) {
        RunEvent& e = notes_[n->second];
        if (timed_notes_.insert(n->second).second) {
            char buf[48];
            std::snprintf(buf, sizeof buf, " for %.2f s", fleet::simtime() - e.t);
            e.text += buf;
        }
        held_note_.erase(n);
    }
    held_.erase(key);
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
