// The `proc` table: the waits that hand control back to the run loop (for simulation time or
// for frames) until what they wait for has come.
#include <cmath>
#include <limits>

#include "lua_api.h"

namespace fleet::script::lua {

namespace {

int wait_until(lua_State* L, Engine::Wait::Kind kind, double simt, long frame) {
    Engine* e = engine(L);
    const bool ready = kind == Engine::Wait::kSimTime ? fleet::simtime() >= simt - 1e-7 : e->frames() >= frame;
    if (ready) return 0;
    luaL_where(L, 1);
    {
        Engine::Wait w;
        w.kind = kind;
        w.simtime = simt;
        w.frame = frame;
        w.where = lua_tostring(L, -1);
        e->set_wait(w);
    }
    lua_pop(L, 1);
    return lua_yield(L, 0);
}
// A wait for simulation time ends at a finite time: nan and infinity would wait for ever.
// (Messages are literals: a Lua error leaves this function without running destructors.)
double check_time(lua_State* L) {
    const double t = luaL_checknumber(L, 1);
    if (!std::isfinite(t)) luaL_argerror(L, 1, "not a finite number of seconds");
    return t;
}
int proc_wait_simdt(lua_State* L) {
    const double until = fleet::simtime() + check_time(L);
    if (!std::isfinite(until)) luaL_argerror(L, 1, "too long a time to wait");
    return wait_until(L, Engine::Wait::kSimTime, until, 0);
}
int proc_wait_simtime(lua_State* L) { return wait_until(L, Engine::Wait::kSimTime, check_time(L), 0); }
// A wait longer than the frame counter can count waits for ever (until a limit ends the run).
int proc_wait_frames(lua_State* L) {
    const lua_Integer n = luaL_checkinteger(L, 1);
    const long now = engine(L)->frames();
    const lua_Integer room = static_cast<lua_Integer>(std::numeric_limits<long>::max() - now);
    const long until = n <= 0 ? now : n >= room ? std::numeric_limits<long>::max() : now + static_cast<long>(n);
    return wait_until(L, Engine::Wait::kFrames, 0, until);
}
int proc_skip(lua_State* L) { return wait_until(L, Engine::Wait::kFrames, 0, engine(L)->frames() + 1); }

const luaL_Reg kProcLib[] = {
    {"wait_simdt", proc_wait_simdt},
    {"wait_simtime", proc_wait_simtime},
    {"wait_frames", proc_wait_frames},
    {"skip", proc_skip},
    {nullptr, nullptr},
};

}  // namespace

void open_proc(lua_State* L, Engine* e) { new_lib(L, "proc", kProcLib, e); }

}  // namespace fleet::script::lua
