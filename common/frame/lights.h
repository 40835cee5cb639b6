// A vessel light with its glow beacon, switched by a state that a scenario line may set to
// anything: 0 off, 1 on, any other value leaves both dark and the switch idle.
#ifndef FRAME_LIGHTS_H
#define FRAME_LIGHTS_H

#include "Orbitersdk.h"

namespace frame {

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
