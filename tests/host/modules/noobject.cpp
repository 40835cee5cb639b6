// A module whose ovcInit makes no object: its class flies as a plain vessel defined by its cfg.
// It counts its loads, unloads and ovcExit calls in counters that the test publishes in the
// environment (HOSTTEST_NOOBJECT_COUNTS, the address in hex), as the probe module does.
#include <cstdint>
#include <cstdlib>

#include "Orbitersdk.h"
#include "noobject.h"

namespace {

NoObjectCounts* Counts() {
    const char* s = std::getenv(kNoObjectCountsEnv);
    if (!s || !*s) return nullptr;
    return reinterpret_cast<NoObjectCounts*>(static_cast<std::uintptr_t>(std::strtoull(s, nullptr, 16)));
}

__attribute__((constructor)) void Loaded() {
    if (NoObjectCounts* c = Counts()) ++c->loads;
}
__attribute__((destructor)) void Unloaded() {
    if (NoObjectCounts* c = Counts()) ++c->unloads;
}

}  // namespace

DLLCLBK VESSEL* ovcInit(OBJHANDLE, int) { return nullptr; }
DLLCLBK void ovcExit(VESSEL*) {
    if (NoObjectCounts* c = Counts()) ++c->exits;
}
DLLCLBK const char* ModuleDate() { return "Aug 30 2010"; }
DLLCLBK int GetModuleVersion() { return 100830; }
