// What the module without an object counts, shared by the module and the host tests.
#ifndef HOSTTEST_NOOBJECT_H
#define HOSTTEST_NOOBJECT_H

#include <cstdio>
#include <cstdlib>

struct NoObjectCounts {
    int loads = 0;     // load-time constructor runs
    int unloads = 0;   // unload-time destructor runs
    int exits = 0;     // ovcExit calls
};

constexpr const char* kNoObjectCountsEnv = "HOSTTEST_NOOBJECT_COUNTS";

// Test side: publish the counters (null withdraws them).
inline void NoObjectCountsSet(NoObjectCounts* counts) {
    char buf[32] = "";
    if (counts) std::snprintf(buf, sizeof buf, "%p", static_cast<void*>(counts));
#ifdef _WIN32
    _putenv_s(kNoObjectCountsEnv, buf);   // an empty value removes it
#else
    if (counts) setenv(kNoObjectCountsEnv, buf, 1); else unsetenv(kNoObjectCountsEnv);
#endif
}

#endif  // HOSTTEST_NOOBJECT_H
