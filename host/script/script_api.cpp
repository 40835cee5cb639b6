// The Lua tables that scripts see: vessel, oapi, proc, term, OAPI_KEY, THGROUP and fleet.
//
// Lua reports errors (and yields) by a long jump out of the C function that raised them, past
// any C++ destructor. Every binding therefore keeps its C++ objects in an inner scope that ends
// before a call that may raise or yield (luaL_check*, luaL_error, lua_yield).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include <lua.hpp>

#include "VesselAPI.h"
#include "fleet/driver.h"
#include "pictures.h"
#include "script_engine.h"
#include "text.h"

namespace fleet::script {

namespace {

// Registry key of the metatable shared by vessel userdata. push_vessel attaches it and
// luaL_checkudata tests for it, so a table or a foreign userdata passed as a vessel raises a type
// error before its memory is read as an LVessel.
constexpr const char* kVesselMeta = "fleet.vessel";

// One key name with its code. The same table serves both directions: key_name searches it by code
// for the notes, and open_api turns it into the OAPI_KEY table for scripts.
struct KeyName {
    const char* name;
    int code;
};
constexpr KeyName kKeys[] = {
#include "keys.inc"
};

// Reads the engine pointer from upvalue 1 of the C closure now running. It only works inside
// functions registered with that upvalue, as new_lib and open_api do for the libraries, the vessel
// methods and print. The metamethods v_tostring and v_eq are pushed without one and must not call
// it.
Engine* engine(lua_State* L) { return static_cast<Engine*>(lua_touserdata(L, lua_upvalueindex(1))); }

// Scans the table in order, so where two names share a code the earlier entry is the one shown. A
// code with no entry still gets readable text: a code 250 missing from the table gives "key 250".
std::string key_name(DWORD key) {
    for (const KeyName& k : kKeys)
        if (static_cast<DWORD>(k.code) == key) return k.name;
    return "key " + std::to_string(key);
}

// The focus vessel's name, for the keys a script sends it.
std::string focus_name() {
    Vessel* v = fleet::vessel(fleet::focus());
    return v ? v->name : "no vessel";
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

// A vector given as {x=, y=, z=} or {x, y, z}.
VECTOR3 check_vec(lua_State* L, int idx) {
    luaL_checktype(L, idx, LUA_TTABLE);
    VECTOR3 v;
    const char* names[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
        lua_getfield(L, idx, names[i]);
        // The positional form is tried for each component on its own, so the two forms can mix:
        // {x=1, 5, 7, 9} gives x = 1 from the name, then y = 7 and z = 9 from positions 2 and 3. A
        // named component wins over a positional one.
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            lua_rawgeti(L, idx, i + 1);
        }
        // A component missing in both forms is nil here and raises too, so {1, 2} fails on z.
        // lua_isnumber also accepts strings that read as numbers, such as "1.5".
        if (!lua_isnumber(L, -1)) luaL_error(L, "vector component %s is not a number", names[i]);
        v.data[i] = lua_tonumber(L, -1);
        lua_pop(L, 1);
    }
    return v;
}

// Raises unless the argument is an integer from 0 to 255. The bound matches the 256-entry key
// state that v_send_bufferedkey fills.
DWORD check_key(lua_State* L, int idx) {
    lua_Integer k = luaL_checkinteger(L, idx);
    if (k < 0 || k > 255) luaL_error(L, "key code %d is out of range 0..255", static_cast<int>(k));
    return static_cast<DWORD>(k);
}

// ----- vessel objects ------------------------------------------------------------------------

struct LVessel {
    OBJHANDLE h;
    char name[256];
};

// Null both for a null vessel and for one without an interface, so callers can pass on the result
// of a lookup without testing it first.
OBJHANDLE handle_of(Vessel* v) { return v && v->iface ? v->iface->GetHandle() : nullptr; }

// Pushes exactly one value, nil for a null vessel, so callers can return 1 either way. Each call
// makes a new userdata, even for a vessel the script already holds; v_eq is what makes two such
// objects compare equal.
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

// Turns a script's vessel object back into the live vessel, or raises. The handle alone is not
// enough: if a deleted vessel's handle came to stand for another vessel, the name comparison would
// still tell them apart. The interface is checked as well, so callers may use v->iface without a
// test.
Vessel* check_vessel(lua_State* L, int idx) {
    auto* u = static_cast<LVessel*>(luaL_checkudata(L, idx, kVesselMeta));
    Vessel* v = fleet::vessel(u->h);
    if (!v || v->name != u->name || !v->iface) luaL_error(L, "vessel '%s' no longer exists", u->name);
    return v;
}

// A vessel given by its interface or its name.
Vessel* arg_vessel(lua_State* L, int idx) {
    // Tests the exact type because lua_isstring would also accept a number. A number therefore
    // goes on to check_vessel and raises a type error instead of being looked up as a name.
    if (lua_type(L, idx) == LUA_TSTRING) {
        const char* n = lua_tostring(L, idx);
        Vessel* v = fleet::vessel(std::string(n));
        if (!v) luaL_error(L, "no vessel named '%s'", n);
        return v;
    }
    return check_vessel(L, idx);
}

// The interface of the method's own object, argument 1 in a v:method() call. It raises when the
// vessel is gone, so the result is not null.
VESSEL* iface(lua_State* L) { return check_vessel(L, 1)->iface; }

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
// Returns the nine elements in storage order under row and column names: data[0] becomes m11,
// data[5] becomes m23 and data[8] becomes m33.
int v_get_rotationmatrix(lua_State* L) {
    MATRIX3 R = identity();
    iface(L)->GetRotationMatrix(R);
    static const char* const names[9] = {"m11", "m12", "m13", "m21", "m22", "m23", "m31", "m32", "m33"};
    lua_createtable(L, 0, 9);
    for (int i = 0; i < 9; ++i) {
        lua_pushnumber(L, R.data[i]);
        lua_setfield(L, -2, names[i]);
    }
    return 1;
}
// The point comes as argument 2, after the vessel itself, in either form check_vec takes. The
// result is a new table; the one passed in is left unchanged.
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

// A handle given as itself or by its index (from 0) in one of the vessel's lists: null for an
// index out of range.
void* arg_indexed(lua_State* L, VESSEL* v, int idx, DWORD (VESSEL::*count)() const,
                  void* (VESSEL::*at)(DWORD) const) {
    // A handle is passed through as it is, without a check that it belongs to this vessel. Only
    // numbers are tested against the count.
    if (lua_islightuserdata(L, idx)) return lua_touserdata(L, idx);
    lua_Integer i = luaL_checkinteger(L, idx);
    // With a count of 2, indexes 0 and 1 resolve while -1 and 2 give null. The test is made on the
    // signed value, before the cast to DWORD would turn -1 into a huge index.
    if (i < 0 || i >= static_cast<lua_Integer>((v->*count)())) return nullptr;
    return (v->*at)(static_cast<DWORD>(i));
}

// A tank given by its index (from 0) or its handle.
PROPELLANT_HANDLE arg_tank(lua_State* L, VESSEL* v, int idx) {
    return arg_indexed(L, v, idx, &VESSEL::GetPropellantCount, &VESSEL::GetPropellantHandleByIndex);
}
// The valid indexes for the tank methods run from 0 to this count minus 1, unlike Lua's own lists,
// which start at 1.
int v_get_propellantcount(lua_State* L) {
    lua_pushinteger(L, iface(L)->GetPropellantCount());
    return 1;
}
// Turns an index into a handle that the other tank methods accept in its place. An index out of
// range gives nil, not an error, so a script can probe for a tank.
int v_get_propellanthandle(lua_State* L) {
    VESSEL* v = iface(L);
    PROPELLANT_HANDLE ph = arg_tank(L, v, 2);
    if (ph) lua_pushlightuserdata(L, ph);
    else lua_pushnil(L);
    return 1;
}
// Nil means there is no such tank, which a script can tell from an empty tank's 0.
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

// The thruster counterpart of arg_tank: an index from 0 or a handle, and null for an index out of
// range.
THRUSTER_HANDLE arg_thruster(lua_State* L, VESSEL* v, int idx) {
    return arg_indexed(L, v, idx, &VESSEL::GetThrusterCount, &VESSEL::GetThrusterHandleByIndex);
}
// Accepts the values of the THGROUP table, 0 up to THGROUP_ATT_BACK, and raises for others. A
// wrong group is an error here, while a wrong thruster index gives only nil or no effect.
THGROUP_TYPE arg_group(lua_State* L, int idx) {
    lua_Integer t = luaL_checkinteger(L, idx);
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
// The level is checked even when the thruster does not exist, so a missing or non-numeric level
// raises in both cases. With a good level, an index out of range does nothing.
int v_set_thrusterlevel(lua_State* L) {
    VESSEL* v = iface(L);
    THRUSTER_HANDLE th = arg_thruster(L, v, 2);
    double level = luaL_checknumber(L, 3);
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
    THGROUP_TYPE t = arg_group(L, 2);
    v->SetThrusterGroupLevel(t, luaL_checknumber(L, 3));
    return 0;
}

// The second argument selects the attachment points that lead to a parent. It is read by Lua's
// rules of truth: leaving it out means false, but the number 0 counts as true.
int v_get_attachmentcount(lua_State* L) {
    VESSEL* v = iface(L);
    lua_pushinteger(L, v->AttachmentCount(lua_toboolean(L, 2)));
    return 1;
}
int v_get_attachmenthandle(lua_State* L) {
    VESSEL* v = iface(L);
    bool toparent = lua_toboolean(L, 2);
    lua_Integer i = luaL_checkinteger(L, 3);
    // Only a negative index is caught here, since the cast to DWORD would make it a large positive
    // one. The upper end is left to GetAttachmentHandle, and a null from it reaches the script as
    // nil.
    ATTACHMENTHANDLE h = i >= 0 ? v->GetAttachmentHandle(toparent, static_cast<DWORD>(i)) : nullptr;
    if (h) lua_pushlightuserdata(L, h);
    else lua_pushnil(L);
    return 1;
}
// Used for both attachment and dock handles. It checks that the value is a light userdata but
// cannot tell which kind it is or which vessel it came from, so a script must hand it back to the
// vessel that gave it.
ATTACHMENTHANDLE check_handle(lua_State* L, int idx) {
    if (!lua_islightuserdata(L, idx)) luaL_typeerror(L, idx, "handle");
    return lua_touserdata(L, idx);
}
// Gives the vessel on the other side of the attachment as a vessel object, or nil when
// GetAttachmentStatus reports none.
int v_get_attachmentstatus(lua_State* L) {
    VESSEL* v = iface(L);
    OBJHANDLE o = v->GetAttachmentStatus(check_handle(L, 2));
    push_vessel(L, o ? fleet::vessel(o) : nullptr);
    return 1;
}
int v_get_attachmentid(lua_State* L) {
    VESSEL* v = iface(L);
    const char* id = v->GetAttachmentId(check_handle(L, 2));
    if (id) lua_pushstring(L, id);
    else lua_pushnil(L);
    return 1;
}
int v_get_attachmentindex(lua_State* L) {
    VESSEL* v = iface(L);
    lua_pushinteger(L, v->GetAttachmentIndex(check_handle(L, 2)));
    return 1;
}
// Returns three separate vectors, position, direction and rotation, so a script takes them as pos,
// dir, rot = v:get_attachmentparams(h). v_get_dockparams has the same shape.
int v_get_attachmentparams(lua_State* L) {
    VESSEL* v = iface(L);
    VECTOR3 pos{}, dir{}, rot{};
    v->GetAttachmentParams(check_handle(L, 2), pos, dir, rot);
    push_vec(L, pos);
    push_vec(L, dir);
    push_vec(L, rot);
    return 3;
}
int v_get_dockcount(lua_State* L) {
    lua_pushinteger(L, iface(L)->DockCount());
    return 1;
}
// Docks are numbered from 0. A negative index is turned into nil before the cast to UINT; other
// indexes are left to GetDockHandle.
int v_get_dockhandle(lua_State* L) {
    VESSEL* v = iface(L);
    lua_Integer i = luaL_checkinteger(L, 2);
    DOCKHANDLE h = i >= 0 ? v->GetDockHandle(static_cast<UINT>(i)) : nullptr;
    if (h) lua_pushlightuserdata(L, h);
    else lua_pushnil(L);
    return 1;
}
int v_get_dockparams(lua_State* L) {
    VESSEL* v = iface(L);
    VECTOR3 pos{}, dir{}, rot{};
    v->GetDockParams(check_handle(L, 2), pos, dir, rot);
    push_vec(L, pos);
    push_vec(L, dir);
    push_vec(L, rot);
    return 3;
}
int v_get_animation(lua_State* L) {
    VESSEL* v = iface(L);
    lua_Integer id = luaL_checkinteger(L, 2);
    // A negative id gives -1 without asking the vessel, because the cast to UINT would turn it
    // into a large id.
    lua_pushnumber(L, id >= 0 ? v->GetAnimation(static_cast<UINT>(id)) : -1.0);
    return 1;
}

// Sends one key press to this vessel whether or not it has the focus, and returns the number the
// receiver answered with. The note is written first, so the record shows the key ahead of whatever
// it sets off.
int v_send_bufferedkey(lua_State* L) {
    Vessel* v = check_vessel(L, 1);
    DWORD key = check_key(L, 2);
    int r = 0;
    engine(L)->note("key", key_name(key) + " to " + v->name);
    // The vessel in focus gets the key by way of the host's send_key; another vessel has its key
    // callback called directly. An interface that is not a VESSEL2 has no such callback, so the
    // key goes nowhere and the result stays 0.
    if (fleet::focus() == handle_of(v)) {
        r = fleet::send_key(key);
    } else if (auto* v2 = dynamic_cast<VESSEL2*>(v->iface)) {
        char kstate[256];
        // Builds the key state the callback expects: one byte for each code, with the high bit
        // 0x80 set while the key is held. Keys a script is holding down as modifiers are therefore
        // seen by a vessel out of focus as well.
        for (int k = 0; k < 256; ++k) kstate[k] = fleet::key_held(static_cast<DWORD>(k)) ? static_cast<char>(0x80) : 0;
        r = v2->clbkConsumeBufferedKey(key, true, kstate);
    }
    lua_pushinteger(L, r);
    return 1;
}

// The vessel's own block of the scenario the host would save now.
bool saved_lines(const std::string& name, std::vector<std::string>& out) {
    // Each call saves the whole scenario to text and splits it by vessel just to find one block,
    // so a script that asks every frame pays for a full save each time. When the name is not
    // found, the output is left as it was.
    for (auto& [n, lines] : state_lines_by_vessel(fleet::save_scenario_text())) {
        if (n == name) {
            out = lines;
            return true;
        }
    }
    return false;
}

// Returns the vessel's saved lines as a list numbered from 1. The result of saved_lines is not
// tested: a vessel without a block simply gives an empty table.
int v_state_lines(lua_State* L) {
    Vessel* v = check_vessel(L, 1);
    {
        std::vector<std::string> lines;
        saved_lines(v->name, lines);
        lua_createtable(L, static_cast<int>(lines.size()), 0);
        int i = 0;
        for (const std::string& l : lines) {
            lua_pushstring(L, l.c_str());
            lua_rawseti(L, -2, ++i);
        }
    }
    return 1;
}

// Finds a saved line by its first word and returns the words after it as a list, numbers
// converted. No such line gives nil, while a line that holds only the tag gives an empty table.
int v_state_values(lua_State* L) {
    Vessel* v = check_vessel(L, 1);
    const char* tag = luaL_checkstring(L, 2);
    bool found = false;
    {
        std::vector<std::string> lines;
        saved_lines(v->name, lines);
        for (const std::string& l : lines) {
            std::istringstream in(l);
            std::string first;
            in >> first;
            // The whole first word has to match, ignoring case: "gear" finds "GEAR 1 0.5" but not
            // "GEARLOCK 1". The lengths are compared first because std::equal reads as many
            // characters of tag as the word has.
            if (first.size() != std::strlen(tag) ||
                !std::equal(first.begin(), first.end(), tag, [](char a, char b) {
                    return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
                }))
                continue;
            found = true;
            lua_newtable(L);
            std::string tok;
            int i = 0;
            while (in >> tok) {
                char* end = nullptr;
                long long n = std::strtoll(tok.c_str(), &end, 10);
                // A word counts as an integer only if strtoll used all of it. So "12" becomes the
                // integer 12, "12.5" fails here and becomes a float below, and "0:0.5" fails both
                // tests and stays a string. Trying integers first keeps whole numbers from
                // arriving as floats.
                if (end && *end == '\0' && end != tok.c_str()) {
                    lua_pushinteger(L, static_cast<lua_Integer>(n));
                    lua_rawseti(L, -2, ++i);
                    continue;
                }
                double d = std::strtod(tok.c_str(), &end);
                if (end && *end == '\0' && end != tok.c_str()) {
                    lua_pushnumber(L, d);
                } else {
                    lua_pushstring(L, tok.c_str());
                }
                lua_rawseti(L, -2, ++i);
            }
        }
    }
    if (!found) lua_pushnil(L);
    return 1;
}

// Reads the userdata without check_vessel, which would raise for a deleted vessel. Printing a
// stale object therefore works and says "(gone)".
int v_tostring(lua_State* L) {
    auto* u = static_cast<LVessel*>(luaL_checkudata(L, 1, kVesselMeta));
    Vessel* v = fleet::vessel(u->h);
    if (v && v->name == u->name) lua_pushfstring(L, "vessel %s (%s)", u->name, v->classname.c_str());
    else lua_pushfstring(L, "vessel %s (gone)", u->name);
    return 1;
}
// Equality for the separate userdata that push_vessel makes on each call. It compares what the
// objects stored and looks up no vessel, so two objects for the same deleted vessel are still
// equal.
int v_eq(lua_State* L) {
    auto* a = static_cast<LVessel*>(luaL_checkudata(L, 1, kVesselMeta));
    auto* b = static_cast<LVessel*>(luaL_checkudata(L, 2, kVesselMeta));
    lua_pushboolean(L, a->h == b->h && std::strcmp(a->name, b->name) == 0);
    return 1;
}

// The methods of a vessel object, reached through the metatable's __index. A new binding is
// invisible to scripts until it has a row here, and the null row must stay last because
// luaL_setfuncs stops at it.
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
    {"get_attachmentcount", v_get_attachmentcount},
    {"get_attachmenthandle", v_get_attachmenthandle},
    {"get_attachmentstatus", v_get_attachmentstatus},
    {"get_attachmentid", v_get_attachmentid},
    {"get_attachmentindex", v_get_attachmentindex},
    {"get_attachmentparams", v_get_attachmentparams},
    {"get_dockcount", v_get_dockcount},
    {"get_dockhandle", v_get_dockhandle},
    {"get_dockparams", v_get_dockparams},
    {"get_animation", v_get_animation},
    {"send_bufferedkey", v_send_bufferedkey},
    {"state_lines", v_state_lines},
    {"state_values", v_state_values},
    {nullptr, nullptr},
};

// ----- vessel --------------------------------------------------------------------------------

int vessel_get_interface(lua_State* L) {
    // A name with no vessel behind it gives nil, where arg_vessel would raise. This lets a script
    // test whether a vessel exists.
    if (lua_type(L, 1) == LUA_TSTRING) {
        push_vessel(L, fleet::vessel(std::string(lua_tostring(L, 1))));
        return 1;
    }
    auto* u = static_cast<LVessel*>(luaL_checkudata(L, 1, kVesselMeta));
    Vessel* v = fleet::vessel(u->h);
    // Given a vessel object, returns a new one, or nil if the vessel is gone or its handle now
    // belongs to another name. It is the quiet form of the test in check_vessel.
    push_vessel(L, v && v->name == u->name ? v : nullptr);
    return 1;
}
int vessel_get_focusinterface(lua_State* L) {
    push_vessel(L, fleet::vessel(fleet::focus()));
    return 1;
}

// ----- oapi ----------------------------------------------------------------------------------

int oapi_get_simtime(lua_State* L) {
    lua_pushnumber(L, fleet::simtime());
    return 1;
}
int oapi_get_simstep(lua_State* L) {
    // A paused frame moves the simulation by nothing; the host keeps the last running step.
    lua_pushnumber(L, engine(L)->last_frame_paused() ? 0.0 : oapiGetSimStep());
    return 1;
}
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
    // Written as !(x > 0) so that nan is refused as well, since every comparison with nan is
    // false. Infinity passes that test and is caught by isfinite.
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
// Returns the vessel that had the focus before, so a script can restore it later, or nil if there
// was none. It has to be read before set_focus changes it.
int oapi_set_focusobject(lua_State* L) {
    Vessel* v = arg_vessel(L, 1);
    Vessel* before = fleet::vessel(fleet::focus());
    if (!fleet::set_focus(handle_of(v))) luaL_error(L, "vessel '%s' cannot take the input focus", v->name.c_str());
    push_vessel(L, before);
    return 1;
}

// Key codes given as further arguments or as tables of codes, from argument `from` on. The
// first pass only checks them (it may raise); the second collects them.
void check_keys(lua_State* L, int from) {
    // A table is read up to its first nil, so codes after a gap are neither checked nor collected.
    // collect_keys must walk the arguments in just the same way, or it would take codes that were
    // not checked here.
    for (int i = from; i <= lua_gettop(L); ++i) {
        if (!lua_istable(L, i)) {
            check_key(L, i);
            continue;
        }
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
// Runs while the caller's vector is alive, so it uses only calls that do not raise: lua_tointeger
// and raw table reads. lua_tointeger quietly gives 0 for a value that is not an integer, which is
// why check_keys has to come first.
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
            lua_pop(L, 1);
            if (end) break;
        }
    }
}

// Queues one key with optional modifiers. The key comes first in the arguments but last in the
// note: a call with key K and modifiers A and B is noted as "A+B+K to" the vessel in focus.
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
int oapi_simulateimmediatekey(lua_State* L) {
    Engine* e = engine(L);
    // The first argument must be a plain code, so a call without keys raises. The later ones may
    // be codes or tables, and collect_keys then starts from 1 to treat them all alike.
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
int oapi_save_scenario(lua_State* L) {
    const char* path = luaL_checkstring(L, 1);
    const char* desc = luaL_optstring(L, 2, "");
    // A plain array outside the inner scope carries the error text past the end of the
    // std::string. Text longer than 1023 characters is cut.
    char message[1024] = "";
    bool ok;
    {
        std::string error;
        ok = fleet::save_scenario_file(path, desc, &error);
        if (!ok) {
            engine(L)->config().output_failed(error);
            std::snprintf(message, sizeof message, "%s", error.c_str());
        }
    }
    // Success returns true alone. Failure returns false and the message, and does not raise, so a
    // script can go on; the engine's configuration has already been told through output_failed.
    lua_pushboolean(L, ok);
    if (ok) return 1;
    lua_pushstring(L, message);
    return 2;
}
// Stores the exit code, 0 by default, and then yields, which hands control back to whatever
// resumed the script. Script lines after oapi.exit() do not run unless the script is resumed.
int oapi_exit(lua_State* L) {
    Engine* e = engine(L);
    e->request_exit(static_cast<int>(luaL_optinteger(L, 1, 0)));
    return lua_yield(L, 0);
}
int oapi_write_log(lua_State* L) {
    oapiWriteLog(luaL_checkstring(L, 1));
    return 0;
}

// ----- proc ----------------------------------------------------------------------------------

int wait_until(lua_State* L, Engine::Wait::Kind kind, double simt, long frame) {
    Engine* e = engine(L);
    // The 1e-7 s of slack absorbs rounding in a sum of time steps. With a target of 10, a clock at
    // 9.99999995 counts as there, where an exact test would wait one more frame.
    const bool ready = kind == Engine::Wait::kSimTime ? fleet::simtime() >= simt - 1e-7 : e->frames() >= frame;
    if (ready) return 0;
    // Pushes the script's file and line for the wait to carry, level 1 being the function that
    // called this binding. It comes before the inner scope because it allocates and so may raise.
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
    // The target is fixed once, from the time at the call. A zero or negative wait gives a target
    // already reached, so wait_until returns without yielding.
    const double until = fleet::simtime() + check_time(L);
    // Two finite numbers can still add up to infinity near the top of the double range, so the sum
    // needs its own test after check_time.
    if (!std::isfinite(until)) luaL_argerror(L, 1, "too long a time to wait");
    return wait_until(L, Engine::Wait::kSimTime, until, 0);
}
int proc_wait_simtime(lua_State* L) { return wait_until(L, Engine::Wait::kSimTime, check_time(L), 0); }
// Counts from the current frame: at frame 100, wait_frames(5) goes on once frame 105 is reached.
// Zero or a negative count does not yield.
int proc_wait_frames(lua_State* L) {
    lua_Integer n = luaL_checkinteger(L, 1);
    return wait_until(L, Engine::Wait::kFrames, 0, engine(L)->frames() + static_cast<long>(n));
}
// The same as wait_frames(1): it gives up the rest of this frame.
int proc_skip(lua_State* L) { return wait_until(L, Engine::Wait::kFrames, 0, engine(L)->frames() + 1); }

// ----- term and print ------------------------------------------------------------------------

int term_out(lua_State* L) {
    // Converts any value to text, using its __tostring if it has one. That can run script code and
    // raise, so it happens before the std::string is made.
    const char* s = luaL_tolstring(L, 1, nullptr);
    {
        std::string text = s;
        engine(L)->config().print(text);
    }
    return 0;
}
int lua_print(lua_State* L) {
    const int n = lua_gettop(L);
    // Converts all the arguments first, while there is no C++ string to lose if a __tostring
    // raises. The texts land above the arguments: with n = 3 they fill slots 4 to 6, which is
    // where n + i finds them below. n is taken beforehand because the pushes raise lua_gettop.
    for (int i = 1; i <= n; ++i) luaL_tolstring(L, i, nullptr);
    {
        std::string line;
        for (int i = 1; i <= n; ++i) {
            if (i > 1) line += '\t';
            line += lua_tostring(L, n + i);
        }
        engine(L)->config().print(line);
    }
    return 0;
}

// ----- fleet ---------------------------------------------------------------------------------

int fleet_hud_draw(lua_State* L) {
    // Size and mode are optional: without them the configured HUD size and mode 1 are used. The
    // result is a list with one table for each piece of text the HUD drew.
    Engine* e = engine(L);
    int W = static_cast<int>(luaL_optinteger(L, 1, e->config().hud_w));
    int H = static_cast<int>(luaL_optinteger(L, 2, e->config().hud_h));
    int mode = static_cast<int>(luaL_optinteger(L, 3, 1));
    const std::vector<HudText>& lines = fleet::draw_hud(W, H, mode);
    lua_createtable(L, static_cast<int>(lines.size()), 0);
    int i = 0;
    for (const HudText& t : lines) {
        lua_createtable(L, 0, 5);
        {
            std::string utf8 = cp1252_to_utf8(t.text);
            lua_pushstring(L, utf8.c_str());
        }
        lua_setfield(L, -2, "text");
        // "raw" keeps the bytes as the HUD wrote them, next to the UTF-8 form in "text". It is
        // pushed with its length, so a zero byte inside does not end it early.
        lua_pushlstring(L, t.text.data(), t.text.size());
        lua_setfield(L, -2, "raw");
        lua_pushinteger(L, t.x);
        lua_setfield(L, -2, "x");
        lua_pushinteger(L, t.y);
        lua_setfield(L, -2, "y");
        lua_pushinteger(L, t.colour);
        lua_setfield(L, -2, "colour");
        lua_rawseti(L, -2, ++i);
    }
    return 1;
}
// fleet.check(ok, text [, line]): records a check the script made, for the run report, and
// prints `line` (when given) as term.out would; returns ok.
int fleet_check(lua_State* L) {
    const bool ok = lua_toboolean(L, 1) != 0;
    const char* what = luaL_optstring(L, 2, "");
    const char* line = luaL_optstring(L, 3, nullptr);
    {
        std::string w = what, l = line ? line : "";
        // The line goes as a pointer so that a line left out (null) stays distinct from an empty
        // one.
        engine(L)->check(ok, w, line ? &l : nullptr);
    }
    lua_pushboolean(L, ok);
    return 1;
}
// Takes a picture named by the first argument and pushes its path, or raises the error the
// picture gave. The strings are gone before luaL_error jumps, so nothing of them is skipped.
template <class Take>
int push_picture(lua_State* L, Take take) {
    const char* name = luaL_optstring(L, 1, "");
    bool ok;
    {
        std::string error;
        // An empty path is how `take` signals failure, with the reason in `error`. One or the
        // other is pushed onto the Lua stack, where it outlives both strings.
        const std::string path = take(name, &error);
        ok = !path.empty();
        if (ok) lua_pushlstring(L, path.data(), path.size());
        else lua_pushlstring(L, error.data(), error.size());
    }
    // The message is passed as an argument to "%s", so a percent sign in it is not read as a
    // format.
    return ok ? 1 : luaL_error(L, "%s", lua_tostring(L, -1));
}
int fleet_scene_picture(lua_State* L) {
    Engine* e = engine(L);
    // A run set up without scene pictures gives nil, not an error, so the same script works with
    // and without them. fleet_hud_picture does the same when no shots are configured.
    if (!e->config().scene_shot) {
        lua_pushnil(L);
        return 1;
    }
    return push_picture(L, [e](const char* name, std::string* error) { return e->config().scene_shot(name, error); });
}
int fleet_hud_picture(lua_State* L) {
    Engine* e = engine(L);
    if (!e->config().shots) {
        lua_pushnil(L);
        return 1;
    }
    return push_picture(L, [e](const char* name, std::string* error) {
        return e->config().shots->shoot(name, e->config().hud_w, e->config().hud_h, error);
    });
}
// Returns the on-screen notes as a list of tables with text, box corners, size, the exclusive flag
// and a colour table.
int fleet_annotations(lua_State* L) {
    std::vector<const Annotation*> notes = fleet::annotations();
    lua_createtable(L, static_cast<int>(notes.size()), 0);
    int i = 0;
    for (const Annotation* a : notes) {
        // Null entries are skipped without advancing i, so the list has no holes and its length
        // operator stays reliable.
        if (!a) continue;
        lua_createtable(L, 0, 8);
        {
            std::string utf8 = cp1252_to_utf8(a->text);
            lua_pushstring(L, utf8.c_str());
        }
        lua_setfield(L, -2, "text");
        lua_pushnumber(L, a->x1);
        lua_setfield(L, -2, "x1");
        lua_pushnumber(L, a->y1);
        lua_setfield(L, -2, "y1");
        lua_pushnumber(L, a->x2);
        lua_setfield(L, -2, "x2");
        lua_pushnumber(L, a->y2);
        lua_setfield(L, -2, "y2");
        lua_pushnumber(L, a->size);
        lua_setfield(L, -2, "size");
        lua_pushboolean(L, a->exclusive);
        lua_setfield(L, -2, "exclusive");
        // The colour is held as a vector; its x, y and z become r, g and b in a table of their
        // own.
        lua_createtable(L, 0, 3);
        lua_pushnumber(L, a->colour.x);
        lua_setfield(L, -2, "r");
        lua_pushnumber(L, a->colour.y);
        lua_setfield(L, -2, "g");
        lua_pushnumber(L, a->colour.z);
        lua_setfield(L, -2, "b");
        lua_setfield(L, -2, "colour");
        lua_rawseti(L, -2, ++i);
    }
    return 1;
}
// Returns the title and the preset text of the open box, or a single nil when none is open, so a
// script can use the first result as its test.
int fleet_inputbox(lua_State* L) {
    const InputBox& box = fleet::input_box();
    if (!box.open) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushstring(L, box.title.c_str());
    lua_pushstring(L, box.preset.c_str());
    return 2;
}
int fleet_answer_inputbox(lua_State* L) {
    const char* text = luaL_checkstring(L, 1);
    // Answering when nothing is open raises, which shows a script that has lost step with the
    // dialogue. Cancelling has no such check here.
    if (!fleet::input_box().open) return luaL_error(L, "no input box is open");
    bool closed = fleet::answer_input_box(std::string(text));
    lua_pushboolean(L, closed);
    return 1;
}
int fleet_cancel_inputbox(lua_State* L) {
    (void)L;
    fleet::cancel_input_box();
    return 0;
}
// Takes plain codes only, not tables as the oapi key functions do. All codes are checked before
// the first is held, so a bad one raises with no key left down. A call without arguments does
// nothing and writes no note.
int fleet_hold_key(lua_State* L) {
    for (int i = 1; i <= lua_gettop(L); ++i) check_key(L, i);
    {
        std::string what;
        for (int i = 1; i <= lua_gettop(L); ++i)
            what += (what.empty() ? "" : "+") + key_name(static_cast<DWORD>(lua_tointeger(L, i)));
        if (!what.empty()) engine(L)->note("key", what + " held by " + focus_name());
    }
    for (int i = 1; i <= lua_gettop(L); ++i) engine(L)->hold_key(static_cast<DWORD>(lua_tointeger(L, i)), true);
    return 0;
}
// Checks all the codes first, as fleet_hold_key does, so a bad one raises before a key is
// released. Unlike holding, releasing writes no note.
int fleet_release_key(lua_State* L) {
    for (int i = 1; i <= lua_gettop(L); ++i) check_key(L, i);
    for (int i = 1; i <= lua_gettop(L); ++i) engine(L)->release_key(static_cast<DWORD>(lua_tointeger(L, i)));
    return 0;
}
int fleet_release_all_keys(lua_State* L) {
    engine(L)->release_all_keys();
    return 0;
}
int fleet_key_held(lua_State* L) {
    lua_pushboolean(L, fleet::key_held(check_key(L, 1)));
    return 1;
}
// Each call builds new vessel objects for the vessels there at that moment. The list does not
// follow later changes, and an object in it raises on use once its vessel is deleted.
int fleet_vessels(lua_State* L) {
    std::vector<Vessel*> list = fleet::vessels();
    lua_createtable(L, static_cast<int>(list.size()), 0);
    int i = 0;
    for (Vessel* v : list) {
        push_vessel(L, v);
        lua_rawseti(L, -2, ++i);
    }
    return 1;
}
int fleet_place(lua_State* L) {
    Vessel* v = arg_vessel(L, 1);
    VECTOR3 pos = check_vec(L, 2);
    // Leaving out the velocity passes zero, not the vessel's present velocity, so a script that
    // wants to keep it must pass it on.
    VECTOR3 vel = lua_isnoneornil(L, 3) ? _V(0, 0, 0) : check_vec(L, 3);
    fleet::place(handle_of(v), pos, vel);
    return 0;
}
int fleet_set_gravity(lua_State* L) {
    fleet::set_gravity(lua_toboolean(L, 1));
    return 0;
}
int fleet_create_vessel(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    const char* cls = luaL_checkstring(L, 2);
    bool has_pos = !lua_isnoneornil(L, 3);
    // The position is read before the vessel is created, so a malformed vector raises without
    // leaving a new vessel behind.
    VECTOR3 pos = has_pos ? check_vec(L, 3) : _V(0, 0, 0);
    OBJHANDLE h = fleet::create_vessel(std::string(name), std::string(cls));
    if (h && has_pos) fleet::place(h, pos);
    // A failed creation gives nil, which the script has to test for; only wrong arguments raise
    // here.
    push_vessel(L, h ? fleet::vessel(h) : nullptr);
    return 1;
}
// Script objects for the deleted vessel stay valid Lua values: their methods raise through
// check_vessel and tostring shows them as gone.
int fleet_delete_vessel(lua_State* L) {
    Vessel* v = arg_vessel(L, 1);
    lua_pushboolean(L, fleet::delete_vessel(handle_of(v)));
    return 1;
}
// The engine's frame count, the same one that wait_frames and skip measure against.
int fleet_frame(lua_State* L) {
    lua_pushinteger(L, engine(L)->frames());
    return 1;
}
// Returns the host's warnings so far as a list of tables with file, line and text. It reads the
// list without clearing it, so a later call gives the earlier ones again if the host still keeps
// them.
int fleet_warnings(lua_State* L) {
    const std::vector<Warning>& list = fleet::warnings();
    lua_createtable(L, static_cast<int>(list.size()), 0);
    int i = 0;
    for (const Warning& w : list) {
        lua_createtable(L, 0, 3);
        lua_pushstring(L, w.file.c_str());
        lua_setfield(L, -2, "file");
        lua_pushinteger(L, w.line);
        lua_setfield(L, -2, "line");
        lua_pushstring(L, w.text.c_str());
        lua_setfield(L, -2, "text");
        lua_rawseti(L, -2, ++i);
    }
    return 1;
}
int fleet_show_grapple_points(lua_State* L) {
    lua_pushboolean(L, fleet::show_grapple_points());
    return 1;
}
int fleet_set_camera_mode(lua_State* L) {
    fleet::set_camera_mode(static_cast<int>(luaL_checkinteger(L, 1)));
    return 0;
}
int fleet_root(lua_State* L) {
    lua_pushstring(L, fleet::root().c_str());
    return 1;
}

const luaL_Reg kVesselLib[] = {
    {"get_interface", vessel_get_interface},
    {"get_focusinterface", vessel_get_focusinterface},
    {nullptr, nullptr},
};
// The functions here run with the engine as upvalue 1, given by new_lib, whether or not they use
// it. As in the other lists, the null row ends the table.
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
const luaL_Reg kProcLib[] = {
    {"wait_simdt", proc_wait_simdt},
    {"wait_simtime", proc_wait_simtime},
    {"wait_frames", proc_wait_frames},
    {"skip", proc_skip},
    {nullptr, nullptr},
};
const luaL_Reg kTermLib[] = {
    {"out", term_out},
    {nullptr, nullptr},
};
const luaL_Reg kFleetLib[] = {
    {"hud_draw", fleet_hud_draw},
    {"hud_picture", fleet_hud_picture},
    {"scene_picture", fleet_scene_picture},
    {"check", fleet_check},
    {"annotations", fleet_annotations},
    {"inputbox", fleet_inputbox},
    {"answer_inputbox", fleet_answer_inputbox},
    {"cancel_inputbox", fleet_cancel_inputbox},
    {"hold_key", fleet_hold_key},
    {"release_key", fleet_release_key},
    {"release_all_keys", fleet_release_all_keys},
    {"key_held", fleet_key_held},
    {"vessels", fleet_vessels},
    {"place", fleet_place},
    {"set_gravity", fleet_set_gravity},
    {"create_vessel", fleet_create_vessel},
    {"delete_vessel", fleet_delete_vessel},
    {"frame", fleet_frame},
    {"warnings", fleet_warnings},
    {"show_grapple_points", fleet_show_grapple_points},
    {"set_camera_mode", fleet_set_camera_mode},
    {"root", fleet_root},
    {nullptr, nullptr},
};

// Makes one global table of functions. luaL_setfuncs gives each function its own copy of the
// engine pointer as upvalue 1 and pops the original, leaving only the table for lua_setglobal. The
// pointer is borrowed, so the engine must outlive the Lua state.
void new_lib(lua_State* L, const char* name, const luaL_Reg* funcs, Engine* e) {
    lua_newtable(L);
    lua_pushlightuserdata(L, e);
    luaL_setfuncs(L, funcs, 1);
    lua_setglobal(L, name);
}

}  // namespace

// Installs the whole script interface in a Lua state: first the metatable, which push_vessel
// relies on, then the library tables, print and the two constant tables. Each part leaves the
// stack as it found it.
void open_api(lua_State* L, Engine* e) {
    luaL_newmetatable(L, kVesselMeta);
    // The methods go into a table of their own under __index, so v:get_mass() finds them while the
    // metamethods stay out of a script's reach as methods. They need the engine upvalue too,
    // because send_bufferedkey uses it.
    lua_newtable(L);
    lua_pushlightuserdata(L, e);
    luaL_setfuncs(L, kVesselMethods, 1);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, v_tostring);
    lua_setfield(L, -2, "__tostring");
    lua_pushcfunction(L, v_eq);
    lua_setfield(L, -2, "__eq");
    // Replaces the __name that luaL_newmetatable set to the registry key, so a type error says
    // "got vessel" and not "got fleet.vessel". Lookup by kVesselMeta goes through the registry and
    // is not affected.
    lua_pushstring(L, "vessel");
    lua_setfield(L, -2, "__name");
    lua_pop(L, 1);

    new_lib(L, "vessel", kVesselLib, e);
    new_lib(L, "oapi", kOapiLib, e);
    new_lib(L, "proc", kProcLib, e);
    new_lib(L, "term", kTermLib, e);
    new_lib(L, "fleet", kFleetLib, e);

    // Sends print through the engine's configured output, like term.out. If the base library were
    // opened after this, its own print would take the name back.
    lua_pushlightuserdata(L, e);
    lua_pushcclosure(L, lua_print, 1);
    lua_setglobal(L, "print");

    lua_createtable(L, 0, static_cast<int>(sizeof kKeys / sizeof kKeys[0]));
    for (const KeyName& k : kKeys) {
        lua_pushinteger(L, k.code);
        lua_setfield(L, -2, k.name);
    }
    lua_setglobal(L, "OAPI_KEY");

    // The position of each name is its value: MAIN is 0, RETRO 1, HOVER 2. The order must follow
    // THGROUP_TYPE up to THGROUP_ATT_BACK, since the loop below indexes this array with the enum's
    // values.
    static const char* const kGroups[] = {"MAIN",        "RETRO",        "HOVER",        "ATT_PITCHUP",
                                          "ATT_PITCHDOWN", "ATT_YAWLEFT", "ATT_YAWRIGHT", "ATT_BANKLEFT",
                                          "ATT_BANKRIGHT", "ATT_RIGHT",   "ATT_LEFT",     "ATT_UP",
                                          "ATT_DOWN",      "ATT_FORWARD", "ATT_BACK"};
    lua_createtable(L, 0, 15);
    for (int i = 0; i <= THGROUP_ATT_BACK; ++i) {
        lua_pushinteger(L, i);
        lua_setfield(L, -2, kGroups[i]);
    }
    lua_setglobal(L, "THGROUP");
}

}  // namespace fleet::script
