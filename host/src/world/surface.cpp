// The turning Earth and its surface.
#include "world/surface.h"

#include <cmath>

#include "world/matrices.h"
#include "world/world.h"

namespace fleet {
namespace detail {

namespace {

constexpr double kSpinRate = 2 * PI / kSiderealDay;   // rad/s

// The prime meridian's angle from the vernal equinox (the global +x) about the Earth's axis:
// Greenwich mean sidereal time at the date, one turn a sidereal day.
double MeridianAngle(double mjd) {
    double turns = (mjd - kMjdJ2000) * (86400.0 / kSiderealDay);
    turns -= std::floor(turns);
    return kGmstJ2000 + turns * 2 * PI;
}

// The north pole's direction in the global frame: tilted from the ecliptic pole (+y) toward +z,
// so that the pole leans toward the Sun when the Sun stands at longitude 90° (June).
VECTOR3 Pole() { return _V(0, std::cos(kObliquity), std::sin(kObliquity)); }

double Wrap2Pi(double a) {
    a = std::fmod(a, 2 * PI);
    return a < 0 ? a + 2 * PI : a;
}

}  // namespace

MATRIX3 EarthRotation() { return EarthRotation(W().mjd); }

MATRIX3 EarthRotation(double mjd) {
    // Tilt (about +x, taking +y to the pole) after the turn about the axis (taking +x toward +z).
    const double ce = std::cos(kObliquity), se = std::sin(kObliquity);
    const double th = MeridianAngle(mjd);
    const double c = std::cos(th), s = std::sin(th);
    const MATRIX3 tilt = _M(1, 0, 0, 0, ce, -se, 0, se, ce);
    const MATRIX3 turn = _M(c, 0, -s, 0, 1, 0, s, 0, c);
    return mul(tilt, turn);
}

// The turn that takes +x toward +z about +y is, in the sense of crossp, one about -y.
VECTOR3 EarthSpin() { return Pole() * -kSpinRate; }

Horizon HorizonAt(const VECTOR3& pos) {
    Horizon h;
    const double r = length(pos);
    h.up = r > 0 ? pos / r : Pole();
    VECTOR3 north = Pole() - h.up * dotp(Pole(), h.up);
    if (!(length(north) > 1e-12)) {
        // At a pole: north is taken toward the prime meridian's opposite side, as seen from above.
        const MATRIX3 E = EarthRotation();
        north = _V(-E.m11, -E.m21, -E.m31);
        north = north - h.up * dotp(north, h.up);
    }
    h.north = unit(north);
    h.east = crossp(h.up, h.north);   // so that crossp(east, up) = north, as crossp(x, y) = z for a vessel
    return h;
}

void EquatorialPos(const VECTOR3& pos, double* lng, double* lat, double* rad) {
    EquatorialPos(pos, W().mjd, lng, lat, rad);
}

void EquatorialPos(const VECTOR3& pos, double mjd, double* lng, double* lat, double* rad) {
    const VECTOR3 e = tmul(EarthRotation(mjd), pos);
    const double r = length(e);
    *rad = r;
    *lat = r > 0 ? std::asin(std::max(-1.0, std::min(1.0, e.y / r))) : 0;
    *lng = std::atan2(e.z, e.x);
}

VECTOR3 SurfacePlace(double lng, double lat, double rad, double mjd) {
    const VECTOR3 e = _V(std::cos(lat) * std::cos(lng), std::sin(lat), std::cos(lat) * std::sin(lng)) * rad;
    return mul(EarthRotation(mjd), e);
}

double PitchOf(const MATRIX3& R, const Horizon& h) {
    const VECTOR3 nose = _V(R.m13, R.m23, R.m33);
    return std::asin(std::max(-1.0, std::min(1.0, dotp(nose, h.up))));
}

double BankOf(const MATRIX3& R, const Horizon& h) {
    const VECTOR3 right = _V(R.m11, R.m21, R.m31), top = _V(R.m12, R.m22, R.m32);
    return std::atan2(-dotp(right, h.up), dotp(top, h.up));
}

double HeadingOf(const MATRIX3& R, const Horizon& h) {
    VECTOR3 nose = _V(R.m13, R.m23, R.m33);
    // Nose straight up or down: the heading is that of the vessel's top (its belly faces the way
    // it would pitch down to).
    if (std::fabs(dotp(nose, h.up)) > 1 - 1e-12) nose = _V(R.m12, R.m22, R.m32) * (dotp(nose, h.up) > 0 ? -1.0 : 1.0);
    return Wrap2Pi(std::atan2(dotp(nose, h.east), dotp(nose, h.north)));
}

void Stance(const Vessel* v, VECTOR3* up, double* elevation) {
    const auto& pts = v->touchdown_points;
    if (pts.size() >= 3) {
        VECTOR3 n = crossp(pts[1].pos - pts[0].pos, pts[2].pos - pts[0].pos);
        const double len = length(n);
        if (len > 0) {
            n = n / len;
            if (dotp(n, pts[0].pos) > 0) n = -n;   // from the plane toward the centre of mass
            double e = 0;
            bool first = true;
            for (const auto& p : pts) {
                const double below = -dotp(p.pos, n);   // how far the point is below the centre
                if (first || below > e) e = below;
                first = false;
            }
            *up = n;
            *elevation = e;
            return;
        }
    }
    *up = _V(0, 1, 0);
    *elevation = v->cog_elev;
}

void HoldOnGround(Vessel* v) { HoldOnGround(v, W().mjd); }

void HoldOnGround(Vessel* v, double mjd) {
    VECTOR3 nb;
    double elev;
    Stance(v, &nb, &elev);
    const double radius = Earth()->radius;
    const VECTOR3 pos = SurfacePlace(v->surf_lng, v->surf_lat, radius + elev, mjd);
    const Horizon h = HorizonAt(pos);
    // The vessel's axes: its touchdown normal up, its nose (made level) along the heading.
    VECTOR3 fb = _V(0, 0, 1) - nb * nb.z;
    if (!(length(fb) > 1e-9)) fb = _V(0, 1, 0) - nb * nb.y;
    fb = unit(fb);
    const VECTOR3 rb = crossp(nb, fb);
    const double c = std::cos(v->surf_hdg), s = std::sin(v->surf_hdg);
    const VECTOR3 fg = h.north * c + h.east * s;
    const VECTOR3 rg = h.east * c - h.north * s;
    const VECTOR3 ug = h.up;
    // R = G·Bᵀ with the columns of B (rb, nb, fb) and of G (rg, ug, fg).
    MATRIX3 R;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            R.data[3 * i + j] = rg.data[i] * rb.data[j] + ug.data[i] * nb.data[j] + fg.data[i] * fb.data[j];
    v->pos = pos;
    v->R = R;
    v->vel = SurfaceVelocity(pos);
    v->avel = tmul(R, EarthSpin());
}

void LandAt(Vessel* v, double lng, double lat, double hdg, double mjd) {
    v->surf_lng = lng;
    v->surf_lat = lat;
    v->surf_hdg = Wrap2Pi(hdg);
    v->status = 1;
    v->ground_contact = true;
    HoldOnGround(v, mjd);
    Restate(v);
}

void Land(Vessel* v, double mjd) {
    double lng, lat, rad;
    EquatorialPos(v->pos, mjd, &lng, &lat, &rad);
    LandAt(v, lng, lat, HeadingOf(v->R, HorizonAt(v->pos)), mjd);
}

}  // namespace detail
}  // namespace fleet
