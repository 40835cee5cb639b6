// A module written the way the simulator's add-ons are, without the module frame: this source
// defines ORBITER_MODULE before including Orbitersdk.h, which gives it ModuleDate,
// GetModuleVersion and the library attach hook; ovcInit and ovcExit are its own.
#define ORBITER_MODULE
#include "Orbitersdk.h"

class OrbiterStyle : public VESSEL3 {
public:
    OrbiterStyle(OBJHANDLE hvessel, int flightmodel) : VESSEL3(hvessel, flightmodel) {}
    void clbkSetClassCaps(FILEHANDLE) override {
        SetSize(2);
        SetEmptyMass(250);
    }
};

DLLCLBK VESSEL* ovcInit(OBJHANDLE hvessel, int flightmodel) { return new OrbiterStyle(hvessel, flightmodel); }

DLLCLBK void ovcExit(VESSEL* vessel) { delete static_cast<OrbiterStyle*>(vessel); }
