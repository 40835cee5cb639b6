// Earth tracking of the deployed antenna, Sun tracking of the deployed panels, and the lock.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "mq36_fixture.h"

using namespace mq36test;

namespace {

const char* kDeployed = "HGAS 2 1.0 0 0\nSLPS 0 2 1.0 0 0";

// Distance between two fractions of a turn.
double TurnDistance(double a, double b) {
    double d = std::fabs(a - b);
    d -= std::floor(d);
    return std::min(d, 1 - d);
}

// Some unit vector perpendicular to u.
VECTOR3 Perpendicular(const VECTOR3& u) {
    VECTOR3 p = std::fabs(u.x) < 0.9 ? crossp(u, _V(1, 0, 0)) : crossp(u, _V(0, 1, 0));
    return unit(p);
}

// An attitude (vessel to global) that turns the vessel-frame direction `local` onto `global`.
MATRIX3 PointAxisAt(const VECTOR3& local, const VECTOR3& global) {
    const VECTOR3 a = unit(local), d = unit(global);
    // Q maps a onto +z (rows r1, r2, a); B maps +z onto d (columns s, u, d).
    const VECTOR3 r1 = Perpendicular(a), r2 = crossp(a, r1);
    const MATRIX3 Q = _M(r1.x, r1.y, r1.z, r2.x, r2.y, r2.z, a.x, a.y, a.z);
    const VECTOR3 u = Perpendicular(d), s = crossp(u, d);
    const MATRIX3 B = _M(s.x, u.x, d.x, s.y, u.y, d.y, s.z, u.z, d.z);
    return mul(B, Q);
}

// Where the satellite must be, with an unturned attitude, to see the Earth along `dir`.
VECTOR3 SeeEarthAlong(const VECTOR3& dir) { return unit(dir) * -kEarthRadiusOrbit; }

// Turns the satellite so that it sees the Sun along the vessel-frame direction `local`.
void SeeSunAlong(fleet::Vessel* sat, const VECTOR3& local) {
    fleet::set_attitude(sat->iface->GetHandle(), PointAxisAt(local, fleet::body_position("Sun") - sat->pos));
}

// The vessel-frame directions that give an antenna azimuth or a mount position of t turns.
VECTOR3 EarthForAzimuth(double t) { return _V(std::sin(t * 2 * PI), 0, -std::cos(t * 2 * PI)); }
VECTOR3 SunForMount(double t) {
    const double phi = t * 2 * PI - PI / 2;
    return _V(0, -std::sin(phi), std::cos(phi));
}

}  // namespace

TEST_F(mq36_test, EarthTargetsAlongEachAxis) {
    const struct {
        const char* name;
        VECTOR3 dir;
        double az;   // < 0: not defined straight above or below
        double el;
    } cases[] = {
        {"+X", {{1, 0, 0}}, 0.25, 0},  {"+Z", {{0, 0, 1}}, 0.5, 0},       {"-X", {{-1, 0, 0}}, 0.75, 0},
        {"-Z", {{0, 0, -1}}, 0.0, 0},  {"+Y", {{0, 1, 0}}, -1, 1},        {"-Y", {{0, -1, 0}}, -1, 0},
        {"45 deg above +X", {{1, 1, 0}}, 0.25, 0.5}, {"below +X", {{1, -1, 0}}, 0.25, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetWorld();
        fleet::Vessel* sat = LoadSat("HGAS 2 1.0 0 0", SeeEarthAlong(c.dir));
        fleet::step(10.0);   // a step limit of 1: the antenna snaps to its targets
        if (c.az >= 0) {
            EXPECT_NEAR(Anim(sat, kAnimHgaAz), c.az, 1e-9);
        }
        EXPECT_NEAR(Anim(sat, kAnimHgaEl), c.el, 1e-9);
    }
}

TEST_F(mq36_test, SunTargetsAlongEachAxis) {
    const struct {
        const char* name;
        VECTOR3 dir;
        double t;
    } cases[] = {{"+Z", {{0, 0, 1}}, 0.25}, {"+Y", {{0, 1, 0}}, 0.0}, {"-Y", {{0, -1, 0}}, 0.5}, {"-Z", {{0, 0, -1}}, 0.75}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetWorld();
        fleet::Vessel* sat = LoadSat("SLPS 0 2 1.0 0 0");
        SeeSunAlong(sat, c.dir);
        fleet::step(60.0);   // a step limit above 1: the mount snaps to its target
        EXPECT_LT(TurnDistance(Anim(sat, kAnimSolarRot), c.t), 1e-5) << Anim(sat, kAnimSolarRot);
    }
}

// Both trackers take the shorter way round a full turn and wrap at 1 and 0.
TEST_F(mq36_test, TrackingTakesTheShorterWayAndWraps) {
    const struct {
        const char* name;
        bool antenna;
        double start, target, first;
    } cases[] = {
        {"antenna forward over 1", true, 0.95, 0.05, 0.96},
        {"antenna back under 0", true, 0.05, 0.95, 0.04},
        {"mount forward over 1", false, 0.95, 0.05, 0.96},
        {"mount back under 0", false, 0.05, 0.95, 0.04},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetWorld();
        char line[96];
        fleet::Vessel* sat;
        double dt;
        UINT anim;
        if (c.antenna) {
            std::snprintf(line, sizeof line, "HGAS 2 1.0 %.4f 0", c.start);
            sat = LoadSat(line, SeeEarthAlong(EarthForAzimuth(c.target)));
            dt = 0.1;   // 0.01 of a turn per frame
            anim = kAnimHgaAz;
        } else {
            std::snprintf(line, sizeof line, "SLPS 0 2 1.0 0 %.4f", c.start);
            sat = LoadSat(line);
            SeeSunAlong(sat, SunForMount(c.target));
            dt = 0.01 / 0.017;
            anim = kAnimSolarRot;
        }
        fleet::step(dt);
        EXPECT_NEAR(Anim(sat, anim), c.first, 1e-6);
        for (int frame = 2; frame <= 20; ++frame) {
            fleet::step(dt);
            const double pos = Anim(sat, anim);
            EXPECT_GE(pos, 0.0) << "frame " << frame;
            EXPECT_LE(pos, 1.0) << "frame " << frame;
            // never off the short arc between start and target
            EXPECT_LE(TurnDistance(pos, c.start) + TurnDistance(pos, c.target), 0.1 + 1e-5) << "frame " << frame;
        }
        EXPECT_LT(TurnDistance(Anim(sat, anim), c.target), 1e-5);
    }
}

// With one-second frames and a target 0.05 of a turn away, the antenna (0.1 per frame) arrives
// at once and the mount (0.017 per frame) in three: two full steps, then the rest snaps.
TEST_F(mq36_test, OneFrameAndThreeFrameArrivals) {
    const struct {
        const char* name;
        bool antenna;
        std::vector<double> frames;   // the last one is the target
    } cases[] = {
        {"antenna", true, {0.25}},
        {"mount", false, {0.217, 0.234, 0.25}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetWorld();
        fleet::Vessel* sat;
        UINT anim;
        if (c.antenna) {
            sat = LoadSat("HGAS 2 1.0 0.2 0", SeeEarthAlong(_V(1, 0, 0)));
            anim = kAnimHgaAz;
        } else {
            sat = LoadSat("SLPS 0 2 1.0 0 0.2");
            SeeSunAlong(sat, _V(0, 0, 1));
            anim = kAnimSolarRot;
        }
        for (size_t f = 0; f < c.frames.size(); ++f) {
            fleet::step(1.0);
            // the Sun's direction is known to about 1e-5 of a turn
            EXPECT_NEAR(Anim(sat, anim), c.frames[f], f + 1 < c.frames.size() ? 1e-9 : 1e-5) << "frame " << f + 1;
        }
    }
}

// The lock sends the antenna and the mount back to zero at their normal rates and holds them
// there; releasing it sends them back to the Earth and the Sun.
TEST_F(mq36_test, LockParksAndReleases) {
    fleet::Vessel* sat = LoadSat(kDeployed, SeeEarthAlong(_V(1, 1, 0)));   // azimuth 0.25, elevation 0.5
    fleet::step(60.0);
    const double az = Anim(sat, kAnimHgaAz), el = Anim(sat, kAnimHgaEl), mount = Anim(sat, kAnimSolarRot);
    ASSERT_NEAR(az, 0.25, 1e-9);
    ASSERT_NEAR(el, 0.5, 1e-9);
    ASSERT_GT(TurnDistance(mount, 0), 0.1);

    ASSERT_EQ(fleet::send_key(OAPI_KEY_M), 1);
    EXPECT_EQ(Saved("SLPS").at(0), 1);
    fleet::step(1.0);
    EXPECT_NEAR(Anim(sat, kAnimHgaAz), az - 0.1, 1e-9);
    EXPECT_NEAR(Anim(sat, kAnimHgaEl), el - 0.1, 1e-9);
    EXPECT_NEAR(Anim(sat, kAnimSolarRot), mount < 0.5 ? mount - 0.017 : mount + 0.017, 1e-9);
    for (int i = 0; i < 70; ++i) fleet::step(1.0);
    EXPECT_EQ(Anim(sat, kAnimHgaAz), 0.0);
    EXPECT_EQ(Anim(sat, kAnimHgaEl), 0.0);
    EXPECT_EQ(Anim(sat, kAnimSolarRot), 0.0);

    ASSERT_EQ(fleet::send_key(OAPI_KEY_M), 1);
    EXPECT_EQ(Saved("SLPS").at(0), 0);
    fleet::step(60.0);
    EXPECT_NEAR(Anim(sat, kAnimHgaAz), az, 1e-9);
    EXPECT_NEAR(Anim(sat, kAnimHgaEl), el, 1e-9);
    EXPECT_LT(TurnDistance(Anim(sat, kAnimSolarRot), mount), 1e-5);
}

// M before the deployments sets the lock all the same; once deployed, the trackers stay parked.
TEST_F(mq36_test, LockSetBeforeDeploymentTakesEffectOnceTracking) {
    fleet::Vessel* sat = LoadSat("", SeeEarthAlong(_V(1, 1, 0)));
    ASSERT_EQ(fleet::send_key(OAPI_KEY_M), 1);
    ASSERT_EQ(fleet::send_key(OAPI_KEY_V), 1);
    ASSERT_EQ(fleet::send_key(OAPI_KEY_B), 1);
    fleet::run(15.0);
    EXPECT_EQ(Saved("HGAS").at(0), 2);
    EXPECT_EQ(Saved("SLPS"), (std::vector<double>{1, 2, 1.0, 0, 0}));
    EXPECT_EQ(Anim(sat, kAnimHgaAz), 0.0);
    EXPECT_EQ(Anim(sat, kAnimHgaEl), 0.0);
    ASSERT_EQ(fleet::send_key(OAPI_KEY_M), 1);
    fleet::step(1.0);
    EXPECT_NEAR(Anim(sat, kAnimHgaAz), 0.1, 1e-9);
    EXPECT_NEAR(Anim(sat, kAnimHgaEl), 0.1, 1e-9);
}

// The tracking turns the mesh, not only its numbers: the azimuth joint rides on the turned-over
// pivot, the elevation joint on the azimuth, the panels on the mount.
TEST_F(mq36_test, TrackingTurnsTheAntennaAndPanelGroups) {
    fleet::Vessel* sat = LoadSat(kDeployed, SeeEarthAlong(_V(1, 1, 0)));   // azimuth 0.25, elevation 0.5
    const fleet::Affine pivot = sat->GroupTransform(0, 28);
    ExpectRotation(pivot, 180, _V(1, 0, 0), _V(0, 1.836, -7.831), "pivot");
    fleet::step(60.0);
    ASSERT_NEAR(Anim(sat, kAnimHgaAz), 0.25, 1e-9);

    for (UINT g : {28u, 29u, 32u}) {
        const fleet::Affine az = fleet::Compose(Inverse(pivot), sat->GroupTransform(0, g));
        ExpectRotation(az, 90, _V(0, 1, 0), _V(0, 1.836, -7.831), "azimuth, group " + std::to_string(g));
    }
    for (UINT g : {25u, 26u, 27u, 30u, 31u}) {
        const fleet::Affine el = fleet::Compose(Inverse(sat->GroupTransform(0, 28)), sat->GroupTransform(0, g));
        ExpectRotation(el, 45, _V(1, 0, 0), _V(0, 0.111, -7.831), "elevation, group " + std::to_string(g));
    }

    const double mount = Anim(sat, kAnimSolarRot);
    const double mount_deg = 360 * std::min(mount, 1 - mount);
    ASSERT_GT(mount_deg, 1.0);
    for (UINT g : {5u, 6u, 7u, 9u}) ExpectRotation(sat->GroupTransform(0, g), mount_deg, _V(1, 0, 0), _V(0, 0, 1.172), "mount");
    const fleet::Affine panel = fleet::Compose(Inverse(sat->GroupTransform(0, 5)), sat->GroupTransform(0, 45));
    ExpectRotation(panel, 135, _V(0, 0, 1), _V(-2.138, 0, 1.172), "panel 1 on the mount");
}

// The Sun is looked up by name every frame. A vessel given that name after tracking began is
// followed; once the vessel is deleted, the mount turns to the real Sun, not to where the
// vessel's stale handle leads.
TEST_F(mq36_test, VesselNamedLikeTheSunIsFollowedUntilItGoes) {
    fleet::Vessel* sat = LoadSat("SLPS 0 2 1.0 0 0");
    SeeSunAlong(sat, _V(0, 1, 0));   // the real Sun: mount position 0
    const VECTOR3 earth = Local(sat, _V(0, 0, 0));
    double earth_t = (std::atan2(-earth.y, earth.z) + PI / 2) / (2 * PI);
    if (earth_t < 0) earth_t += 1;
    ASSERT_GT(TurnDistance(earth_t, 0.0), 0.05) << "the Earth must not lie where the Sun does";
    ASSERT_GT(TurnDistance(earth_t, 0.75), 0.05) << "the Earth must not lie where the vessel does";
    fleet::step(1.0);
    ASSERT_LT(TurnDistance(Anim(sat, kAnimSolarRot), 0.0), 1e-9) << "tracking the real Sun";

    fleet::Vessel* fake = Spawn("sun", "mq36/tank", Global(sat, _V(0, 0, -100)));   // mount 0.75
    ASSERT_NE(fake, nullptr);
    fleet::step(60.0);
    EXPECT_LT(TurnDistance(Anim(sat, kAnimSolarRot), 0.75), 1e-9);

    ASSERT_TRUE(fleet::delete_vessel(Handle(fake)));
    fleet::step(60.0);
    EXPECT_LT(TurnDistance(Anim(sat, kAnimSolarRot), 0.0), 1e-5) << Anim(sat, kAnimSolarRot);
}

// A position loaded far outside [0, 1], beyond what a 32-bit integer holds, is brought back by
// its integer part and the trackers then reach their targets as usual.
TEST_F(mq36_test, FarOutTrackingPositionsWrapBack) {
    const struct {
        const char* name;
        bool antenna;
        double start;
    } cases[] = {
        {"antenna far above", true, 5e9},
        {"antenna far below", true, -5e9},
        {"mount far above", false, 5e9},
        {"mount far below", false, -5e9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetWorld();
        char line[96];
        fleet::Vessel* sat;
        UINT anim;
        double target;
        if (c.antenna) {
            std::snprintf(line, sizeof line, "HGAS 2 1.0 %.4f 0", c.start);
            sat = LoadSat(line, SeeEarthAlong(_V(1, 0, 0)));
            anim = kAnimHgaAz;
            target = 0.25;
        } else {
            std::snprintf(line, sizeof line, "SLPS 0 2 1.0 0 %.4f", c.start);
            sat = LoadSat(line);
            SeeSunAlong(sat, _V(0, 0, 1));
            anim = kAnimSolarRot;
            target = 0.25;
        }
        ASSERT_EQ(Anim(sat, anim), c.start);
        fleet::step(60.0);   // one step of more than a turn, then wrapped
        EXPECT_GE(Anim(sat, anim), 0.0);
        EXPECT_LE(Anim(sat, anim), 1.0);
        for (int i = 0; i < 3; ++i) fleet::step(60.0);
        EXPECT_LT(TurnDistance(Anim(sat, anim), target), 1e-5) << Anim(sat, anim);
    }
}
