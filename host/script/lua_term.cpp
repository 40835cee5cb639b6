// The `term` table and print: the script's output, a line at a time, to the engine's printer.
#include <string>

#include "lua_api.h"

namespace fleet::script::lua {

namespace {

int term_out(lua_State* L) {
    const char* s = luaL_tolstring(L, 1, nullptr);
    {
        std::string text = s;
        engine(L)->config().print(text);
    }
    return 0;
}
int lua_print(lua_State* L) {
    const int n = lua_gettop(L);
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

const luaL_Reg kTermLib[] = {
    {"out", term_out},
    {nullptr, nullptr},
};

}  // namespace

void open_term(lua_State* L, Engine* e) { new_lib(L, "term", kTermLib, e); }

void open_print(lua_State* L, Engine*) {
    lua_pushcfunction(L, lua_print);
    lua_setglobal(L, "print");
}

}  // namespace fleet::script::lua
