// Meshes and animations: component transforms, group transforms and local vertex lists.
#ifndef FLEET_HOST_WORLD_ANIMATION_H
#define FLEET_HOST_WORLD_ANIMATION_H

#include "fleet/model.h"

namespace fleet {
namespace detail {

// A mesh by name, with its offset if given; its index.
UINT AddMesh(Vessel* v, const char* name, const VECTOR3* ofs);
void RefreshVertexLists(Vessel* v, UINT anim);
double Progress(const Component& c, double state);

}  // namespace detail
}  // namespace fleet

#endif  // FLEET_HOST_WORLD_ANIMATION_H
