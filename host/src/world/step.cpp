// The frame's motion pass: every vessel moved over one frame, drift-kick-drift, and attached
// children placed on their parents.
#include "world/motion.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "world/attachments.h"
#include "world/docks.h"
#include "world/matrices.h"
#include "world/navmodes.h"
#include "world/surface.h"
#include "world/text.h"
#include "world/world.h"

namespace fleet {
namespace detail {

namespace {

bool FiniteMatrix(const MATRIX3& m) {
    for (double x : m.data)
        if (!std::isfinite(x)) return false;
    return true;
}

// The state a frame may change, kept so that a frame that cannot be integrated leaves it as it
// was. Tank masses and thruster levels go into a buffer that is reused frame after frame.
struct Saved {
    VECTOR3 pos, vel, avel;
    MATRIX3 R;
    int status;
};

Saved Save(const Vessel* v, std::vector<double>& buf) {
    buf.clear();
    for (auto& t : v->tanks) buf.push_back(t->mass);
    for (auto& t : v->thrusters) buf.push_back(t->level);
    return {v->pos, v->vel, v->avel, v->R, v->status};
}

void Restore(Vessel* v, const Saved& s, const std::vector<double>& buf) {
    v->pos = s.pos;
    v->vel = s.vel;
    v->avel = s.avel;
    v->R = s.R;
    v->status = s.status;
    std::size_t i = 0;
    for (auto& t : v->tanks) t->mass = buf[i++];
    for (auto& t : v->thrusters) t->level = buf[i++];
}

bool StateFinite(const Vessel* v) {
    if (!Finite(v->pos) || !Finite(v->vel) || !Finite(v->avel) || !FiniteMatrix(v->R)) return false;
    for (auto& t : v->tanks)
        if (!std::isfinite(t->mass)) return false;
    return true;
}

void Turn(MATRIX3& R, const VECTOR3& avel, double t) {
    if (avel.x == 0 && avel.y == 0 && avel.z == 0) return;   // most vessels: no root to take
    double wlen = length(avel);
    if (!(wlen > 0) || t == 0) return;
    R = mul(R, AxisRotation(avel, wlen * t));
    Orthonormalise(R);
}

// A vessel's turn over t: about a fixed axis while it turns about a principal axis of its
// inertia (or has a symmetric one), else by Euler's equations.
void TurnVessel(Vessel* v, double t) {
    if (Tumbles(v) && v->pmi.x > 0 && v->pmi.y > 0 && v->pmi.z > 0) {
        RigidTurn(v->R, v->avel, v->pmi, t);
    } else {
        Turn(v->R, v->avel, t);
    }
}

// The impulse of the frame's other loads (vessel frame) added to the thrusters'.
void AddLoads(const Vessel* v, const Loads& loads, double dt, Impulse* imp) {
    const double m = v->Mass();
    if (!(m > 0)) return;
    imp->dv += loads.force * (dt / m);
    for (int i = 0; i < 3; ++i)
        if (v->pmi.data[i] > 0) imp->dw.data[i] += loads.torque.data[i] / (v->pmi.data[i] * m) * dt;
}

// A free vessel's state over a frame, given the frame's impulse: drift-kick-drift (below).
void FreeFlight(Vessel* v, const Impulse& imp, double dt) {
    const double h = dt / 2;
    v->pos += v->vel * h;
    TurnVessel(v, h);
    v->vel += mul(v->R, imp.dv) + Gravity(v->pos) * dt;
    v->avel += imp.dw;
    v->pos += v->vel * h;
    TurnVessel(v, h);
}

bool NearGround(const VECTOR3& pos) {
    const double floor = Earth()->radius + kGroundShell;
    return dotp(pos, pos) < floor * floor;
}

// One free vessel over a frame: drift-kick-drift. The vessel moves and turns half a frame at its
// velocity, the frame's thrust and other loads (at the attitude of mid-frame) and gravity (at the
// position of mid-frame) change its velocity, and it moves and turns the second half. Second
// order and symplectic: a circular orbit keeps its radius to about a metre at a 1 s step and its
// energy over any number of orbits; a constant thrust moves it exactly. Near the ground the
// touchdown points then meet it. The loads are the frame's other forces; the ground's are added.
void Fly(Vessel* v, double dt, double mjd_end, Loads* loads) {
    const double h = dt / 2;
    if (v->status == 1) {
        // Landed: the ground holds the vessel, turning with the Earth, while the net force
        // (thrust, other loads and gravity, less what keeps it on its circle about the axis)
        // points into it. The frame in which it points away, the vessel lifts off and flies.
        HoldOnGround(v);
        Impulse imp = Burn(v, dt);
        AddLoads(v, *loads, dt, &imp);
        const VECTOR3 spin = EarthSpin();
        const VECTOR3 circle = crossp(spin, crossp(spin, v->pos)) * dt;   // centripetal, over the frame
        const VECTOR3 kick = mul(v->R, imp.dv) + Gravity(v->pos) * dt;
        const double r = length(v->pos);
        const bool lifts = r > 1.0 ? dotp(kick - circle, v->pos) > 0 : length(kick) > 0;
        if (!lifts) {
            // The ground's reaction is what keeps the vessel on its circle.
            const double m = v->Mass();
            if (dt > 0) loads->force += tmul(v->R, (circle - kick) * (m / dt));
            HoldOnGround(v, mjd_end);   // where the ground has turned to by the end of the frame
            return;
        }
        v->status = 0;
        v->ground_contact = false;
        v->pos += v->vel * h;
        TurnVessel(v, h);
        v->vel += kick;
        v->avel += imp.dw;
        v->pos += v->vel * h;
        TurnVessel(v, h);
        return;
    }
    // The burn depends on neither place nor attitude: it is worked out first.
    Impulse imp = Burn(v, dt);
    if (v->radiation) AddRadiationForce(v, loads);
    AddLoads(v, *loads, dt, &imp);
    FreeFlight(v, imp, dt);
    if (W().gravity && NearGround(v->pos)) {
        TouchGround(v, dt, mjd_end, loads);
    } else {
        v->ground_contact = false;
    }
}

// FreeFlight without an impulse, for a vessel that only coasts; the attitude is read only when
// the vessel turns. A frame that would leave a number that is not finite changes nothing and
// gives false.
//
// Near the ground it gives false too, and the vessel is flown from its record with ground
// contact. The test is made at mid-frame (where gravity takes the radius anyway) and at the end
// of the frame; as the frame before ended above the shell too, a frame's path can reach the
// ground only with half a frame's travel longer than about 350 km (2·sqrt(2·R·shell)/2).
bool Coast(VECTOR3& pos, VECTOR3& vel, MATRIX3& R, const VECTOR3& avel, double dt, bool gravity, double floor2) {
    const double h = dt / 2;
    const VECTOR3 p0 = pos, v0 = vel;
    VECTOR3 p = p0 + v0 * h;
    VECTOR3 v = v0;
    if (gravity) {
        const double r2 = dotp(p, p);
        if (r2 < floor2) return false;
        const double r = std::sqrt(r2);
        v += p * (-kMu / (r * r * r)) * dt;
    }
    p += v * h;
    if (gravity && dotp(p, p) < floor2) return false;
    if (!(avel.x != 0 || avel.y != 0 || avel.z != 0)) {
        if (!Finite(p) || !Finite(v)) return false;
        pos = p;
        vel = v;
        return true;
    }
    MATRIX3 r = R;
    Turn(r, avel, h);
    Turn(r, avel, h);
    if (!Finite(p) || !Finite(v) || !FiniteMatrix(r)) return false;
    pos = p;
    vel = v;
    R = r;
    return true;
}

}  // namespace

// The pass reads the state columns in list order. A vessel whose row is not marked busy has no
// thrusters, no parent, is not landed, not joining and was not refused last frame: it only
// coasts, which needs nothing from its record. Every other vessel is flown from its record
// (joining ones too: made during this frame, before the motion).
void PropagateFrame(double dt) {
    World& w = W();
    const bool gravity = w.gravity;
    const double floor = Earth()->radius + kGroundShell;
    const double floor2 = floor * floor;
    const double mjd_end = w.mjd + dt / 86400.0;   // as the frame's end will have it
    for (std::size_t k = 0; k < w.order.size(); ++k) {
        std::uint32_t at = 0;
        VesselStates::Block& row = w.states.At(HandleTable::SlotOf(w.order[k]), &at);
        // A frame that cannot be integrated is flown again below, to be refused and warned about.
        if (!row.busy[at] && Coast(row.pos[at], row.vel[at], row.R[at], row.avel[at], dt, gravity, floor2)) continue;
        // A vessel made before this pass (a key, a pre-step) is carried through it as every other
        // vessel, so that it ends the frame beside its creator; it only gets no callback.
        Vessel* v = w.vessels[k].get();
        if (v->navmodes) FlyNavmodes(v, dt);
        if (v->dock_root && v->dock_root != v) continue;   // flown with its assembly, by the root
        Saved saved = Save(v, w.scratch);
        Loads loads{v->added_force, v->added_torque};
        if (v->ParentLink()) {
            Burn(v, dt);   // an attached vessel burns propellant, but its own forces are ignored
        } else if (v->dock_root) {
            FlyAssembly(v, dt);
        } else {
            Fly(v, dt, mjd_end, &loads);
        }
        EndSingleStepLevels(v);
        v->added_force = v->added_torque = _V(0, 0, 0);
        v->loaded = false;
        v->last_force = loads.force;
        v->last_torque = loads.torque;
        v->loads_until = w.frames + 1;
        if (!StateFinite(v)) {
            Restore(v, saved, w.scratch);
            if (!v->refused_frame) {
                char text[160];
                std::snprintf(text, sizeof text, "a frame of %g s cannot be integrated; %s keeps its state", dt,
                              v->name.c_str());
                Warn(v->name, 0, text);
                Log(Event::kLog, text);
            }
            v->refused_frame = true;
        } else {
            v->refused_frame = false;
        }
        Restate(v);   // it may have lifted off, or been refused
    }
    // Docked vessels take their places in their assemblies, then attached children follow their
    // parents, root first; then free ports that now meet dock.
    for (Vessel* v : w.port_owners)
        if (v->dock_root == v) PlaceAssembly(v);
    if (w.links > 0)
        for (auto& up : w.vessels)
            if (up->children_held && !up->ParentLink()) PlaceChildren(up.get());
    CaptureDocks();
}

}  // namespace detail
}  // namespace fleet
