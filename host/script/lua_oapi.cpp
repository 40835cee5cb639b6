// The `oapi` table: simulation time and its acceleration, pause, the input focus, keys sent to
// the focus vessel, saving the scenario, the log, and the script's end.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "VesselAPI.h"
#include "lua_api.h"

namespace fleet::script::lua {

namespace {

int oapi_get_simtime(lua_State* L) {
    lua_pushnumber(L, fleet::simtime());
    return 1;
}
int oapi_get_simstep(lua_State* L) {
    // A paused frame moves the simulation by nothing; the host keeps the last running step.
    lua_pushnumber(L, engine(L)->last_frame_paused() ? 0.0 : oapiGetSimStep());
    return 1;
}
// Unlike get_simstep, this has no case for a paused frame and passes on the API's value as it is.
int oapi_get_sysstep(lua_State* L) {
    lua_pushnumber(L, oapiGetSysStep());
    return 1;
}
int oapi_get_simmjd(lua_State* L) {
    lua_pushnumber(L, fleet::mjd());
    return 1;
}
int oapi_get_tacc(lua_State* L) {
    lua_pushnumber(L, fleet::time_accel());
    return 1;
}
int oapi_set_tacc(lua_State* L) {
    double x = luaL_checknumber(L, 1);
    // The negated comparison turns away nan along with zero and negative numbers, since every
    // comparison with nan is false. isfinite is still needed for infinity, which passes the first
    // test.
    if (!(x > 0) || !std::isfinite(x)) luaL_error(L, "time acceleration must be a positive number");
    fleet::set_time_accel(x);
    return 0;
}
int oapi_get_pause(lua_State* L) {
    lua_pushboolean(L, fleet::paused());
    return 1;
}
int oapi_set_pause(lua_State* L) {
    fleet::set_pause(lua_toboolean(L, 1));
    return 0;
}
int oapi_set_focusobject(lua_State* L) {
    Vessel* v = arg_vessel(L, 1);
    // Read before set_focus, because afterwards the previous vessel could no longer be asked for.
    // It is the result, so a script can hand the focus back later; it is nil when no vessel had
    // the focus.
    Vessel* before = fleet::vessel(fleet::focus());
    if (!fleet::set_focus(handle_of(v))) luaL_error(L, "vessel '%s' cannot take the input focus", v->name.c_str());
    push_vessel(L, before);
    return 1;
}

// Key codes given as further arguments or as tables of codes, from argument `from` on. The
// first pass only checks them (it may raise); the second collects them.
void check_keys(lua_State* L, int from) {
    for (int i = from; i <= lua_gettop(L); ++i) {
        if (!lua_istable(L, i)) {
            check_key(L, i);
            continue;
        }
        // A table is read up to its first nil: in {65, nil, 66} the last code is not seen. The raw
        // access passes by metamethods, so the collecting pass reads the same entries that were
        // checked here.
        for (lua_Integer j = 1;; ++j) {
            lua_rawgeti(L, i, j);
            if (lua_isnil(L, -1)) {
                lua_pop(L, 1);
                break;
            }
            check_key(L, -1);
            lua_pop(L, 1);
        }
    }
}
// Must walk the arguments exactly as check_keys does, because lua_tointeger turns a value that is
// no integer into 0 without an error.
void collect_keys(lua_State* L, int from, std::vector<DWORD>& out) {
    for (int i = from; i <= lua_gettop(L); ++i) {
        if (!lua_istable(L, i)) {
            out.push_back(static_cast<DWORD>(lua_tointeger(L, i)));
            continue;
        }
        for (lua_Integer j = 1;; ++j) {
            lua_rawgeti(L, i, j);
            const bool end = lua_isnil(L, -1);
            if (!end) out.push_back(static_cast<DWORD>(lua_tointeger(L, -1)));
            // Popped before the loop is left, for the nil too: the outer loop asks lua_gettop
            // again each round and would take a leftover value for one more argument.
            lua_pop(L, 1);
            if (end) break;
        }
    }
}

// The first argument is the key itself and must be a code, while the rest are its modifiers,
// singly or in tables. The note puts the modifiers first, joined with "+". Everything that checks
// arguments runs before the vector and strings exist.
int oapi_simulatebufferedkey(lua_State* L) {
    DWORD key = check_key(L, 1);
    check_keys(L, 2);
    {
        std::vector<DWORD> mods;
        collect_keys(L, 2, mods);
        std::string what;
        for (DWORD m : mods) what += key_name(m) + "+";
        engine(L)->note("key", what + key_name(key) + " to " + focus_name());
        fleet::queue_key(key, mods);
    }
    return 0;
}
// Here the codes are equals, not a key with modifiers: collecting starts at argument 1, and each
// key is held for one frame. The first argument must still be a plain code; tables are accepted
// from the second on.
int oapi_simulateimmediatekey(lua_State* L) {
    Engine* e = engine(L);
    check_key(L, 1);
    check_keys(L, 2);
    {
        std::vector<DWORD> keys;
        collect_keys(L, 1, keys);
        std::string what;
        for (DWORD k : keys) what += (what.empty() ? "" : "+") + key_name(k);
        e->note("key", what + " held for a frame by " + focus_name());
        for (DWORD k : keys) e->hold_for_one_frame(k);
    }
    return 0;
}
// Returns true, or false and a message. Only a bad argument raises an error; a refused or failed
// save does not.
int oapi_save_scenario(lua_State* L) {
    const char* path = luaL_checkstring(L, 1);
    const char* desc = luaL_optstring(L, 2, "");
    // Carries the message out of the block, so that the std::string is gone before Lua is called
    // again. A longer message is cut to 1023 characters for the script, while output_failed gets
    // it whole.
    char message[1024] = "";
    bool ok;
    {
        std::string error;
        // The order matters: the file is not touched unless allowed_file lets this script write
        // there, and either step leaves its reason in error.
        ok = allowed_file(*engine(L), path, true, &error) && fleet::save_scenario_file(path, desc, &error);
        if (!ok) {
            engine(L)->config().output_failed(error);
            std::snprintf(message, sizeof message, "%s", error.c_str());
        }
    }
    lua_pushboolean(L, ok);
    if (ok) return 1;
    lua_pushstring(L, message);
    return 2;
}
// A process exit code is one byte: anything else would reach the system cut to its low byte.
constexpr lua_Integer kMaxExitCode = 255;

// Without the range check, exit(256) would end as 0 and look like success. The request is recorded
// before the yield because nothing after lua_yield runs: it hands control back to whoever resumed
// the script.
int oapi_exit(lua_State* L) {
    const lua_Integer code = luaL_optinteger(L, 1, 0);
    if (code < 0 || code > kMaxExitCode) return luaL_argerror(L, 1, "an exit code from 0 to 255");
    engine(L)->request_exit(static_cast<int>(code));
    return lua_yield(L, 0);
}
int oapi_write_log(lua_State* L) {
    oapiWriteLog(luaL_checkstring(L, 1));
    return 0;
}

// A function is visible to scripts only through its entry here, and the null pair has to stay
// last.
const luaL_Reg kOapiLib[] = {
    {"get_simtime", oapi_get_simtime},
    {"get_simstep", oapi_get_simstep},
    {"get_sysstep", oapi_get_sysstep},
    {"get_simmjd", oapi_get_simmjd},
    {"get_tacc", oapi_get_tacc},
    {"set_tacc", oapi_set_tacc},
    {"get_pause", oapi_get_pause},
    {"set_pause", oapi_set_pause},
    {"set_focusobject", oapi_set_focusobject},
    {"simulatebufferedkey", oapi_simulatebufferedkey},
    {"simulateimmediatekey", oapi_simulateimmediatekey},
    {"save_scenario", oapi_save_scenario},
    {"exit", oapi_exit},
    {"write_log", oapi_write_log},
    {nullptr, nullptr},
};

}  // namespace

void open_oapi(lua_State* L, Engine* e) { new_lib(L, "oapi", kOapiLib, e); }

}  // namespace fleet::script::lua
