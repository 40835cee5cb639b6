// The vessel record's own members: its state's place in the columns, its mass, its parent.
#include "fleet/model.h"

namespace fleet {

Vessel::Vessel(VECTOR3& p, VECTOR3& v, MATRIX3& r, VECTOR3& w) : pos(p), vel(v), R(r), avel(w) {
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

}  // namespace fleet
