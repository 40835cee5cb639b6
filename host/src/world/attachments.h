// Attachment points and docking ports: their records, the links between parents and children,
// and the placement of a child on its parent.
#ifndef FLEET_HOST_WORLD_ATTACHMENTS_H
#define FLEET_HOST_WORLD_ATTACHMENTS_H

#include "fleet/model.h"

namespace fleet {
namespace detail {

// A new point (to a parent, or holding a child) in the vessel's own frame; null for a value that
// is not finite.
Attachment* AddAttachment(Vessel* v, bool toparent, const VECTOR3& pos, const VECTOR3& dir, const VECTOR3& rot,
                          const char* id, bool loose);

bool Attach(Vessel* parent, Attachment* parent_point, Vessel* child, Attachment* child_point);
void Detach(Attachment* parent_point, double vel);
void Unlink(Attachment* a);
// The child on a parent point, and every vessel held below a parent, placed from their parents.
void PlaceChild(Attachment* parent_point);
void PlaceChildren(Vessel* parent);

}  // namespace detail
}  // namespace fleet

#endif  // FLEET_HOST_WORLD_ATTACHMENTS_H
