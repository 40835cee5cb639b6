// Vessel records: creation, destruction at the end of a frame, lookup, the focus.
#ifndef FLEET_HOST_WORLD_VESSELS_H
#define FLEET_HOST_WORLD_VESSELS_H

#include <string>

#include "fleet/model.h"

namespace fleet {
namespace detail {

struct LoadState;
struct ScenarioIn;

// Makes a vessel as the simulator does: the class cfg, the module, ovcInit, clbkSetClassCaps, the
// cfg's items, then the state (given, or read from a scenario's lines); null and *error on failure.
Vessel* CreateVessel(const std::string& name, const std::string& classname, const VESSELSTATUS2* vs,
                     std::string* error, ScenarioIn* lines = nullptr, LoadState* ls = nullptr);
void DestroyVessel(Vessel* v);
void FlushDeletions();
Vessel* FindVessel(const char* name);
inline Vessel* FindVessel(const std::string& name) { return FindVessel(name.c_str()); }
void MarkForDeletion(Vessel* v);
// The interface as a VESSEL2, VESSEL3 or VESSEL4; null unless it is one.
inline VESSEL2* V2(Vessel* v) {
    return v && v->iface && v->iface->Version() >= 1 ? static_cast<VESSEL2*>(v->iface) : nullptr;
}
inline VESSEL3* V3(Vessel* v) {
    return v && v->iface && v->iface->Version() >= 2 ? static_cast<VESSEL3*>(v->iface) : nullptr;
}
inline VESSEL4* V4(Vessel* v) {
    return v && v->iface && v->iface->Version() >= 3 ? static_cast<VESSEL4*>(v->iface) : nullptr;
}
// Gives the focus to v, with clbkFocusChanged on both sides; false when v cannot take it.
bool SetFocus(Vessel* v);
// A new attitude; children on its points follow at once.
void SetAttitude(Vessel* v, const MATRIX3& R);

}  // namespace detail
}  // namespace fleet

#endif  // FLEET_HOST_WORLD_VESSELS_H
