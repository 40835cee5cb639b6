// The vessel classes themselves: construction, and the callbacks a module may leave to the host.
#include "api/self.h"

#include "world/scenario_lines.h"

VESSEL::VESSEL(OBJHANDLE hVessel, int fmodel) : vessel_(hVessel), flightmodel(static_cast<short>(fmodel)), version(0) {}
VESSEL::~VESSEL() = default;
VESSEL2::VESSEL2(OBJHANDLE hVessel, int fmodel) : VESSEL(hVessel, fmodel) { version = 1; }
VESSEL2::~VESSEL2() = default;
VESSEL3::VESSEL3(OBJHANDLE hVessel, int fmodel) : VESSEL2(hVessel, fmodel) { version = 2; }
VESSEL3::~VESSEL3() = default;

void VESSEL2::clbkSetClassCaps(FILEHANDLE) {}
void VESSEL2::clbkSaveState(FILEHANDLE scn) {
    SELF;
    ScenarioOut* out = Get<ScenarioOut>(scn, Kind::kScenarioOut);
    if (out && !out->own_only) out->text += FormatStandardLines(v);
}
void VESSEL2::clbkLoadStateEx(FILEHANDLE scn, void* status) {
    char* line = nullptr;
    while (oapiReadScenario_nextline(scn, line)) ParseScenarioLineEx(line, status);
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
// No force of its own: the vessel is not asked again, so it costs nothing in later frames.
void VESSEL3::clbkGetRadiationForce(const VECTOR3&, VECTOR3& F, VECTOR3& pos) {
    F = _V(0, 0, 0);
    pos = _V(0, 0, 0);
    SELF;
    v->radiation = false;
    Restate(v);
}
