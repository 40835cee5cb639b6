// What scripts may load and reach. Every script runs Lua text only: load, loadfile, dofile and
// require refuse precompiled chunks (which can break the interpreter's memory safety), and no C
// library is ever loaded. These guards are C functions without upvalues, so that the debug
// library finds no unguarded loader behind them. require searches only the engine's script
// folders (never package.path, the current folder or LUA_PATH). The debug library cannot
// replace the host's hook (the instruction and wall-clock limits), the upvalues of a C function
// or the locals of a C function's frame, each of which can break the interpreter. os.exit ends
// the run as oapi.exit does, and os.setlocale only reads: numbers are read and written the same
// way whatever a script does.
//
// An untrusted script (one a scenario file names) gets less: no debug library beyond
// debug.getinfo and debug.traceback, no process or shell access (os.execute, io.popen,
// os.remove, os.rename, os.tmpname, os.getenv), and files only for reading under the host root
// and for writing under the folders the engine is given (the run's outputs). docs/scripting.md.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "lua_api.h"

namespace fleet::script::lua {

namespace {

namespace fs = std::filesystem;

// ----- Lua text only -------------------------------------------------------------------------

// Whether a load's `mode` argument (absent: any kind) lets text in.
bool allows_text(lua_State* L, int idx) { return std::strchr(luaL_optstring(L, idx, "bt"), 't') != nullptr; }

int refuse_binary(lua_State* L) {
    luaL_pushfail(L);
    lua_pushliteral(L, "only Lua text is loaded");
    return 2;
}

// The loaded chunk (with the `env` argument, when given, as its environment), or fail and the
// message.
int load_result(lua_State* L, int status, int env) {
    if (status != LUA_OK) {
        luaL_pushfail(L);
        lua_insert(L, -2);
        return 2;
    }
    if (env != 0) {
        lua_pushvalue(L, env);
        if (!lua_setupvalue(L, -2, 1)) lua_pop(L, 1);
    }
    return 1;
}

// load's reader function keeps the piece it returned in this stack slot while Lua reads it.
constexpr int kReaderSlot = 5;

const char* read_pieces(lua_State* L, void*, size_t* size) {
    luaL_checkstack(L, 2, "too many nested functions");
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        *size = 0;
        return nullptr;
    }
    if (!lua_isstring(L, -1)) luaL_error(L, "reader function must return a string");
    lua_replace(L, kReaderSlot);
    return lua_tolstring(L, kReaderSlot, size);
}

int text_load(lua_State* L) {
    size_t len = 0;
    const char* s = lua_tolstring(L, 1, &len);
    const int env = !lua_isnone(L, 4) ? 4 : 0;
    if (!allows_text(L, 3)) return refuse_binary(L);
    int status;
    if (s) {
        const char* name = luaL_optstring(L, 2, s);
        status = luaL_loadbufferx(L, s, len, name, "t");
    } else {
        const char* name = luaL_optstring(L, 2, "=(load)");
        luaL_checktype(L, 1, LUA_TFUNCTION);
        lua_settop(L, kReaderSlot);
        status = lua_load(L, read_pieces, nullptr, name, "t");
    }
    return load_result(L, status, env);
}

// Whether an untrusted script may open `path` (reading, or writing when `write`); else false
// with the reason pushed.
bool may_open(lua_State* L, const char* path, bool write);

int text_loadfile(lua_State* L) {
    const char* file = luaL_optstring(L, 1, nullptr);
    const int env = !lua_isnone(L, 3) ? 3 : 0;
    if (!allows_text(L, 2)) return refuse_binary(L);
    if (!may_open(L, file, false)) {
        luaL_pushfail(L);
        lua_insert(L, -2);
        return 2;
    }
    return load_result(L, luaL_loadfilex(L, file, "t"), env);
}

int dofile_done(lua_State* L, int, lua_KContext) { return lua_gettop(L) - 1; }

int text_dofile(lua_State* L) {
    const char* file = luaL_optstring(L, 1, nullptr);
    lua_settop(L, 1);
    if (!may_open(L, file, false)) return lua_error(L);
    if (luaL_loadfilex(L, file, "t") != LUA_OK) return lua_error(L);
    lua_callk(L, 0, LUA_MULTRET, 0, dofile_done);
    return dofile_done(L, 0, 0);
}

bool readable(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// require's searcher for Lua files: NAME (dots as folders) as FOLDER/NAME.lua or
// FOLDER/lib/NAME.lua, for each of the engine's script folders in turn. The folders are never
// put into a search template, so that a ';' or '?' in them is only a character of a name.
int search_script_folders(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    lua_settop(L, 1);
    {
        std::string file = name;
        for (char& c : file)
            if (c == '.') c = '/';
        // A backslash or a drive would leave the folders on Windows.
        if (file.find_first_of("\\:") != std::string::npos) {
            lua_pushliteral(L, "\n\tno module name with '\\' or ':'");
            return 1;
        }
        std::string tried;
        for (const std::string& folder : engine(L)->module_paths()) {
            for (const char* sub : {"/", "/lib/"}) {
                const std::string path = folder + sub + file + ".lua";
                if (readable(path)) {
                    lua_pushstring(L, path.c_str());
                    break;
                }
                tried += "\n\tno file '" + path + "'";
            }
            if (lua_gettop(L) == 2) break;
        }
        if (lua_gettop(L) == 1) {
            lua_pushstring(L, tried.c_str());
            return 1;
        }
    }
    if (luaL_loadfilex(L, lua_tostring(L, 2), "t") != LUA_OK)
        return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", name, lua_tostring(L, 2),
                          lua_tostring(L, -1));
    lua_pushvalue(L, 2);
    return 2;
}

int no_c_library(lua_State* L) {
    luaL_pushfail(L);
    lua_pushliteral(L, "scripts load no C libraries");
    lua_pushliteral(L, "absent");
    return 3;
}

// ----- the debug library's guards ------------------------------------------------------------

int no_hook(lua_State* L) { return luaL_error(L, "the hook belongs to the host (its limits): scripts cannot set it"); }

// debug.setupvalue for Lua functions only: a C function's upvalues hold its own state.
int set_upvalue(lua_State* L) {
    luaL_checkany(L, 3);
    luaL_checktype(L, 1, LUA_TFUNCTION);
    if (lua_iscfunction(L, 1)) return luaL_argerror(L, 1, "the upvalues of a C function cannot be changed");
    const int n = static_cast<int>(luaL_checkinteger(L, 2));
    lua_settop(L, 3);
    const char* name = lua_setupvalue(L, 1, n);
    if (!name) return 0;
    lua_pushstring(L, name);
    return 1;
}

// debug.setlocal ([thread,] level, n, value) for the frames of Lua functions only: a C
// function's frame holds values it points into.
int set_local(lua_State* L) {
    int arg = 0;
    lua_State* co = L;
    if (lua_isthread(L, 1)) {
        co = lua_tothread(L, 1);
        arg = 1;
    }
    const int level = static_cast<int>(luaL_checkinteger(L, arg + 1));
    const int n = static_cast<int>(luaL_checkinteger(L, arg + 2));
    luaL_checkany(L, arg + 3);
    lua_Debug ar;
    if (!lua_getstack(co, level, &ar)) return luaL_argerror(L, arg + 1, "level out of range");
    lua_getinfo(co, "S", &ar);
    if (std::strcmp(ar.what, "C") == 0) return luaL_argerror(L, arg + 1, "the frame of a C function cannot be changed");
    lua_settop(L, arg + 3);
    lua_xmove(L, co, 1);
    const char* name = lua_setlocal(co, &ar, n);
    if (!name) lua_pop(co, 1);
    lua_pushstring(L, name);
    return 1;
}

// ----- the process ---------------------------------------------------------------------------

// os.exit(code): as oapi.exit (true is 0, false is 1), the outputs written as for any end.
int os_exit(lua_State* L) {
    lua_Integer code = 0;
    if (lua_isboolean(L, 1)) code = lua_toboolean(L, 1) ? 0 : 1;
    else code = luaL_optinteger(L, 1, 0);
    if (code < 0 || code > 255) return luaL_argerror(L, 1, "an exit code from 0 to 255");
    engine(L)->request_exit(static_cast<int>(code));
    return lua_yield(L, 0);
}

// os.setlocale reads the locale and never changes it.
int os_setlocale(lua_State* L) {
    if (!lua_isnoneornil(L, 1)) return luaL_error(L, "scripts cannot change the locale");
    lua_pushstring(L, "C");
    return 1;
}

int refused(lua_State* L) { return luaL_error(L, "scripts named by a scenario have no process or shell access"); }

// ----- files of an untrusted script ----------------------------------------------------------

// Whether `path` lies in `folder` once both are made absolute and their links and '..' parts
// resolved as far as they exist.
bool within(const std::string& path, const std::string& folder) {
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) return false;
    const fs::path f = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    if (ec) return false;
    auto pi = p.begin();
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
        if (fi->empty()) continue;   // the trailing "" of a folder given with a slash
        if (pi == p.end() || *pi != *fi) return false;
    }
    return true;
}

bool may_open(lua_State* L, const char* path, bool write) {
    if (!path && engine(L)->config().trusted) return true;
    std::string why;
    const bool ok = path ? allowed_file(*engine(L), path, write, &why) : false;
    if (!path) lua_pushliteral(L, "a script named by a scenario reads no standard input");
    else if (!ok) lua_pushstring(L, why.c_str());
    return ok;
}

bool writes(const char* mode) { return std::strpbrk(mode, "wa+") != nullptr; }

// io.open, io.lines, io.input and io.output with a file name, checked; the library's own
// functions do the rest (kept as the guards' upvalues is safe: they open only what is allowed
// here, and a script that replaces them changes only its own copy).
int guarded_open(lua_State* L) {
    const char* path = luaL_checkstring(L, 1);
    const char* mode = luaL_optstring(L, 2, "r");
    if (!may_open(L, path, writes(mode))) {
        luaL_pushfail(L);
        lua_insert(L, -2);
        lua_pushinteger(L, EACCES);
        return 3;
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// io.lines, io.input and io.output: a file name argument is checked (reading for the first two).
int guarded_by_name(lua_State* L) {
    const bool write = lua_toboolean(L, lua_upvalueindex(2));
    if (lua_type(L, 1) == LUA_TSTRING && !may_open(L, lua_tostring(L, 1), write)) return lua_error(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

void wrap_io(lua_State* L, const char* name, lua_CFunction guard, bool write) {
    lua_getfield(L, -1, name);
    lua_pushboolean(L, write);
    lua_pushcclosure(L, guard, 2);
    lua_setfield(L, -2, name);
}

void set(lua_State* L, const char* name, lua_CFunction f) {
    lua_pushcfunction(L, f);
    lua_setfield(L, -2, name);
}

}  // namespace

bool allowed_file(const Engine& e, const std::string& path, bool write, std::string* why) {
    if (e.config().trusted) return true;
    bool ok = !write && within(path, fleet::root());
    for (const std::string& folder : e.config().write_folders) ok = ok || within(path, folder);
    if (!ok && why)
        *why = path + ": a script named by a scenario " +
               (write ? "writes only under the run's output folders"
                      : "reads only under the host root and the run's output folders");
    return ok;
}

void open_sandbox(lua_State* L, bool trusted) {
    lua_pushcfunction(L, text_load);
    lua_setglobal(L, "load");
    lua_pushcfunction(L, text_loadfile);
    lua_setglobal(L, "loadfile");
    lua_pushcfunction(L, text_dofile);
    lua_setglobal(L, "dofile");

    lua_getglobal(L, "package");
    lua_pushliteral(L, "");
    lua_setfield(L, -2, "path");
    lua_pushliteral(L, "");
    lua_setfield(L, -2, "cpath");
    set(L, "loadlib", no_c_library);
    lua_getfield(L, -1, "searchers");
    lua_pushcfunction(L, search_script_folders);
    lua_rawseti(L, -2, 2);
    lua_pushnil(L);
    lua_rawseti(L, -2, 4);
    lua_pushnil(L);
    lua_rawseti(L, -2, 3);
    lua_pop(L, 2);

    lua_getglobal(L, "os");
    set(L, "exit", os_exit);
    set(L, "setlocale", os_setlocale);
    if (!trusted)
        for (const char* name : {"execute", "remove", "rename", "tmpname", "getenv"}) set(L, name, refused);
    lua_pop(L, 1);

    if (trusted) {
        lua_getglobal(L, "debug");
        set(L, "sethook", no_hook);
        set(L, "setupvalue", set_upvalue);
        set(L, "setlocal", set_local);
        lua_pop(L, 1);
        return;
    }
    // The rest of the untrusted set: the debug library's two readers, files checked.
    lua_getglobal(L, "debug");
    lua_createtable(L, 0, 2);
    for (const char* name : {"getinfo", "traceback"}) {
        lua_getfield(L, -2, name);
        lua_setfield(L, -2, name);
    }
    lua_setglobal(L, "debug");
    lua_pop(L, 1);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaded");
    lua_getglobal(L, "debug");
    lua_setfield(L, -2, "debug");
    lua_pop(L, 2);

    lua_getglobal(L, "io");
    set(L, "popen", refused);
    lua_getfield(L, -1, "open");
    lua_pushcclosure(L, guarded_open, 1);
    lua_setfield(L, -2, "open");
    wrap_io(L, "lines", guarded_by_name, false);
    wrap_io(L, "input", guarded_by_name, false);
    wrap_io(L, "output", guarded_by_name, true);
    lua_pop(L, 1);
}

}  // namespace fleet::script::lua
