// The host's own `fleet` table, what a headless host offers beyond the simulator's Lua names:
// the HUD as drawn and its pictures, scene pictures, checks for the run report, notes and input
// boxes, keys held across frames, the vessel list, placing, creating and deleting vessels,
// gravity, the frame count, warnings, the camera and the host root.
#include <string>
#include <vector>

#include "hud_picture.h"
#include "lua_api.h"
#include "text.h"

namespace fleet::script::lua {

namespace {

// Returns a list with one table per text the HUD draws, in drawing order as draw_hud gives it. An
// argument that is absent or nil takes its default: the configured width and height, and mode 1.
int fleet_hud_draw(lua_State* L) {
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
            // The text goes to Lua twice: here as UTF-8, and below as the bytes the HUD was given.
            // The raw copy is pushed with its length, so a zero byte in it does not cut it short.
            std::string utf8 = cp1252_to_utf8(t.text);
            lua_pushstring(L, utf8.c_str());
        }
        lua_setfield(L, -2, "text");
        lua_pushlstring(L, t.text.data(), t.text.size());
        lua_setfield(L, -2, "raw");
        lua_pushinteger(L, t.x);
        lua_setfield(L, -2, "x");
        lua_pushinteger(L, t.y);
        lua_setfield(L, -2, "y");
        lua_pushinteger(L, t.colour);
        lua_setfield(L, -2, "colour");
        // Takes the finished line table off the stack, which leaves the list on top for the next
        // round. The count is raised first, so the list starts at 1 as Lua lists do.
        lua_rawseti(L, -2, ++i);
    }
    return 1;
}
// fleet.check(ok, text [, line]): records a check the script made, for the run report, and
// prints `line` (when given) as term.out would; returns ok.
int fleet_check(lua_State* L) {
    // Lua's truth rules apply: nil, false and a missing argument fail the check, while 0 and an
    // empty string pass it. The script gets back this boolean, not the value it gave.
    const bool ok = lua_toboolean(L, 1) != 0;
    const char* what = luaL_optstring(L, 2, "");
    // A missing line stays null down to the engine's check, which can thus tell "print nothing"
    // from an empty line.
    const char* line = luaL_optstring(L, 3, nullptr);
    {
        // Where the check was made: as the caller says (a helper passes its own caller's
        // place), else the line that called.
        std::string where;
        if (lua_isstring(L, 4)) {
            where = lua_tostring(L, 4);
        } else {
            // Level 1 is the function that called fleet.check. luaL_where gives its place in the
            // form "a.lua:12: ", and the loop below trims that to "a.lua:12". Without line
            // information the string is empty, hence the test before back().
            luaL_where(L, 1);
            where = lua_tostring(L, -1);
            lua_pop(L, 1);
            while (!where.empty() && (where.back() == ' ' || where.back() == ':')) where.pop_back();
        }
        std::string w = what, l = line ? line : "";
        engine(L)->check(ok, w, line ? &l : nullptr, where);
    }
    lua_pushboolean(L, ok);
    return 1;
}
// Takes a picture named by the first argument and pushes its path, or raises the error the
// picture gave. The strings are gone before luaL_error jumps, so nothing of them is skipped.
template <class Take>
int push_picture(lua_State* L, Take take) {
    const char* name = luaL_optstring(L, 1, "");
    // Declared outside the block because it must outlive the strings: it decides afterwards
    // whether the value on the stack is a path or an error message.
    bool ok;
    {
        std::string error;
        // An empty path is the sign of failure, and then the text in error is used. Each caller's
        // take has to keep to this.
        const std::string path = take(name, &error);
        ok = !path.empty();
        if (ok) lua_pushlstring(L, path.data(), path.size());
        else lua_pushlstring(L, error.data(), error.size());
    }
    // The message is read back from the Lua stack, where it outlives the C++ strings. It goes
    // through "%s" so that a percent sign in it is not taken for a format.
    return ok ? 1 : luaL_error(L, "%s", lua_tostring(L, -1));
}
// Gives nil when the host was configured without a scene_shot function, so a script can tell "no
// scene pictures here" from a picture that failed, which raises an error.
int fleet_scene_picture(lua_State* L) {
    Engine* e = engine(L);
    if (!e->config().scene_shot) {
        lua_pushnil(L);
        return 1;
    }
    return push_picture(L, [e](const char* name, std::string* error) { return e->config().scene_shot(name, error); });
}
// Like fleet_scene_picture, gives nil when the host has no picture taker. The size is the
// configured HUD size and cannot be chosen by the script, unlike in fleet_hud_draw.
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
int fleet_annotations(lua_State* L) {
    std::vector<const Annotation*> notes = fleet::annotations();
    lua_createtable(L, static_cast<int>(notes.size()), 0);
    int i = 0;
    for (const Annotation* a : notes) {
        // Empty slots are skipped without raising i, so the Lua list has no holes: a note, a null
        // and a note become entries 1 and 2.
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
        // The colour is a table of its own, built on top of the note's table. The last setfield of
        // the group stores it in the note and takes it off the stack, so the rawseti after it
        // finds the note on top.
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
// Returns the title and the preset text of the open box, or a single nil when none is open, so
// testing the first result is enough.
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
// Raises an error when no box is open, so that a script which answers too early or twice notices
// it. Otherwise passes on what answer_input_box returned.
int fleet_answer_inputbox(lua_State* L) {
    const char* text = luaL_checkstring(L, 1);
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
// Takes any number of key codes and works in three passes: check all, write one note, then hold
// all. Since check_key raises on a bad code, hold_key(65, 999) holds nothing at all. The checks
// also stand outside the block, where no string exists yet that the jump would skip. Without
// arguments it does nothing and leaves no note.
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
// Checks all codes before it releases the first, as fleet_hold_key does, so a bad code leaves the
// held keys as they were. It writes no note.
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
// A missing velocity is passed on as zero: the vessel does not keep the one it had. All arguments
// are read before the vessel is moved, so a malformed vector raises with nothing changed.
int fleet_place(lua_State* L) {
    Vessel* v = arg_vessel(L, 1);
    VECTOR3 pos = check_vec(L, 2);
    VECTOR3 vel = lua_isnoneornil(L, 3) ? _V(0, 0, 0) : check_vec(L, 3);
    fleet::place(handle_of(v), pos, vel);
    return 0;
}
// clbkGeneric(msgid, prm) of a vessel, and its answer.
int fleet_generic(lua_State* L) {
    Vessel* v = arg_vessel(L, 1);
    const lua_Integer msgid = luaL_checkinteger(L, 2), prm = luaL_optinteger(L, 3, 0);
    lua_pushinteger(L, fleet::send_generic(handle_of(v), static_cast<int>(msgid), static_cast<int>(prm)));
    return 1;
}
// oapiRand's seed for this run.
int fleet_seed(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(fleet::seed()));
    return 1;
}
// By Lua's truth rules, set_gravity() and set_gravity(nil) pass false, but set_gravity(0) passes
// true.
int fleet_set_gravity(lua_State* L) {
    fleet::set_gravity(lua_toboolean(L, 1));
    return 0;
}
// The position is read before the vessel is created, so a malformed vector raises without leaving
// a new vessel behind. A failed creation gives nil instead of an error, and the placing is then
// skipped.
int fleet_create_vessel(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    const char* cls = luaL_checkstring(L, 2);
    bool has_pos = !lua_isnoneornil(L, 3);
    VECTOR3 pos = has_pos ? check_vec(L, 3) : _V(0, 0, 0);
    OBJHANDLE h = fleet::create_vessel(std::string(name), std::string(cls));
    if (h && has_pos) fleet::place(h, pos);
    push_vessel(L, h ? fleet::vessel(h) : nullptr);
    return 1;
}
int fleet_delete_vessel(lua_State* L) {
    Vessel* v = arg_vessel(L, 1);
    lua_pushboolean(L, fleet::delete_vessel(handle_of(v)));
    return 1;
}
// The same counter that proc.wait_frames and proc.skip measure their waits against.
int fleet_frame(lua_State* L) {
    lua_pushinteger(L, engine(L)->frames());
    return 1;
}
// Copies the host's list into new tables: warnings that come later do not show up in a table a
// script already has, and reading does not clear the list.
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
// Arguments are not read: a script gets the host's answer and cannot set it from here.
int fleet_show_grapple_points(lua_State* L) {
    lua_pushboolean(L, fleet::show_grapple_points());
    return 1;
}
int fleet_set_camera_mode(lua_State* L) {
    fleet::set_camera_mode(static_cast<int>(luaL_checkinteger(L, 1)));
    return 0;
}
// The folder allowed_file measures against when an untrusted script reads a file.
int fleet_root(lua_State* L) {
    lua_pushstring(L, fleet::root().c_str());
    return 1;
}

// The null pair marks the end for luaL_setfuncs and must stay last. The functions are registered
// without upvalues, so those that need the engine fetch it with engine(L).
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
    {"generic", fleet_generic},
    {"seed", fleet_seed},
    {"create_vessel", fleet_create_vessel},
    {"delete_vessel", fleet_delete_vessel},
    {"frame", fleet_frame},
    {"warnings", fleet_warnings},
    {"show_grapple_points", fleet_show_grapple_points},
    {"set_camera_mode", fleet_set_camera_mode},
    {"root", fleet_root},
    {nullptr, nullptr},
};

}  // namespace

void open_fleet(lua_State* L, Engine* e) { new_lib(L, "fleet", kFleetLib, e); }

}  // namespace fleet::script::lua
