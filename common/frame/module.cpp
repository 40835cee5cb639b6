// The library attach/detach hook and the version cache shared by every module.
#include "frame/module.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

int g_version = 0;                      // 0 until first computed
frame::ExitHook g_exit_hook = nullptr;  // null when the module exports neither hook
HINSTANCE g_instance = nullptr;

#ifdef _WIN32
frame::ExitHook FindExitHook(HINSTANCE inst) {
    FARPROC p = GetProcAddress(static_cast<HMODULE>(inst), "ExitModule");
    if (!p) p = GetProcAddress(static_cast<HMODULE>(inst), "opcDLLExit");
    return reinterpret_cast<frame::ExitHook>(reinterpret_cast<void*>(p));
}
#else
// The module's own file, found from an address inside it, gives the handle that its exports
// are looked up in. The instance handle is the module's load address, as on Windows.
void* FindSelf(HINSTANCE* inst) {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&FindSelf), &info) || !info.dli_fname) return nullptr;
    *inst = info.dli_fbase;
    return dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_LOCAL);
}

frame::ExitHook FindExitHook(void* self) {
    void* p = dlsym(self, "ExitModule");
    if (!p) p = dlsym(self, "opcDLLExit");
    return reinterpret_cast<frame::ExitHook>(p);
}
#endif

// Process attach: tell the host, then remember the module's own exit hook.
void OnAttach(HINSTANCE inst) {
    g_instance = inst;
    InitLib(inst);
#ifdef _WIN32
    g_exit_hook = FindExitHook(inst);
#endif
}

// Process detach: call the exit hook if the module has one.
void OnDetach() {
    if (g_exit_hook) g_exit_hook(g_instance);
}

}  // namespace

namespace frame {

int CachedModuleVersion() {
    if (g_version == 0) g_version = Date2Int(kInterfaceDate);
    return g_version;
}

ExitHook LoadedExitHook() { return g_exit_hook; }

}  // namespace frame

#ifdef _WIN32
extern "C" BOOL WINAPI DllMain(HINSTANCE hModule, DWORD reason, LPVOID) {
    switch (reason) {
        case DLL_PROCESS_ATTACH: OnAttach(hModule); break;
        case DLL_PROCESS_DETACH: OnDetach(); break;
        default: break;   // thread attach and detach do nothing
    }
    return TRUE;
}
#else
__attribute__((constructor)) static void FrameAttach() {
    HINSTANCE inst = nullptr;
    void* self = FindSelf(&inst);
    OnAttach(inst);
    if (self) {
        g_exit_hook = FindExitHook(self);
        dlclose(self);   // drop the reference that RTLD_NOLOAD added
    }
}

__attribute__((destructor)) static void FrameDetach() { OnDetach(); }
#endif
