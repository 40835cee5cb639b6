// The conformance suite's libFuzzer target for one module (fleet_add_conformance_tests, with
// clang): any bytes as a vessel's scenario lines, the first byte choosing which of the module's
// classes; the vessel loaded, saved (no value that is no finite number), flown two frames (no
// mass below zero) and its HUD drawn. Seeds: the blocks of the module's classes in the root's
// scenarios (fleet_conformance --seeds). Built by the add-on's own build from the kit's sources,
// with FUZZ_ROOT and FUZZ_MODULE defined.
#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "conformance.h"
#include "fleet/driver.h"
#include "saved_values.h"

namespace {

std::vector<std::string> g_classes;

void Reset() {
    fleet::reset();
    fleet::set_root(FUZZ_ROOT);
    fleet::set_gravity(false);
}

[[noreturn]] void Finding(const std::string& what) {
    std::fprintf(stderr, "fleet fuzz: %s\n", what.c_str());
    std::abort();
}

}  // namespace

// fleet_conformance's own helpers, which the class lookup shares; a finding aborts instead.
namespace fleet::conformance {
void doing(const std::string&) {}
bool Fail(const std::string& what) { Finding(what); }
std::string leave(const Subject&, const std::string&, const std::string&) { return ""; }
}  // namespace fleet::conformance

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_classes = fleet::conformance::module_classes(FUZZ_ROOT, FUZZ_MODULE);
    if (g_classes.empty()) Finding("no class of " FUZZ_ROOT "/Config names the module " FUZZ_MODULE);
    // Held open here, the module's file stays mapped between runs, so that a run costs a vessel
    // and not a load.
    const std::string path = std::string(FUZZ_ROOT) + "/Modules/" + FUZZ_MODULE + ".so";
    if (!dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) Finding("cannot load " + path);
    Reset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Reset();
    const std::string& cls = g_classes[data[0] % g_classes.size()];
    const std::string text = "BEGIN_SHIPS\nX:" + cls + "\n" + std::string(reinterpret_cast<const char*>(data) + 1, size - 1) +
                             "\nEND\nEND_SHIPS\n";
    if (fleet::load_scenario_text(text, "fuzz.scn")) {
        const std::string bad = FirstNonFiniteLine(fleet::save_scenario_text());
        if (!bad.empty()) Finding("class " + cls + " saved a value that is no finite number: " + bad);
        fleet::step(0.02);
        fleet::step(0.02);
        for (fleet::Vessel* v : fleet::vessels())
            if (!(v->Mass() >= 0)) Finding("class " + cls + ": mass " + std::to_string(v->Mass()));
        fleet::draw_hud(1280, 720);
    }
    fleet::clear_warnings();
    fleet::clear_events();
    return 0;
}
