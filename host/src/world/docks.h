// Docking ports and docking: ports docked by capture or on request, parted again, and vessels
// docked together flown as one rigid body.
#ifndef FLEET_HOST_WORLD_DOCKS_H
#define FLEET_HOST_WORLD_DOCKS_H

#include "fleet/model.h"

namespace fleet {
namespace detail {

// Capture: two free ports closer than this (m), their directions opposed within kCaptureAngle.
constexpr double kCaptureRange = 0.5;
constexpr double kCaptureAngle = 10 * RAD;
// A port that parted from another captures it again only once they have been this far apart (m).
constexpr double kRearmRange = 1.0;
// Undocking pushes the two sides apart at this speed relative to each other (m/s).
constexpr double kUndockSpeed = 0.1;

// Near the ground an assembly's frame is flown in steps of at most this (s), at most this many.
constexpr double kContactStep = 0.02;
constexpr int kMaxContactSteps = 64;

// How the two sides move when they dock: each side's momentum kept and combined (as two bodies
// that meet do), or the moved side taking the motion of the side it is docked to.
enum class DockMotion { kCombine, kTakeTarget };

// A new docking port in the vessel's frame; null for a value that is not finite.
Dock* AddDock(Vessel* v, const VECTOR3& pos, const VECTOR3& dir, const VECTOR3& rot);
// Removes a port (undocking it first, without a push).
void DeleteDock(Dock* d);
// Docks the mover's port to the target's: the mover's side is placed so that the ports meet,
// directions opposed and rot vectors parallel. False (nothing changes) when either port is in
// use, the two are already one assembly, or either vessel is attached to a parent.
bool DockPorts(Dock* mover, Dock* target, DockMotion motion);
// Parts a docked port from its mate (with the push, or without); false if it was not docked.
bool UndockPort(Dock* d, bool push);
// Every docked port of the vessel parted, without a push (the vessel is going).
void UndockAll(Vessel* v);
// The vessel leaves the list of port owners (it is being destroyed).
void ForgetPortOwner(Vessel* v);

// The index of a port in its vessel's list.
int DockIndex(const Dock* d);
inline bool Docked(const Vessel* v) { return v->dock_root != nullptr; }

// One frame of an assembly, flown by its root: every member's burn acts on the whole; with the
// ground on (gravity), near it every member's touchdown points meet it, and an assembly at rest
// is landed (`mjd_end`: the date at the frame's end). A landed assembly is held where it stands on
// the turning Earth until the frame's net push lifts it.
void FlyAssembly(Vessel* root, double dt, double mjd_end, bool ground);
// A landed assembly's root put where it stands at a date (its members are placed from it).
void HoldAssembly(Vessel* root, double mjd);
// The assembly lands where it is at a date: its root's pose kept in the Earth-fixed frame, every
// member landed (status 1, its surface coordinates from its place).
void LandAssembly(Vessel* root, double mjd);
// Every member of a landed assembly free again.
void FreeAssembly(Vessel* root);
// Every member placed from the root's state (position, attitude, velocity, rotation).
void PlaceAssembly(Vessel* root);
// After the frame's motion: free ports that meet dock.
void CaptureDocks();

}  // namespace detail
}  // namespace fleet

#endif  // FLEET_HOST_WORLD_DOCKS_H
