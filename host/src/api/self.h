// What every VESSEL member starts with: its own vessel record, found from the handle it was made
// with. A call on a vessel that is gone does nothing and returns the "nothing" value.
#ifndef FLEET_HOST_API_SELF_H
#define FLEET_HOST_API_SELF_H

#include "world/world.h"

using namespace fleet;
using namespace fleet::detail;

#define SELF_OR(ret)                         \
    Vessel* v = AsVessel(vessel_);           \
    if (!v) return ret
#define SELF                                 \
    Vessel* v = AsVessel(vessel_);           \
    if (!v) return

#endif  // FLEET_HOST_API_SELF_H
