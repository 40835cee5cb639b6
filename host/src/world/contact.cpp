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
//
// An assembly of docked vessels meets the ground the same way, as one body: every member's
// touchdown points and centre placed in its root's frame, the assembly's mass and inertia tensor
// about its centre of mass; it is at rest on any three of its touchdown points (on any point,
// with fewer in the whole assembly) after a step that lifted it by no more than a few
// millimetres. Near the ground its long frames come here in short steps (world/docks.cpp).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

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
constexpr double kStandGap = 0.005;      // m: an assembly's point this close to the ground stands on it
constexpr double kBuriedMargin = 1.0;    // m: below this much more than a frame's travel, a vessel
                                         // was under the ground already and is left alone

using Point = GroundPoint;

VECTOR3 Over(const VECTOR3& a, const VECTOR3& b) { return _V(a.x / b.x, a.y / b.y, a.z / b.z); }
VECTOR3 Times(const VECTOR3& a, const VECTOR3& b) { return _V(a.x * b.x, a.y * b.y, a.z * b.z); }

Point PointOf(const Vessel* v, std::size_t i) {
    if (i < v->touchdown_points().size()) {
        const TOUCHDOWNVTX& t = v->touchdown_points()[i];
        return {t.pos, t.mu, t.mu_lng};
    }
    return {_V(0, 0, 0), kCentreMu, kCentreMu};
}

// A single vessel as a body that meets the ground: its centre of mass, its own frame, its
// touchdown points and its centre, its principal moments.
struct VesselBody {
    Vessel* v;
    VECTOR3& pos;
    const MATRIX3& R;
    VECTOR3& vel;
    VECTOR3& avel;
    double m;
    VECTOR3 inertia;
    bool turns;
    explicit VesselBody(Vessel* vessel)
        : v(vessel), pos(vessel->pos), R(vessel->R), vel(vessel->vel), avel(vessel->avel), m(vessel->Mass()),
          inertia(vessel->pmi * m), turns(inertia.x > 0 && inertia.y > 0 && inertia.z > 0) {}
    std::size_t Count() const { return v->touchdown_points().size() + 1; }
    Point At(std::size_t i) const { return PointOf(v, i); }
    // The directions friction acts across: the vessel's x axis, else its z axis (global frame).
    VECTOR3 Across(std::size_t) const { return _V(R.m11, R.m21, R.m31); }
    VECTOR3 Fallback(std::size_t) const { return _V(R.m13, R.m23, R.m33); }
    VECTOR3 InverseInertia(const VECTOR3& x) const { return Over(x, inertia); }
};

// An assembly as one body: its centre of mass, its root's frame, every member's touchdown points
// and centre placed in that frame, the summed mass and inertia tensor.
struct AssemblyBody {
    VECTOR3 pos;    // the centre of mass
    const MATRIX3& R;
    VECTOR3 vel;    // the centre's
    VECTOR3 avel;   // root frame
    double m;
    MATRIX3 inverse;   // of the inertia tensor about the centre, root frame
    bool turns;
    const std::vector<ContactPoint>& points;
    std::size_t Count() const { return points.size(); }
    Point At(std::size_t i) const { return points[i].point; }
    VECTOR3 Across(std::size_t i) const { return mul(R, points[i].across); }
    VECTOR3 Fallback(std::size_t i) const { return mul(R, points[i].fallback); }
    VECTOR3 InverseInertia(const VECTOR3& x) const { return mul(inverse, x); }
};

// Which of the body's points are below the ground (into `on`), and how deep the deepest is; false
// if none is.
template <class Body>
bool BelowGround(const Body& b, double radius, std::vector<unsigned char>& on, double* deepest) {
    on.assign(b.Count(), 0);
    *deepest = 0;
    bool any = false;
    for (std::size_t i = 0; i < b.Count(); ++i) {
        const VECTOR3 q = mul(b.R, b.At(i).r) + b.pos;
        const double depth = radius - length(q);
        if (depth >= 0) {
            on[i] = 1;
            any = true;
            *deepest = std::max(*deepest, depth);
        }
    }
    return any;
}

// The impulses at the touching points, found together by projected Gauss-Seidel, change the
// body's velocity and angular velocity; `J` holds them (normal, across, along per point).
template <class Body>
void Resolve(Body& b, const std::vector<unsigned char>& on, std::vector<double>& J) {
    J.assign(3 * b.Count(), 0.0);
    if (!(b.m > 0)) return;
    const double m = b.m;
    const VECTOR3 spin = EarthSpin();
    for (int pass = 0; pass < kPasses; ++pass) {
        for (std::size_t i = 0; i < b.Count(); ++i) {
            if (!on[i]) continue;
            const Point pt = b.At(i);
            const VECTOR3 q = mul(b.R, pt.r) + b.pos;
            const VECTOR3 nrm = unit(q);
            VECTOR3 across = b.Across(i);
            across = across - nrm * dotp(across, nrm);
            if (!(length(across) > 1e-9)) {
                across = b.Fallback(i);
                across = across - nrm * dotp(across, nrm);
            }
            across = unit(across);
            const VECTOR3 along = crossp(nrm, across);
            const VECTOR3 dirs[3] = {nrm, across, along};
            for (int k = 0; k < 3; ++k) {
                // The point's velocity against the ground, along this direction.
                const VECTOR3 u = b.vel + mul(b.R, crossp(b.avel, pt.r)) - crossp(spin, q);
                const VECTOR3 d = dirs[k];
                const VECTOR3 db = tmul(b.R, d);
                const VECTOR3 rxd = crossp(pt.r, db);
                const double K = 1 / m + (b.turns ? dotp(rxd, b.InverseInertia(rxd)) : 0);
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
                b.vel += d * (dj / m);
                if (b.turns) b.avel += b.InverseInertia(crossp(pt.r, db * dj));
            }
        }
    }
}

// Whether a body whose stance touches moves and turns slowly enough against the ground to rest.
template <class Body>
bool AtRest(const Body& b, bool standing) {
    const double slide = length(b.vel - SurfaceVelocity(b.pos));
    const double twist = length(b.avel - tmul(b.R, EarthSpin()));
    return standing && slide < kRestSpeed && twist < kRestSpin;
}

// A touchdown: counted, with its vertical speed.
void CountTouchdown(Vessel* v, double speed) {
    VesselDynamics& d = v->EditDynamics();
    d.touchdown_speed = speed;
    ++d.touchdowns;
}
void LogTouchdown(const std::string& who, double speed) {
    char text[200];
    std::snprintf(text, sizeof text, "%s touched down at %.2f m/s", who.c_str(), speed);
    Log(Event::kLog, text);
}

}  // namespace

void TouchGround(Vessel* v, double dt, double mjd_end, Loads* loads) {
    World& w = W();
    const double radius = Earth()->radius;
    const double speed = length(v->vel - SurfaceVelocity(v->pos));
    if (length(v->pos) - radius < -(speed * dt + v->size + kBuriedMargin)) {
        v->ground_contact = false;   // under the ground before this frame: not on any surface
        return;
    }
    VesselBody b(v);
    std::vector<unsigned char>& on = w.contact_touching;
    double deepest = 0;
    if (!BelowGround(b, radius, on, &deepest)) {
        v->ground_contact = false;
        return;
    }
    const VECTOR3 up_cg = unit(v->pos);
    if (!v->ground_contact) {
        const double down = dotp(v->vel - SurfaceVelocity(v->pos), up_cg);
        CountTouchdown(v, down);
        LogTouchdown(v->name, down);
    }
    v->ground_contact = true;

    const VECTOR3 vel0 = v->vel, avel0 = v->avel;
    Resolve(b, on, w.contact_scratch);
    v->pos += up_cg * deepest;
    if (dt > 0) {
        // The ground's force and torque over the frame, as mean values (vessel frame).
        loads->force += tmul(v->R, (v->vel - vel0) * (b.m / dt));
        loads->torque += Times(v->avel - avel0, b.inertia) / dt;
    }

    // At rest on its stance?
    const std::size_t n = b.Count();
    const std::size_t stance = v->touchdown_points().size() >= 3 ? 3 : 0;
    bool standing = true;
    if (stance == 0) {
        standing = on[n - 1] != 0;
    } else {
        for (std::size_t i = 0; i < stance; ++i) standing = standing && on[i];
    }
    if (AtRest(b, standing)) Land(v, mjd_end);
}

bool TouchGround(Vessel* root, const AssemblyShape& s, double dt) {
    World& w = W();
    const double radius = Earth()->radius;
    const VECTOR3 cm = root->pos + mul(root->R, s.centre);
    const VECTOR3 w_glob = mul(root->R, root->avel);
    const VECTOR3 vcm = root->vel + crossp(w_glob, cm - root->pos);
    // Every member's touchdown points and centre, from the centre of mass in the root's frame.
    std::vector<ContactPoint>& pts = w.contact_points;
    pts.clear();
    std::size_t legs = 0;
    for (Vessel* v : root->assembly) {
        const VesselDynamics& d = v->Dynamics();
        const VECTOR3 at = d.dock_pos - s.centre;
        const VECTOR3 x = _V(d.dock_R.m11, d.dock_R.m21, d.dock_R.m31), z = _V(d.dock_R.m13, d.dock_R.m23, d.dock_R.m33);
        for (const TOUCHDOWNVTX& t : v->touchdown_points()) {
            pts.push_back({{at + mul(d.dock_R, t.pos), t.mu, t.mu_lng}, x, z, true});
            ++legs;
        }
        pts.push_back({{at, kCentreMu, kCentreMu}, x, z, false});
    }
    auto free_of_ground = [&] {
        for (Vessel* v : root->assembly) v->ground_contact = false;
        return false;
    };
    const double speed = length(vcm - SurfaceVelocity(cm));
    if (length(cm) - radius < -(speed * dt + s.reach + kBuriedMargin)) return free_of_ground();
    AssemblyBody b{cm, root->R, vcm, root->avel, s.mass, s.inverse, s.turns, pts};
    std::vector<unsigned char>& on = w.contact_touching;
    double deepest = 0;
    if (!BelowGround(b, radius, on, &deepest)) return free_of_ground();
    const VECTOR3 up_cg = unit(cm);
    if (!root->ground_contact) {
        const double down = dotp(vcm - SurfaceVelocity(cm), up_cg);
        for (Vessel* v : root->assembly) CountTouchdown(v, down);
        LogTouchdown(root->name + " and the vessels docked to it", down);
    }
    for (Vessel* v : root->assembly) v->ground_contact = true;

    Resolve(b, on, w.contact_scratch);
    b.pos += up_cg * deepest;
    root->pos = b.pos - mul(root->R, s.centre);
    root->vel = b.vel + crossp(mul(root->R, b.avel), root->pos - b.pos);
    root->avel = b.avel;

    // At rest on three of its touchdown points, or with fewer in the whole assembly, on any point:
    // those on the ground now, after the step's lift.
    std::size_t legs_on = 0, any_on = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const bool down = length(mul(b.R, pts[i].point.r) + b.pos) - radius < kStandGap;
        any_on += down;
        if (pts[i].stance) legs_on += down;
    }
    // A step that had to lift it out further than that found it falling, not resting: lifted
    // with its motion stopped, it may still tip over from there.
    const bool standing = (legs >= 3 ? legs_on >= 3 : any_on > 0) && deepest < kStandGap;
    return AtRest(b, standing);
}

}  // namespace detail
}  // namespace fleet
