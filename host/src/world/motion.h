// Motion: the thrusters' burn, and the frame's pass that moves every vessel (gravity in gravity.h).
#ifndef FLEET_HOST_WORLD_MOTION_H
#define FLEET_HOST_WORLD_MOTION_H

#include "fleet/model.h"

namespace fleet {
namespace detail {

// What the thrusters give a vessel over part of a frame: the velocity change in the vessel frame
// (the mass, falling as the propellant burns, already taken into it) and the angular velocity
// change.
struct Impulse {
    VECTOR3 dv{};
    VECTOR3 dw{};
};

// Burns propellant for h seconds and returns the impulse the thrusters give meanwhile.
Impulse Burn(Vessel* v, double h);
// A new propellant tank; null for a value that is not finite.
Tank* AddTank(Vessel* v, double maxmass, double mass, double efficiency);

// Propulsion, dynamics and attached children for one frame of dt.
void PropagateFrame(double dt);

}  // namespace detail
}  // namespace fleet

#endif  // FLEET_HOST_WORLD_MOTION_H
