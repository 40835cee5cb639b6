// Forces on a vessel: forces a module adds, the thrust, weight, total force and torque it reads
// back, and moving the centre of mass (ShiftCG).
#include "api/self.h"

#include "world/attachments.h"
#include "world/gravity.h"
#include "world/motion.h"
#include "world/surface.h"

namespace {

// Thrust and its torque about the centre of mass at the current levels (vessel frame): the
// thrusters that can burn, that is with a level and propellant in their tank.
void Thrust(const Vessel* v, VECTOR3* force, VECTOR3* torque) {
    *force = _V(0, 0, 0);
    *torque = _V(0, 0, 0);
    for (const auto& t : v->thrusters) {
        const Thruster& th = *t;
        if (!(th.level > 0) || !th.tank || !(th.tank->mass > 0)) continue;
        const VECTOR3 d = length(th.dir) > 0 ? unit(th.dir) : th.dir;
        const VECTOR3 f = d * (th.maxth0 * th.level);
        *force += f;
        *torque += crossp(th.pos, f);
    }
}

// The last frame's other loads (added forces, the ground, the Sun's light), while they are the
// last frame's.
bool LastLoads(const Vessel* v) { return W().frames <= v->loads_until; }

}  // namespace

void VESSEL::AddForce(const VECTOR3& F, const VECTOR3& r) const {
    SELF;
    if (!Finite(F) || !Finite(r)) return;
    VesselDynamics& given = v->EditDynamics();
    given.added_force += F;
    given.added_torque += crossp(r, F);
    v->loaded = true;
    Restate(v);   // flown from its record in the coming frame
}

bool VESSEL::GetThrustVector(VECTOR3& T) const {
    SELF_OR(false);
    VECTOR3 torque;
    Thrust(v, &T, &torque);
    return length(T) > 0;
}

bool VESSEL::GetWeightVector(VECTOR3& G) const {
    SELF_OR(false);
    G = tmul(v->R, Gravity(v->pos) * v->Mass());
    return length(G) > 0;
}

bool VESSEL::GetForceVector(VECTOR3& F) const {
    SELF_OR(false);
    VECTOR3 thrust, torque, weight;
    Thrust(v, &thrust, &torque);
    GetWeightVector(weight);
    F = thrust + weight;
    if (LastLoads(v)) F += v->Dynamics().last_force;
    return length(F) > 0;
}

void VESSEL::GetTorqueVector(VECTOR3& M) const {
    SELF;
    VECTOR3 thrust;
    Thrust(v, &thrust, &M);
    if (LastLoads(v)) M += v->Dynamics().last_torque;
}

// Everything defined in the vessel frame moves by -shift and the vessel by R·shift, so nothing
// moves in space: the centre of mass alone moves, by shift in the vessel frame.
void VESSEL::ShiftCG(const VECTOR3& shift) {
    SELF;
    if (!Finite(shift)) return;
    for (Mesh& m : v->meshes) {
        m.offset -= shift;
        m.has_offset = true;
    }
    for (auto& t : v->thrusters) t->pos -= shift;
    for (Exhaust& e : v->exhausts)
        if (e.has_pos) e.pos -= shift;
        else e.pos = e.thruster->pos;
    for (auto& a : v->parent_points) a->pos -= shift;
    for (auto& a : v->child_points) a->pos -= shift;
    for (auto& d : v->docks) d->pos -= shift;
    VesselDetails& d = v->EditDetails();
    for (auto& t : d.touchdown_points) t.pos -= shift;
    for (VECTOR3& t : d.touchdown) t -= shift;
    for (auto& l : v->lights) l->SetPosition(l->GetPosition() - shift);
    d.camera_offset -= shift;
    v->pos += mul(v->R, shift);
    if (v->status == 1 && !v->dock_root) HoldOnGround(v);   // an assembly holds its members
    if (Attachment* up = v->ParentLink()) PlaceChild(up->peer);
    PlaceChildren(v);
}
