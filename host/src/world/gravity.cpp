// Gravity: the Earth's, as a point mass at the global origin.
#include "world/motion.h"

#include "world/world.h"

namespace fleet {
namespace detail {

VECTOR3 Gravity(const VECTOR3& pos) {
    if (!W().gravity) return _V(0, 0, 0);
    double r = length(pos);
    return r > 1.0 ? pos * (-kMu / (r * r * r)) : _V(0, 0, 0);
}

}  // namespace detail
}  // namespace fleet
