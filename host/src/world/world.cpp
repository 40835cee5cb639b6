// The one world, made when the host library loads, and the bodies in it.
#include "world/world.h"

#include <cmath>

namespace fleet {
namespace detail {

constexpr double kAU = 1.495978707e11;           // metres
constexpr double kEarthRadius = 6.371e6;
constexpr double kSunRadius = 6.957e8;

namespace {
World* MakeWorld() {
    World* world = [] {
        World* w = new World;
        auto earth = std::make_unique<Body>();
        earth->name = "Earth";
        earth->radius = kEarthRadius;
        earth->mass = 5.9722e24;
        auto sun = std::make_unique<Body>();
        sun->name = "Sun";
        sun->radius = kSunRadius;
        sun->mass = 1.98847e30;
        earth->handle = w->handles.Add(earth.get(), Kind::kBody);
        sun->handle = w->handles.Add(sun.get(), Kind::kBody);
        w->bodies.push_back(std::move(earth));
        w->bodies.push_back(std::move(sun));
        return w;
    }();
    return world;
}
}  // namespace

World* const g_world = MakeWorld();

Body* Earth() { return W().bodies[0].get(); }

// The Sun's place seen from the Earth: 1 AU away in the ecliptic (the global x-z plane), at the
// mean longitude for the date, one turn a year.
VECTOR3 SunPosition(double mjd) {
    double lon = (280.46 + 0.9856474 * (mjd - 51544.5)) * RAD;
    return _V(kAU * std::cos(lon), 0, kAU * std::sin(lon));
}

void BodyGlobalPos(OBJHANDLE h, VECTOR3* pos) {
    if (Body* b = Get<Body>(h, Kind::kBody)) {
        *pos = b == Earth() ? _V(0, 0, 0) : SunPosition(W().mjd);
    } else {
        *pos = _V(0, 0, 0);
    }
}

void SetTimeAcceleration(double tacc) {
    if (Finite(tacc) && tacc > 0) W().tacc = tacc;
}

}  // namespace detail
}  // namespace fleet
