// The library attach hook and the version cache shared by every module. The hook is the
// one a module gets from Orbitersdk.h with ORBITER_MODULE: it is compiled in here once for all
// the modules built on the frame.
#include "frame/module.h"

#include "frame/module_hook.h"

namespace {

int g_version = 0;   // 0 until first computed

}  // namespace

namespace frame {

int CachedModuleVersion() {
    if (g_version == 0) g_version = Date2Int(kInterfaceDate);
    return g_version;
}

}  // namespace frame
