// The library attach/detach hook of a vessel module: on attach it tells the host the module's
// instance (InitLib), on detach it calls the module's own ExitModule, else opcDLLExit, when the
// module exports one. It is the frame's own (it needs nothing but OrbiterAPI.h), compiled into
// exactly one source of a module: the module frame's entry-point source, or, for a module
// without the frame, the one that defines ORBITER_MODULE before including this project's
// Orbitersdk.h (through ModuleHook.h).
//
// On Windows the hook is the module's DllMain, and the instance is its HMODULE. Elsewhere it is
// a load-time constructor and an unload-time destructor, and the instance is the module's load
// address.
#ifndef ORBITER_MODULE_HOOK_H
#define ORBITER_MODULE_HOOK_H

#include "OrbiterAPI.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

typedef void (*OrbiterModuleExitHook)(HINSTANCE);

struct OrbiterModuleHookState {
    HINSTANCE instance = nullptr;
    OrbiterModuleExitHook exit_hook = nullptr;   // null when the module exports neither hook
};

OrbiterModuleHookState& OrbiterModuleHook() {
    static OrbiterModuleHookState state;
    return state;
}

#ifdef _WIN32
OrbiterModuleExitHook OrbiterModuleFindExitHook(HINSTANCE inst) {
    FARPROC p = GetProcAddress(static_cast<HMODULE>(inst), "ExitModule");
    if (!p) p = GetProcAddress(static_cast<HMODULE>(inst), "opcDLLExit");
    return reinterpret_cast<OrbiterModuleExitHook>(reinterpret_cast<void*>(p));
}
#else
// The module's own file, found from an address inside it, gives the handle that its exports
// are looked up in.
void* OrbiterModuleFindSelf(HINSTANCE* inst) {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&OrbiterModuleFindSelf), &info) || !info.dli_fname) return nullptr;
    *inst = info.dli_fbase;
    return dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_LOCAL);
}

OrbiterModuleExitHook OrbiterModuleFindExitHook(void* self) {
    void* p = dlsym(self, "ExitModule");
    if (!p) p = dlsym(self, "opcDLLExit");
    return reinterpret_cast<OrbiterModuleExitHook>(p);
}
#endif

void OrbiterModuleDetach() {
    OrbiterModuleHookState& s = OrbiterModuleHook();
    if (s.exit_hook) s.exit_hook(s.instance);
}

}  // namespace

#ifdef _WIN32
extern "C" BOOL WINAPI DllMain(HINSTANCE hModule, DWORD reason, LPVOID) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            OrbiterModuleHook().instance = hModule;
            InitLib(hModule);
            OrbiterModuleHook().exit_hook = OrbiterModuleFindExitHook(hModule);
            break;
        case DLL_PROCESS_DETACH: OrbiterModuleDetach(); break;
        default: break;   // thread attach and detach do nothing
    }
    return TRUE;
}
#else
__attribute__((constructor)) static void OrbiterModuleAttach() {
    OrbiterModuleHookState& s = OrbiterModuleHook();
    void* self = OrbiterModuleFindSelf(&s.instance);
    InitLib(s.instance);
    if (self) {
        s.exit_hook = OrbiterModuleFindExitHook(self);
        dlclose(self);   // drop the reference that RTLD_NOLOAD added
    }
}

__attribute__((destructor)) static void OrbiterModuleDetachAtUnload() { OrbiterModuleDetach(); }
#endif

#endif  // ORBITER_MODULE_HOOK_H
