// The force of the Sun's light on free vessels.
#include "world/motion.h"

#include <cmath>

#include "world/vessels.h"
#include "world/world.h"

namespace fleet {
namespace detail {

namespace {
constexpr double kSolarFluxAt1AU = 4.56e-6;   // N/m^2: the solar constant (1361 W/m^2) over c
constexpr double kAUMetres = 1.495978707e11;
}  // namespace

VECTOR3 SunMomentumFlux(const VECTOR3& pos, double mjd) {
    const VECTOR3 sun = SunPosition(mjd);
    const VECTOR3 ray = pos - sun;   // from the Sun to the place
    const double d = length(ray);
    if (!(d > 0)) return _V(0, 0, 0);
    // In the Earth's shadow: behind the Earth (seen from the Sun) and within its radius of the
    // line from the Sun through the Earth's centre.
    const VECTOR3 away = unit(_V(0, 0, 0) - sun);
    const double behind = dotp(pos, away);
    if (behind > 0 && length(pos - away * behind) < Earth()->radius) return _V(0, 0, 0);
    const double scale = kAUMetres / d;
    return ray / d * (kSolarFluxAt1AU * scale * scale);
}

void AddRadiationForce(Vessel* v, Loads* loads) {
    VESSEL3* v3 = V3(v);
    if (!v3) return;
    const VECTOR3 flux = tmul(v->R, SunMomentumFlux(v->pos, W().mjd));
    VECTOR3 F = _V(0, 0, 0), at = _V(0, 0, 0);
    v3->clbkGetRadiationForce(flux, F, at);
    if (!v->radiation || !Finite(F) || !Finite(at)) return;   // the host's own answer: none, and not asked again
    loads->force += F;
    loads->torque += crossp(at, F);
}

}  // namespace detail
}  // namespace fleet
