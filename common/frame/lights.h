// A vessel light with its glow beacon, switched by a state that a scenario line may set to
// anything: 0 off, 1 on, any other value leaves both dark and the switch idle.
#ifndef FRAME_LIGHTS_H
#define FRAME_LIGHTS_H

#include "Orbitersdk.h"
#include "frame/angles.h"

namespace frame {

// A work lamp: a star-shaped glow beacon and a warm white spotlight on the same point.
struct Lamp {
    double beacon_size;
    VECTOR3 dir;
    double range;   // metres
    double umbra_deg, penumbra_deg;
};

// Adds the lamp's beacon (filled into `beacon`) and spotlight at *pos, both off. The beacon
// record and the two vectors must live as long as the vessel: the host keeps pointers to them.
inline LightEmitter* AddLamp(const VESSEL& v, BEACONLIGHTSPEC& beacon, VECTOR3* pos, VECTOR3* col, const Lamp& lamp) {
    beacon.shape = BEACONSHAPE_STAR;
    beacon.pos = pos;
    beacon.col = col;
    beacon.size = lamp.beacon_size;
    beacon.falloff = 0.3;
    beacon.period = 0;
    beacon.duration = 0;
    beacon.tofs = 0;
    beacon.active = false;
    v.AddBeacon(&beacon);
    const COLOUR4 warm_white = {1, 1, 0.9f, 0};
    const COLOUR4 none = {0, 0, 0, 0};
    LightEmitter* light = v.AddSpotLight(*pos, lamp.dir, lamp.range, 1, 0, 0.00005, lamp.umbra_deg * kRadPerDeg,
                                         lamp.penumbra_deg * kRadPerDeg, warm_white, warm_white, none);
    if (light) light->Activate(false);
    return light;
}

// 0 becomes 1 and 1 becomes 0; any other value stays. True when the state changed.
inline bool ToggleOnOff(int& state) {
    if (state != 0 && state != 1) return false;
    state = 1 - state;
    return true;
}

// Light and beacon on exactly when the state is 1.
inline void ApplyLight(int state, BEACONLIGHTSPEC& beacon, LightEmitter* light) {
    const bool on = state == 1;
    beacon.active = on;
    if (light) light->Activate(on);
}

}  // namespace frame

#endif  // FRAME_LIGHTS_H
