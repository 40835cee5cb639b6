// A module that defines its vessel in the VESSEL constructor, as add-on authors usually do: the
// constructor runs inside ovcInit, and the host already acts on the vessel there. What the calls
// answered is put where the host keeps it, so a test reads it from the host's own records.
#include "Orbitersdk.h"
#include "frame/module.h"

class hosttest_ctor : public VESSEL3 {
public:
    hosttest_ctor(OBJHANDLE hvessel, int flightmodel) : VESSEL3(hvessel, flightmodel) {
        const UINT first = CreateAnimation(0.25);
        const UINT second = CreateAnimation(0);
        SetSize(GetHandle() == hvessel ? 3 : -1);                  // the handle is this vessel's
        AddMesh(GetName());                                         // the mesh bears the vessel's name
        SetEmptyMass(first == 0 && second == 1 ? 42 : -1);          // ids counted from 0
        CreatePropellantResource(10);
    }
};

FRAME_MODULE(hosttest_ctor, "Aug 30 2010")
