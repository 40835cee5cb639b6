// Installs the Lua tables that scripts see (vessel, oapi, proc, term, OAPI_KEY, THGROUP and
// fleet, each from its own file), and the values they share: the engine and vectors.
#include "lua_api.h"

namespace fleet::script {

namespace lua {

// The engine sits in the state's extra space, which every thread copies from the main one and
// no Lua code can reach (an upvalue could be replaced through the debug library).
Engine* engine(lua_State* L) { return *static_cast<Engine**>(lua_getextraspace(L)); }

void set_engine(lua_State* L, Engine* e) { *static_cast<Engine**>(lua_getextraspace(L)) = e; }

void set_funcs(lua_State* L, const luaL_Reg* funcs, Engine*) { luaL_setfuncs(L, funcs, 0); }

void new_lib(lua_State* L, const char* name, const luaL_Reg* funcs, Engine* e) {
    lua_newtable(L);
    set_funcs(L, funcs, e);
    lua_setglobal(L, name);
}

// ----- values --------------------------------------------------------------------------------

void push_vec(lua_State* L, const VECTOR3& v) {
    lua_createtable(L, 0, 3);
    lua_pushnumber(L, v.x);
    lua_setfield(L, -2, "x");
    lua_pushnumber(L, v.y);
    lua_setfield(L, -2, "y");
    lua_pushnumber(L, v.z);
    lua_setfield(L, -2, "z");
}

VECTOR3 check_vec(lua_State* L, int idx) {
    luaL_checktype(L, idx, LUA_TTABLE);
    VECTOR3 v;
    const char* names[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
        lua_getfield(L, idx, names[i]);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            lua_rawgeti(L, idx, i + 1);
        }
        if (!lua_isnumber(L, -1)) luaL_error(L, "vector component %s is not a number", names[i]);
        v.data[i] = lua_tonumber(L, -1);
        lua_pop(L, 1);
    }
    return v;
}

}  // namespace lua

void open_api(lua_State* L, Engine* e) {
    lua::set_engine(L, e);
    lua::open_vessel(L, e);
    lua::open_oapi(L, e);
    lua::open_proc(L, e);
    lua::open_term(L, e);
    lua::open_fleet(L, e);
    lua::open_print(L, e);
    lua::open_keys(L);
    lua::open_thgroup(L);
    lua::open_modes(L);
    lua::open_engine(L);
}

}  // namespace fleet::script
