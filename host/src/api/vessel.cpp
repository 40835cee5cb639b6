// The vessel classes themselves: construction, and the callbacks a module may leave to the host.
#include "api/self.h"

#include <array>

#include "world/scenario_lines.h"
#include "world/vessels.h"

VESSEL::VESSEL(OBJHANDLE hVessel, int fmodel) : vessel_(hVessel), flightmodel(static_cast<short>(fmodel)), version(0) {}
VESSEL::~VESSEL() = default;
VESSEL2::VESSEL2(OBJHANDLE hVessel, int fmodel) : VESSEL(hVessel, fmodel) { version = 1; }
VESSEL2::~VESSEL2() = default;
VESSEL3::VESSEL3(OBJHANDLE hVessel, int fmodel) : VESSEL2(hVessel, fmodel) { version = 2; }
VESSEL3::~VESSEL3() = default;
VESSEL4::VESSEL4(OBJHANDLE hVessel, int fmodel) : VESSEL3(hVessel, fmodel) { version = 3; }
VESSEL4::~VESSEL4() = default;

void VESSEL2::clbkSetClassCaps(FILEHANDLE) {}
void VESSEL2::clbkSaveState(FILEHANDLE scn) {
    SELF;
    ScenarioOut* out = Get<ScenarioOut>(scn, Kind::kScenarioOut);
    if (out && !out->own_only) out->text += FormatStandardLines(v);
}
// The default reads the vessel's lines through the old clbkLoadState, so that a class that
// overrides only that one is still asked; the old default then reads them as this one does.
void VESSEL2::clbkLoadStateEx(FILEHANDLE scn, void* status) {
    LoadState* ls = CurrentLoad();
    if (!ls || ls != status) {
        char* line = nullptr;
        while (oapiReadScenario_nextline(scn, line)) ParseScenarioLineEx(line, status);
        return;
    }
    VESSELSTATUS vs{};
    GetStatus(vs);
    const VESSELSTATUS before = vs;
    ls->old_default_read = false;
    clbkLoadState(scn, &vs);
    if (!ls->old_default_read) CarryOldStatus(before, vs, ls);
}
void VESSEL2::clbkLoadState(FILEHANDLE scn, VESSELSTATUS* vs) {
    LoadState* ls = CurrentLoad();
    char* line = nullptr;
    if (ls && ls->in && ls->vessel == AsVessel(vessel_)) {
        ls->old_default_read = true;
        while (oapiReadScenario_nextline(scn, line)) ParseScenarioLineEx(line, ls);
    } else {
        while (oapiReadScenario_nextline(scn, line)) ParseScenarioLine(line, vs);
    }
}
void VESSEL2::clbkSetStateEx(const void* status) { DefSetStateEx(status); }
void VESSEL2::clbkPostCreation() {}
void VESSEL2::clbkFocusChanged(bool, OBJHANDLE, OBJHANDLE) {}
void VESSEL2::clbkPreStep(double, double, double) {}
void VESSEL2::clbkPostStep(double, double, double) {}
void VESSEL2::clbkVisualCreated(VISHANDLE, int) {}
void VESSEL2::clbkVisualDestroyed(VISHANDLE, int) {}
int VESSEL2::clbkConsumeDirectKey(char*) { return 0; }
int VESSEL2::clbkConsumeBufferedKey(DWORD, bool, char*) { return 0; }
bool VESSEL3::clbkDrawHUD(int, const HUDPAINTSPEC*, oapi::Sketchpad*) { return true; }
int VESSEL4::clbkNavProcess(int mode) { return mode; }
// No force of its own: the vessel is not asked again, so it costs nothing in later frames.
void VESSEL3::clbkGetRadiationForce(const VECTOR3&, VECTOR3& F, VECTOR3& pos) {
    F = _V(0, 0, 0);
    pos = _V(0, 0, 0);
    SELF;
    v->radiation = false;
    Restate(v);
}

// The first call of the host's own clbkAnimate takes the vessel off the frame's animation list:
// a class that does not animate costs nothing afterwards.
void VESSEL2::clbkAnimate(double) {
    SELF;
    v->animates = false;
}
void VESSEL2::clbkHUDMode(int) {}
void VESSEL2::clbkRCSMode(int) {}
void VESSEL2::clbkADCtrlMode(DWORD) {}
void VESSEL2::clbkNavMode(int, bool) {}
void VESSEL2::clbkDockEvent(int, OBJHANDLE) {}
bool VESSEL2::clbkPlaybackEvent(double, double, const char*, const char*) { return false; }
void VESSEL2::clbkMFDMode(int, int) {}
bool VESSEL2::clbkLoadGenericCockpit() { return false; }
bool VESSEL2::clbkLoadPanel(int) { return false; }
bool VESSEL2::clbkPanelMouseEvent(int, int, int, int) { return false; }
bool VESSEL2::clbkPanelRedrawEvent(int, int, SURFHANDLE) { return false; }
bool VESSEL2::clbkLoadVC(int) { return false; }
bool VESSEL2::clbkVCMouseEvent(int, int, VECTOR3&) { return false; }
bool VESSEL2::clbkVCRedrawEvent(int, int, SURFHANDLE) { return false; }
int VESSEL3::clbkGeneric(int, int, void*) { return 0; }
bool VESSEL3::clbkPanelMouseEvent(int, int, int, int, void*) { return false; }
bool VESSEL3::clbkPanelRedrawEvent(int, int, SURFHANDLE, void*) { return false; }
bool VESSEL3::clbkLoadPanel2D(int, PANELHANDLE, DWORD, DWORD) { return false; }
void VESSEL3::clbkRenderHUD(int, const HUDPAINTSPEC*, SURFHANDLE) {}

// A key handed to the vessel's own buffered-key callback, as if pressed with the keyboard's
// current state (or the one given).
int VESSEL::SendBufferedKey(DWORD key, bool down, char* kstate) {
    SELF_OR(0);
    VESSEL2* v2 = V2(v);
    if (!v2 || key > 0xFF) return 0;
    std::array<char, 256> state = W().keys;
    if (!kstate) {
        state[key] = down ? static_cast<char>(0x80) : 0;
        kstate = state.data();
    }
    return v2->clbkConsumeBufferedKey(key, down, kstate);
}
