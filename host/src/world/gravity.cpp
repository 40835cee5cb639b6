// Gravity: the Earth's, as a point mass at the global origin.
#include "world/gravity.h"

#include "world/world.h"

namespace fleet {
namespace detail {

VECTOR3 Gravity(const VECTOR3& pos) { return GravityField{W().gravity}.At(pos); }

}  // namespace detail
}  // namespace fleet
