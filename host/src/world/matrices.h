// Rotations: the scenario's Euler angles, a turn about an axis, the transpose.
#ifndef FLEET_HOST_WORLD_MATRICES_H
#define FLEET_HOST_WORLD_MATRICES_H

#include "Orbitersdk.h"

namespace fleet {
namespace detail {

MATRIX3 EulerToMatrix(const VECTOR3& arot_rad);
VECTOR3 MatrixToEuler(const MATRIX3& R);
MATRIX3 AxisRotation(const VECTOR3& axis, double angle);
MATRIX3 Transpose(const MATRIX3& m);
// Makes a rotation that rounding moved off orthonormal orthonormal again.
void Orthonormalise(MATRIX3& R);
// An orthonormal frame from a direction and a rotation reference: columns (d, r', d x r').
MATRIX3 PointFrame(const VECTOR3& dir, const VECTOR3& rot);

}  // namespace detail
}  // namespace fleet

#endif  // FLEET_HOST_WORLD_MATRICES_H
