// A solar sail: a flat plate of 100 m² facing the Sun, which takes up the light's momentum (the
// force is the momentum flux times the area, along the light) at a point 1 m ahead of its centre.
#include "Orbitersdk.h"
#include "frame/module.h"

class hosttest_sail : public VESSEL3 {
public:
    hosttest_sail(OBJHANDLE hvessel, int flightmodel) : VESSEL3(hvessel, flightmodel) {}
    void clbkSetClassCaps(FILEHANDLE) override {
        SetEmptyMass(10);
        SetPMI(_V(1, 1, 1));
    }
    void clbkGetRadiationForce(const VECTOR3& mflux, VECTOR3& F, VECTOR3& pos) override {
        F = mflux * kArea;
        pos = _V(0, 0, 1);
    }

private:
    static constexpr double kArea = 100;
};

FRAME_MODULE(hosttest_sail, "Aug 30 2010")
