// The spotlight's input boxes: the first byte picks the box (V attach, N range, M spread angle),
// the rest is the text typed; the lamp beside a carrier and an astronaut, its HUD drawn and
// saved after the answer.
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
    if (size == 0) return 0;
    fuzz::Reset();
    VESSELSTATUS2 vs{};
    vs.version = 2;
    vs.rpos = _V(7.0e6, 0, 0);
    fleet::create_vessel("Carrier", "mq36_sm1", &vs);
    vs.rpos = _V(7.0e6, 0, 20);
    fleet::create_vessel("EV1", "mq36/ev1", &vs);
    vs.rpos = _V(7.0e6, 0, 5);
    OBJHANDLE lamp = fleet::create_vessel("Lamp", "spot_light", &vs);
    if (!lamp || !fleet::set_focus(lamp)) return 0;
    static const DWORD kKeys[] = {OAPI_KEY_V, OAPI_KEY_N, OAPI_KEY_M};
    fleet::send_key(kKeys[data[0] % 3]);
    fleet::answer_input_box(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    fleet::step(0.02);
    fleet::draw_hud(1280, 720);
    fuzz::CheckFinite(fleet::save_scenario_text());
    fuzz::Forget();
    return 0;
}
