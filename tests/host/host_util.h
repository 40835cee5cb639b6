// Helpers for host tests: vector and matrix comparisons, rotations, geometry of attachment
// points as the host holds them, and a fixture that hands the probe modules their link.
#ifndef HOSTTEST_HOST_UTIL_H
#define HOSTTEST_HOST_UTIL_H

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "fleet_test.h"
#include "probe.h"

inline std::string Str(const VECTOR3& v) {
    std::ostringstream o;
    o.precision(12);
    o << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return o.str();
}

inline ::testing::AssertionResult VecNear(const VECTOR3& got, const VECTOR3& want, double tol) {
    if (std::isfinite(got.x) && std::isfinite(got.y) && std::isfinite(got.z) && dist(got, want) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << Str(got) << ", want " << Str(want) << " (off by "
                                         << dist(got, want) << ", tolerance " << tol << ")";
}

inline ::testing::AssertionResult MatNear(const MATRIX3& got, const MATRIX3& want, double tol) {
    double worst = 0;
    for (int i = 0; i < 9; ++i) {
        double d = std::fabs(got.data[i] - want.data[i]);
        if (!(d <= tol)) worst = std::isnan(d) ? INFINITY : std::max(worst, d);
    }
    if (worst == 0) return ::testing::AssertionSuccess();
    std::ostringstream o;
    o.precision(9);
    o << "matrices differ by " << worst << ": got";
    for (double x : got.data) o << " " << x;
    o << "; want";
    for (double x : want.data) o << " " << x;
    return ::testing::AssertionFailure() << o.str();
}

inline MATRIX3 Transpose(const MATRIX3& m) { return _M(m.m11, m.m21, m.m31, m.m12, m.m22, m.m32, m.m13, m.m23, m.m33); }

// Some rotation by `angle` (radians) about `axis`; which sense does not matter to the tests that
// use it, only that it is a proper orthonormal matrix.
inline MATRIX3 AxisRotation(VECTOR3 axis, double angle) {
    normalise(axis);
    const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    const double x = axis.x, y = axis.y, z = axis.z;
    return _M(t * x * x + c, t * x * y - s * z, t * x * z + s * y,
              t * x * y + s * z, t * y * y + c, t * y * z - s * x,
              t * x * z - s * y, t * y * z + s * x, t * z * z + c);
}

// The scenario attitude (degrees): R = Rx(a)·Ry(b)·Rz(c).
inline MATRIX3 ArotMatrix(double a_deg, double b_deg, double c_deg) {
    const double a = a_deg * RAD, b = b_deg * RAD, c = c_deg * RAD;
    MATRIX3 rx = _M(1, 0, 0, 0, std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a));
    MATRIX3 ry = _M(std::cos(b), 0, -std::sin(b), 0, 1, 0, std::sin(b), 0, std::cos(b));
    MATRIX3 rz = _M(std::cos(c), std::sin(c), 0, -std::sin(c), std::cos(c), 0, 0, 0, 1);
    return mul(mul(rx, ry), rz);
}

inline bool Finite(const VECTOR3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool Finite(const MATRIX3& m) {
    for (double x : m.data)
        if (!std::isfinite(x)) return false;
    return true;
}

// An attachment point in the global frame, from what the host holds.
inline VECTOR3 PointPos(const fleet::Vessel* v, const fleet::Attachment* a) { return mul(v->R, a->pos) + v->pos; }
inline VECTOR3 PointDir(const fleet::Vessel* v, const fleet::Attachment* a) { return mul(v->R, a->dir); }
inline VECTOR3 PointRot(const fleet::Vessel* v, const fleet::Attachment* a) { return mul(v->R, a->rot); }

// Parent point and child point coincide, dirs anti-parallel, rots parallel.
inline ::testing::AssertionResult Aligned(const fleet::Vessel* parent, const fleet::Attachment* pp,
                                          const fleet::Vessel* child, const fleet::Attachment* cp,
                                          double pos_tol = 1e-6, double dir_tol = 1e-9) {
    VECTOR3 a = PointPos(parent, pp), b = PointPos(child, cp);
    if (!(dist(a, b) <= pos_tol))
        return ::testing::AssertionFailure() << "points apart: parent's " << Str(a) << ", child's " << Str(b);
    double d = dotp(unit(PointDir(parent, pp)), unit(PointDir(child, cp)));
    if (!(std::fabs(d + 1) <= dir_tol)) return ::testing::AssertionFailure() << "dirs not anti-parallel: dot " << d;
    double r = dotp(unit(PointRot(parent, pp)), unit(PointRot(child, cp)));
    if (!(std::fabs(r - 1) <= dir_tol)) return ::testing::AssertionFailure() << "rots not parallel: dot " << r;
    return ::testing::AssertionSuccess();
}

// A fixture whose probe vessels report into link_ (see probe.h).
class ProbeFixture : public FleetTest {
protected:
    void SetUp() override {
        FleetTest::SetUp();
        link_ = ProbeLink{};
        ProbeLinkSet(&link_);
    }
    void TearDown() override {
        FleetTest::TearDown();   // unloading the probe still reports into link_
        ProbeLinkSet(nullptr);
    }
    // The recorded calls of these kinds, in order.
    std::vector<ProbeCall> Calls(std::initializer_list<int> kinds) const {
        std::vector<ProbeCall> out;
        for (int i = 0; i < link_.ncalls; ++i)
            for (int k : kinds)
                if (link_.calls[i].kind == k) out.push_back(link_.calls[i]);
        return out;
    }
    void ClearCalls() { link_.ncalls = 0; }
    ProbeLink link_;
};

#endif  // HOSTTEST_HOST_UTIL_H
