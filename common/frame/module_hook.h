// The library attach hook of a vessel module: on attach it tells the host the module's instance
// (InitLib). It is the frame's own (it needs nothing but OrbiterAPI.h), compiled into exactly one
// source of a module: the module frame's entry-point source, or, for a module without the frame,
// the one that defines ORBITER_MODULE before including this project's Orbitersdk.h (through
// ModuleHook.h).
//
// The module's own start and end hooks (InitModule and ExitModule) are not called from here:
// the host calls them after loading the module and before unloading it, on every platform, as
// the simulator does.
//
// On Windows the hook is the module's DllMain, and the instance is its HMODULE. Elsewhere it is
// a load-time constructor, and the instance is the module's load address.
#ifndef ORBITER_MODULE_HOOK_H
#define ORBITER_MODULE_HOOK_H

#include "OrbiterAPI.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#ifdef _WIN32
extern "C" BOOL WINAPI DllMain(HINSTANCE hModule, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) InitLib(hModule);   // the other reasons do nothing
    return TRUE;
}
#else
namespace {

// The module's load address, found from an address inside it.
HINSTANCE OrbiterModuleInstance() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&OrbiterModuleInstance), &info)) return nullptr;
    return info.dli_fbase;
}

}  // namespace

__attribute__((constructor)) static void OrbiterModuleAttach() { InitLib(OrbiterModuleInstance()); }
#endif

#endif  // ORBITER_MODULE_HOOK_H
