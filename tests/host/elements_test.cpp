// Orbits and relative motion: the elements of known orbits, the secondary values, the mean
// longitude at a date, the equatorial frame; relative positions and velocities, the bodies and
// object types, the Earth's rotation matrix.
#include "host_util.h"

namespace {

constexpr double kMu = 3.986004418e14;
constexpr double kObliquity = 23.44 * RAD;

OBJHANDLE H(const fleet::Vessel* v) { return v->iface->GetHandle(); }
OBJHANDLE Earth() { return oapiGetGbodyByName("Earth"); }

// The ecliptic frame here is left-handed (x the equinox, y north, z completing); the elements'
// textbook frame is right-handed with z north: (x, y, z) there is (x, z, y) here.
VECTOR3 Global(const VECTOR3& rh) { return _V(rh.x, rh.z, rh.y); }

// Position and velocity of a body on the orbit (a, e, i, node, argument of periapsis, true
// anomaly), by the perifocal frame turned by Rz(node)·Rx(i)·Rz(arg).
void State(double a, double e, double i, double node, double arg, double nu, VECTOR3* r, VECTOR3* v) {
    const double p = a * (1 - e * e);
    const double rr = p / (1 + e * std::cos(nu));
    const VECTOR3 rp = _V(rr * std::cos(nu), rr * std::sin(nu), 0);
    const VECTOR3 vp = _V(-std::sin(nu), e + std::cos(nu), 0) * std::sqrt(kMu / p);
    auto rz = [](double t) { return _M(std::cos(t), -std::sin(t), 0, std::sin(t), std::cos(t), 0, 0, 0, 1); };
    const MATRIX3 rx = _M(1, 0, 0, 0, std::cos(i), -std::sin(i), 0, std::sin(i), std::cos(i));
    const MATRIX3 Q = mul(mul(rz(node), rx), rz(arg));
    *r = Global(mul(Q, rp));
    *v = Global(mul(Q, vp));
}

double MeanAnomaly(double e, double nu) {
    if (e < 1) {
        const double E = 2 * std::atan(std::sqrt((1 - e) / (1 + e)) * std::tan(nu / 2));
        return E - e * std::sin(E);
    }
    const double F = 2 * std::atanh(std::sqrt((e - 1) / (e + 1)) * std::tan(nu / 2));
    return e * std::sinh(F) - F;
}

double Wrap(double a) {
    a = std::fmod(a, 2 * PI);
    return a < 0 ? a + 2 * PI : a;
}
double AngleDiff(double a, double b) { return std::fabs(std::remainder(a - b, 2 * PI)); }

using host_Elements = FleetTest;

TEST_F(host_Elements, KnownOrbitsGiveTheirElements) {
    const struct {
        const char* what;
        double a, e, i, node, arg, nu;
        double theta, omegab;   // what the elements call them (a flat orbit has its node at 0)
    } cases[] = {
        {"circular, inclined", 6.771e6, 0, 51.6 * RAD, 30 * RAD, 0, 75 * RAD, 30 * RAD, 30 * RAD},
        {"elliptic", 8e6, 0.1, 20 * RAD, 200 * RAD, 40 * RAD, 130 * RAD, 200 * RAD, 240 * RAD},
        {"elliptic, in the ecliptic", 9e6, 0.3, 0, 0, 70 * RAD, 300 * RAD, 0, 70 * RAD},
        {"hyperbolic", -2e7, 1.5, 10 * RAD, 50 * RAD, 20 * RAD, 30 * RAD, 50 * RAD, 70 * RAD},
    };
    fleet::Vessel* v = Spawn("O", "hosttest/plain");
    ASSERT_NE(v, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VECTOR3 r, u;
        State(c.a, c.e, c.i, c.node, c.arg, c.nu, &r, &u);
        fleet::place(H(v), r, u);
        ELEMENTS el{};
        ORBITPARAM prm{};
        ASSERT_TRUE(v->iface->GetElements(Earth(), el, &prm));
        EXPECT_NEAR(el.a / c.a, 1, 1e-9);
        EXPECT_NEAR(el.e, c.e, 1e-9);
        EXPECT_NEAR(el.i, c.i, 1e-9);
        EXPECT_LE(AngleDiff(el.theta, c.theta), 1e-9);
        EXPECT_LE(AngleDiff(el.omegab, c.omegab), 1e-9);
        const double M = c.e < 1 ? Wrap(MeanAnomaly(c.e, c.nu)) : MeanAnomaly(c.e, c.nu);
        EXPECT_LE(AngleDiff(el.L, c.omegab + M), 1e-9);
        EXPECT_LE(AngleDiff(prm.TrA, c.nu), 1e-9);
        EXPECT_NEAR(prm.PeD, c.a * (1 - c.e), 1e-3);
        if (c.e < 1) {
            EXPECT_NEAR(prm.ApD, c.a * (1 + c.e), 1e-3);
            EXPECT_NEAR(prm.T, 2 * PI * std::sqrt(c.a * c.a * c.a / kMu), 1e-6);
            EXPECT_NEAR(prm.PeT + M / std::sqrt(kMu / (c.a * c.a * c.a)), prm.T, 1e-6);
        }
    }
}

// The mean longitude at another date grows by the mean motion; the short form names the Earth
// and today's date; the equatorial frame sees an orbit over the equator as flat.
TEST_F(host_Elements, MeanLongitudeAtADateAndTheEquatorialFrame) {
    fleet::Vessel* v = Spawn("O", "hosttest/plain");
    ASSERT_NE(v, nullptr);
    VECTOR3 r, u;
    State(7e6, 0.05, 0.3, 1.0, 2.0, 0.5, &r, &u);
    fleet::place(H(v), r, u);
    ELEMENTS now{}, later{};
    double mjd = 0;
    EXPECT_EQ(v->iface->GetElements(now, mjd), Earth());
    EXPECT_EQ(mjd, fleet::mjd());
    ASSERT_TRUE(v->iface->GetElements(Earth(), later, nullptr, fleet::mjd() + 0.01));
    const double n = std::sqrt(kMu / (7e6 * 7e6 * 7e6));
    EXPECT_LE(AngleDiff(later.L, now.L + n * 864), 1e-9);
    EXPECT_FALSE(v->iface->GetElements(oapiGetGbodyByName("Sun"), now)) << "only the Earth is a reference here";

    // Over the equator, moving east (toward right ascension 90°).
    const VECTOR3 ra90 = _V(0, -std::sin(kObliquity), std::cos(kObliquity));
    fleet::place(H(v), _V(7e6, 0, 0), ra90 * std::sqrt(kMu / 7e6));
    ELEMENTS ecl{}, equ{};
    ASSERT_TRUE(v->iface->GetElements(Earth(), ecl, nullptr, 0, FRAME_ECL));
    ASSERT_TRUE(v->iface->GetElements(Earth(), equ, nullptr, 0, FRAME_EQU));
    EXPECT_NEAR(ecl.i, kObliquity, 1e-12);
    EXPECT_NEAR(equ.i, 0, 1e-12);
    EXPECT_NEAR(equ.e, 0, 1e-12);
    double pe = 0, ap = 0;
    EXPECT_EQ(v->iface->GetPeDist(pe), Earth());
    EXPECT_EQ(v->iface->GetApDist(ap), Earth());
    EXPECT_NEAR(pe, 7e6, 1e-3);
    EXPECT_NEAR(ap, 7e6, 1e-3);
}

// Relative positions and velocities between any two objects; the bodies in the simulator's order
// (the Sun first); object types; the Earth's rotation matrix carries its pole to the tilted axis
// and turns a quarter turn in a quarter of a sidereal day.
TEST_F(host_Elements, ObjectsBodiesAndTheEarthsRotation) {
    fleet::Vessel* a = Spawn("A", "hosttest/plain", _V(7e6, 0, 0));
    fleet::Vessel* b = Spawn("B", "hosttest/plain", _V(7e6, 100, 0));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    fleet::place(H(a), a->pos, _V(0, 0, 7500));
    fleet::place(H(b), b->pos, _V(1, 0, 7500));
    VECTOR3 p, u, back;
    a->iface->GetRelativeVel(H(b), u);
    EXPECT_TRUE(VecNear(u, _V(-1, 0, 0), 0));
    oapiGetRelativeVel(H(b), H(a), &back);
    EXPECT_TRUE(VecNear(back, _V(1, 0, 0), 0));
    oapiGetRelativePos(H(a), Earth(), &p);
    EXPECT_TRUE(VecNear(p, _V(7e6, 0, 0), 0));
    EXPECT_EQ(a->iface->GetGravityRef(), Earth());

    EXPECT_EQ(oapiGetGbodyCount(), 2u);
    EXPECT_EQ(oapiGetGbodyByIndex(0), oapiGetGbodyByName("sun"));
    EXPECT_EQ(oapiGetGbodyByIndex(1), Earth());
    EXPECT_EQ(oapiGetGbodyByIndex(2), nullptr);
    EXPECT_EQ(oapiGetGbodyByName("A"), nullptr) << "a vessel is no celestial body";
    EXPECT_EQ(oapiGetObjectType(H(a)), OBJTP_VESSEL);
    EXPECT_EQ(oapiGetObjectType(Earth()), OBJTP_PLANET);
    EXPECT_EQ(oapiGetObjectType(oapiGetGbodyByIndex(0)), OBJTP_STAR);
    EXPECT_EQ(oapiGetObjectType(nullptr), OBJTP_INVALID);
    EXPECT_NEAR(oapiGetPlanetPeriod(Earth()), 86164.1, 0);
    EXPECT_NEAR(oapiGetPlanetObliquity(Earth()), kObliquity, 1e-15);

    MATRIX3 E0, E1, R;
    oapiGetRotationMatrix(Earth(), &E0);
    oapiGetRotationMatrix(H(a), &R);
    EXPECT_TRUE(MatNear(R, a->R, 0));
    EXPECT_TRUE(MatNear(mul(Transpose(E0), E0), identity(), 1e-15));
    EXPECT_TRUE(VecNear(mul(E0, _V(0, 1, 0)), _V(0, std::cos(kObliquity), std::sin(kObliquity)), 1e-15));
    fleet::set_mjd(fleet::mjd() + 86164.1 / 4 / 86400);
    oapiGetRotationMatrix(Earth(), &E1);
    EXPECT_NEAR(dotp(mul(E0, _V(1, 0, 0)), mul(E1, _V(1, 0, 0))), 0, 1e-9);
    // Toward rising longitude: the prime meridian moves to where longitude 90° east was.
    EXPECT_TRUE(VecNear(mul(E1, _V(1, 0, 0)), mul(E0, _V(0, 0, 1)), 1e-9));
    // At J2000 the prime meridian stands at 280.46° of right ascension.
    fleet::set_mjd(51544.5);
    oapiGetRotationMatrix(Earth(), &E0);
    const double ra = Wrap(std::atan2(dotp(mul(E0, _V(1, 0, 0)), _V(0, -std::sin(kObliquity), std::cos(kObliquity))),
                                      mul(E0, _V(1, 0, 0)).x));
    EXPECT_NEAR(ra * DEG, 280.46061837, 1e-9);
}

}  // namespace
