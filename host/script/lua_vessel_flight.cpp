// The v: methods of flight: the vessel over the ground (altitude, place, speeds, attitude
// against the horizon, flight status), its orbit's elements, engines and fuel, forces; and the
// ENGINE table of the engine types. Names as the simulator's Lua interface has them.
#include "VesselAPI.h"
#include "lua_api.h"

namespace fleet::script::lua {

namespace {

// Reads a vessel's flight data and sets its engines, fuel and forces. The methods take the VESSEL
// from iface, which raises an error once the vessel is gone, then make the call and convert the
// result for Lua. push_number returns the result count 1 along with its push, so a plain getter
// fits on one line. Engine methods take a type number that scripts read from the global ENGINE
// table set by open_engine, and arg_engine checks it before the cast.
int push_number(lua_State* L, double x) {
    lua_pushnumber(L, x);
    return 1;
}

int v_get_altitude(lua_State* L) { return push_number(L, iface(L)->GetAltitude()); }
int v_get_pitch(lua_State* L) { return push_number(L, iface(L)->GetPitch()); }
int v_get_bank(lua_State* L) { return push_number(L, iface(L)->GetBank()); }
int v_get_yaw(lua_State* L) { return push_number(L, iface(L)->GetYaw()); }
int v_get_groundspeed(lua_State* L) { return push_number(L, iface(L)->GetGroundspeed()); }
int v_get_airspeed(lua_State* L) { return push_number(L, iface(L)->GetAirspeed()); }
int v_get_fuelmass(lua_State* L) { return push_number(L, iface(L)->GetFuelMass()); }
int v_get_maxfuelmass(lua_State* L) { return push_number(L, iface(L)->GetMaxFuelMass()); }
int v_get_fuelrate(lua_State* L) { return push_number(L, iface(L)->GetFuelRate()); }
int v_get_cog_elev(lua_State* L) { return push_number(L, iface(L)->GetCOG_elev()); }

int v_get_heading(lua_State* L) {
    double h = 0;
    // This goes through the vessel's object handle, not a VESSEL method. The return value is not
    // looked at, so h starts at 0 and stays so if nothing is written.
    oapiGetHeading(iface(L)->GetHandle(), &h);
    return push_number(L, h);
}
// {lng=, lat=, rad=} in radians and metres.
int v_get_equpos(lua_State* L) {
    double lng = 0, lat = 0, rad = 0;
    iface(L)->GetEquPos(lng, lat, rad);
    lua_createtable(L, 0, 3);
    lua_pushnumber(L, lng);
    lua_setfield(L, -2, "lng");
    lua_pushnumber(L, lat);
    lua_setfield(L, -2, "lat");
    lua_pushnumber(L, rad);
    lua_setfield(L, -2, "rad");
    return 1;
}
int v_get_horizonairspeedvector(lua_State* L) {
    VECTOR3 s{};
    iface(L)->GetHorizonAirspeedVector(s);
    push_vec(L, s);
    return 1;
}
int v_get_flightstatus(lua_State* L) {
    lua_pushinteger(L, iface(L)->GetFlightStatus());
    return 1;
}
int v_get_groundcontact(lua_State* L) {
    lua_pushboolean(L, iface(L)->GroundContact());
    return 1;
}

// {a=, e=, i=, theta=, omegab=, L=} about the Earth in the ecliptic frame, or nil.
int v_get_elements(lua_State* L) {
    ELEMENTS el{};
    double mjd = 0;
    // A false return gives nil instead of a table of zeros, so a script must test the result
    // before it reads a field.
    if (!iface(L)->GetElements(el, mjd)) {
        lua_pushnil(L);
        return 1;
    }
    // The values are copied when the array is built, so it has to come after GetElements has
    // filled el. The date in mjd is not passed on to the script.
    const struct {
        const char* name;
        double value;
    } fields[] = {{"a", el.a}, {"e", el.e}, {"i", el.i}, {"theta", el.theta}, {"omegab", el.omegab}, {"L", el.L}};
    lua_createtable(L, 0, 6);
    for (const auto& f : fields) {
        lua_pushnumber(L, f.value);
        lua_setfield(L, -2, f.name);
    }
    return 1;
}

// Both ends are inclusive, and each integer between them passes, so the check relies on the engine
// types being consecutive. The cast comes after it, so no other number becomes an ENGINETYPE.
ENGINETYPE arg_engine(lua_State* L, int idx) {
    lua_Integer t = luaL_checkinteger(L, idx);
    if (t < ENGINE_MAIN || t > ENGINE_ATTITUDE) luaL_error(L, "engine type %d is out of range", static_cast<int>(t));
    return static_cast<ENGINETYPE>(t);
}
int v_get_enginelevel(lua_State* L) {
    VESSEL* v = iface(L);
    return push_number(L, v->GetEngineLevel(arg_engine(L, 2)));
}
int v_set_enginelevel(lua_State* L) {
    VESSEL* v = iface(L);
    // Read into a local first because C++ does not fix the order in which call arguments are
    // evaluated. This way a bad type is reported before a bad level, and nothing is set until both
    // have passed.
    const ENGINETYPE e = arg_engine(L, 2);
    v->SetEngineLevel(e, luaL_checknumber(L, 3));
    return 0;
}
int v_inc_enginelevel(lua_State* L) {
    VESSEL* v = iface(L);
    const ENGINETYPE e = arg_engine(L, 2);
    v->IncEngineLevel(e, luaL_checknumber(L, 3));
    return 0;
}
int v_get_maxthrust(lua_State* L) {
    VESSEL* v = iface(L);
    return push_number(L, v->GetMaxThrust(arg_engine(L, 2)));
}
int v_set_fuelmass(lua_State* L) {
    VESSEL* v = iface(L);
    v->SetFuelMass(luaL_checknumber(L, 2));
    return 0;
}

// v:add_force(F, r): a force (vessel frame, N) at a point (m) for the coming frame.
int v_add_force(lua_State* L) {
    VESSEL* v = iface(L);
    // Both vectors are checked, F first, before the force is added, so a bad point leaves the
    // vessel untouched.
    const VECTOR3 F = check_vec(L, 2), r = check_vec(L, 3);
    v->AddForce(F, r);
    return 0;
}
// The getter is a template argument, not a runtime one, so each instantiation is an ordinary
// function that fits a luaL_Reg entry. It accepts only const members that take a VECTOR3& and
// return bool. That bool is dropped: x starts at zero and is pushed as it stands.
template <bool (VESSEL::*get)(VECTOR3&) const>
int v_vector(lua_State* L) {
    VECTOR3 x{};
    (iface(L)->*get)(x);
    push_vec(L, x);
    return 1;
}
int v_get_torquevector(lua_State* L) {
    VECTOR3 x{};
    iface(L)->GetTorqueVector(x);
    push_vec(L, x);
    return 1;
}

}  // namespace

// Read by open_vessel, which adds these names to the same __index table as the other v: methods.
// The null pair at the end stops the walk, so new entries go above it.
const luaL_Reg kFlightMethods[] = {
    {"get_altitude", v_get_altitude},
    {"get_pitch", v_get_pitch},
    {"get_bank", v_get_bank},
    {"get_yaw", v_get_yaw},
    {"get_heading", v_get_heading},
    {"get_equpos", v_get_equpos},
    {"get_groundspeed", v_get_groundspeed},
    {"get_airspeed", v_get_airspeed},
    {"get_horizonairspeedvector", v_get_horizonairspeedvector},
    {"get_flightstatus", v_get_flightstatus},
    {"get_groundcontact", v_get_groundcontact},
    {"get_cog_elev", v_get_cog_elev},
    {"get_elements", v_get_elements},
    {"get_enginelevel", v_get_enginelevel},
    {"set_enginelevel", v_set_enginelevel},
    {"inc_enginelevel", v_inc_enginelevel},
    {"get_maxthrust", v_get_maxthrust},
    {"get_fuelmass", v_get_fuelmass},
    {"set_fuelmass", v_set_fuelmass},
    {"get_maxfuelmass", v_get_maxfuelmass},
    {"get_fuelrate", v_get_fuelrate},
    {"add_force", v_add_force},
    {"get_thrustvector", v_vector<&VESSEL::GetThrustVector>},
    {"get_weightvector", v_vector<&VESSEL::GetWeightVector>},
    {"get_forcevector", v_vector<&VESSEL::GetForceVector>},
    {"get_torquevector", v_get_torquevector},
    {nullptr, nullptr},
};

// Sets a plain global, separate from the vessel metatable. The keys are what scripts write, as in
// v:get_enginelevel(ENGINE.HOVER), and the values are the enumerators that arg_engine accepts.
void open_engine(lua_State* L) {
    lua_createtable(L, 0, 4);
    const struct {
        const char* name;
        ENGINETYPE type;
    } engines[] = {{"MAIN", ENGINE_MAIN}, {"RETRO", ENGINE_RETRO}, {"HOVER", ENGINE_HOVER}, {"ATTITUDE", ENGINE_ATTITUDE}};
    for (const auto& e : engines) {
        lua_pushinteger(L, e.type);
        lua_setfield(L, -2, e.name);
    }
    // Pops the table, which leaves the stack as it was on entry.
    lua_setglobal(L, "ENGINE");
}

}  // namespace fleet::script::lua
