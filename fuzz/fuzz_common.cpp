#include "fuzz_common.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "fleet/driver.h"

namespace fuzz {

const char* const kClasses[8] = {"mq36",    "mq36_sm1",   "mq36/ev1",              "mq36/ev2",
                                 "halyard", "spot_light", "amber_kite/tz49_east", "amber_kite/tz49_west"};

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
    std::istringstream in(saved);
    std::string line;
    bool ships = false, block = false;
    while (std::getline(in, line)) {
        if (line == "BEGIN_SHIPS") ships = true;
        else if (line == "END_SHIPS") ships = false;
        else if (ships && !block) block = true;    // the Name:Class line
        else if (ships && line == "END") block = false;
        else if (ships) {
            std::istringstream words(line);
            std::string w;
            while (words >> w) {
                char* end = nullptr;
                const double d = std::strtod(w.c_str(), &end);
                if (end != w.c_str() && *end == '\0' && !std::isfinite(d)) {
                    std::fprintf(stderr, "fuzz: saved a value that is no finite number: %s\n", line.c_str());
                    std::abort();
                }
            }
        }
    }
}

}  // namespace fuzz
