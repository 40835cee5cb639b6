// Docking ports and docking: capture of free ports that meet, docking and undocking on request,
// and docked vessels flown as one rigid body (an assembly) by the first of them, its root.
#include "world/docks.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "world/gravity.h"
#include "world/matrices.h"
#include "world/motion.h"
#include "world/surface.h"
#include "world/text.h"
#include "world/vessels.h"
#include "world/world.h"

namespace fleet {
namespace detail {

namespace {

MATRIX3 Scaled(const MATRIX3& m, double f) {
    MATRIX3 r = m;
    for (double& x : r.data) x *= f;
    return r;
}
MATRIX3 Sum(const MATRIX3& a, const MATRIX3& b) {
    MATRIX3 r = a;
    for (int i = 0; i < 9; ++i) r.data[i] += b.data[i];
    return r;
}
// The inverse of a symmetric positive matrix (an inertia tensor); zero if it has none.
MATRIX3 Inverse(const MATRIX3& m) {
    MATRIX3 c = _M(m.m22 * m.m33 - m.m23 * m.m32, m.m13 * m.m32 - m.m12 * m.m33, m.m12 * m.m23 - m.m13 * m.m22,
                   m.m23 * m.m31 - m.m21 * m.m33, m.m11 * m.m33 - m.m13 * m.m31, m.m13 * m.m21 - m.m11 * m.m23,
                   m.m21 * m.m32 - m.m22 * m.m31, m.m12 * m.m31 - m.m11 * m.m32, m.m11 * m.m22 - m.m12 * m.m21);
    double det = m.m11 * c.m11 + m.m12 * c.m21 + m.m13 * c.m31;
    if (!(std::fabs(det) > 0)) return _M(0, 0, 0, 0, 0, 0, 0, 0, 0);
    return Scaled(c, 1 / det);
}
// The inertia of a point mass m at offset d about the origin: m (|d|^2 I - d d^T).
MATRIX3 PointInertia(double m, const VECTOR3& d) {
    double s = dotp(d, d);
    return Scaled(_M(s - d.x * d.x, -d.x * d.y, -d.x * d.z, -d.y * d.x, s - d.y * d.y, -d.y * d.z, -d.z * d.x,
                     -d.z * d.y, s - d.z * d.z),
                  m);
}
// A vessel's own inertia in a frame whose rotation from the vessel's is Q: Q diag(pmi m) Q^T.
MATRIX3 OwnInertia(const Vessel* v, const MATRIX3& Q) {
    const double m = v->Mass();
    MATRIX3 D = _M(v->pmi.x * m, 0, 0, 0, v->pmi.y * m, 0, 0, 0, v->pmi.z * m);
    return mul(mul(Q, D), Transpose(Q));
}

// The vessels of a vessel's assembly, or the vessel alone.
std::vector<Vessel*> Members(Vessel* v) {
    if (v->dock_root) return std::vector<Vessel*>(v->dock_root->assembly.begin(), v->dock_root->assembly.end());
    return {v};
}

template <class Set>
double TotalMass(const Set& set) {
    double m = 0;
    for (Vessel* v : set) m += v->Mass();
    return m;
}

// Centre of mass, its velocity, and the angular momentum about it (global frame) of a set of
// vessels, each with its own spin.
struct Motion {
    VECTOR3 cm{}, vcm{}, L{};
};
Motion MotionOf(const std::vector<Vessel*>& set) {
    Motion mo;
    const double M = TotalMass(set);
    if (!(M > 0)) return mo;
    for (Vessel* v : set) {
        mo.cm += v->pos * (v->Mass() / M);
        mo.vcm += v->vel * (v->Mass() / M);
    }
    for (Vessel* v : set) {
        const double m = v->Mass();
        mo.L += mul(OwnInertia(v, v->R), mul(v->R, v->avel));
        mo.L += crossp(v->pos - mo.cm, (v->vel - mo.vcm) * m);
    }
    return mo;
}

// The assembly's centre of mass and inertia in its root's frame, from the members' poses there.
AssemblyShape ShapeOf(const Vessel* root) {
    AssemblyShape s;
    for (Vessel* v : root->assembly) s.mass += v->Mass();
    if (!(s.mass > 0)) return s;
    for (Vessel* v : root->assembly) s.centre += v->Dynamics().dock_pos * (v->Mass() / s.mass);
    s.inertia = _M(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (Vessel* v : root->assembly)
        s.inertia = Sum(s.inertia, Sum(OwnInertia(v, v->Dynamics().dock_R), PointInertia(v->Mass(), v->Dynamics().dock_pos - s.centre)));
    s.inverse = Inverse(s.inertia);
    for (double x : s.inverse.data) s.turns = s.turns || x != 0;
    for (Vessel* v : root->assembly) s.reach = std::max(s.reach, length(v->Dynamics().dock_pos - s.centre) + v->size);
    return s;
}

// The angular velocity (global) of a body with inertia Ib in its frame R and angular momentum L.
VECTOR3 Spin(const MATRIX3& R, const MATRIX3& Ib_inv, const VECTOR3& L) { return mul(R, mul(Ib_inv, tmul(R, L))); }

// Every member given the motion of one rigid body: the centre's velocity and a spin about it.
template <class Set>
void SetRigidMotion(const Set& set, const VECTOR3& cm, const VECTOR3& vcm, const VECTOR3& w) {
    for (Vessel* v : set) {
        v->vel = vcm + crossp(w, v->pos - cm);
        v->avel = tmul(v->R, w);
    }
}

// The assembly that holds a vessel, found again from the ports' links; the vessel it starts from
// becomes its root, and every member keeps its pose in the root's frame.
void Regroup(Vessel* start) {
    std::vector<Vessel*> found{start};
    for (std::size_t i = 0; i < found.size(); ++i)
        for (auto& d : found[i]->docks)
            if (d->mate && std::find(found.begin(), found.end(), d->mate->owner) == found.end())
                found.push_back(d->mate->owner);
    for (Vessel* v : found) {
        v->assembly.clear();
        v->dock_root = found.size() > 1 ? start : nullptr;
        // Landed vessels only regroup when a landed assembly parts (landed vessels do not dock):
        // the parts are free and settle on the ground again by themselves.
        v->status = 0;
        if (found.size() > 1 || v->HasDynamics()) {
            VesselDynamics& d = v->EditDynamics();
            d.dock_R = mul(Transpose(start->R), v->R);
            d.dock_pos = tmul(start->R, v->pos - start->pos);
        }
        Restate(v);
    }
    if (found.size() > 1)
        for (Vessel* v : found) start->assembly.push_back(v);
}

// A dock event as told to one side: the vessel, its port's index and the mate, taken down before
// any callback runs, since a callback may delete ports or vessels.
struct DockEvent {
    OBJHANDLE vessel;
    int port;
    OBJHANDLE mate;
};
DockEvent EventFor(const Dock* d, const Dock* mate) {
    return {d->owner->handle, DockIndex(d), mate ? mate->owner->handle : nullptr};
}
void Tell(const DockEvent& e) {
    if (VESSEL2* v2 = V2(AsVessel(e.vessel))) v2->clbkDockEvent(e.port, e.mate);
}

VECTOR3 GlobalPortPos(const Dock* d) { return mul(d->owner->R, d->pos) + d->owner->pos; }
VECTOR3 GlobalPortDir(const Dock* d) {
    VECTOR3 g = mul(d->owner->R, d->dir);
    return length(g) > 0 ? unit(g) : g;
}

// Vessels held by a parent or by the ground, or going, do not dock; nor do the ports of vessels
// made in this frame capture (they dock on request, as a vessel made from a status record with
// its dock list does).
bool MayDock(const Vessel* v) { return !v->ParentLink() && v->status != 1 && !v->marked_for_deletion; }
bool MayCapture(const Vessel* v) { return MayDock(v) && !v->joining; }

}  // namespace

int DockIndex(const Dock* d) {
    const auto& list = d->owner->docks;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == d) return static_cast<int>(i);
    return -1;
}

Dock* AddDock(Vessel* v, const VECTOR3& pos, const VECTOR3& dir, const VECTOR3& rot) {
    if (!Finite(pos) || !Finite(dir) || !Finite(rot)) return nullptr;
    auto d = std::make_unique<Dock>();
    d->owner = v;
    d->pos = pos;
    d->dir = dir;
    d->rot = rot;
    Dock* raw = d.get();
    v->docks.push_back(std::move(d));
    if (v->docks.size() == 1) W().port_owners.push_back(v);
    Register(raw, Kind::kDock);
    return raw;
}

void ForgetPortOwner(Vessel* v) {
    auto& list = W().port_owners;
    list.erase(std::remove(list.begin(), list.end(), v), list.end());
}

void DeleteDock(Dock* d) {
    Vessel* v = d->owner;
    void* const h = d->handle;
    UndockPort(d, false);
    if (!Get<Dock>(h, Kind::kDock)) return;   // a dock event's callback deleted it already
    Unregister(d);
    auto& list = v->docks;
    list.erase(std::remove_if(list.begin(), list.end(), [d](const std::unique_ptr<Dock>& p) { return p.get() == d; }),
               list.end());
    if (list.empty()) ForgetPortOwner(v);
}

bool DockPorts(Dock* pm, Dock* pt, DockMotion how) {
    if (!pm || !pt || pm == pt || pm->mate || pt->mate) return false;
    Vessel* M = pm->owner;
    Vessel* T = pt->owner;
    if (M == T || (M->dock_root && M->dock_root == T->dock_root)) return false;
    const std::vector<Vessel*> movers = Members(M), targets = Members(T);
    for (const auto* side : {&movers, &targets})
        for (Vessel* v : *side)
            if (!MayDock(v)) return false;

    std::vector<Vessel*> all = movers;
    all.insert(all.end(), targets.begin(), targets.end());
    const Motion before = MotionOf(all);
    const VECTOR3 wT = mul(T->R, T->avel);

    // The moving side turns and shifts as one, so that the ports meet.
    const MATRIX3 newR = mul(PointFrame(mul(T->R, -pt->dir), mul(T->R, pt->rot)), Transpose(PointFrame(pm->dir, pm->rot)));
    const MATRIX3 Q = mul(newR, Transpose(M->R));
    const VECTOR3 oldM = M->pos;
    const VECTOR3 newM = mul(T->R, pt->pos) + T->pos - mul(newR, pm->pos);
    for (Vessel* v : movers) {
        v->pos = newM + mul(Q, v->pos - oldM);
        v->R = mul(Q, v->R);
        Orthonormalise(v->R);
    }
    pm->mate = pt;
    pt->mate = pm;
    pm->parted_from = pt->parted_from = nullptr;
    Regroup(T);

    if (how == DockMotion::kCombine) {
        const AssemblyShape s = ShapeOf(T);
        const VECTOR3 cm = T->pos + mul(T->R, s.centre);
        SetRigidMotion(all, cm, before.vcm, Spin(T->R, s.inverse, before.L));
    } else {
        SetRigidMotion(all, T->pos, T->vel, wT);
    }
    Log(Event::kLog, M->name + " docked to " + T->name + " (port " + std::to_string(DockIndex(pm)) + " to " +
                         std::to_string(DockIndex(pt)) + ")");
    const DockEvent to_mover = EventFor(pm, pt), to_target = EventFor(pt, pm);
    Tell(to_mover);
    Tell(to_target);
    return true;
}

bool UndockPort(Dock* d, bool push) {
    if (!d || !d->mate) return false;
    Dock* e = d->mate;
    Vessel* A = d->owner;
    Vessel* B = e->owner;
    d->mate = e->mate = nullptr;
    d->parted_from = e->handle;
    e->parted_from = d->handle;
    Regroup(A);
    Regroup(B);
    if (push) {
        const std::vector<Vessel*> sa = Members(A), sb = Members(B);
        const double ma = TotalMass(sa), mb = TotalMass(sb);
        if (ma + mb > 0) {
            const VECTOR3 out = GlobalPortDir(d) * kUndockSpeed;   // from A towards B
            for (Vessel* v : sa) v->vel -= out * (mb / (ma + mb));
            for (Vessel* v : sb) v->vel += out * (ma / (ma + mb));
        }
    }
    Log(Event::kLog, A->name + " undocked from " + B->name);
    const DockEvent to_a = EventFor(d, nullptr), to_b = EventFor(e, nullptr);
    Tell(to_a);
    Tell(to_b);
    return true;
}

void UndockAll(Vessel* v) {
    for (std::size_t i = 0; i < v->docks.size(); ++i) UndockPort(v->docks[i].get(), false);
}

void HoldAssembly(Vessel* root, double mjd) {
    const MATRIX3 E = EarthRotation(mjd);
    const VesselDynamics& d = root->Dynamics();
    root->pos = mul(E, d.ground_pos);
    root->R = mul(E, d.ground_R);
    Orthonormalise(root->R);
    root->vel = SurfaceVelocity(root->pos);
    root->avel = tmul(root->R, EarthSpin());
}

void LandAssembly(Vessel* root, double mjd) {
    const MATRIX3 E = EarthRotation(mjd);
    VesselDynamics& d = root->EditDynamics();
    d.ground_pos = tmul(E, root->pos);
    d.ground_R = mul(Transpose(E), root->R);
    HoldAssembly(root, mjd);
    PlaceAssembly(root);
    for (Vessel* v : root->assembly) {
        VesselDynamics& m = v->EditDynamics();
        double rad = 0;
        EquatorialPos(v->pos, mjd, &m.surf_lng, &m.surf_lat, &rad);
        m.surf_hdg = HeadingOf(v->R, HorizonAt(v->pos));
        v->status = 1;
        v->ground_contact = true;
        Restate(v);
    }
}

void FreeAssembly(Vessel* root) {
    for (Vessel* v : root->assembly) {
        v->status = 0;
        v->ground_contact = false;
        Restate(v);
    }
}

void FlyAssembly(Vessel* root, double dt, double mjd_end, bool ground) {
    const CompactVector<Vessel*>& set = root->assembly;
    const bool landed = root->status == 1;
    if (landed) {
        // Where the ground holds it (whatever moved it since), the members placed from it.
        HoldAssembly(root, W().mjd);
        PlaceAssembly(root);
    }
    const AssemblyShape s = ShapeOf(root);
    if (!(s.mass > 0)) return;
    const MATRIX3& Ib_inv = s.inverse;
    // The centre's place and velocity from every member; the spin is the root's (the members
    // were placed from it), which keeps the angular momentum free of the rounding of places far
    // from the Earth's centre.
    VECTOR3 cm{}, vcm{};
    for (Vessel* v : set) {
        cm += v->pos * (v->Mass() / s.mass);
        vcm += v->vel * (v->Mass() / s.mass);
    }
    VECTOR3 L = mul(root->R, mul(s.inertia, root->avel));

    // Every member's thrust, as momentum and angular momentum about the common centre.
    VECTOR3 P{}, H{};
    for (Vessel* v : set) {
        Impulse imp = Burn(v, dt);
        const VesselDynamics& loads = v->Dynamics();
        VECTOR3 J = mul(v->R, imp.force_dt + loads.added_force * dt);
        P += J;
        H += mul(v->R, imp.torque_dt + loads.added_torque * dt) + crossp(v->pos - cm, J);
        if (v == root) continue;   // the frame's pass ends the root's frame
        EndSingleStepLevels(v);
        if (v->HasDynamics()) {
            VesselDynamics& kept = v->EditDynamics();
            kept.last_force = kept.added_force;
            kept.last_torque = kept.added_torque;
            kept.added_force = kept.added_torque = _V(0, 0, 0);
        }
        v->loaded = false;
        v->loads_until = W().frames + 1;
        Restate(v);
    }
    const double m_mid = (s.mass + TotalMass(set)) / 2;
    const VECTOR3 thrust_dv = m_mid > 0 ? P / m_mid : _V(0, 0, 0);

    if (landed) {
        // Held by the ground while the frame's net push (thrust, added forces and gravity, less
        // what keeps the centre on its circle about the axis) points into it, as a landed vessel.
        const VECTOR3 spin = EarthSpin();
        const VECTOR3 circle = crossp(spin, crossp(spin, cm)) * dt;
        const VECTOR3 kick = thrust_dv + Gravity(cm) * dt;
        const bool lifts = length(cm) > 1.0 ? dotp(kick - circle, cm) > 0 : length(kick) > 0;
        if (!lifts) {
            HoldAssembly(root, mjd_end);
            return;
        }
        FreeAssembly(root);
    }

    // Near the ground, a long frame is flown in steps of at most kContactStep, each met by the
    // ground, so that the assembly settles on its legs as in short frames (the end of a long
    // frame alone would find a tilted assembly buried, and lift it out on its deepest point).
    const double floor = Earth()->radius + kGroundShell;
    const bool near_ground = ground && dotp(cm, cm) < floor * floor;
    int steps = 1;
    if (near_ground && dt > kContactStep) {
        const double height = length(cm) - Earth()->radius - s.reach;
        const double travel = (length(vcm - SurfaceVelocity(cm)) + length(thrust_dv) + length(Gravity(cm)) * dt) * dt;
        if (height < travel + 1) steps = static_cast<int>(std::min(double(kMaxContactSteps), std::ceil(dt / kContactStep)));
    }
    const double sub = dt / steps;
    const double mjd0 = mjd_end - dt / 86400.0;

    // Drift-kick-drift as for a single vessel, the rotation about the centre with the angular
    // momentum kept in the global frame (the spin follows the turning inertia).
    const double h = sub / 2;
    MATRIX3 R = root->R;
    auto turn = [&](double t) {
        VECTOR3 w = Spin(R, Ib_inv, L);
        double wl = length(w);
        if (wl > 0 && t != 0) {
            R = mul(AxisRotation(w, wl * t), R);
            Orthonormalise(R);
        }
    };
    for (int k = 0; k < steps; ++k) {
        cm += vcm * h;
        turn(h);
        vcm += thrust_dv / steps + Gravity(cm) * sub;
        L += H / steps;
        cm += vcm * h;
        turn(h);

        root->R = R;
        root->pos = cm - mul(R, s.centre);
        const VECTOR3 w = Spin(R, Ib_inv, L);
        root->vel = vcm + crossp(w, root->pos - cm);
        root->avel = tmul(R, w);
        if (!near_ground) break;
        // Near the ground, every member's touchdown points meet it.
        if (TouchGround(root, s, sub)) {
            LandAssembly(root, mjd0 + (k + 1) * sub / 86400.0);
            HoldAssembly(root, mjd_end);   // held for the rest of the frame
            return;
        }
        cm = root->pos + mul(R, s.centre);
        vcm = root->vel + crossp(mul(R, root->avel), cm - root->pos);
        L = mul(R, mul(s.inertia, root->avel));
    }
    if (!near_ground && root->ground_contact)
        for (Vessel* v : set) v->ground_contact = false;
}

void PlaceAssembly(Vessel* root) {
    const VECTOR3 w = mul(root->R, root->avel);
    for (Vessel* v : root->assembly) {
        if (v == root) continue;
        v->R = mul(root->R, v->Dynamics().dock_R);
        v->pos = root->pos + mul(root->R, v->Dynamics().dock_pos);
        v->vel = root->vel + crossp(w, v->pos - root->pos);
        v->avel = tmul(v->R, w);
    }
}

// The free ports sorted along x and swept: only ports within the capture range along x are
// compared. A port that parted from another is re-armed once the two are far enough apart.
void CaptureDocks() {
    World& w = W();
    if (w.port_owners.empty()) return;
    auto& ports = w.free_ports;
    ports.clear();
    w.captures.clear();
    for (Vessel* v : w.port_owners) {
        if (!MayCapture(v)) continue;
        for (auto& d : v->docks) {
            if (d->mate) continue;
            if (d->parted_from) {
                Dock* was = Get<Dock>(d->parted_from, Kind::kDock);
                if (!was || dist(GlobalPortPos(d.get()), GlobalPortPos(was)) > kRearmRange) d->parted_from = nullptr;
            }
            ports.push_back({GlobalPortPos(d.get()), GlobalPortDir(d.get()), d.get()});
        }
    }
    if (ports.size() < 2) return;
    std::sort(ports.begin(), ports.end(), [](const FreePort& a, const FreePort& b) { return a.pos.x < b.pos.x; });
    const double opposed = -std::cos(kCaptureAngle);
    for (std::size_t i = 0; i < ports.size(); ++i) {
        for (std::size_t j = i + 1; j < ports.size() && ports[j].pos.x - ports[i].pos.x < kCaptureRange; ++j) {
            Dock* a = ports[i].dock;
            Dock* b = ports[j].dock;
            if (a->mate || b->mate || a->owner == b->owner) continue;
            if (a->parted_from == b->handle || b->parted_from == a->handle) continue;
            if (!(dist(ports[i].pos, ports[j].pos) < kCaptureRange)) continue;
            if (!(dotp(ports[i].dir, ports[j].dir) < opposed)) continue;
            w.captures.emplace_back(a->handle, b->handle);
        }
    }
    // Docked after the sweep, as a dock event may change the ports: each pair is looked up again
    // by its handles, and a port taken by an earlier pair of this frame stays free.
    for (std::size_t k = 0; k < w.captures.size(); ++k) {
        Dock* a = Get<Dock>(w.captures[k].first, Kind::kDock);
        Dock* b = Get<Dock>(w.captures[k].second, Kind::kDock);
        if (!a || !b || a->mate || b->mate) continue;
        // The lighter side is moved onto the heavier one; both keep their momentum.
        const bool a_moves = TotalMass(Members(a->owner)) <= TotalMass(Members(b->owner));
        DockPorts(a_moves ? a : b, a_moves ? b : a, DockMotion::kCombine);
    }
    w.captures.clear();
}

}  // namespace detail
}  // namespace fleet
