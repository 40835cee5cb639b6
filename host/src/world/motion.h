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
    // The same as force and torque integrated over time (vessel frame, about its centre of
    // mass): what the vessel hands a docked assembly it is part of.
    VECTOR3 force_dt{};
    VECTOR3 torque_dt{};
};

// Burns propellant for h seconds and returns the impulse the thrusters give meanwhile.
Impulse Burn(Vessel* v, double h);
// A new propellant tank; null for a value that is not finite.
Tank* AddTank(Vessel* v, double maxmass, double mass, double efficiency);

// The mass flow of a thruster at its level (kg/s).
double FlowOf(const Thruster& th);
// After a frame: thrusters given a level for that frame only go back to their own level (0 if
// their tank ran dry meanwhile).
void EndSingleStepLevels(Vessel* v);

// Propulsion, dynamics and attached children for one frame of dt.
void PropagateFrame(double dt);

// Turning without torque over t seconds by Euler's equations, for the principal moments of
// inertia pmi (per unit mass; all positive): the implicit midpoint rule on the angular momentum
// in the vessel frame and the attitude turned by the matching Cayley rotation, so that the
// angular momentum in the global frame, its size and the rotational energy are kept to rounding.
void RigidTurn(MATRIX3& R, VECTOR3& avel, const VECTOR3& pmi, double t);

// Loads on a vessel beside thrust and gravity over one frame (vessel frame): force and torque
// about the centre of mass.
struct Loads {
    VECTOR3 force{};
    VECTOR3 torque{};
};

// The Sun's light at a global place: its momentum flux (N/m^2) along the light, zero in the
// Earth's shadow (a cylinder behind the Earth, away from the Sun).
VECTOR3 SunMomentumFlux(const VECTOR3& pos, double mjd);
// Asks the module for the force of the Sun's light on a free vessel (VESSEL3's
// clbkGetRadiationForce); adds it to the loads.
void AddRadiationForce(Vessel* v, Loads* loads);

// How far above the Earth's surface a free vessel is flown with ground contact: below this its
// touchdown points are checked every frame.
constexpr double kGroundShell = 10e3;   // m
// Ground contact after a frame of free flight: touchdown points (and the centre) below the
// surface are stopped by the ground (rigid, inelastic, with friction), the vessel is lifted out
// of it, and a vessel at rest on its touchdown points is landed. The ground's force goes into
// the loads (as a mean force over the frame).
void TouchGround(Vessel* v, double dt, double mjd_end, Loads* loads);

// An assembly of docked vessels as one rigid body, in its root's frame: the summed mass, the
// centre of mass, the inertia tensor about it and its inverse (turns: it has one), and its reach
// (how far from the centre its farthest member's centre and size go).
struct AssemblyShape {
    double mass = 0;
    VECTOR3 centre{};
    MATRIX3 inertia{};
    MATRIX3 inverse{};
    bool turns = false;
    double reach = 0;
};
// The same for an assembly after its frame of free flight, flown by its root: every member's
// touchdown points and centre against the ground, with the assembly's mass and inertia. The
// root's state changes (the members are placed from it); true when the assembly is at rest on
// three of its touchdown points (on any point, with fewer in the whole assembly).
bool TouchGround(Vessel* root, const AssemblyShape& shape, double dt);

}  // namespace detail
}  // namespace fleet

#endif  // FLEET_HOST_WORLD_MOTION_H
