// The ground: the turning Earth, surface quantities, landed vessels and their scenario lines,
// touchdown points meeting the surface, and docked assemblies meeting it as one body.
#include <cstdio>

#include "host_util.h"

namespace {

constexpr double kMu = 3.986004418e14;
constexpr double kEarthRadius = 6.371e6;
constexpr double kSiderealDay = 86164.1;
constexpr double kObliquity = 23.44 * RAD;

OBJHANDLE H(const fleet::Vessel* v) { return v->iface->GetHandle(); }
OBJHANDLE Earth() { return oapiGetGbodyByName("Earth"); }

// The Earth's pole in the global frame (ecliptic, +y north), tilted toward +z.
VECTOR3 Pole() { return _V(0, std::cos(kObliquity), std::sin(kObliquity)); }

double Altitude(const fleet::Vessel* v) { return length(v->pos) - kEarthRadius; }

// A lander of 1,000 kg on three legs 2 m below its centre, standing on the ground at a place.
fleet::Vessel* Lander(const std::string& name, double lng, double lat, double hdg) {
    VESSELSTATUS2 vs{};
    vs.version = 2;
    vs.rbody = Earth();
    vs.status = 1;
    vs.surf_lng = lng;
    vs.surf_lat = lat;
    vs.surf_hdg = hdg;
    OBJHANDLE h = fleet::create_vessel(name, "hosttest/plain", &vs);
    EXPECT_NE(h, nullptr);
    fleet::Vessel* v = fleet::vessel(h);
    if (!v) return nullptr;
    v->iface->SetEmptyMass(1000);
    v->iface->SetPMI(_V(4, 4, 4));
    v->iface->SetTouchdownPoints(_V(0, -2, 2), _V(-2, -2, -2), _V(2, -2, -2));
    return v;
}

// Lifts a landed vessel straight up by `height`, moving with the ground below (free from now on).
void Lift(fleet::Vessel* v, double height) {
    VESSELSTATUS2 vs{};
    vs.version = 2;
    v->iface->GetStatusEx(&vs);
    const double r = length(vs.rpos);
    vs.status = 0;
    vs.rpos = vs.rpos * ((r + height) / r);
    vs.rvel = vs.rvel * ((r + height) / r);   // the ground's speed grows with the distance from the axis
    v->iface->DefSetStateEx(&vs);
}

VECTOR3 GroundVelocity(const VECTOR3& pos) {
    // A point turning with the Earth at the vessel's place: Ω·(distance from the axis), eastward.
    // The Earth turns the way it goes round the Sun, toward rising longitude: at the vernal
    // equinox's point (+x) east is +z, which is crossp(r, pole) in the frame's cross product.
    const VECTOR3 east = unit(crossp(pos, Pole()));
    const double axis_dist = length(pos - Pole() * dotp(pos, Pole()));
    return east * (2 * PI / kSiderealDay * axis_dist);
}

using host_Ground = FleetTest;

// Dropped from 100 m at every frame length, a lander comes to rest on its legs: it sinks no
// more than a few centimetres, never rises again after touching (no bounce, let alone a growing
// one), and once landed it stands still against the ground (no jitter). The touchdown's vertical
// speed is the free fall's, sqrt(2·g·h).
TEST_F(host_Ground, ADropFrom100mComesToRestOnItsLegsAtEveryFrameLength) {
    for (double dt : {0.001, 0.02, 0.1, 1.0}) {
        SCOPED_TRACE(dt);
        fleet::reset();
        fleet::set_root(FLEET_TEST_ROOT);
        fleet::set_gravity(true);
        fleet::Vessel* v = Lander("L", 0.4, 0.7, 1.0);
        ASSERT_NE(v, nullptr);
        const double stand = Altitude(v);   // centre of mass 2 m above the ground
        EXPECT_NEAR(stand, 2.0, 1e-6);
        Lift(v, 100);
        ASSERT_EQ(v->status, 0);
        double lowest = stand, highest_after = -1e9, t = 0, t_rest = -1;
        bool touched = false;
        while (t < 30) {
            ASSERT_TRUE(fleet::step(dt));
            t += dt;
            const double alt = Altitude(v);
            lowest = std::min(lowest, alt);
            if (touched) highest_after = std::max(highest_after, alt);
            touched = touched || v->ground_contact;
            if (v->status == 1 && t_rest < 0) t_rest = t;
        }
        const double g = kMu / (kEarthRadius * kEarthRadius);
        std::printf("drop at dt %g s: lowest %.4f m below standing, at rest after %.3f s\n", dt, stand - lowest, t_rest);
        EXPECT_LE(stand - lowest, 0.05) << "sank";
        EXPECT_LE(highest_after - stand, 0.01) << "bounced";
        ASSERT_GT(t_rest, 0) << "never came to rest";
        EXPECT_NEAR(t_rest, std::sqrt(2 * 100 / g), dt + 0.05);
        EXPECT_EQ(v->touchdowns(), 1);
        EXPECT_NEAR(v->touchdown_speed(), -std::sqrt(2 * g * 100), 0.02 * 44 + g * dt);
        EXPECT_TRUE(v->iface->GroundContact());
        EXPECT_EQ(v->iface->GetFlightStatus() & 1u, 1u);
        // At rest: the same place on the ground, frame after frame.
        double lng0, lat0, rad0;
        v->iface->GetEquPos(lng0, lat0, rad0);
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(fleet::step(dt));
            double lng, lat, rad;
            v->iface->GetEquPos(lng, lat, rad);
            EXPECT_NEAR(lng, lng0, 1e-12);
            EXPECT_NEAR(lat, lat0, 1e-12);
            EXPECT_NEAR(rad, rad0, 1e-6);
        }
        EXPECT_NEAR(v->iface->GetGroundspeed(), 0, 1e-6);
    }
}

// A landed vessel moves with the ground: its global velocity is the surface's (Ω·r·cos(lat)
// eastward, as its own positions frame by frame show), its speed against the ground is zero, and
// its attitude turns with the Earth once a sidereal day.
TEST_F(host_Ground, ALandedVesselTurnsWithTheEarth) {
    fleet::set_gravity(true);
    fleet::Vessel* v = Lander("L", -1.2, 0.5, 0.3);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->status, 1);
    const double dt = 1;
    const VECTOR3 p0 = v->pos;
    const MATRIX3 R0 = v->R;
    ASSERT_TRUE(fleet::step(dt));
    const VECTOR3 p1 = v->pos, v1 = v->vel;
    ASSERT_TRUE(fleet::step(dt));
    const VECTOR3 p2 = v->pos;
    EXPECT_TRUE(VecNear(v1, (p2 - p0) / (2 * dt), 1e-4)) << "velocity against the positions";
    EXPECT_TRUE(VecNear(v1, GroundVelocity(p1), 1e-6));
    EXPECT_NEAR(length(v1), 2 * PI / kSiderealDay * length(p1) * std::cos(0.5), 1e-6);
    EXPECT_NEAR(v->iface->GetGroundspeed(), 0, 1e-9);
    EXPECT_NEAR(v->iface->GetAltitude(), 2.0, 1e-6);
    // A quarter of a sidereal day later the place has turned by 90° about the pole.
    fleet::step(kSiderealDay / 4 - 2 * dt);
    const VECTOR3 a0 = p0 - Pole() * dotp(p0, Pole()), a1 = v->pos - Pole() * dotp(v->pos, Pole());
    EXPECT_NEAR(dotp(a0, a1) / (length(a0) * length(a1)), 0, 1e-9);
    EXPECT_NEAR(dotp(p0, Pole()), dotp(v->pos, Pole()), 1e-6) << "same latitude";
    // The attitude turned by the same quarter turn, about the pole.
    const MATRIX3 turn = mul(v->R, Transpose(R0));
    EXPECT_TRUE(VecNear(mul(turn, Pole()), Pole(), 1e-9));
    EXPECT_NEAR((turn.m11 + turn.m22 + turn.m33 - 1) / 2, 0, 1e-9) << "cos of the turn";
    double lng, lat, rad;
    v->iface->GetEquPos(lng, lat, rad);
    EXPECT_NEAR(lng, -1.2, 1e-12);
    EXPECT_NEAR(lat, 0.5, 1e-12);
}

// Thrust holds a landed vessel down, or lifts it: it lifts off only when the thrust pushes it up
// harder than its weight (less what keeps it on its circle), and flies from there.
TEST_F(host_Ground, ThrustAboveItsWeightLiftsALandedVessel) {
    const double weight = 1000 * kMu / (kEarthRadius * kEarthRadius);
    const struct {
        const char* what;
        VECTOR3 dir;
        double thrust;
        bool lifts;
    } cases[] = {
        {"no thrust", _V(0, 1, 0), 0, false},
        {"up, less than its weight", _V(0, 1, 0), 0.9 * weight, false},
        {"sideways, more than its weight", _V(1, 0, 0), 3 * weight, false},
        {"up, more than its weight", _V(0, 1, 0), 1.5 * weight, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fleet::reset();
        fleet::set_root(FLEET_TEST_ROOT);
        fleet::set_gravity(true);
        fleet::Vessel* v = Lander("L", 2.0, -0.3, 0);
        ASSERT_NE(v, nullptr);
        const VESSEL* vi = v->iface;
        // Propellant that weighs nothing against the lander, and lasts.
        THRUSTER_HANDLE th = vi->CreateThruster(_V(0, 0, 0), c.dir, std::max(c.thrust, 1.0),
                                                vi->CreatePropellantResource(1e-3), 1e12);
        vi->SetThrusterLevel(th, c.thrust > 0 ? 1 : 0);
        double lng0, lat0, rad0;
        vi->GetEquPos(lng0, lat0, rad0);
        fleet::run(20);
        if (c.lifts) {
            EXPECT_EQ(v->status, 0);
            EXPECT_NEAR(Altitude(v) - 2, 0.5 * (0.5 * weight / 1000) * 400, 30) << "rises at (T - W)/m";
            EXPECT_EQ(SavedLine("L", "STATUS"), "STATUS Orbiting Earth");
        } else {
            EXPECT_EQ(v->status, 1);
            double lng, lat, rad;
            vi->GetEquPos(lng, lat, rad);
            EXPECT_NEAR(lng, lng0, 1e-12);
            EXPECT_NEAR(lat, lat0, 1e-12);
            EXPECT_NEAR(vi->GetGroundspeed(), 0, 1e-9);
            EXPECT_EQ(SavedLine("L", "STATUS"), "STATUS Landed Earth");
        }
    }
}

// A vessel saved landed is written by its place on the ground and reloads where it stood, at the
// scenario's date; a landed status with only a position (as files of this host had it) puts the
// vessel on the ground below that position; VESSELSTATUS2 and VESSELSTATUS give the same place.
TEST_F(host_Ground, LandedVesselsAreSavedAndReloadedByTheirPlace) {
    fleet::set_gravity(true);
    fleet::Vessel* v = Lander("L", 0.25, -0.6, 2.5);
    ASSERT_NE(v, nullptr);
    fleet::run(3);
    EXPECT_EQ(SavedLine("L", "POS"), "POS 14.32394488 -34.37746771");
    EXPECT_EQ(SavedLine("L", "HEADING"), "HEADING 143.239449");
    EXPECT_EQ(SavedLine("L", "RPOS"), "");
    const VECTOR3 pos = v->pos;
    const MATRIX3 R = v->R;
    const std::string text = fleet::save_scenario_text();
    fleet::reset();
    fleet::set_root(FLEET_TEST_ROOT);
    fleet::set_gravity(true);
    ASSERT_TRUE(fleet::load_scenario_text(text));
    fleet::Vessel* back = fleet::vessel("L");
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->status, 1);
    // The plain class has no legs of its own: given them again, it stands where it stood.
    back->iface->SetTouchdownPoints(_V(0, -2, 2), _V(-2, -2, -2), _V(2, -2, -2));
    EXPECT_TRUE(VecNear(back->pos, pos, 1e-3));
    EXPECT_TRUE(MatNear(back->R, R, 2e-8));   // the heading is written to 1e-6 degrees
    double heading = 0;
    EXPECT_TRUE(oapiGetHeading(H(back), &heading));
    EXPECT_NEAR(heading, 2.5, 2e-8);

    // Landed with a position only: on the ground below it, upright.
    fleet::reset();
    fleet::set_root(FLEET_TEST_ROOT);
    LoadText("BEGIN_SHIPS\nO:hosttest/plain\n  STATUS Landed Earth\n  RPOS 0 7000000 0\n  AROT 0 0 0\nEND\nEND_SHIPS\n");
    fleet::Vessel* old = fleet::vessel("O");
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->status, 1);
    EXPECT_TRUE(VecNear(unit(old->pos), _V(0, 1, 0), 1e-12));
    EXPECT_NEAR(Altitude(old), 0, 1e-6) << "a vessel with no legs stands on its centre";
    EXPECT_TRUE(VecNear(mul(old->R, _V(0, 1, 0)), _V(0, 1, 0), 1e-12)) << "upright";

    // The two status records.
    VESSELSTATUS2 vs2{};
    vs2.version = 2;
    old->iface->GetStatusEx(&vs2);
    VESSELSTATUS vs1{};
    old->iface->GetStatus(vs1);
    double lng, lat, rad;
    old->iface->GetEquPos(lng, lat, rad);
    EXPECT_EQ(vs2.status, 1);
    EXPECT_DOUBLE_EQ(vs2.surf_lng, lng);
    EXPECT_DOUBLE_EQ(vs2.surf_lat, lat);
    EXPECT_DOUBLE_EQ(vs1.vdata[0].x, lng);
    EXPECT_DOUBLE_EQ(vs1.vdata[0].y, lat);
    vs1.vdata[0].z = 1.0;   // heading
    OBJHANDLE copy = oapiCreateVessel("C", "hosttest/plain", vs1);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(VecNear(fleet::vessel(copy)->pos, old->pos, 1e-6));
    EXPECT_TRUE(oapiGetHeading(copy, &heading));
    EXPECT_NEAR(heading, 1.0, 1e-12);
}

// Against the local horizon: pitch, bank and heading of attitudes built from east, up and
// north; altitude and the place in longitude and latitude of a free vessel; the horizon airspeed
// of a vessel moving north; the focus forms.
TEST_F(host_Ground, SurfaceQuantitiesOfAFreeVessel) {
    fleet::Vessel* v = Spawn("F", "hosttest/plain");
    ASSERT_NE(v, nullptr);
    // A place 500 km up at some longitude and latitude, from the Earth's own rotation matrix.
    const double lng = 2.2, lat = -0.4;
    MATRIX3 E;
    oapiGetRotationMatrix(Earth(), &E);
    const VECTOR3 up = mul(E, _V(std::cos(lat) * std::cos(lng), std::sin(lat), std::cos(lat) * std::sin(lng)));
    const VECTOR3 north = unit(Pole() - up * dotp(Pole(), up));
    const VECTOR3 east = crossp(up, north);
    const VECTOR3 pos = up * (kEarthRadius + 500e3);
    fleet::place(H(v), pos, north * 100);
    ASSERT_TRUE(fleet::set_focus(H(v)));
    double got_lng, got_lat, rad, alt;
    EXPECT_EQ(v->iface->GetEquPos(got_lng, got_lat, rad), Earth());
    EXPECT_NEAR(got_lng, lng, 1e-12);
    EXPECT_NEAR(got_lat, lat, 1e-12);
    EXPECT_NEAR(rad, kEarthRadius + 500e3, 1e-6);
    EXPECT_TRUE(oapiGetFocusAltitude(&alt));
    EXPECT_NEAR(alt, 500e3, 1e-6);
    // Attitudes: (right, top, nose) columns.
    auto attitude = [](const VECTOR3& x, const VECTOR3& y, const VECTOR3& z) {
        return _M(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
    };
    const double a = 0.3;
    const struct {
        const char* what;
        MATRIX3 R;
        double pitch, bank, heading;
    } cases[] = {
        {"level, nose north", attitude(east, up, north), 0, 0, 0},
        {"level, nose east", attitude(-north, up, east), 0, 0, PI / 2},
        {"nose 0.3 up, north", attitude(east, up * std::cos(a) - north * std::sin(a), north * std::cos(a) + up * std::sin(a)),
         a, 0, 0},
        {"right side 0.3 down, north", attitude(east * std::cos(a) - up * std::sin(a), up * std::cos(a) + east * std::sin(a), north),
         0, a, 0},
        {"level, nose south-west", attitude(unit(north - east), up, unit(north + east) * -1.0), 0, 0, 5 * PI / 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fleet::set_attitude(H(v), c.R);
        EXPECT_NEAR(v->iface->GetPitch(), c.pitch, 1e-12);
        EXPECT_NEAR(v->iface->GetBank(), c.bank, 1e-12);
        double heading = -1;
        EXPECT_TRUE(oapiGetFocusHeading(&heading));
        EXPECT_NEAR(heading, c.heading, 1e-12);
        EXPECT_NEAR(v->iface->GetYaw(), c.heading > PI ? c.heading - 2 * PI : c.heading, 1e-12);
    }
    // Moving north at 100 m/s in the global frame, over ground that moves east.
    VECTOR3 hv;
    EXPECT_TRUE(v->iface->GetHorizonAirspeedVector(hv));
    const double ground = 2 * PI / kSiderealDay * length(pos - Pole() * dotp(pos, Pole()));
    EXPECT_TRUE(VecNear(hv, _V(-ground, 0, 100), 1e-6));
    EXPECT_NEAR(v->iface->GetAirspeed(), std::sqrt(100 * 100 + ground * ground), 1e-6);
    double speed = 0;
    EXPECT_TRUE(oapiGetGroundspeed(H(v), &speed));
    EXPECT_NEAR(speed, v->iface->GetGroundspeed(), 0);
    EXPECT_FALSE(oapiGetAltitude(nullptr, &alt));
}

// Sliding over the ground, friction stops a vessel: along its axis (mu_lng 0.1) in about
// v²/(2·0.1·g), and it is then landed; its touchdown points hold their coefficients.
TEST_F(host_Ground, FrictionStopsAVesselSlidingOnItsLegs) {
    fleet::set_gravity(true);
    fleet::Vessel* v = Lander("L", 0.1, 0.2, 0.0);
    ASSERT_NE(v, nullptr);
    TOUCHDOWNVTX pt{};
    ASSERT_TRUE(v->iface->GetTouchdownPoint(pt, 1));
    EXPECT_EQ(pt.mu_lng, 0.1);
    EXPECT_EQ(pt.mu, 3.0);
    EXPECT_EQ(v->iface->GetTouchdownPointCount(), 3u);
    // Sliding forward at 5 m/s, a centimetre above the ground.
    Lift(v, 0.01);
    const VECTOR3 nose = mul(v->R, _V(0, 0, 1));
    fleet::place(H(v), v->pos, v->vel + nose * 5);
    double lng0, lat0, rad;
    v->iface->GetEquPos(lng0, lat0, rad);
    fleet::run(20);
    EXPECT_EQ(v->status, 1);
    double lng, lat;
    v->iface->GetEquPos(lng, lat, rad);
    const double slid = std::hypot((lng - lng0) * std::cos(lat), lat - lat0) * rad;
    const double g = kMu / (kEarthRadius * kEarthRadius);
    EXPECT_NEAR(slid, 25 / (2 * 0.1 * g), 1.0);
}

// A vessel without touchdown points lands on its centre; one dropped tilted settles onto its legs;
// in the still world (gravity off) there is no ground, and a vessel deep inside the Earth is not
// pushed out of it.
TEST_F(host_Ground, CentresTiltedDropsAndTheStillWorld) {
    fleet::set_gravity(true);
    fleet::Vessel* ball = Spawn("B", "hosttest/plain", _V(0, 0, kEarthRadius + 20));
    ASSERT_NE(ball, nullptr);
    fleet::place(H(ball), ball->pos, GroundVelocity(ball->pos));
    fleet::run(5);
    EXPECT_EQ(ball->status, 1);
    EXPECT_NEAR(Altitude(ball), 0, 1e-6);

    fleet::Vessel* v = Lander("L", 1.0, 0.1, 0.0);
    ASSERT_NE(v, nullptr);
    Lift(v, 0.5);
    fleet::set_attitude(H(v), mul(v->R, AxisRotation(_V(0, 0, 1), 0.2)));
    fleet::run(20);
    EXPECT_EQ(v->status, 1);
    EXPECT_NEAR(Altitude(v), 2, 1e-3);
    EXPECT_NEAR(dotp(mul(v->R, _V(0, 1, 0)), unit(v->pos)), 1, 1e-9) << "upright on its legs";

    fleet::reset();
    fleet::set_root(FLEET_TEST_ROOT);
    fleet::set_gravity(false);
    fleet::Vessel* still = Spawn("S", "hosttest/plain", _V(0, 0, kEarthRadius - 10));
    fleet::run(1);
    EXPECT_TRUE(VecNear(still->pos, _V(0, 0, kEarthRadius - 10), 0));
    fleet::set_gravity(true);
    fleet::Vessel* deep = Spawn("D", "hosttest/plain", _V(0, 0, 0));
    fleet::run(1);
    EXPECT_TRUE(VecNear(deep->pos, _V(0, 0, 0), 0));
    EXPECT_FALSE(deep->ground_contact);
}

// A docked pair: lander A (1,000 kg) and lander B (500 kg, lighter legs of its own), side by side,
// B's port on A's, 6 m apart, both 100 m up (their legs) and free.
struct DockedPair {
    fleet::Vessel* a;
    fleet::Vessel* b;
};
DockedPair DockedLanders(double height) {
    fleet::Vessel* a = Lander("A", 0.4, 0.7, 1.0);
    fleet::Vessel* b = Lander("B", 0.4, 0.7001, 1.0);
    if (!a || !b) return {nullptr, nullptr};
    b->iface->SetEmptyMass(500);
    b->iface->SetPMI(_V(3, 2, 3));
    a->iface->CreateDock(_V(3, 0, 0), _V(1, 0, 0), _V(0, 1, 0));
    b->iface->CreateDock(_V(-3, 0, 0), _V(-1, 0, 0), _V(0, 1, 0));
    Lift(a, height);
    Lift(b, height);
    // B moved onto A, taking A's motion.
    EXPECT_EQ(a->iface->Dock(H(b), 0, 0, 2), 0);
    return {a, b};
}

// The lowest touchdown point of a set of vessels above the ground (negative: below it).
double LowestPoint(std::initializer_list<const fleet::Vessel*> set) {
    double low = 1e300;
    for (const fleet::Vessel* v : set)
        for (const TOUCHDOWNVTX& t : v->touchdown_points()) low = std::min(low, length(mul(v->R, t.pos) + v->pos) - kEarthRadius);
    return low;
}

// Dropped from 100 m at every frame length, a docked pair comes to rest on its six legs as one
// body: no leg ends a frame more than a few centimetres below the ground, the pair never rises
// again after touching, once at rest it stands still against the ground (both vessels landed and
// docked), and the two keep their poses to each other throughout.
TEST_F(host_Ground, ADockedPairDroppedFrom100mComesToRestOnItsLegs) {
    for (double dt : {0.001, 0.02, 1.0}) {
        SCOPED_TRACE(dt);
        fleet::reset();
        fleet::set_root(FLEET_TEST_ROOT);
        fleet::set_gravity(true);
        DockedPair p = DockedLanders(100);
        ASSERT_TRUE(p.a && p.b);
        ASSERT_EQ(p.a->dock_root, p.b->dock_root);
        ASSERT_EQ(p.a->status, 0);
        EXPECT_NEAR(LowestPoint({p.a, p.b}), 100, 1e-6);
        const VECTOR3 rel = tmul(p.a->R, p.b->pos - p.a->pos);
        double deepest = 0, highest_after = -1e9, t = 0, t_rest = -1;
        bool touched = false;
        while (t < 20) {
            ASSERT_TRUE(fleet::step(dt));
            t += dt;
            const double low = LowestPoint({p.a, p.b});
            deepest = std::max(deepest, -low);
            if (touched) highest_after = std::max(highest_after, low);
            touched = touched || p.a->ground_contact;
            if (p.a->status == 1 && t_rest < 0) t_rest = t;
        }
        const double g = kMu / (kEarthRadius * kEarthRadius);
        std::printf("docked drop at dt %g s: deepest leg %.4f m below the ground, at rest after %.3f s\n", dt, deepest,
                    t_rest);
        EXPECT_LE(deepest, 0.05) << "sank";
        EXPECT_LE(highest_after, 0.01) << "bounced";
        ASSERT_GT(t_rest, 0) << "never came to rest";
        EXPECT_NEAR(t_rest, std::sqrt(2 * 100 / g), dt + 0.05);
        EXPECT_NEAR(p.a->touchdown_speed(), -std::sqrt(2 * g * 100), 0.02 * 44 + g * dt);
        EXPECT_TRUE(VecNear(tmul(p.a->R, p.b->pos - p.a->pos), rel, 1e-6)) << "one rigid body";
        for (const fleet::Vessel* v : {p.a, p.b}) {
            EXPECT_EQ(v->status, 1);
            EXPECT_EQ(v->iface->GetFlightStatus(), 3u) << "landed and docked";
            EXPECT_TRUE(v->iface->GroundContact());
            EXPECT_EQ(v->touchdowns(), 1);
        }
        // Level on its legs, and still, frame after frame.
        EXPECT_NEAR(dotp(mul(p.a->R, _V(0, 1, 0)), unit(p.a->pos)), 1, 1e-6);
        EXPECT_NEAR(LowestPoint({p.a, p.b}), 0, 1e-3);
        double lng0, lat0, rad0;
        p.b->iface->GetEquPos(lng0, lat0, rad0);
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(fleet::step(dt));
            double lng, lat, rad;
            p.b->iface->GetEquPos(lng, lat, rad);
            EXPECT_NEAR(lng, lng0, 1e-12);
            EXPECT_NEAR(lat, lat0, 1e-12);
            EXPECT_NEAR(rad, rad0, 1e-6);
        }
        EXPECT_NEAR(p.a->iface->GetGroundspeed(), 0, 1e-6);
        EXPECT_NEAR(p.b->iface->GetGroundspeed(), 0, 1e-6);
    }
}

// A stack dropped tilted, a vessel without legs docked on top of a lander, rocks onto the lander's
// three legs and rests upright on them: the assembly turns about its own centre of mass with its
// summed inertia, and counts as standing on the only three legs it has.
TEST_F(host_Ground, ATiltedStackSettlesUprightOnTheLowerVesselsLegs) {
    for (double dt : {0.001, 0.02, 1.0}) {
        SCOPED_TRACE(dt);
        fleet::reset();
        fleet::set_root(FLEET_TEST_ROOT);
        fleet::set_gravity(true);
        fleet::Vessel* a = Lander("A", -0.7, 0.3, 2.0);
        fleet::Vessel* b = Spawn("B", "hosttest/plain");
        ASSERT_TRUE(a && b);
        b->iface->SetEmptyMass(500);
        b->iface->SetPMI(_V(1, 1, 1));
        a->iface->CreateDock(_V(0, 1, 0), _V(0, 1, 0), _V(0, 0, 1));
        b->iface->CreateDock(_V(0, -1, 0), _V(0, -1, 0), _V(0, 0, 1));
        Lift(a, 0.5);
        fleet::set_attitude(H(a), mul(a->R, AxisRotation(_V(0, 0, 1), 0.2)));
        ASSERT_EQ(a->iface->Dock(H(b), 0, 0, 2), 0);
        for (double t = 0; t < 20; t += dt) ASSERT_TRUE(fleet::step(dt));
        EXPECT_EQ(a->status, 1);
        EXPECT_EQ(b->iface->GetFlightStatus(), 3u);
        std::printf("tilted stack at dt %g s: at rest %.2e rad from upright, lowest leg %.4f m\n", dt,
                    std::acos(std::min(1.0, dotp(mul(a->R, _V(0, 1, 0)), unit(a->pos)))), LowestPoint({a}));
        EXPECT_NEAR(dotp(mul(a->R, _V(0, 1, 0)), unit(a->pos)), 1, 1e-4) << "upright";
        EXPECT_NEAR(Altitude(a), 2, 0.01) << "on its legs";
        EXPECT_NEAR(LowestPoint({a}), 0, 1e-3);
        EXPECT_NEAR(Altitude(b), 4, 0.01);
    }
}

// A landed docked pair is held by the ground until the thrust of its members together pushes it
// up harder than the pair's weight; then it rises as one body at (T - W)/m.
TEST_F(host_Ground, ThrustAboveTheAssemblysWeightLiftsALandedPair) {
    fleet::set_gravity(true);
    DockedPair p = DockedLanders(0.5);
    ASSERT_TRUE(p.a && p.b);
    fleet::run(5);
    ASSERT_EQ(p.a->status, 1);
    ASSERT_EQ(p.b->status, 1);
    const double g = kMu / (kEarthRadius * kEarthRadius);
    // Each member's hover thrust at its own centre, in proportion to its mass: no torque about the
    // common centre. First less than the pair's weight, then more.
    THRUSTER_HANDLE ta = p.a->iface->CreateThruster(_V(0, 0, 0), _V(0, 1, 0), 1000 * g * 1.5,
                                                    p.a->iface->CreatePropellantResource(1e-3), 1e12);
    THRUSTER_HANDLE tb = p.b->iface->CreateThruster(_V(0, 0, 0), _V(0, 1, 0), 500 * g * 1.5,
                                                    p.b->iface->CreatePropellantResource(1e-3), 1e12);
    double lng0, lat0, rad0;
    p.a->iface->GetEquPos(lng0, lat0, rad0);
    p.a->iface->SetThrusterLevel(ta, 0.6);
    p.b->iface->SetThrusterLevel(tb, 0.6);   // 0.9 of the weight
    fleet::run(5);
    EXPECT_EQ(p.a->status, 1);
    double lng, lat, rad;
    p.a->iface->GetEquPos(lng, lat, rad);
    EXPECT_NEAR(lng, lng0, 1e-12);
    EXPECT_NEAR(lat, lat0, 1e-12);
    const double h0 = Altitude(p.a);
    p.a->iface->SetThrusterLevel(ta, 1);   // 1.5 of the weight: 0.5 g up
    p.b->iface->SetThrusterLevel(tb, 1);
    fleet::run(10);
    EXPECT_EQ(p.a->status, 0);
    EXPECT_EQ(p.b->status, 0);
    EXPECT_EQ(p.a->iface->GetFlightStatus(), 2u) << "docked, flying";
    EXPECT_NEAR(Altitude(p.a) - h0, 0.5 * (0.5 * g) * 100, 15);
    EXPECT_NEAR(Altitude(p.b) - Altitude(p.a), 0, 1e-3) << "level: no torque";
    EXPECT_FALSE(p.a->iface->GroundContact());
}

// A landed pair given new legs settles on them; one that undocks becomes two vessels that
// settle on their own legs; a landed status
// with the dock list docks and lands the pair again; a landed pair is saved by its members' states
// and DOCKINFO and, reloaded, lands where it stood.
TEST_F(host_Ground, ALandedPairPartsOrReloadsWhereItStood) {
    fleet::set_gravity(true);
    DockedPair p = DockedLanders(0.5);
    ASSERT_TRUE(p.a && p.b);
    fleet::run(5);
    ASSERT_EQ(p.a->status, 1);
    // B given longer legs: the pair settles on them, tilted toward A, and lands again.
    p.b->iface->SetTouchdownPoints(_V(0, -2.5, 2), _V(-2, -2.5, -2), _V(2, -2.5, -2));
    EXPECT_EQ(p.a->status, 0) << "let go to settle";
    fleet::run(10);
    EXPECT_EQ(p.a->status, 1);
    EXPECT_EQ(p.b->iface->GetFlightStatus(), 3u);
    EXPECT_NEAR(LowestPoint({p.a}), 0, 1e-3);
    EXPECT_NEAR(LowestPoint({p.b}), 0, 5e-3) << "within the standing gap";
    EXPECT_GT(Altitude(p.b), Altitude(p.a) + 0.1) << "tipped onto A's legs and B's longer ones";
    ASSERT_TRUE(p.b->iface->Undock(0));
    EXPECT_EQ(p.a->status, 0) << "free to settle";
    fleet::run(10);
    for (const fleet::Vessel* v : {p.a, p.b}) {
        EXPECT_EQ(v->status, 1);
        EXPECT_EQ(v->iface->GetFlightStatus(), 1u) << "landed alone";
        EXPECT_NEAR(Altitude(v), v == p.a ? 2 : 2.5, 1e-3) << "on its own legs";
    }

    // Two vessels of a class with a port and no legs, nose to nose, resting on their centres.
    fleet::reset();
    fleet::set_root(FLEET_TEST_ROOT);
    fleet::set_gravity(true);
    fleet::Vessel* c = Lander("C", 1.0, -0.2, 0.5);
    ASSERT_NE(c, nullptr);
    Lift(c, 1);
    const VECTOR3 place = c->pos, vel = c->vel;
    const MATRIX3 att = c->R;
    fleet::Vessel* x = Spawn("X", "hosttest/port");
    fleet::Vessel* y = Spawn("Y", "hosttest/port");
    fleet::place(H(x), place, vel);
    fleet::set_attitude(H(x), att);
    fleet::place(H(y), place + mul(att, _V(0, 0, 4)), vel);
    ASSERT_EQ(x->iface->Dock(H(y), 0, 0, 2), 0);
    oapiDeleteVessel(H(c));
    fleet::run(5);
    ASSERT_EQ(x->status, 1);
    ASSERT_EQ(y->status, 1);
    EXPECT_NEAR(Altitude(x), 0, 1e-3);
    EXPECT_NEAR(Altitude(y), 0, 1e-3);
    // Its landed status with the dock list, given back after parting: docked and landed again.
    VESSELSTATUS2 vs{};
    vs.version = 2;
    vs.flag = VS_DOCKINFOLIST;
    y->iface->GetStatusEx(&vs);
    EXPECT_EQ(vs.status, 1);
    ASSERT_TRUE(y->iface->Undock(0));
    EXPECT_EQ(x->status, 0);
    y->iface->DefSetStateEx(&vs);
    delete[] vs.dockinfo;
    EXPECT_EQ(x->iface->GetFlightStatus(), 3u);
    EXPECT_EQ(y->iface->GetFlightStatus(), 3u);
    EXPECT_EQ(SavedLine("X", "STATUS"), "STATUS Orbiting Earth");
    EXPECT_EQ(SavedLine("X", "DOCKINFO"), "DOCKINFO 0:0,Y");
    double xlng, xlat, xrad, ylng, ylat, yrad;
    x->iface->GetEquPos(xlng, xlat, xrad);
    y->iface->GetEquPos(ylng, ylat, yrad);
    SaveAndReload();
    fleet::set_gravity(true);
    for (const fleet::Warning& w : fleet::warnings()) ADD_FAILURE() << w.file << ":" << w.line << ": " << w.text;
    fleet::step();
    const fleet::Vessel* x2 = fleet::vessel("X");
    const fleet::Vessel* y2 = fleet::vessel("Y");
    ASSERT_TRUE(x2 && y2);
    EXPECT_EQ(x2->status, 1);
    EXPECT_EQ(y2->iface->GetFlightStatus(), 3u);
    // Where it stood, to the file's rounding: its date is written to 1e-10 days, in which the
    // ground turns up to 4 mm (1e-9 rad is 6 mm).
    double lng, lat, rad;
    x2->iface->GetEquPos(lng, lat, rad);
    EXPECT_NEAR(lng, xlng, 1e-9);
    EXPECT_NEAR(lat, xlat, 1e-9);
    EXPECT_NEAR(rad, xrad, 1e-3);
    y2->iface->GetEquPos(lng, lat, rad);
    EXPECT_NEAR(lng, ylng, 1e-9);
    EXPECT_NEAR(lat, ylat, 1e-9);
    EXPECT_NEAR(rad, yrad, 1e-3);
}

}  // namespace
