// The turning Earth and its surface: the Earth's rotation, the local horizon of a place, surface
// coordinates, the attitude against the horizon, and vessels standing on the ground.
#ifndef FLEET_HOST_WORLD_SURFACE_H
#define FLEET_HOST_WORLD_SURFACE_H

#include "fleet/model.h"

namespace fleet {
namespace detail {

constexpr double kSiderealDay = 86164.1;            // s
constexpr double kObliquity = 23.44 * RAD;          // the Earth's axis from the ecliptic pole
constexpr double kGmstJ2000 = 280.46061837 * RAD;   // the prime meridian's right ascension at MJD 51544.5
constexpr double kMjdJ2000 = 51544.5;

// Earth-fixed frame (left-handed like every frame here): +y the north pole, +x the prime
// meridian on the equator, +z longitude 90° east. EarthRotation maps it to the global frame
// at a date (the current one by default).
MATRIX3 EarthRotation(double mjd);
MATRIX3 EarthRotation();
// The Earth's angular velocity in the global frame, in the host's sense of angular velocity
// (a point at r moves with crossp(w, r)).
VECTOR3 EarthSpin();
// How fast the ground moves at a global place.
inline VECTOR3 SurfaceVelocity(const VECTOR3& pos) { return crossp(EarthSpin(), pos); }

// The local horizon at a global place: unit vectors east, up (away from the centre) and north,
// a frame of the same sense as a vessel's (x right, y up, z forward).
struct Horizon {
    VECTOR3 east, up, north;
};
Horizon HorizonAt(const VECTOR3& pos);

// Longitude (east positive, -π..π), latitude and distance from the centre of a global place.
void EquatorialPos(const VECTOR3& pos, double mjd, double* lng, double* lat, double* rad);
void EquatorialPos(const VECTOR3& pos, double* lng, double* lat, double* rad);
// The global place at a longitude, latitude and distance from the centre.
VECTOR3 SurfacePlace(double lng, double lat, double rad, double mjd);

// The attitude R (vessel to global) against the horizon at pos: pitch of the nose (+z) above
// the horizon, bank (positive with the right side, +x, down), heading of the nose from north
// toward east (0..2π).
double PitchOf(const MATRIX3& R, const Horizon& h);
double BankOf(const MATRIX3& R, const Horizon& h);
double HeadingOf(const MATRIX3& R, const Horizon& h);

// How a vessel stands on flat ground: the normal of its touchdown plane (vessel frame, pointing
// from the plane to the centre of mass) and the height of its centre of mass above the plane.
// With fewer than three touchdown points the vessel stands upright (+y up) at its COG elevation.
void Stance(const Vessel* v, VECTOR3* up, double* elevation);

// Puts a landed vessel where its surface coordinates say, at a date (the current one by
// default): on its touchdown points, turning with the Earth (position, attitude, velocity,
// angular velocity).
void HoldOnGround(Vessel* v, double mjd);
void HoldOnGround(Vessel* v);
// Lands a vessel where it is at a date: its surface coordinates from its place and heading,
// status 1, then held there.
void Land(Vessel* v, double mjd);
// Lands a vessel at a longitude, latitude and heading (radians), at a date.
void LandAt(Vessel* v, double lng, double lat, double hdg, double mjd);

}  // namespace detail
}  // namespace fleet

#endif  // FLEET_HOST_WORLD_SURFACE_H
