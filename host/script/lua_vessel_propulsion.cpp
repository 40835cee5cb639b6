// The v: methods of propulsion: propellant tanks and thrusters, one by one and by group, and
// the THGROUP table of the thruster group types.
#include "VesselAPI.h"
#include "lua_api.h"

namespace fleet::script::lua {

namespace {

// A handle given as itself or by its index (from 0) in one of the vessel's lists: null for an
// index out of range.
void* arg_indexed(lua_State* L, VESSEL* v, int idx, DWORD (VESSEL::*count)() const,
                  void* (VESSEL::*at)(DWORD) const) {
    // Tested first because luaL_checkinteger would raise an error for a light userdata. A handle
    // is returned as it is, without a search in the vessel's list.
    if (lua_islightuserdata(L, idx)) return lua_touserdata(L, idx);
    lua_Integer i = luaL_checkinteger(L, idx);
    // With a count of 3, indexes 0 to 2 pass and 3 gives null. The comparison is done in
    // lua_Integer and the cast to DWORD comes after it, so a huge index cannot wrap round to a
    // small one.
    if (i < 0 || i >= static_cast<lua_Integer>((v->*count)())) return nullptr;
    return (v->*at)(static_cast<DWORD>(i));
}

// A tank given by its index (from 0) or its handle.
PROPELLANT_HANDLE arg_tank(lua_State* L, VESSEL* v, int idx) {
    // The member pointers must match the parameter types of arg_indexed exactly, so this relies on
    // PROPELLANT_HANDLE being void*.
    return arg_indexed(L, v, idx, &VESSEL::GetPropellantCount, &VESSEL::GetPropellantHandleByIndex);
}
int v_get_propellantcount(lua_State* L) {
    lua_pushinteger(L, iface(L)->GetPropellantCount());
    return 1;
}
int v_get_propellanthandle(lua_State* L) {
    VESSEL* v = iface(L);
    // A script that passes a handle gets the same handle back; an index gives the handle at that
    // place, or nil when out of range.
    PROPELLANT_HANDLE ph = arg_tank(L, v, 2);
    if (ph) lua_pushlightuserdata(L, ph);
    else lua_pushnil(L);
    return 1;
}
int v_get_propellantmass(lua_State* L) {
    VESSEL* v = iface(L);
    PROPELLANT_HANDLE ph = arg_tank(L, v, 2);
    if (ph) lua_pushnumber(L, v->GetPropellantMass(ph));
    else lua_pushnil(L);
    return 1;
}
int v_get_propellantmaxmass(lua_State* L) {
    VESSEL* v = iface(L);
    PROPELLANT_HANDLE ph = arg_tank(L, v, 2);
    if (ph) lua_pushnumber(L, v->GetPropellantMaxMass(ph));
    else lua_pushnil(L);
    return 1;
}
int v_get_totalpropellantmass(lua_State* L) {
    lua_pushnumber(L, iface(L)->GetTotalPropellantMass());
    return 1;
}

THRUSTER_HANDLE arg_thruster(lua_State* L, VESSEL* v, int idx) {
    return arg_indexed(L, v, idx, &VESSEL::GetThrusterCount, &VESSEL::GetThrusterHandleByIndex);
}
THGROUP_TYPE arg_group(lua_State* L, int idx) {
    lua_Integer t = luaL_checkinteger(L, idx);
    // A type out of range is an error, unlike a thruster or tank index, which gives null and then
    // nil.
    if (t < 0 || t > THGROUP_ATT_BACK) luaL_error(L, "thruster group type %d is out of range", static_cast<int>(t));
    return static_cast<THGROUP_TYPE>(t);
}
int v_get_thrustercount(lua_State* L) {
    lua_pushinteger(L, iface(L)->GetThrusterCount());
    return 1;
}
int v_get_thrusterlevel(lua_State* L) {
    VESSEL* v = iface(L);
    THRUSTER_HANDLE th = arg_thruster(L, v, 2);
    if (th) lua_pushnumber(L, v->GetThrusterLevel(th));
    else lua_pushnil(L);
    return 1;
}
int v_set_thrusterlevel(lua_State* L) {
    VESSEL* v = iface(L);
    THRUSTER_HANDLE th = arg_thruster(L, v, 2);
    // Read before th is tested, so a level that is not a number raises an error even when the
    // thruster index is out of range.
    double level = luaL_checknumber(L, 3);
    // An index out of range changes nothing and tells the script nothing.
    if (th) v->SetThrusterLevel(th, level);
    return 0;
}
int v_get_thrustergrouplevel(lua_State* L) {
    VESSEL* v = iface(L);
    lua_pushnumber(L, v->GetThrusterGroupLevel(arg_group(L, 2)));
    return 1;
}
int v_set_thrustergrouplevel(lua_State* L) {
    VESSEL* v = iface(L);
    // The type is checked before the level, and both before the call, so a bad argument leaves the
    // group as it was.
    THGROUP_TYPE t = arg_group(L, 2);
    v->SetThrusterGroupLevel(t, luaL_checknumber(L, 3));
    return 0;
}

}  // namespace

const luaL_Reg kPropulsionMethods[] = {
    {"get_propellantcount", v_get_propellantcount},
    {"get_propellanthandle", v_get_propellanthandle},
    {"get_propellantmass", v_get_propellantmass},
    {"get_propellantmaxmass", v_get_propellantmaxmass},
    {"get_totalpropellantmass", v_get_totalpropellantmass},
    {"get_thrustercount", v_get_thrustercount},
    {"get_thrusterlevel", v_get_thrusterlevel},
    {"set_thrusterlevel", v_set_thrusterlevel},
    {"get_thrustergrouplevel", v_get_thrustergrouplevel},
    {"set_thrustergrouplevel", v_set_thrustergrouplevel},
    {nullptr, nullptr},
};

void open_thgroup(lua_State* L) {
    // The position in this array is the type number, so the order must follow the enum: MAIN is 0,
    // ATT_PITCHUP is 3 and ATT_BACK is 14.
    static const char* const kGroups[] = {"MAIN",        "RETRO",        "HOVER",        "ATT_PITCHUP",
                                          "ATT_PITCHDOWN", "ATT_YAWLEFT", "ATT_YAWRIGHT", "ATT_BANKLEFT",
                                          "ATT_BANKRIGHT", "ATT_RIGHT",   "ATT_LEFT",     "ATT_UP",
                                          "ATT_DOWN",      "ATT_FORWARD", "ATT_BACK"};
    lua_createtable(L, 0, 15);
    // The bound comes from the enum, not from the array, so there must be a name for each value up
    // to THGROUP_ATT_BACK. The upper limit is the one arg_group uses, so the numbers stored here
    // pass its check.
    for (int i = 0; i <= THGROUP_ATT_BACK; ++i) {
        lua_pushinteger(L, i);
        lua_setfield(L, -2, kGroups[i]);
    }
    lua_setglobal(L, "THGROUP");
}

}  // namespace fleet::script::lua
