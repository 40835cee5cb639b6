// Ground contact: touchdown points meeting the Earth's surface.
//
// The ground is rigid and the contact inelastic: after a frame of free flight, every touchdown
// point below the surface (and the centre of mass, so that a vessel that tipped over does not
// sink into the ground) gets the impulse that stops its motion into the ground, and friction
// impulses against its sliding along the ground, across and along the vessel's axis, each at
// most mu times the point's normal impulse (Coulomb). The impulses at all points are found
// together by a few passes of projected Gauss-Seidel over the points, with the vessel's mass and
// inertia; then the vessel is lifted out of the ground by the deepest point's depth. Impulses
// take out motion and never add any, and the lift does not depend on the frame's length, so the
// contact is stable at any frame length. A vessel whose stance points (its first three
// touchdown points, else its centre) all touch while it moves and turns no faster than the
// thresholds below against the ground is landed.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "world/motion.h"
#include "world/surface.h"
#include "world/text.h"
#include "world/world.h"

namespace fleet {
namespace detail {

namespace {

constexpr int kPasses = 20;              // Gauss-Seidel passes over the points
constexpr double kRestSpeed = 0.05;      // m/s against the ground, at the centre of mass
constexpr double kRestSpin = 0.005;      // rad/s against the ground
constexpr double kCentreMu = 0.5;        // friction of the hull at the centre of mass
constexpr double kBuriedMargin = 1.0;    // m: below this much more than a frame's travel, a vessel
                                         // was under the ground already and is left alone

VECTOR3 Over(const VECTOR3& a, const VECTOR3& b) { return _V(a.x / b.x, a.y / b.y, a.z / b.z); }
VECTOR3 Times(const VECTOR3& a, const VECTOR3& b) { return _V(a.x * b.x, a.y * b.y, a.z * b.z); }

struct Point {
    VECTOR3 r;   // vessel frame
    double mu, mu_lng;
};

Point PointOf(const Vessel* v, std::size_t i) {
    if (i < v->touchdown_points.size()) {
        const TOUCHDOWNVTX& t = v->touchdown_points[i];
        return {t.pos, t.mu, t.mu_lng};
    }
    return {_V(0, 0, 0), kCentreMu, kCentreMu};
}

}  // namespace

void TouchGround(Vessel* v, double dt, double mjd_end, Loads* loads) {
    World& w = W();
    const double radius = Earth()->radius;
    const std::size_t n = v->touchdown_points.size() + 1;   // the touchdown points and the centre
    const double speed = length(v->vel - SurfaceVelocity(v->pos));
    if (length(v->pos) - radius < -(speed * dt + v->size + kBuriedMargin)) {
        v->ground_contact = false;   // under the ground before this frame: not on any surface
        return;
    }
    // Which points are below the ground, and how deep the deepest is.
    std::vector<double>& J = w.contact_scratch;   // per point: normal, across, along impulses
    J.assign(3 * n, 0.0);
    std::vector<unsigned char>& on = w.contact_touching;
    on.assign(n, 0);
    double deepest = 0;
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
        const VECTOR3 q = mul(v->R, PointOf(v, i).r) + v->pos;
        const double depth = radius - length(q);
        if (depth >= 0) {
            on[i] = 1;
            any = true;
            deepest = std::max(deepest, depth);
        }
    }
    if (!any) {
        v->ground_contact = false;
        return;
    }
    const VECTOR3 up_cg = unit(v->pos);
    const VECTOR3 ground_vel = SurfaceVelocity(v->pos);
    if (!v->ground_contact) {
        v->touchdown_speed = dotp(v->vel - ground_vel, up_cg);
        ++v->touchdowns;
        char text[160];
        std::snprintf(text, sizeof text, "%s touched down at %.2f m/s", v->name.c_str(), v->touchdown_speed);
        Log(Event::kLog, text);
    }
    v->ground_contact = true;

    const double m = v->Mass();
    const VECTOR3 inertia = v->pmi * m;
    const bool turns = inertia.x > 0 && inertia.y > 0 && inertia.z > 0;
    const VECTOR3 spin = EarthSpin();
    const VECTOR3 vel0 = v->vel, avel0 = v->avel;
    if (m > 0) {
        for (int pass = 0; pass < kPasses; ++pass) {
            for (std::size_t i = 0; i < n; ++i) {
                if (!on[i]) continue;
                const Point pt = PointOf(v, i);
                const VECTOR3 q = mul(v->R, pt.r) + v->pos;
                const VECTOR3 nrm = unit(q);
                VECTOR3 across = _V(v->R.m11, v->R.m21, v->R.m31);
                across = across - nrm * dotp(across, nrm);
                if (!(length(across) > 1e-9)) {
                    across = _V(v->R.m13, v->R.m23, v->R.m33);
                    across = across - nrm * dotp(across, nrm);
                }
                across = unit(across);
                const VECTOR3 along = crossp(nrm, across);
                const VECTOR3 dirs[3] = {nrm, across, along};
                for (int k = 0; k < 3; ++k) {
                    // The point's velocity against the ground, along this direction.
                    const VECTOR3 u = v->vel + mul(v->R, crossp(v->avel, pt.r)) - crossp(spin, q);
                    const VECTOR3 d = dirs[k];
                    const VECTOR3 db = tmul(v->R, d);
                    const VECTOR3 rxd = crossp(pt.r, db);
                    const double K = 1 / m + (turns ? dotp(rxd, Over(rxd, inertia)) : 0);
                    double& acc = J[3 * i + k];
                    const double before = acc;
                    double next = acc - dotp(u, d) / K;
                    if (k == 0) {
                        next = std::max(0.0, next);
                    } else {
                        const double lim = (k == 1 ? pt.mu : pt.mu_lng) * J[3 * i];
                        next = std::max(-lim, std::min(lim, next));
                    }
                    acc = next;
                    const double dj = next - before;
                    v->vel += d * (dj / m);
                    if (turns) v->avel += Over(crossp(pt.r, db * dj), inertia);
                }
            }
        }
    }
    v->pos += up_cg * deepest;
    if (dt > 0) {
        // The ground's force and torque over the frame, as mean values (vessel frame).
        loads->force += tmul(v->R, (v->vel - vel0) * (m / dt));
        loads->torque += Times(v->avel - avel0, inertia) / dt;
    }

    // At rest on its stance?
    const std::size_t stance = v->touchdown_points.size() >= 3 ? 3 : 0;
    bool standing = true;
    if (stance == 0) {
        standing = on[n - 1] != 0;
    } else {
        for (std::size_t i = 0; i < stance; ++i) standing = standing && on[i];
    }
    const double slide = length(v->vel - SurfaceVelocity(v->pos));
    const double twist = length(v->avel - tmul(v->R, spin));
    if (standing && slide < kRestSpeed && twist < kRestSpin) Land(v, mjd_end);
}

}  // namespace detail
}  // namespace fleet
