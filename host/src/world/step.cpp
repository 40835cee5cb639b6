// The frame's motion pass: every vessel moved over one frame, drift-kick-drift, and attached
// children placed on their parents.
#include "world/motion.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "world/attachments.h"
#include "world/docks.h"
#include "world/gravity.h"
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

// What every vessel's step in one frame shares, read once per frame.
struct Frame {
    double dt;
    double h;   // half of it
    GravityField gravity;
    double floor2;    // the square of the ground shell's outer radius (kGroundShell)
    double mjd_end;   // the date as the frame's end will have it
};

bool NearGround(const VECTOR3& pos) {
    const double floor = Earth()->radius + kGroundShell;
    return dotp(pos, pos) < floor * floor;
}

// A free vessel's state over a frame, given the frame's impulse: drift-kick-drift (below).
void FreeFlight(Vessel* v, const Impulse& imp, const Frame& f) {
    v->pos += v->vel * f.h;
    TurnVessel(v, f.h);
    v->vel += mul(v->R, imp.dv) + f.gravity.At(v->pos) * f.dt;
    v->avel += imp.dw;
    v->pos += v->vel * f.h;
    TurnVessel(v, f.h);
}

// One free vessel over a frame: drift-kick-drift. The vessel moves and turns half a frame at its
// velocity, the frame's thrust and other loads (at the attitude of mid-frame) and gravity (at the
// position of mid-frame) change its velocity, and it moves and turns the second half. Second
// order and symplectic: a circular orbit keeps its radius to about a metre at a 1 s step and its
// energy over any number of orbits; a constant thrust moves it exactly. Near the ground the
// touchdown points then meet it. The loads are the frame's other forces; the ground's are added.
void Fly(Vessel* v, const Frame& f, Loads* loads) {
    const double dt = f.dt, h = f.h;
    if (v->status == 1) {
        // Landed: the ground holds the vessel, turning with the Earth, while the net force
        // (thrust, other loads and gravity, less what keeps it on its circle about the axis)
        // points into it. The frame in which it points away, the vessel lifts off and flies.
        HoldOnGround(v);
        Impulse imp = Burn(v, dt);
        AddLoads(v, *loads, dt, &imp);
        const VECTOR3 spin = EarthSpin();
        const VECTOR3 circle = crossp(spin, crossp(spin, v->pos)) * dt;   // centripetal, over the frame
        const VECTOR3 kick = mul(v->R, imp.dv) + f.gravity.At(v->pos) * dt;
        const double r = length(v->pos);
        const bool lifts = r > 1.0 ? dotp(kick - circle, v->pos) > 0 : length(kick) > 0;
        if (!lifts) {
            // The ground's reaction is what keeps the vessel on its circle.
            const double m = v->Mass();
            if (dt > 0) loads->force += tmul(v->R, (circle - kick) * (m / dt));
            HoldOnGround(v, f.mjd_end);   // where the ground has turned to by the end of the frame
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
    FreeFlight(v, imp, f);
    if (f.gravity.on && NearGround(v->pos)) {
        TouchGround(v, dt, f.mjd_end, loads);
    } else {
        v->ground_contact = false;
    }
}

// A coasting vessel's place and velocity at the end of the frame: FreeFlight without an impulse
// or a turn. Inline: the pass over the state columns asks it of every coasting vessel.
//
// Near the ground it gives false, and the vessel is flown from its record with ground contact.
// The test is made at mid-frame (where gravity takes the radius anyway) and at the end of the
// frame; as the frame before ended above the shell too, a frame's path can reach the ground only
// with half a frame's travel longer than about 350 km (2·sqrt(2·R·shell)/2).
struct Motion {
    VECTOR3 pos, vel;
    // The square of the end's distance from the centre, where gravity is on (infinity else): a
    // finite one shows the place finite.
    double r2 = HUGE_VAL;
};
inline bool Drift(const VECTOR3& pos, const VECTOR3& vel, const Frame& f, Motion* m) {
    m->pos = pos + vel * f.h;
    m->vel = vel;
    if (!f.gravity.on) {
        m->pos += m->vel * f.h;
        return true;
    }
    const double r2 = dotp(m->pos, m->pos);
    if (r2 < f.floor2) return false;
    m->vel += GravityAt(m->pos, std::sqrt(r2)) * f.dt;
    m->pos += m->vel * f.h;
    m->r2 = dotp(m->pos, m->pos);
    return !(m->r2 < f.floor2);
}

// Whether the end's place is finite, taken from its distance where that is finite. A velocity
// that is not finite leaves the place so too: the place tells for both.
bool EndFinite(const Motion& m) { return m.r2 <= DBL_MAX || Finite(m.pos); }

// +0 in every component, to the bit: what a vessel without loads of its own reads as its loads.
bool IsPositiveZero(const VECTOR3& a) {
    static const VECTOR3 kZero{};
    return std::memcmp(&a, &kZero, sizeof a) == 0;
}

// A coasting vessel that turns: its attitude turns half a frame either side of the kick. A frame
// that would leave a number that is not finite, or that comes near the ground, changes nothing
// and gives false.
bool CoastTurning(VECTOR3& pos, VECTOR3& vel, MATRIX3& R, const VECTOR3& avel, const Frame& f) {
    Motion m;
    if (!Drift(pos, vel, f, &m)) return false;
    MATRIX3 r = R;
    Turn(r, avel, f.h);
    Turn(r, avel, f.h);
    if (!Finite(m.pos) || !Finite(m.vel) || !FiniteMatrix(r)) return false;
    pos = m.pos;
    vel = m.vel;
    R = r;
    return true;
}

// A coasting vessel that does not turn: its frame on its row, its attitude never read. A frame
// that would leave a number that is not finite, or that comes near the ground, changes nothing
// and gives false. Inline: the pass over the state columns asks it of every such vessel.
inline bool CoastStraight(VECTOR3& pos, VECTOR3& vel, const Frame& f) {
    Motion m;
    if (!Drift(pos, vel, f, &m) || !EndFinite(m)) return false;
    pos = m.pos;
    vel = m.vel;
    return true;
}

// A coasting vessel's frame on its row, turning or not.
bool Coast(VECTOR3& pos, VECTOR3& vel, MATRIX3& R, const VECTOR3& avel, const Frame& f) {
    return IsZero(avel) ? CoastStraight(pos, vel, f) : CoastTurning(pos, vel, R, avel, f);
}

// Every row marked coasting coasts, block by block in row order: a coasting vessel's step
// depends on its own row alone, so the order makes no difference. A row whose coast is declined
// (near the ground, or not finite) keeps its state and joins the listed vessels, which the frame
// takes in list order: its coast is tried again there, and declined, it is flown from its record
// (with ground contact, or refused and warned about). Gives whether any was.
bool CoastRows(VesselStates& states, const Frame& f) {
    bool declined = false;
    for (std::size_t b = 0; b < states.Blocks(); ++b) {
        VesselStates::Block& rows = states.BlockAt(b);
        for (std::uint32_t i = 0; i < VesselStates::kBlock; ++i) {
            const RowMode mode = rows.mode[i];
            if (mode == kCoasting) {
                if (CoastStraight(rows.pos[i], rows.vel[i], f)) continue;
            } else if (mode == kCoastingTurning) {
                if (CoastTurning(rows.pos[i], rows.vel[i], rows.R[i], rows.avel[i], f)) continue;
            } else {
                continue;
            }
            rows.mode[i] = kCoastingListed;
            declined = true;
        }
    }
    return declined;
}

// The vessels whose rows are listed, in list order.
void ListVessels(World& w) {
    w.listed.clear();
    for (std::size_t k = 0; k < w.order.size(); ++k)
        if (Listed(w.states.Mode(HandleTable::SlotOf(w.order[k])))) w.listed.push_back(w.vessels[k].get());
    w.listed_stale = false;
}

// After a vessel's frame: the forces given for it are spent, and what it had goes into the loads
// that the force calls read until the next frame. A vessel that never had any keeps none: it
// reads as all zero.
void KeepLoads(Vessel* v, const Loads& loads, long frames) {
    v->loaded = false;
    if (v->HasDynamics() || !IsPositiveZero(loads.force) || !IsPositiveZero(loads.torque)) {
        VesselDynamics& kept = v->EditDynamics();
        kept.added_force = kept.added_torque = _V(0, 0, 0);
        kept.last_force = loads.force;
        kept.last_torque = loads.torque;
    }
    v->loads_until = frames + 1;
}

// One listed vessel's frame, flown from its record. A listed vessel that only coasts tries a
// coast first, and leaves the list when that succeeds. A frame that cannot be integrated leaves
// the vessel as it was and is warned about once, until a frame of it succeeds again.
void FlyListed(Vessel* v, const Frame& f, World& w) {
    if (w.states.Mode(HandleTable::SlotOf(v->handle)) == kCoastingListed && Coast(v->pos, v->vel, v->R, v->avel, f)) {
        SetRowMode(v, CoastingMode(v->avel));
        return;
    }
    // A vessel made before this pass (a key, a pre-step) is carried through it as every other
    // vessel, so that it ends the frame beside its creator; it only gets no callback.
    if (v->navmodes) FlyNavmodes(v, f.dt);
    if (v->dock_root && v->dock_root != v) return;   // flown with its assembly, by the root
    Saved saved = Save(v, w.scratch);
    Loads loads{v->Dynamics().added_force, v->Dynamics().added_torque};
    if (v->ParentLink()) {
        Burn(v, f.dt);   // an attached vessel burns propellant, but its own forces are ignored
    } else if (v->dock_root) {
        FlyAssembly(v, f.dt, f.mjd_end, f.gravity.on);
    } else {
        Fly(v, f, &loads);
    }
    EndSingleStepLevels(v);
    KeepLoads(v, loads, w.frames);
    if (!StateFinite(v)) {
        Restore(v, saved, w.scratch);
        if (!v->refused_frame) {
            char text[160];
            std::snprintf(text, sizeof text, "a frame of %g s cannot be integrated; %s keeps its state", f.dt,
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

// Attached children follow their parents, each tree from its root down. Every child is flown
// from its record, so the list holds them all: the children held by roots are placed, and each
// places its own below it. A child's place depends on its parent's alone, so the order of the
// trees makes no difference.
void PlaceAttached(const std::vector<Vessel*>& listed) {
    for (Vessel* child : listed) {
        Attachment* up = child->ParentLink();
        if (!up || up->peer->owner->ParentLink()) continue;   // free, or held below a root
        PlaceChild(up->peer);
        PlaceChildren(child);
    }
}

}  // namespace

// A frame's motion. The rows that only coast are stepped in one pass over the state columns,
// reading no record; then the listed vessels in list order, each flown from its record (or
// coasted, for one listed only because its last coast was declined), joining ones too (made
// during this frame, before the motion); then docked vessels take their places in their
// assemblies, attached children are placed on their parents, and free ports that now meet dock.
void PropagateFrame(double dt) {
    World& w = W();
    const double floor = Earth()->radius + kGroundShell;
    const Frame f{dt, dt / 2, GravityField{w.gravity}, floor * floor, w.mjd + dt / 86400.0};
    if (CoastRows(w.states, f)) w.listed_stale = true;
    if (w.listed_stale) ListVessels(w);
    // Indexed, as nothing in the pass adds to the list (a vessel's new mode only makes it stale).
    for (std::size_t k = 0; k < w.listed.size(); ++k) FlyListed(w.listed[k], f, w);
    for (Vessel* v : w.port_owners)
        if (v->dock_root == v) PlaceAssembly(v);
    if (w.links > 0) PlaceAttached(w.listed);
    CaptureDocks();
}

}  // namespace detail
}  // namespace fleet
