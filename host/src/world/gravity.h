// Gravity: the Earth's, as a point mass at the global origin.
#ifndef FLEET_HOST_WORLD_GRAVITY_H
#define FLEET_HOST_WORLD_GRAVITY_H

#include "Orbitersdk.h"

namespace fleet {
namespace detail {

constexpr double kMu = 3.986004418e14;   // Earth's gravitational parameter, m^3/s^2

// The acceleration at a place r from the Earth's centre (r > 0).
inline VECTOR3 GravityAt(const VECTOR3& pos, double r) { return pos * (-kMu / (r * r * r)); }

// The field as one frame sees it: switched on or off for the whole frame, so that the switch is
// read once per frame rather than once per vessel. Inline: the frame's pass over the state
// columns asks it of every coasting vessel.
struct GravityField {
    bool on;
    // The acceleration at a place; none while switched off, or within a metre of the centre.
    VECTOR3 At(const VECTOR3& pos) const {
        if (!on) return _V(0, 0, 0);
        const double r = length(pos);
        return r > 1.0 ? GravityAt(pos, r) : _V(0, 0, 0);
    }
};

// The acceleration at a place with gravity as the world has it switched now.
VECTOR3 Gravity(const VECTOR3& pos);

}  // namespace detail
}  // namespace fleet

#endif  // FLEET_HOST_WORLD_GRAVITY_H
