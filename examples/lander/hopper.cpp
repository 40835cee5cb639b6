// A small lander that hops: H lifts it off its legs to 30 m, holds there for five seconds and
// sets it down again, flown by its own autopilot on the hover engine. Written the simulator's
// usual way, against Orbitersdk.h alone.
#define ORBITER_MODULE
#include <cmath>
#include <cstdio>

#include "Orbitersdk.h"

namespace {

const double kEmptyMass = 500;          // kg
const double kFuel = 150;               // kg
const double kHoverThrust = 12000;      // N
const double kIsp = 3000;               // m/s
const double kHopHeight = 30;           // m above the legs' standing height
const double kClimbRate = 4;            // m/s
const double kSinkRate = 3;             // m/s, slowing to kTouchRate near the ground
const double kTouchRate = 0.5;          // m/s
const double kHoldTime = 5;             // s
const double kGain = 2;                 // 1/s: how hard the autopilot chases its climb rate

// Legs at three corners 1.2 m below the centre, and the top of the hull.
const TOUCHDOWNVTX kLegs[] = {
    {{{0, -1.2, 1.5}}, 2e5, 2e4, 3.0, 3.0},
    {{{-1.3, -1.2, -0.75}}, 2e5, 2e4, 3.0, 3.0},
    {{{1.3, -1.2, -0.75}}, 2e5, 2e4, 3.0, 3.0},
    {{{0, 1.5, 0}}, 2e5, 2e4, 0.5, 0.5},
};

}  // namespace

class Hopper : public VESSEL3 {
public:
    enum Phase { kOnGround, kClimb, kHold, kDescend };

    Hopper(OBJHANDLE hVessel, int fmodel) : VESSEL3(hVessel, fmodel) {}

    void clbkSetClassCaps(FILEHANDLE) override {
        SetSize(2);
        SetEmptyMass(kEmptyMass);
        SetPMI(_V(1.2, 1.0, 1.2));
        PROPELLANT_HANDLE tank = CreatePropellantResource(kFuel);
        THRUSTER_HANDLE hover = CreateThruster(_V(0, -1, 0), _V(0, 1, 0), kHoverThrust, tank, kIsp);
        CreateThrusterGroup(&hover, 1, THGROUP_HOVER);
        AddExhaust(hover, 2, 0.3);
        SetTouchdownPoints(kLegs, 4);
    }

    void clbkLoadStateEx(FILEHANDLE scn, void* status) override {
        char* line;
        while (oapiReadScenario_nextline(scn, line)) {
            int phase = 0;
            if (std::sscanf(line, "HOP %d %lf %lf", &phase, &ground_, &held_) >= 1 && phase >= kOnGround &&
                phase <= kDescend)
                phase_ = static_cast<Phase>(phase);
            else
                ParseScenarioLineEx(line, status);
        }
    }

    void clbkSaveState(FILEHANDLE scn) override {
        VESSEL3::clbkSaveState(scn);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%d %0.3f %0.3f", phase_, ground_, held_);
        oapiWriteScenario_string(scn, (char*)"HOP", buf);
    }

    int clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) override {
        if (!down || key != OAPI_KEY_H || KEYMOD_SHIFT(kstate) || KEYMOD_CONTROL(kstate)) return 0;
        if (phase_ == kOnGround && (GetFlightStatus() & 1)) {
            ground_ = GetAltitude();
            phase_ = kClimb;
        }
        return 1;
    }

    void clbkPreStep(double, double simdt, double) override {
        if (phase_ == kOnGround) {
            SetThrusterGroupLevel(THGROUP_HOVER, 0);
            return;
        }
        const double height = GetAltitude() - ground_;
        VECTOR3 air;
        GetHorizonAirspeedVector(air);   // x east, y up, z north
        double rate = 0;
        switch (phase_) {
            case kClimb:
                rate = kClimbRate;
                if (height >= kHopHeight) {
                    phase_ = kHold;
                    held_ = 0;
                }
                break;
            case kHold:
                rate = (kHopHeight - height) * 0.5;
                held_ += simdt;
                if (held_ >= kHoldTime) phase_ = kDescend;
                break;
            case kDescend:
                rate = -(height > 5 ? kSinkRate : kTouchRate);
                if (GroundContact() || (GetFlightStatus() & 1)) {
                    phase_ = kOnGround;
                    SetThrusterGroupLevel(THGROUP_HOVER, 0);
                    return;
                }
                break;
            default:
                break;
        }
        // Thrust for gravity plus the change of climb rate asked for, along the vessel's +y.
        VECTOR3 weight;
        GetWeightVector(weight);
        const double m = GetMass();
        const double accel = length(weight) / m + kGain * (rate - air.y);
        SetThrusterGroupLevel(THGROUP_HOVER, accel * m / kHoverThrust);
    }

    bool clbkDrawHUD(int, const HUDPAINTSPEC* hps, oapi::Sketchpad* skp) override {
        static const char* const kPhase[] = {"ON GROUND", "CLIMB", "HOLD", "DESCEND"};
        char buf[96];
        const int n = std::snprintf(buf, sizeof buf, "Hopper: %s  alt %.1f m  fuel %.1f kg  [H]", kPhase[phase_],
                                    GetAltitude(), GetFuelMass());
        skp->Text(hps->W / 20, hps->H / 10, buf, n);
        return true;
    }

    Phase phase() const { return phase_; }

private:
    Phase phase_ = kOnGround;
    double ground_ = 0;   // the altitude it stood at when it took off
    double held_ = 0;     // seconds at the top so far
};

DLLCLBK VESSEL* ovcInit(OBJHANDLE hvessel, int flightmodel) { return new Hopper(hvessel, flightmodel); }
DLLCLBK void ovcExit(VESSEL* vessel) { delete static_cast<Hopper*>(vessel); }
