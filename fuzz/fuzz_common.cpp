#include "fuzz_common.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "fleet/driver.h"
#include "saved_values.h"

namespace fuzz {

void Init() {
    fleet::set_root(FLEET_FUZZ_ROOT);
    // Held open here, a module's file stays mapped when the host lets it go, and loading it again
    // is cheap.
    for (const char* m : {"mq36", "mq36_sm1", "mq36_ev1", "mq36_ev2", "halyard", "pad_beacon", "tz49_east", "tz49_west"}) {
        const std::string path = std::string(FLEET_FUZZ_ROOT) + "/Modules/" + m + ".so";
        if (!dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            std::fprintf(stderr, "fuzz: cannot load %s: %s\n", path.c_str(), dlerror());
            std::abort();
        }
    }
    Reset();
}

void Reset() {
    fleet::reset();
    fleet::set_root(FLEET_FUZZ_ROOT);
    fleet::set_gravity(false);
}

void Forget() {
    fleet::clear_warnings();
    fleet::clear_events();
}

void CheckFinite(const std::string& saved) {
    const std::string bad = FirstNonFiniteLine(saved);
    if (bad.empty()) return;
    std::fprintf(stderr, "fuzz: saved a value that is no finite number: %s\n", bad.c_str());
    std::abort();
}

}  // namespace fuzz
