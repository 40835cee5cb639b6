// A rigid body's turning without torque, by Euler's equations.
#include "world/motion.h"

#include <cmath>

#include "world/matrices.h"

namespace fleet {
namespace detail {

namespace {

constexpr int kNewtonSteps = 20;           // at most; two to five are usual
constexpr double kNewtonTolerance = 1e-16; // of |L|

VECTOR3 Times(const VECTOR3& a, const VECTOR3& b) { return _V(a.x * b.x, a.y * b.y, a.z * b.z); }
VECTOR3 Over(const VECTOR3& a, const VECTOR3& b) { return _V(a.x / b.x, a.y / b.y, a.z / b.z); }

// [a]x, the matrix of crossp(a, ·).
MATRIX3 CrossMatrix(const VECTOR3& a) { return _M(0, -a.z, a.y, a.z, 0, -a.x, -a.y, a.x, 0); }

// J·x = b for a 3×3 J, by Cramer's rule; false when J is singular.
bool Solve(const MATRIX3& J, const VECTOR3& b, VECTOR3* x) {
    const VECTOR3 c0 = _V(J.m11, J.m21, J.m31), c1 = _V(J.m12, J.m22, J.m32), c2 = _V(J.m13, J.m23, J.m33);
    const double det = dotp(c0, crossp(c1, c2));
    if (!(std::fabs(det) > 0)) return false;
    *x = _V(dotp(b, crossp(c1, c2)), dotp(c0, crossp(b, c2)), dotp(c0, crossp(c1, b))) / det;
    return true;
}


}  // namespace

// In the vessel frame the angular momentum (per unit mass) L = pmi∘w obeys L' = L × w while the
// attitude turns by R' = R·[w]x. The implicit midpoint rule, L1 = L0 + t·(Lm × wm) with
// Lm = (L0 + L1)/2 and wm = Lm/pmi, keeps both quadratic invariants, |L|² and L·w, exactly; it
// can be written L1 = C⁻¹·L0 with C = (I − A)⁻¹(I + A), A = [t·wm/2]x, so turning the attitude by
// the rotation C keeps R·L, the angular momentum in the global frame. Lm is found by Newton's
// method on F(Lm) = Lm − L0 − (t/2)·Lm × wm.
void RigidTurn(MATRIX3& R, VECTOR3& avel, const VECTOR3& pmi, double t) {
    if (t == 0) return;
    const VECTOR3 L0 = Times(pmi, avel);
    const double k = t / 2;
    const MATRIX3 inv = _M(1 / pmi.x, 0, 0, 0, 1 / pmi.y, 0, 0, 0, 1 / pmi.z);
    VECTOR3 Lm = L0;
    for (int i = 0; i < kNewtonSteps; ++i) {
        const VECTOR3 wm = Over(Lm, pmi);
        const VECTOR3 F = Lm - L0 - crossp(Lm, wm) * k;
        // dF/dLm = I − k·([Lm]x·P⁻¹ − [wm]x)
        const MATRIX3 a = mul(CrossMatrix(Lm), inv), b = CrossMatrix(wm);
        MATRIX3 J;
        for (int j = 0; j < 9; ++j) J.data[j] = (j % 4 == 0 ? 1.0 : 0.0) - k * (a.data[j] - b.data[j]);
        VECTOR3 step;
        if (!Solve(J, F, &step)) break;
        Lm -= step;
        if (length(step) <= kNewtonTolerance * length(Lm)) break;
    }
    const VECTOR3 half = Over(Lm, pmi) * k;   // t·wm/2
    const MATRIX3 A = CrossMatrix(half), A2 = mul(A, A);
    const double f = 2 / (1 + dotp(half, half));
    MATRIX3 C;
    for (int j = 0; j < 9; ++j) C.data[j] = (j % 4 == 0 ? 1.0 : 0.0) + f * (A.data[j] + A2.data[j]);
    R = mul(R, C);
    Orthonormalise(R);
    avel = Over(Lm * 2 - L0, pmi);
}

}  // namespace detail
}  // namespace fleet
