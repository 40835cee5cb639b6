// The v: methods of docking, navigation modes, the RCS mode and the aerodynamic control mode, and
// the NAVMODE and RCSMODE tables.
#include "VesselAPI.h"
#include "lua_api.h"

namespace fleet::script::lua {

namespace {

// Docks and undocks vessels and switches their navigation, RCS and aerodynamic control modes. Dock
// handles must be light userdata, and port numbers pass through check_index, while mode numbers go
// to the VESSEL call with no range check here. open_modes sets the global NAVMODE and RCSMODE
// tables, whose values scripts pass back to the mode methods.
DOCKHANDLE check_dock(lua_State* L, int idx) {
    if (!lua_islightuserdata(L, idx)) luaL_typeerror(L, idx, "handle");
    return lua_touserdata(L, idx);
}
// Negative values are refused before the conversion, which would turn -1 into 4294967295. The
// upper end is left to the call that uses the index.
UINT check_index(lua_State* L, int idx) {
    lua_Integer i = luaL_checkinteger(L, idx);
    if (i < 0) luaL_error(L, "index %d is negative", static_cast<int>(i));
    return static_cast<UINT>(i);
}

int v_get_dockstatus(lua_State* L) {
    OBJHANDLE o = iface(L)->GetDockStatus(check_dock(L, 2));
    push_vessel(L, o ? fleet::vessel(o) : nullptr);
    return 1;
}
// v:dock(target, n, port [, mode]): 0 when docked (see VESSEL::Dock for the other values).
int v_dock(lua_State* L) {
    VESSEL* v = iface(L);
    // The target may be given as a name or as a vessel object; both end up as a handle.
    OBJHANDLE target = handle_of(arg_vessel(L, 2));
    UINT n = check_index(L, 3), port = check_index(L, 4);
    lua_pushinteger(L, v->Dock(target, n, port, static_cast<UINT>(luaL_optinteger(L, 5, 0))));
    return 1;
}
// v:undock(n): one port; v:undock() every port.
int v_undock(lua_State* L) {
    VESSEL* v = iface(L);
    // Nil counts as no argument, so v:undock(nil) also frees all ports, while v:undock(0) frees
    // port 0 alone.
    UINT n = lua_isnoneornil(L, 2) ? ALLDOCKS : check_index(L, 2);
    lua_pushboolean(L, v->Undock(n));
    return 1;
}
int v_set_navmode(lua_State* L) {
    VESSEL* v = iface(L);
    int mode = static_cast<int>(luaL_checkinteger(L, 2));
    // The test for a missing argument is needed because lua_toboolean reads it as false. So
    // v:set_navmode(m) switches on and v:set_navmode(m, false) switches off; v:set_navmode(m, 0)
    // switches on, as 0 is true in Lua.
    bool on = lua_isnoneornil(L, 3) || lua_toboolean(L, 3);
    lua_pushboolean(L, on ? v->ActivateNavmode(mode) : v->DeactivateNavmode(mode));
    return 1;
}
int v_toggle_navmode(lua_State* L) {
    lua_pushboolean(L, iface(L)->ToggleNavmode(static_cast<int>(luaL_checkinteger(L, 2))));
    return 1;
}
int v_get_navmodestate(lua_State* L) {
    lua_pushboolean(L, iface(L)->GetNavmodeState(static_cast<int>(luaL_checkinteger(L, 2))));
    return 1;
}
int v_set_rcsmode(lua_State* L) {
    lua_pushboolean(L, iface(L)->SetAttitudeMode(static_cast<int>(luaL_checkinteger(L, 2))));
    return 1;
}
int v_get_rcsmode(lua_State* L) {
    lua_pushinteger(L, iface(L)->GetAttitudeMode());
    return 1;
}
int v_toggle_rcsmode(lua_State* L) {
    // Pushes an integer, like get_rcsmode, whereas toggle_navmode gives a boolean.
    lua_pushinteger(L, iface(L)->ToggleAttitudeMode());
    return 1;
}
int v_set_adcmode(lua_State* L) {
    iface(L)->SetADCtrlMode(static_cast<DWORD>(luaL_checkinteger(L, 2)));
    return 0;
}
int v_get_adcmode(lua_State* L) {
    lua_pushinteger(L, iface(L)->GetADCtrlMode());
    return 1;
}

// Builds a new table and assigns it to the global, replacing any value already under that name.
// The list only refers to the caller's array, which lives until the call ends.
void set_constants(lua_State* L, const char* table, std::initializer_list<std::pair<const char*, int>> items) {
    lua_createtable(L, 0, static_cast<int>(items.size()));
    for (const auto& [name, value] : items) {
        lua_pushinteger(L, value);
        lua_setfield(L, -2, name);
    }
    lua_setglobal(L, table);
}

}  // namespace

const luaL_Reg kModeMethods[] = {
    {"get_dockstatus", v_get_dockstatus},
    {"dock", v_dock},
    {"undock", v_undock},
    {"set_navmode", v_set_navmode},
    {"toggle_navmode", v_toggle_navmode},
    {"get_navmodestate", v_get_navmodestate},
    {"set_rcsmode", v_set_rcsmode},
    {"get_rcsmode", v_get_rcsmode},
    {"toggle_rcsmode", v_toggle_rcsmode},
    {"set_adcmode", v_set_adcmode},
    {"get_adcmode", v_get_adcmode},
    {nullptr, nullptr},
};

void open_modes(lua_State* L) {
    set_constants(L, "NAVMODE",
                  {{"KILLROT", NAVMODE_KILLROT},
                   {"HLEVEL", NAVMODE_HLEVEL},
                   {"PROGRADE", NAVMODE_PROGRADE},
                   {"RETROGRADE", NAVMODE_RETROGRADE},
                   {"NORMAL", NAVMODE_NORMAL},
                   {"ANTINORMAL", NAVMODE_ANTINORMAL},
                   {"HOLDALT", NAVMODE_HOLDALT}});
    set_constants(L, "RCSMODE", {{"OFF", RCS_NONE}, {"ROT", RCS_ROT}, {"LIN", RCS_LIN}});
}

}  // namespace fleet::script::lua
