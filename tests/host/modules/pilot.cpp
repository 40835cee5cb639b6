// A VESSEL4 module that flies kill rotation itself: its clbkNavProcess stops the vessel's turn
// at once and hands the host every other active mode.
#include "Orbitersdk.h"
#include "frame/module.h"

class hosttest_pilot : public VESSEL4 {
public:
    hosttest_pilot(OBJHANDLE hvessel, int flightmodel) : VESSEL4(hvessel, flightmodel) {}

    int clbkNavProcess(int mode) override {
        if (!(mode & NAVBIT_KILLROT)) return mode;
        SetAngularVel(_V(0, 0, 0));
        return mode & ~NAVBIT_KILLROT;
    }
};

FRAME_MODULE(hosttest_pilot, "Aug 30 2010")
