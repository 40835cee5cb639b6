// The vessel record's own members: its state's place in the columns, its mass, its parent, and
// the parts of its definition that live apart from it.
#include "fleet/model.h"

namespace fleet {

Vessel::Vessel(VECTOR3& p, VECTOR3& v, MATRIX3& r, VECTOR3& w, std::shared_ptr<const VesselClass> cls)
    : classname(cls->name), cfg_path(cls->cfg_path), pos(p), vel(v), R(r), avel(w), class_(std::move(cls)) {
    pos = _V(0, 0, 0);
    vel = _V(0, 0, 0);
    R = identity();
    avel = _V(0, 0, 0);
}

double Vessel::Mass() const {
    double m = empty_mass;
    for (const auto& t : tanks) m += t->mass;
    return m;
}

Vessel* Vessel::Parent() const {
    Attachment* a = ParentLink();
    return a ? a->peer->owner : nullptr;
}

const VesselDetails& Vessel::DefaultDetails() {
    static const VesselDetails kDefaults;
    return kDefaults;
}

VesselDetails& Vessel::EditDetails() { return details_.Make(); }

const VesselDynamics& Vessel::DefaultDynamics() {
    static const VesselDynamics kDefaults;
    return kDefaults;
}

VesselDynamics& Vessel::EditDynamics() { return dynamics_.Make(); }

const ThrusterGroup& ThrusterGroups::operator[](int type) const {
    static const ThrusterGroup kNone;
    return all_ ? (*all_)[static_cast<std::size_t>(type)] : kNone;
}

ThrusterGroup& ThrusterGroups::Make(int type) { return all_.Make()[static_cast<std::size_t>(type)]; }

}  // namespace fleet
