// Single include for module sources, as with the simulator's own SDK.
//
// One source of a module defines ORBITER_MODULE before including this header; that source then
// gets the module's ModuleDate and GetModuleVersion exports and its library attach hook
// (ModuleHook.h). The module itself defines ovcInit and ovcExit with DLLCLBK.
#ifndef ORBITERSDK_H
#define ORBITERSDK_H
#include "OrbiterAPI.h"
#include "VesselAPI.h"

#ifdef ORBITER_MODULE
#include "ModuleHook.h"

DLLCLBK const char* ModuleDate() { return __DATE__; }
DLLCLBK int GetModuleVersion() {
    static int version = 0;   // Date2Int is asked once
    if (version == 0) version = Date2Int(ORBITER_INTERFACE_DATE);
    return version;
}
#endif

#endif
