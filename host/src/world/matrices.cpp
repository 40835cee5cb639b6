// Rotations: the scenario's Euler angles, a turn about an axis, the transpose.
#include "world/matrices.h"

#include <algorithm>
#include <cmath>

#include "world/world.h"

namespace fleet {
namespace detail {

MATRIX3 Transpose(const MATRIX3& m) { return _M(m.m11, m.m21, m.m31, m.m12, m.m22, m.m32, m.m13, m.m23, m.m33); }

// R = cos θ·I + sin θ·[u]× + (1 − cos θ)·u·uᵀ for the unit axis u.
MATRIX3 AxisRotation(const VECTOR3& axis, double angle) {
    double len = length(axis);
    if (!(len > 0) || !Finite(angle)) return identity();
    VECTOR3 u = axis / len;
    double c = std::cos(angle), s = std::sin(angle), k = 1 - c;
    return _M(c + k * u.x * u.x, k * u.x * u.y - s * u.z, k * u.x * u.z + s * u.y,
              k * u.y * u.x + s * u.z, c + k * u.y * u.y, k * u.y * u.z - s * u.x,
              k * u.z * u.x - s * u.y, k * u.z * u.y + s * u.x, c + k * u.z * u.z);
}

// Scenario attitude: R = Rx(α)·Ry(β)·Rz(γ).
MATRIX3 EulerToMatrix(const VECTOR3& a) {
    double ca = std::cos(a.x), sa = std::sin(a.x), cb = std::cos(a.y), sb = std::sin(a.y);
    double cg = std::cos(a.z), sg = std::sin(a.z);
    MATRIX3 rx = _M(1, 0, 0, 0, ca, sa, 0, -sa, ca);
    MATRIX3 ry = _M(cb, 0, -sb, 0, 1, 0, sb, 0, cb);
    MATRIX3 rz = _M(cg, sg, 0, -sg, cg, 0, 0, 0, 1);
    return mul(mul(rx, ry), rz);
}

VECTOR3 MatrixToEuler(const MATRIX3& R) {
    double s = std::max(-1.0, std::min(1.0, R.m13));
    return _V(std::atan2(R.m23, R.m33), -std::asin(s), std::atan2(R.m12, R.m11));
}

// Rounding makes a product of rotations drift from orthonormal; Gram-Schmidt on the columns
// brings it back (a change far below what any frame turns).
void Orthonormalise(MATRIX3& R) {
    VECTOR3 x = _V(R.m11, R.m21, R.m31), y = _V(R.m12, R.m22, R.m32);
    x = unit(x);
    y = unit(y - x * dotp(x, y));
    VECTOR3 z = crossp(x, y);
    R = _M(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
}

// An orthonormal frame from a direction and a rotation reference: columns (d, r', d × r').
MATRIX3 PointFrame(const VECTOR3& dir, const VECTOR3& rot) {
    VECTOR3 d = length(dir) > 0 ? unit(dir) : _V(0, 0, 1);
    VECTOR3 r = rot - d * dotp(rot, d);
    if (!(length(r) > 1e-12)) {
        r = std::fabs(d.x) < 0.9 ? _V(1, 0, 0) : _V(0, 1, 0);
        r = r - d * dotp(r, d);
    }
    r = unit(r);
    VECTOR3 c = crossp(d, r);
    return _M(d.x, r.x, c.x, d.y, r.y, c.y, d.z, r.z, c.z);
}

}  // namespace detail
}  // namespace fleet
