// Orbits and relative motion: osculating elements about the Earth, relative positions and
// velocities between objects, rotation matrices, the celestial bodies and object types.
#include "api/self.h"

#include <cmath>
#include <cstring>

#include "world/gravity.h"
#include "world/motion.h"
#include "world/surface.h"

namespace {

constexpr double kCircular = 1e-12;   // eccentricity, and sine of inclination, taken as zero

double Wrap(double a) {
    a = std::fmod(a, 2 * PI);
    return a < 0 ? a + 2 * PI : a;
}

// A global vector in the right-handed frame of the elements: x the vernal equinox, z the pole
// of the reference plane (the ecliptic's +y, or the Earth's pole for FRAME_EQU).
VECTOR3 ToElementFrame(const VECTOR3& g, int frame) {
    VECTOR3 e = g;
    if (frame == FRAME_EQU) {
        // The equatorial frame is the ecliptic one turned about the equinox by the obliquity.
        const double c = std::cos(kObliquity), s = std::sin(kObliquity);
        e = _V(g.x, c * g.y + s * g.z, -s * g.y + c * g.z);
    }
    return _V(e.x, e.z, e.y);   // left-handed (x, y up, z) to right-handed (x, y, z up)
}

// Elements of the orbit with position r and velocity v (right-handed, about a body of
// gravitational parameter mu), with the secondary values.
bool Elements(const VECTOR3& r, const VECTOR3& vel, double mu, ELEMENTS* el, ORBITPARAM* prm) {
    const double rl = length(r), v2 = dotp(vel, vel);
    if (!(rl > 0) || !(mu > 0)) return false;
    const VECTOR3 h = crossp(r, vel);
    const double hl = length(h);
    if (!(hl > 0)) return false;   // a straight fall: no orbital plane
    const double energy = v2 / 2 - mu / rl;
    const VECTOR3 ev = crossp(vel, h) / mu - r / rl;
    const double e = length(ev);
    const double a = -mu / (2 * energy);
    const double inc = std::acos(std::max(-1.0, std::min(1.0, h.z / hl)));
    const VECTOR3 node = _V(-h.y, h.x, 0);   // z × h: toward the ascending node
    const double nl = length(node);
    const bool flat = nl <= kCircular * hl;
    const double theta = flat ? 0 : Wrap(std::atan2(node.y, node.x));
    const VECTOR3 nhat = flat ? _V(1, 0, 0) : node / nl;
    const VECTOR3 hhat = h / hl;
    // Angles in the orbital plane, measured from the node (from +x for a flat orbit) in the
    // sense of motion.
    auto angle_from_node = [&](const VECTOR3& x) { return Wrap(std::atan2(dotp(hhat, crossp(nhat, x)), dotp(nhat, x))); };
    const bool round = e <= kCircular;
    const double omega = round ? 0 : angle_from_node(ev);         // argument of periapsis
    const double u = angle_from_node(r);                           // argument of latitude
    const double nu = Wrap(u - omega);                             // true anomaly
    // Longitudes add along the orbit; a retrograde orbit's would run backwards, and the
    // simulator, like most, simply adds them.
    const double omegab = Wrap(theta + omega);
    double E = 0, M = 0;
    if (e < 1) {
        E = 2 * std::atan(std::sqrt((1 - e) / (1 + e)) * std::tan(nu / 2));
        M = Wrap(E - e * std::sin(E));
        E = Wrap(E);
    } else {
        const double c = std::cos(nu);
        const double F = std::acosh(std::max(1.0, (e + c) / (1 + e * c))) * (nu < PI ? 1 : -1);
        E = F;
        M = e * std::sinh(F) - F;
    }
    el->a = a;
    el->e = e;
    el->i = inc;
    el->theta = theta;
    el->omegab = omegab;
    el->L = e < 1 ? Wrap(omegab + M) : omegab + M;
    if (prm) {
        const double n = std::sqrt(mu / std::fabs(a * a * a));   // mean motion
        prm->SMi = e < 1 ? a * std::sqrt(1 - e * e) : -a * std::sqrt(e * e - 1);
        prm->PeD = a * (1 - e);
        prm->ApD = e < 1 ? a * (1 + e) : -1;
        prm->MnA = M;
        prm->TrA = nu;
        prm->MnL = el->L;
        prm->TrL = Wrap(omegab + nu);
        prm->EcA = E;
        prm->Lec = std::fabs(a) * e;
        prm->T = e < 1 ? 2 * PI / n : -1;
        prm->PeT = e < 1 ? (2 * PI - M) / n : -M / n;
        prm->ApT = e < 1 ? Wrap(PI - M) / n : -1;
    }
    return true;
}

bool VesselElements(const Vessel* v, OBJHANDLE ref, ELEMENTS* el, ORBITPARAM* prm, double mjd_ref, int frame) {
    if (ref != Earth()->handle || (frame != FRAME_ECL && frame != FRAME_EQU)) return false;
    if (!Elements(ToElementFrame(v->pos, frame), ToElementFrame(v->vel, frame), kMu, el, prm)) return false;
    if (mjd_ref != 0 && Finite(mjd_ref) && el->e < 1) {
        // The mean longitude at the reference date: it grows by the mean motion.
        const double n = std::sqrt(kMu / std::fabs(el->a * el->a * el->a));
        el->L = Wrap(el->L + n * (mjd_ref - W().mjd) * 86400.0);
    }
    return true;
}

}  // namespace

OBJHANDLE VESSEL::GetElements(ELEMENTS& el, double& mjd_ref) const {
    SELF_OR(nullptr);
    if (!VesselElements(v, Earth()->handle, &el, nullptr, 0, FRAME_ECL)) return nullptr;
    mjd_ref = W().mjd;
    return Earth()->handle;
}

bool VESSEL::GetElements(OBJHANDLE hRef, ELEMENTS& el, ORBITPARAM* prm, double mjd_ref, int frame) const {
    SELF_OR(false);
    return VesselElements(v, hRef ? hRef : Earth()->handle, &el, prm, mjd_ref, frame);
}

OBJHANDLE VESSEL::GetPeDist(double& pedist) const {
    SELF_OR(nullptr);
    ELEMENTS el;
    ORBITPARAM prm;
    if (!VesselElements(v, Earth()->handle, &el, &prm, 0, FRAME_ECL)) return nullptr;
    pedist = prm.PeD;
    return Earth()->handle;
}

OBJHANDLE VESSEL::GetApDist(double& apdist) const {
    SELF_OR(nullptr);
    ELEMENTS el;
    ORBITPARAM prm;
    if (!VesselElements(v, Earth()->handle, &el, &prm, 0, FRAME_ECL)) return nullptr;
    apdist = prm.ApD;
    return Earth()->handle;
}

// ----- objects and bodies --------------------------------------------------------------------

void oapiGetRelativeVel(OBJHANDLE h, OBJHANDLE ref, VECTOR3* vel) {
    if (!vel) return;
    VECTOR3 a, b;
    oapiGetGlobalVel(h, &a);
    oapiGetGlobalVel(ref, &b);
    *vel = a - b;
}

void oapiGetRotationMatrix(OBJHANDLE h, MATRIX3* mat) {
    if (!mat) return;
    if (Vessel* v = AsVessel(h)) {
        *mat = v->R;
    } else if (Body* b = Get<Body>(h, Kind::kBody)) {
        *mat = b == Earth() ? EarthRotation() : identity();   // the Sun does not turn here
    }
}

int oapiGetObjectType(OBJHANDLE h) {
    if (AsVessel(h)) return OBJTP_VESSEL;
    if (Body* b = Get<Body>(h, Kind::kBody)) return b == Earth() ? OBJTP_PLANET : OBJTP_STAR;
    return OBJTP_INVALID;
}

// The bodies in the simulator's order: the Sun, then the Earth.
namespace {
Body* BodyAt(int index) {
    auto& bodies = W().bodies;
    if (index < 0 || static_cast<std::size_t>(index) >= bodies.size()) return nullptr;
    return bodies[bodies.size() - 1 - static_cast<std::size_t>(index)].get();
}
}  // namespace

OBJHANDLE oapiGetGbodyByName(const char* name) {
    if (!name) return nullptr;
    for (auto& b : W().bodies)
        if (_stricmp(b->name.c_str(), name) == 0) return b->handle;
    return nullptr;
}
OBJHANDLE oapiGetGbodyByIndex(int index) {
    Body* b = BodyAt(index);
    return b ? b->handle : nullptr;
}
DWORD oapiGetGbodyCount() { return static_cast<DWORD>(W().bodies.size()); }

double oapiGetPlanetPeriod(OBJHANDLE h) { return Get<Body>(h, Kind::kBody) == Earth() ? kSiderealDay : 0; }
double oapiGetPlanetObliquity(OBJHANDLE h) { return Get<Body>(h, Kind::kBody) == Earth() ? kObliquity : 0; }
