// What the files of the Lua tables share: the engine a binding runs for, vectors and key codes
// as Lua sees them, vessel objects, and the function each file installs its table with.
// open_api (script_engine.h) installs them all, in lua_api.cpp.
//
// Lua reports errors (and yields) by a long jump out of the C function that raised them, past
// any C++ destructor. Every binding therefore keeps its C++ objects in an inner scope that ends
// before a call that may raise or yield (luaL_check*, luaL_error, lua_yield).
#ifndef FLEET_SCRIPT_LUA_API_H
#define FLEET_SCRIPT_LUA_API_H

#include <string>

#include <lua.hpp>

#include "fleet/driver.h"
#include "script_engine.h"

namespace fleet::script::lua {

// The engine of a binding, in the state's extra space (set_engine, before any thread is made).
Engine* engine(lua_State* L);
void set_engine(lua_State* L, Engine* e);
// Adds the functions to the table on top of the stack.
void set_funcs(lua_State* L, const luaL_Reg* funcs, Engine* e);
// A global table `name` of the functions.
void new_lib(lua_State* L, const char* name, const luaL_Reg* funcs, Engine* e);

// ----- values (lua_api.cpp) ------------------------------------------------------------------

// A vector as {x=, y=, z=}.
void push_vec(lua_State* L, const VECTOR3& v);
// A vector given as {x=, y=, z=} or {x, y, z}.
VECTOR3 check_vec(lua_State* L, int idx);

// ----- keys (lua_keys.cpp) -------------------------------------------------------------------

// A key code argument, 0..255.
DWORD check_key(lua_State* L, int idx);
// The key's OAPI_KEY name ("key N" for a code without one).
std::string key_name(DWORD key);
// The focus vessel's name, for the keys a script sends it.
std::string focus_name();

// ----- vessel objects (lua_vessel.cpp) -------------------------------------------------------

OBJHANDLE handle_of(Vessel* v);
// A vessel object for the vessel, or nil.
void push_vessel(lua_State* L, Vessel* v);
// The vessel of a vessel object argument; raises when it is gone.
Vessel* check_vessel(lua_State* L, int idx);
// A vessel given by its object or its name.
Vessel* arg_vessel(lua_State* L, int idx);
// The interface of the vessel object `v:` is called on.
VESSEL* iface(lua_State* L);

// The v: methods of each topic, added to the vessel objects' method table.
extern const luaL_Reg kPropulsionMethods[];   // lua_vessel_propulsion.cpp
extern const luaL_Reg kAttachmentMethods[];   // lua_vessel_attachments.cpp
extern const luaL_Reg kStateMethods[];        // lua_vessel_state.cpp
extern const luaL_Reg kModeMethods[];         // lua_vessel_modes.cpp
extern const luaL_Reg kFlightMethods[];       // lua_vessel_flight.cpp

// ----- the tables, each installed by its own file --------------------------------------------

void open_vessel(lua_State* L, Engine* e);    // the vessel objects' methods and the `vessel` table
void open_oapi(lua_State* L, Engine* e);      // lua_oapi.cpp
void open_proc(lua_State* L, Engine* e);      // lua_proc.cpp
void open_term(lua_State* L, Engine* e);      // lua_term.cpp: `term`
void open_print(lua_State* L, Engine* e);     // lua_term.cpp: print
void open_fleet(lua_State* L, Engine* e);     // lua_fleet.cpp
void open_keys(lua_State* L);                 // lua_keys.cpp: OAPI_KEY
void open_thgroup(lua_State* L);              // lua_vessel_propulsion.cpp: THGROUP
void open_modes(lua_State* L);                // lua_vessel_modes.cpp: NAVMODE, RCSMODE
void open_engine(lua_State* L);               // lua_vessel_flight.cpp: ENGINE
// lua_sandbox.cpp: what scripts may load and reach (text-only load, the require searcher over
// the engine's script folders, the debug library's guards, os.exit; the untrusted set).
void open_sandbox(lua_State* L, bool trusted);
// Whether the engine's script may read (or write) the file; else false with the reason.
bool allowed_file(const Engine& e, const std::string& path, bool write, std::string* why);

}  // namespace fleet::script::lua

#endif  // FLEET_SCRIPT_LUA_API_H
