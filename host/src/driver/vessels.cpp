// The driver API: vessels made, deleted, listed, found and placed.
#include "fleet/driver.h"

#include "world/attachments.h"
#include "world/modules.h"
#include "world/text.h"
#include "world/vessels.h"
#include "world/world.h"

namespace fleet {

using namespace detail;

// Makes, deletes, finds and moves the vessels that the world owns. Callers hold handles, which are
// turned into pointers again on each call, and a handle that gives no vessel makes the call do
// nothing or return an empty result. Moving a vessel also moves what is attached to it.
OBJHANDLE create_vessel(const std::string& name, const std::string& classname, const VESSELSTATUS2* status) {
    std::string err;
    Vessel* v = CreateVessel(name, classname, status, &err);
    if (!v) Warn(classname, 0, err);
    return HandleOf(v);
}

bool delete_vessel(OBJHANDLE h) {
    Vessel* v = AsVessel(h);
    if (!v) return false;
    // Deletion goes in steps: the vessel is marked, then flushed out, and only then are modules
    // left without use unloaded, since their code may still be needed while the vessel goes.
    MarkForDeletion(v);
    FlushDeletions();
    UnloadIdleModules();
    return true;
}

std::vector<Vessel*> vessels() {
    std::vector<Vessel*> out;
    vessels(&out);
    return out;
}

void vessels(std::vector<Vessel*>* out) {
    out->clear();
    out->reserve(W().vessels.size());
    for (auto& v : W().vessels) out->push_back(v.get());
}

Vessel* vessel(OBJHANDLE h) { return AsVessel(h); }
Vessel* vessel(const std::string& name) { return FindVessel(name); }
Vessel* vessel_by_class(const std::string& classname) {
    for (auto& v : W().vessels)
        if (v->classname == classname) return v.get();
    return nullptr;
}

void place(OBJHANDLE h, const VECTOR3& pos, const VECTOR3& vel) {
    Vessel* v = AsVessel(h);
    // One non-finite component in either vector rejects the whole call, so position and velocity
    // change together or not at all.
    if (!v || !Finite(pos) || !Finite(vel)) return;
    v->pos = pos;
    v->vel = vel;
    if (Attachment* up = v->ParentLink()) PlaceChild(up->peer);   // a held vessel stays on its point
    PlaceChildren(v);
}
void set_attitude(OBJHANDLE h, const MATRIX3& R) {
    Vessel* v = AsVessel(h);
    if (v && v->iface) SetAttitude(v, R);
}

double stream_level(const ParticleStream& s) {
    // A thruster takes precedence over the level pointer; if the lookup no longer finds it, the
    // stream counts as off.
    if (s.thruster) {
        const Thruster* t = Own<Thruster>(s.owner, s.thruster, Kind::kThruster);
        return t ? t->level : 0;
    }
    return s.level ? *s.level : 0;
}

}  // namespace fleet
