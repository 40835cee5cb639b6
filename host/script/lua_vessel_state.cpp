// The v: methods that read how a vessel's mechanisms stand: animation states, and the vessel's
// own block of the scenario the host would save now, as lines or as the values of one line.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "VesselAPI.h"
#include "lua_api.h"
#include "state_lines.h"

namespace fleet::script::lua {

namespace {

// A negative id gives -1.0 without asking the vessel, because the cast to UINT would turn -1 into
// a huge index.
int v_get_animation(lua_State* L) {
    VESSEL* v = iface(L);
    lua_Integer id = luaL_checkinteger(L, 2);
    lua_pushnumber(L, id >= 0 ? v->GetAnimation(static_cast<UINT>(id)) : -1.0);
    return 1;
}

// The vessel's own block of the scenario the host would save now.
bool saved_lines(const std::string& name, std::vector<std::string>& out) {
    // Each call saves and parses the whole scenario, so it is not cheap. The first block with this
    // name wins, and out is left untouched when none matches.
    for (auto& [n, lines] : state_lines_by_vessel(fleet::save_scenario_text())) {
        if (n == name) {
            out = lines;
            return true;
        }
    }
    return false;
}

int v_state_lines(lua_State* L) {
    Vessel* v = check_vessel(L, 1);
    {
        std::vector<std::string> lines;
        // The result can be ignored: with no block, lines stays empty and the script gets an empty
        // table, not nil.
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
            // The lengths are compared first because std::equal reads as many characters from tag
            // as first has. The match ignores case but takes the whole word: "gear" finds "GEAR
            // 1", not "GEARS 1".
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
                // A token counts as an integer only if strtoll consumes all of it. "3" becomes an
                // integer, "0.5" stops at the point and becomes a float below, and "up" stays a
                // string.
                long long n = std::strtoll(tok.c_str(), &end, 10);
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
    // nil means that no line has the tag; a line with the tag alone gives an empty table.
    if (!found) lua_pushnil(L);
    return 1;
}

}  // namespace

const luaL_Reg kStateMethods[] = {
    {"get_animation", v_get_animation},
    {"state_lines", v_state_lines},
    {"state_values", v_state_values},
    {nullptr, nullptr},
};

}  // namespace fleet::script::lua
