// Vessel objects: the userdata a script holds for a vessel (it names the vessel and fails once
// the vessel is gone), their basic v: methods (name, class, position, velocity, orientation,
// size and mass, buffered keys), and the `vessel` table that hands them out. The methods of
// each other topic live in lua_vessel_*.cpp.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "VesselAPI.h"
#include "lua_api.h"

namespace fleet::script::lua {

namespace {

// Hands Lua scripts a userdata that stands for a vessel by its handle and name rather than by a
// pointer to its record. push_vessel makes the object, and check_vessel looks the handle up again
// on each method call, so a method reaches the VESSEL interface only while the vessel is still
// there. open_vessel must run before the first push_vessel: it registers the metatable under this
// key, which luaL_setmetatable and luaL_checkudata look up. It also merges the method tables of
// the other topics into one __index table.
constexpr const char* kVesselMeta = "fleet.vessel";

// Plain data copied in when the object is made, so no __gc is needed. The name is kept beside the
// handle so that a handle value that comes to mean another vessel is not taken for the first one.
struct LVessel {
    OBJHANDLE h;
    char name[256];
};

}  // namespace

// Null for a null record and for one without an interface, so a lookup result can be passed in
// untested.
OBJHANDLE handle_of(Vessel* v) { return v && v->iface ? v->iface->GetHandle() : nullptr; }

// Null becomes nil, which lets callers push a lookup result directly. Each call makes a new
// userdata, even for the same vessel, which is why v_eq exists.
void push_vessel(lua_State* L, Vessel* v) {
    if (!v) {
        lua_pushnil(L);
        return;
    }
    auto* u = static_cast<LVessel*>(lua_newuserdatauv(L, sizeof(LVessel), 0));
    u->h = handle_of(v);
    std::snprintf(u->name, sizeof u->name, "%s", v->name.c_str());
    luaL_setmetatable(L, kVesselMeta);
}

// The handle must resolve, the name must match and the interface must be set. luaL_error does not
// return, so callers get a non-null vessel with a non-null iface.
Vessel* check_vessel(lua_State* L, int idx) {
    auto* u = static_cast<LVessel*>(luaL_checkudata(L, idx, kVesselMeta));
    Vessel* v = fleet::vessel(u->h);
    if (!v || v->name != u->name || !v->iface) luaL_error(L, "vessel '%s' no longer exists", u->name);
    return v;
}

Vessel* arg_vessel(lua_State* L, int idx) {
    // lua_type is used because lua_isstring also accepts numbers; a number here falls through to
    // check_vessel and raises a type error.
    if (lua_type(L, idx) == LUA_TSTRING) {
        const char* n = lua_tostring(L, idx);
        // The temporary std::string is destroyed at the end of this statement, before luaL_error
        // can leave the function without running destructors.
        Vessel* v = fleet::vessel(std::string(n));
        if (!v) luaL_error(L, "no vessel named '%s'", n);
        return v;
    }
    return check_vessel(L, idx);
}

VESSEL* iface(lua_State* L) { return check_vessel(L, 1)->iface; }

namespace {

int v_get_name(lua_State* L) {
    lua_pushstring(L, check_vessel(L, 1)->name.c_str());
    return 1;
}
int v_get_classname(lua_State* L) {
    lua_pushstring(L, check_vessel(L, 1)->classname.c_str());
    return 1;
}
int v_get_globalpos(lua_State* L) {
    VECTOR3 p{};
    iface(L)->GetGlobalPos(p);
    push_vec(L, p);
    return 1;
}
int v_get_globalvel(lua_State* L) {
    VECTOR3 p{};
    iface(L)->GetGlobalVel(p);
    push_vec(L, p);
    return 1;
}
int v_get_rotationmatrix(lua_State* L) {
    MATRIX3 R = identity();
    iface(L)->GetRotationMatrix(R);
    static const char* const names[9] = {"m11", "m12", "m13", "m21", "m22", "m23", "m31", "m32", "m33"};
    lua_createtable(L, 0, 9);
    for (int i = 0; i < 9; ++i) {
        lua_pushnumber(L, R.data[i]);
        // With the number on top, the table is at -2; lua_setfield pops the number, so the table
        // is on top again for the next turn. As an example, data[5] is stored as m23.
        lua_setfield(L, -2, names[i]);
    }
    return 1;
}
int v_global2local(lua_State* L) {
    VESSEL* v = iface(L);
    VECTOR3 g = check_vec(L, 2), l{};
    v->Global2Local(g, l);
    push_vec(L, l);
    return 1;
}
int v_local2global(lua_State* L) {
    VESSEL* v = iface(L);
    VECTOR3 l = check_vec(L, 2), g{};
    v->Local2Global(l, g);
    push_vec(L, g);
    return 1;
}
int v_get_size(lua_State* L) {
    lua_pushnumber(L, iface(L)->GetSize());
    return 1;
}
int v_get_mass(lua_State* L) {
    lua_pushnumber(L, iface(L)->GetMass());
    return 1;
}
int v_get_emptymass(lua_State* L) {
    lua_pushnumber(L, iface(L)->GetEmptyMass());
    return 1;
}

int v_send_bufferedkey(lua_State* L) {
    Vessel* v = check_vessel(L, 1);
    DWORD key = check_key(L, 2);
    int r = 0;
    engine(L)->note("key", key_name(key) + " to " + v->name);
    // The focus vessel gets the key through fleet::send_key. Another vessel gets it straight
    // through its callback, provided its interface is a VESSEL2; otherwise nothing is sent and the
    // script gets 0.
    if (fleet::focus() == handle_of(v)) {
        r = fleet::send_key(key);
    } else if (auto* v2 = dynamic_cast<VESSEL2*>(v->iface)) {
        char kstate[256];
        // The high bit marks a key as down. The array shows the keys held at this moment, so the
        // key being sent is marked only if it is held too.
        for (int k = 0; k < 256; ++k) kstate[k] = fleet::key_held(static_cast<DWORD>(k)) ? static_cast<char>(0x80) : 0;
        r = v2->clbkConsumeBufferedKey(key, true, kstate);
    }
    lua_pushinteger(L, r);
    return 1;
}

// Uses luaL_checkudata rather than check_vessel, so printing an object whose vessel has gone gives
// a text instead of an error.
int v_tostring(lua_State* L) {
    auto* u = static_cast<LVessel*>(luaL_checkudata(L, 1, kVesselMeta));
    Vessel* v = fleet::vessel(u->h);
    if (v && v->name == u->name) lua_pushfstring(L, "vessel %s (%s)", u->name, v->classname.c_str());
    else lua_pushfstring(L, "vessel %s (gone)", u->name);
    return 1;
}
// Compares the stored handle and name without a lookup, so objects of a vanished vessel still
// compare equal to each other.
int v_eq(lua_State* L) {
    auto* a = static_cast<LVessel*>(luaL_checkudata(L, 1, kVesselMeta));
    auto* b = static_cast<LVessel*>(luaL_checkudata(L, 2, kVesselMeta));
    lua_pushboolean(L, a->h == b->h && std::strcmp(a->name, b->name) == 0);
    return 1;
}

const luaL_Reg kVesselMethods[] = {
    {"get_name", v_get_name},
    {"get_classname", v_get_classname},
    {"get_globalpos", v_get_globalpos},
    {"get_globalvel", v_get_globalvel},
    {"get_rotationmatrix", v_get_rotationmatrix},
    {"global2local", v_global2local},
    {"local2global", v_local2global},
    {"get_size", v_get_size},
    {"get_mass", v_get_mass},
    {"get_emptymass", v_get_emptymass},
    {"send_bufferedkey", v_send_bufferedkey},
    {nullptr, nullptr},
};

// ----- vessel --------------------------------------------------------------------------------

int vessel_get_interface(lua_State* L) {
    if (lua_type(L, 1) == LUA_TSTRING) {
        push_vessel(L, fleet::vessel(std::string(lua_tostring(L, 1))));
        return 1;
    }
    auto* u = static_cast<LVessel*>(luaL_checkudata(L, 1, kVesselMeta));
    Vessel* v = fleet::vessel(u->h);
    // A stale object gives nil here, not the error that check_vessel raises, so a script can use
    // this call to test whether its vessel still exists.
    push_vessel(L, v && v->name == u->name ? v : nullptr);
    return 1;
}
int vessel_get_focusinterface(lua_State* L) {
    push_vessel(L, fleet::vessel(fleet::focus()));
    return 1;
}

const luaL_Reg kVesselLib[] = {
    {"get_interface", vessel_get_interface},
    {"get_focusinterface", vessel_get_focusinterface},
    {nullptr, nullptr},
};

}  // namespace

void open_vessel(lua_State* L, Engine* e) {
    luaL_newmetatable(L, kVesselMeta);
    lua_newtable(L);
    // set_funcs has to leave the method table on top, since the next table and the __index
    // assignment both rely on it. If two tables share a name, the later one wins.
    for (const luaL_Reg* methods :
         {kVesselMethods, kPropulsionMethods, kAttachmentMethods, kStateMethods, kModeMethods, kFlightMethods})
        set_funcs(L, methods, e);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, v_tostring);
    lua_setfield(L, -2, "__tostring");
    lua_pushcfunction(L, v_eq);
    lua_setfield(L, -2, "__eq");
    // luaL_newmetatable has already set __name to the registry key; this replaces it, so Lua's
    // type errors speak of a "vessel".
    lua_pushstring(L, "vessel");
    lua_setfield(L, -2, "__name");
    // Only the stack copy goes; the registry keeps the metatable.
    lua_pop(L, 1);

    new_lib(L, "vessel", kVesselLib, e);
}

}  // namespace fleet::script::lua
