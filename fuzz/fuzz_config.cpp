// Class cfg reading and vessel creation: any bytes as the cfg of a class "fuzz_class" (its
// Module line may name any module of the build), a vessel of it created, flown a frame, its HUD
// drawn and saved. Seeds: Config/.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fleet/driver.h"
#include "fleet/output.h"
#include "fuzz_common.h"

namespace {
std::string g_cfg;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Init();
    g_cfg = std::string(FLEET_FUZZ_ROOT) + "/Config/Vessels/fuzz_class.cfg";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Reset();
    if (!fleet::write_file(g_cfg, std::string(reinterpret_cast<const char*>(data), size))) return 0;
    VESSELSTATUS2 vs{};
    vs.version = 2;
    vs.rpos = _V(7.0e6, 0, 0);
    if (OBJHANDLE h = fleet::create_vessel("F", "fuzz_class", &vs)) {
        fleet::set_focus(h);
        fleet::step(0.02);
        fleet::draw_hud(1280, 720);
        fleet::save_scenario_text();
    }
    fuzz::Forget();
    return 0;
}
