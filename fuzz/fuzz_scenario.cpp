// The scenario loader: any bytes as a scenario file, then saved. Seeds: Scenarios/.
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
    fleet::load_scenario_text(std::string(reinterpret_cast<const char*>(data), size), "fuzz.scn");
    fuzz::CheckFinite(fleet::save_scenario_text());
    fuzz::Forget();
    return 0;
}
