// Motion: the orbit a fixed step keeps, burns that empty their tanks within a frame, and frames
// that cannot be integrated (landed vessels: ground_test.cpp).
#include <cfloat>
#include <cstring>

#include "host_util.h"

namespace {

constexpr double kMu = 3.986004418e14;
constexpr double kEarthRadius = 6.371e6;

OBJHANDLE H(const fleet::Vessel* v) { return v->iface->GetHandle(); }

double Energy(const fleet::Vessel* v) { return dotp(v->vel, v->vel) / 2 - kMu / length(v->pos); }

using host_Motion = FleetTest;

// A circular orbit 400 km up, flown for one orbit at each step: the radius swings by no more
// than the bound (a first-order step swings it by 77 m, 3.8 km and 38 km), the energy ends where
// it began, and a vessel spinning meanwhile keeps an orthonormal attitude turned by exactly ω·t.
TEST_F(host_Motion, ACircularOrbitKeepsItsRadiusAndEnergy) {
    const double r0 = kEarthRadius + 400e3, v0 = std::sqrt(kMu / r0);
    const double period = 2 * PI * std::sqrt(r0 * r0 * r0 / kMu);
    const struct {
        double dt, swing, energy;
    } cases[] = {{0.02, 0.001, 1e-12}, {1, 1.5, 1e-12}, {10, 150, 1e-12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dt);
        fleet::reset();
        fleet::set_root(FLEET_TEST_ROOT);
        fleet::set_gravity(true);
        fleet::Vessel* v = Spawn("O", "hosttest/plain");
        ASSERT_NE(v, nullptr);
        fleet::place(H(v), _V(r0, 0, 0), _V(0, 0, v0));
        const VECTOR3 spin = _V(0.01, -0.02, 0.015);   // rad/s, vessel frame
        v->iface->SetAngularVel(spin);
        const double e0 = Energy(v);
        const long frames = std::lround(period / c.dt);
        double rmin = r0, rmax = r0;
        for (long i = 0; i < frames; ++i) {
            ASSERT_TRUE(fleet::step(c.dt));
            const double r = length(v->pos);
            rmin = std::min(rmin, r);
            rmax = std::max(rmax, r);
        }
        EXPECT_LE((rmax - rmin) / 2, c.swing) << "radius from " << rmin << " to " << rmax;
        EXPECT_LE(std::fabs(Energy(v) - e0) / std::fabs(e0), c.energy);
        EXPECT_TRUE(MatNear(mul(Transpose(v->R), v->R), identity(), 1e-12));
        const double turned = length(spin) * frames * c.dt;
        EXPECT_TRUE(MatNear(v->R, AxisRotation(spin, turned), 1e-9)) << "turned " << turned << " rad";
    }
}

// The energy shows no drift over many orbits at a long step (a first-order step drifts by
// 4e-7 of it over 20 orbits at 10 s).
TEST_F(host_Motion, EnergyDoesNotDriftOverManyOrbits) {
    fleet::set_gravity(true);
    const double r0 = kEarthRadius + 400e3;
    fleet::Vessel* v = Spawn("O", "hosttest/plain");
    ASSERT_NE(v, nullptr);
    fleet::place(H(v), _V(r0, 0, 0), _V(0, 0, std::sqrt(kMu / r0)));
    const double e0 = Energy(v);
    const double period = 2 * PI * std::sqrt(r0 * r0 * r0 / kMu);
    double worst = 0;
    for (int orbit = 0; orbit < 100; ++orbit) {
        for (long i = 0; i < std::lround(period / 10); ++i) fleet::step(10);
        worst = std::max(worst, std::fabs(Energy(v) - e0) / std::fabs(e0));
    }
    EXPECT_LT(worst, 1e-10) << "relative energy error at the end of an orbit";
}

// A burn whose tank runs dry within a frame gets only the impulse its propellant gives, by the
// rocket equation, at any step, and its thrusters drop to level 0 in that frame. 100 kg empty;
// a 1000 N thruster at 1 kg/s with 4.99 kg, and a pair of tanks that run dry at 2 s and 5 s.
TEST_F(host_Motion, ABurnOutFrameGivesOnlyWhatThePropellantLeft) {
    const double one_tank = 1000 * std::log(104.99 / 100);
    // 0-2 s: 1500 N at 2 kg/s from 107 kg; 2-5 s: 500 N at 1 kg/s from 103 kg.
    const double two_tanks = 750 * std::log(107.0 / 103) + 500 * std::log(103.0 / 100);
    for (double dt : {0.02, 1.0, 10.0}) {
        for (bool pair : {false, true}) {
            SCOPED_TRACE(std::to_string(dt) + (pair ? " s, two tanks" : " s, one tank"));
            fleet::reset();
            fleet::set_root(FLEET_TEST_ROOT);
            fleet::set_gravity(false);
            fleet::Vessel* v = Spawn("B", "hosttest/plain");
            ASSERT_NE(v, nullptr);
            const VESSEL* vi = v->iface;
            std::vector<THRUSTER_HANDLE> ths;
            if (pair) {
                ths.push_back(vi->CreateThruster(_V(0, 0, 0), _V(0, 0, 1), 1000, vi->CreatePropellantResource(10, 2), 1000));
                ths.push_back(vi->CreateThruster(_V(0, 0, 0), _V(0, 0, 1), 500, vi->CreatePropellantResource(10, 5), 500));
            } else {
                ths.push_back(vi->CreateThruster(_V(0, 0, 0), _V(0, 0, 1), 1000, vi->CreatePropellantResource(10, 4.99), 1000));
            }
            for (THRUSTER_HANDLE th : ths) vi->SetThrusterLevel(th, 1);
            int frames = 0;
            while (vi->GetTotalPropellantMass() > 0 && frames < 1000) {
                fleet::step(dt);
                ++frames;
            }
            const double want = pair ? two_tanks : one_tank;
            EXPECT_NEAR(v->vel.z, want, 1e-9 * want);
            for (THRUSTER_HANDLE th : ths) EXPECT_EQ(vi->GetThrusterLevel(th), 0.0) << "cut off in the frame it ran dry";
            EXPECT_EQ(vi->GetMass(), 100.0);
        }
    }
}

// A frame too long to integrate (the position overflows) leaves every vessel as it was and is
// warned about (once, until the vessel flies again); a frame that would take the clock past any date is not flown at all. A long
// frame that stays finite is flown: the vessel goes far, and is saved and reloaded there.
TEST_F(host_Motion, AFrameThatOverflowsLeavesTheStateAsItWas) {
    fleet::set_gravity(true);
    fleet::Vessel* v = Spawn("O", "hosttest/plain");
    ASSERT_NE(v, nullptr);
    fleet::place(H(v), _V(7.0e6, 0, 0), _V(0, 0, 7500));
    v->iface->SetAngularVel(_V(0, 0.1, 0));
    const VESSEL* vi = v->iface;
    PROPELLANT_HANDLE tank = vi->CreatePropellantResource(10);
    THRUSTER_HANDLE th = vi->CreateThruster(_V(0, 0, 0), _V(0, 0, 1), 1000, tank, 1000);
    vi->SetThrusterLevel(th, 1);
    fleet::step(1.0);
    const VECTOR3 pos = v->pos, vel = v->vel, avel = v->avel;
    const MATRIX3 R = v->R;
    const double fuel = vi->GetPropellantMass(tank);
    const std::vector<std::string> saved = SavedLines("O");

    for (double dt : {1e305, 1e307}) {
        SCOPED_TRACE(dt);
        fleet::clear_warnings();
        EXPECT_TRUE(fleet::step(dt)) << "the frame runs; the vessel does not move in it";
        EXPECT_TRUE(VecNear(v->pos, pos, 0));
        EXPECT_TRUE(VecNear(v->vel, vel, 0));
        EXPECT_TRUE(VecNear(v->avel, avel, 0));
        EXPECT_TRUE(MatNear(v->R, R, 0));
        EXPECT_EQ(vi->GetPropellantMass(tank), fuel);
        EXPECT_EQ(vi->GetThrusterLevel(th), 1.0);
        EXPECT_EQ(SavedLines("O"), saved);
        // Warned once, not every frame while the frames stay too long.
        EXPECT_EQ(fleet::warnings().size(), dt == 1e305 ? 1u : 0u);
    }
    // A frame that would take the clock past the largest number is refused whole.
    const double t = fleet::simtime();
    const long frames = fleet::frame_count();
    EXPECT_FALSE(fleet::step(DBL_MAX));
    EXPECT_EQ(fleet::simtime(), t);
    EXPECT_EQ(fleet::frame_count(), frames);

    // 1e200 s keeps every number finite: flown, saved, and reloaded where it went.
    fleet::reset();
    fleet::set_root(FLEET_TEST_ROOT);
    fleet::set_gravity(true);
    v = Spawn("Far", "hosttest/plain");
    ASSERT_NE(v, nullptr);
    fleet::place(H(v), _V(7.0e6, 0, 0), _V(0, 0, 7500));
    ASSERT_TRUE(fleet::step(1e200));
    ASSERT_TRUE(Finite(v->pos) && Finite(v->vel));
    EXPECT_GT(length(v->pos), 1e203);
    const VECTOR3 where = v->pos;
    SaveAndReload();
    ASSERT_NE(fleet::vessel("Far"), nullptr);
    EXPECT_LT(dist(fleet::vessel("Far")->pos, where), 1e-9 * length(where)) << Str(fleet::vessel("Far")->pos);
}

}  // namespace
