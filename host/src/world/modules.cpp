// Vessel modules: loading a module file and finding its entry points, unloading it when idle.
#ifndef _WIN32
#include <dlfcn.h>
#endif

#include "world/modules.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "world/names.h"
#include "world/text.h"
#include "world/world.h"

namespace fs = std::filesystem;

namespace fleet {
namespace detail {

namespace {

typedef void (*ModuleHookFn)(HINSTANCE);

#ifdef _WIN32
constexpr const char* kModuleSuffix = ".dll";

std::string SystemMessage(DWORD code) {
    char buf[512] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf,
                             sizeof buf, nullptr);
    while (n > 0 && (buf[n - 1] == '\r' || buf[n - 1] == '\n' || buf[n - 1] == ' ')) buf[--n] = 0;
    return n ? std::string(buf) : "error " + std::to_string(code);
}

void* ModuleSymbol(void* lib, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(lib), name));
}
#else
constexpr const char* kModuleSuffix = ".so";

void* ModuleSymbol(void* lib, const char* name) { return dlsym(lib, name); }
#endif

// Whether a function's code lies in this module's file.
bool InModule(const Module* m, void* code) {
    if (!code) return false;
#ifdef _WIN32
    HMODULE h = nullptr;
    return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCSTR>(code), &h) &&
           h == static_cast<HMODULE>(m->library);
#else
    Dl_info info{};
    return dladdr(code, &info) && info.dli_fbase == m->instance;
#endif
}

// A module's start or end hook: its own name, else the older name modules used before it.
ModuleHookFn ModuleHook(void* lib, const char* name, const char* old_name) {
    void* p = ModuleSymbol(lib, name);
    if (!p) p = ModuleSymbol(lib, old_name);
    return reinterpret_cast<ModuleHookFn>(p);
}

}  // namespace

Module* LoadModule(const std::string& name, std::string* error) {
    World& w = W();
    for (auto& m : w.modules)
        if (_stricmp(m->name.c_str(), name.c_str()) == 0) return m.get();
    std::string why;
    if (!ConfinedName(name, &why)) {
        if (error) *error = "module name \"" + Printable(name) + "\" refused: " + why;
        return nullptr;
    }
    std::string file = name;   // '/' and '\\' both separate folders, as in class names
    for (char& c : file)
        if (c == '\\') c = '/';
    std::string path = (fs::path(w.root) / "Modules" / (file + kModuleSuffix)).string();
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        if (error) *error = "module " + Printable(name) + " not found: " + Printable(path);
        return nullptr;
    }
    std::size_t before = w.initlib.size();
#ifdef _WIN32
    // The loader runs the module's DllMain, and with it InitLib, before LoadLibrary returns.
    HMODULE lib = LoadLibraryA(fs::path(path).make_preferred().string().c_str());
    if (!lib) {
        if (error) *error = "cannot load module " + path + ": " + SystemMessage(GetLastError());
        return nullptr;
    }
#else
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        if (error) *error = "cannot load module " + path + ": " + dlerror();
        return nullptr;
    }
#endif
    auto m = std::make_unique<Module>();
    m->name = name;
    m->path = path;
    m->library = lib;
    m->ovcInit = reinterpret_cast<VESSEL* (*)(OBJHANDLE, int)>(ModuleSymbol(lib, "ovcInit"));
    m->ovcExit = reinterpret_cast<void (*)(VESSEL*)>(ModuleSymbol(lib, "ovcExit"));
    m->ModuleDate = reinterpret_cast<const char* (*)()>(ModuleSymbol(lib, "ModuleDate"));
    m->GetModuleVersion = reinterpret_cast<int (*)()>(ModuleSymbol(lib, "GetModuleVersion"));
    m->InitModule = ModuleHook(lib, "InitModule", "opcDLLInit");
    m->ExitModule = ModuleHook(lib, "ExitModule", "opcDLLExit");
#ifdef _WIN32
    m->instance = lib;   // a module's HMODULE is the instance handle its DllMain got
#else
    Dl_info info{};
    void* probe = m->ovcInit ? reinterpret_cast<void*>(m->ovcInit) : reinterpret_cast<void*>(m->ModuleDate);
    if (!probe) probe = reinterpret_cast<void*>(m->InitModule);
    if (probe && dladdr(probe, &info)) m->instance = info.dli_fbase;
#endif
    for (std::size_t i = before; i < w.initlib.size(); ++i)
        if (w.initlib[i] == m->instance) ++m->initlib_calls;
    Module* raw = m.get();
    w.modules.push_back(std::move(m));
    // The module's own start, once, after its attach hook and before any vessel of it exists.
    if (raw->InitModule) {
        raw->InitModule(raw->instance);
        ++raw->initmodule_calls;
    }
    return raw;
}

void UnloadModule(Module* m) {
    World& w = W();
    auto it = std::find_if(w.modules.begin(), w.modules.end(), [m](const auto& p) { return p.get() == m; });
    if (it == w.modules.end()) return;
    // A pending input box whose callback is this module's code closes before the code goes.
    if (w.box.open && InModule(m, reinterpret_cast<void*>(w.box.callback))) {
        Log(Event::kBoxCancelled, w.box.title);
        w.box = InputBox{};
    }
    // The module's own end, once, while the host still holds it and before its code goes.
    if (m->ExitModule) m->ExitModule(m->instance);
    void* lib = m->library;
    w.modules.erase(it);
#ifdef _WIN32
    if (lib) FreeLibrary(static_cast<HMODULE>(lib));
#else
    if (lib) dlclose(lib);
#endif
}

void UnloadIdleModules() {
    World& w = W();
    for (std::size_t i = 0; i < w.modules.size();) {
        Module* m = w.modules[i].get();
        if (m->vessels <= 0 && !m->pinned) {
            UnloadModule(m);
        } else {
            ++i;
        }
    }
}

}  // namespace detail
}  // namespace fleet
