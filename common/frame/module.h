// The module frame: the four exports every vessel module carries and its library attach hook.
//
// A module source ends with one line,
//
//     FRAME_MODULE(mq36, "Jan 24 2012")
//
// which defines ovcInit, ovcExit, ModuleDate and GetModuleVersion for the class `mq36`.
#ifndef FRAME_MODULE_H
#define FRAME_MODULE_H

#include <new>

#include "Orbitersdk.h"

namespace frame {

// Date of the simulator interface version the frame's modules are written against (the frame's
// own: a simulator SDK names no such constant). GetModuleVersion gives it as Date2Int does.
constexpr const char* kInterfaceDate = "Aug 30 2010";

// GetModuleVersion's cache: Date2Int is called on the first request only (0 = not yet known).
int CachedModuleVersion();

}  // namespace frame

#define FRAME_MODULE(CLASS, DATE)                                                     \
    DLLCLBK VESSEL* ovcInit(OBJHANDLE hvessel, int flightmodel) {                     \
        return new (std::nothrow) CLASS(hvessel, flightmodel);                        \
    }                                                                                 \
    DLLCLBK void ovcExit(VESSEL* vessel) {                                            \
        if (vessel) delete static_cast<CLASS*>(vessel);                               \
    }                                                                                 \
    DLLCLBK const char* ModuleDate() { return DATE; }                                 \
    DLLCLBK int GetModuleVersion() { return frame::CachedModuleVersion(); }

#endif  // FRAME_MODULE_H
