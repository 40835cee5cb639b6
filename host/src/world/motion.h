// Motion: gravity, the thrusters' burn, and the frame's pass that moves every vessel.
#ifndef FLEET_HOST_WORLD_MOTION_H
#define FLEET_HOST_WORLD_MOTION_H

#include "fleet/model.h"

namespace fleet {
namespace detail {

constexpr double kMu = 3.986004418e14;   // Earth's gravitational parameter, m^3/s^2

// What the thrusters give a vessel over part of a frame: the velocity change in the vessel frame
// (the mass, falling as the propellant burns, already taken into it) and the angular velocity
// change.
struct Impulse {
    VECTOR3 dv{};
    VECTOR3 dw{};
    // The same as force and torque integrated over time (vessel frame, about its centre of
    // mass): what the vessel hands a docked assembly it is part of.
    VECTOR3 force_dt{};
    VECTOR3 torque_dt{};
};

// Burns propellant for h seconds and returns the impulse the thrusters give meanwhile.
Impulse Burn(Vessel* v, double h);
// The acceleration of the Earth's gravity at a place (none while gravity is switched off).
VECTOR3 Gravity(const VECTOR3& pos);
// A new propellant tank; null for a value that is not finite.
Tank* AddTank(Vessel* v, double maxmass, double mass, double efficiency);

// Propulsion, dynamics and attached children for one frame of dt.
void PropagateFrame(double dt);

}  // namespace detail
}  // namespace fleet

#endif  // FLEET_HOST_WORLD_MOTION_H
