// Key codes as scripts give them: the OAPI_KEY table of every key's code, key names for the
// run's notes, and the check of a key code argument.
#include <string>

#include "lua_api.h"

namespace fleet::script::lua {

namespace {

struct KeyName {
    const char* name;
    int code;
};
constexpr KeyName kKeys[] = {
#include "keys.inc"
};

}  // namespace

std::string key_name(DWORD key) {
    for (const KeyName& k : kKeys)
        if (static_cast<DWORD>(k.code) == key) return k.name;
    return "key " + std::to_string(key);
}

std::string focus_name() {
    Vessel* v = fleet::vessel(fleet::focus());
    return v ? v->name : "no vessel";
}

DWORD check_key(lua_State* L, int idx) {
    lua_Integer k = luaL_checkinteger(L, idx);
    if (k < 0 || k > 255) luaL_error(L, "key code %d is out of range 0..255", static_cast<int>(k));
    return static_cast<DWORD>(k);
}

void open_keys(lua_State* L) {
    lua_createtable(L, 0, static_cast<int>(sizeof kKeys / sizeof kKeys[0]));
    for (const KeyName& k : kKeys) {
        lua_pushinteger(L, k.code);
        lua_setfield(L, -2, k.name);
    }
    lua_setglobal(L, "OAPI_KEY");
}

}  // namespace fleet::script::lua
