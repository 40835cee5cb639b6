// The state lines of one class (FUZZ_CLASS): any bytes as the lines of a vessel's block, the
// vessel loaded, saved (no value that is no finite number), flown two frames and its HUD drawn.
// Seeds: the blocks of that class in Scenarios/.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fleet/driver.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Reset();
    const std::string text = std::string("BEGIN_SHIPS\nX:") + FUZZ_CLASS + "\n" +
                             std::string(reinterpret_cast<const char*>(data), size) + "\nEND\nEND_SHIPS\n";
    if (fleet::load_scenario_text(text, "fuzz.scn")) {
        fuzz::CheckFinite(fleet::save_scenario_text());
        fleet::step(0.02);
        fleet::step(0.02);
        fleet::draw_hud(1280, 720);
    }
    fuzz::Forget();
    return 0;
}
