// A small vessel module with one planted fault, chosen at build time, for each check of the
// conformance suite; built without any, it passes them all.
//   PLANT_EXPORTS     no attach hook (InitLib never called) and a module version of 0
//   PLANT_FLIGHT      a frame of 10 s or more leaves a negative mass
//   PLANT_ROUNDTRIP   each save writes one more than it loaded: no save is ever its load's save
//   PLANT_KEYS        Ctrl+Alt+F9 aborts
//   PLANT_RANDOM      two keys (not modifiers) held at once in a frame leave a negative mass
#ifndef PLANT_EXPORTS
#define ORBITER_MODULE
#endif
#include <cstdlib>
#include <cstring>

#include "Orbitersdk.h"

namespace {

const double kMass = 500;
const double kSize = 2;
[[maybe_unused]] const double kLongFrame = 10;   // seconds
[[maybe_unused]] const double kBrokenMass = -1;
const char kSavesTag[] = "SAVES";

[[maybe_unused]] bool is_modifier(int k) {
    return k == OAPI_KEY_LSHIFT || k == OAPI_KEY_RSHIFT || k == OAPI_KEY_LCONTROL || k == OAPI_KEY_RCONTROL ||
           k == OAPI_KEY_LALT || k == OAPI_KEY_RALT;
}

}  // namespace

class Planted : public VESSEL3 {
public:
    Planted(OBJHANDLE h, int flightmodel) : VESSEL3(h, flightmodel) {}
    void clbkSetClassCaps(FILEHANDLE) override {
        SetEmptyMass(kMass);
        SetSize(kSize);
    }
    void clbkPreStep(double, double simdt, double) override {
#ifdef PLANT_FLIGHT
        if (simdt >= kLongFrame) SetEmptyMass(kBrokenMass);
#else
        (void)simdt;
#endif
    }
    void clbkSaveState(FILEHANDLE scn) override {
        VESSEL3::clbkSaveState(scn);
#ifdef PLANT_ROUNDTRIP
        oapiWriteScenario_int(scn, const_cast<char*>(kSavesTag), saves_ + 1);
#endif
    }
    void clbkLoadStateEx(FILEHANDLE scn, void* status) override {
        char* line;
        while (oapiReadScenario_nextline(scn, line)) {
            if (!std::strncmp(line, kSavesTag, sizeof kSavesTag - 1)) saves_ = std::atoi(line + sizeof kSavesTag - 1);
            else ParseScenarioLineEx(line, status);
        }
    }
    int clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) override {
#ifdef PLANT_KEYS
        if (down && key == OAPI_KEY_F9 && KEYMOD_CONTROL(kstate) && KEYMOD_ALT(kstate)) std::abort();
#else
        (void)key, (void)down, (void)kstate;
#endif
        return 0;
    }
    int clbkConsumeDirectKey(char* kstate) override {
#ifdef PLANT_RANDOM
        int held = 0;
        for (int k = 1; k < 256; ++k) held += KEYDOWN(kstate, k) && !is_modifier(k) ? 1 : 0;
        if (held >= 2) SetEmptyMass(kBrokenMass);
#else
        (void)kstate;
#endif
        return 0;
    }

private:
    int saves_ = 0;
};

DLLCLBK VESSEL* ovcInit(OBJHANDLE h, int flightmodel) { return new Planted(h, flightmodel); }
DLLCLBK void ovcExit(VESSEL* v) { delete static_cast<Planted*>(v); }

#ifdef PLANT_EXPORTS
DLLCLBK const char* ModuleDate() { return __DATE__; }
DLLCLBK int GetModuleVersion() { return 0; }
#endif
