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

}  // namespace detail
}  // namespace fleet

#endif  // FLEET_HOST_WORLD_MATRICES_H
