// Vessels in the world: creation and lookup, status records, frames, celestial bodies, the
// order of a frame, deferred deletion, keys, notes and input boxes.
#include <cstring>

#include "host_util.h"
#include "noobject.h"

namespace {

// Neither v nor its interface is checked, so callers assert the spawned pointer first. Tests that
// delete a vessel copy its handle beforehand, because the Vessel pointer cannot be followed once
// the frame that destroys it has ended.
OBJHANDLE H(const fleet::Vessel* v) { return v->iface->GetHandle(); }

// Builds a record for oapiCreateVesselEx with position and velocity relative to Earth. The memset
// comes first, so every field not assigned below is zero; version must be 2 for the record to be
// read as a VESSELSTATUS2.
VESSELSTATUS2 Status2(const VECTOR3& rpos, const VECTOR3& rvel) {
    VESSELSTATUS2 vs;
    std::memset(&vs, 0, sizeof vs);
    vs.version = 2;
    vs.rbody = oapiGetObjectByName("Earth");
    vs.rpos = rpos;
    vs.rvel = rvel;
    return vs;
}

using host_Vessels = FleetTest;

// "First" is spawned beforehand so that the old count is at least 1. The new vessel is then
// expected at index `before`, which a vessel inserted at the front of the list would not satisfy.
TEST_F(host_Vessels, CreationIsSynchronousAndAppends) {
    ASSERT_NE(Spawn("First", "hosttest/plain"), nullptr);
    const DWORD before = oapiGetVesselCount();
    // The three position components differ, so a swapped or dropped axis would show in the
    // comparison with v->pos.
    VESSELSTATUS2 vs = Status2(_V(7.0e6, 1, 2), _V(0, 7500, 0));
    OBJHANDLE h = oapiCreateVesselEx("Alpha", "hosttest/plain", &vs);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(oapiGetVesselCount(), before + 1);
    EXPECT_EQ(oapiGetVesselByIndex(static_cast<int>(before)), h);
    ASSERT_NE(oapiGetVesselInterface(h), nullptr);
    EXPECT_STREQ(oapiGetVesselInterface(h)->GetName(), "Alpha");
    fleet::Vessel* v = fleet::vessel(h);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->plain);
    EXPECT_EQ(v->module, nullptr);
    EXPECT_TRUE(VecNear(v->pos, _V(7.0e6, 1, 2), 1e-9));
    EXPECT_TRUE(VecNear(v->vel, _V(0, 7500, 0), 1e-9));
    EXPECT_EQ(v->size, 1.5) << "from the cfg";
    EXPECT_EQ(v->empty_mass, 100);

    // Both ends of the index range are checked: -1, and before + 1, which is now the count and so
    // the first index past the last vessel.
    EXPECT_EQ(oapiGetVesselByIndex(-1), nullptr);
    EXPECT_EQ(oapiGetVesselByIndex(static_cast<int>(before + 1)), nullptr);
    EXPECT_EQ(fleet::vessels().size(), oapiGetVesselCount());
}

// Each spelling gets its own vessel name, V0 to V3, because a name already in use is refused. A
// mass of 100 shows that the cfg was really read, where a non-null handle alone would not.
TEST_F(host_Vessels, ClassNamesTakeEitherSeparatorAndAnyCase) {
    const char* names[] = {"hosttest/plain", "hosttest\\plain", "HostTest/PLAIN", "HOSTTEST\\Plain"};
    int n = 0;
    for (const char* cls : names) {
        OBJHANDLE h = fleet::create_vessel("V" + std::to_string(n++), cls);
        ASSERT_NE(h, nullptr) << cls;
        EXPECT_EQ(fleet::vessel(h)->empty_mass, 100) << cls << " found the plain cfg";
    }
}

// Both creation calls are tried for each case, and the count is compared after each pair, so a
// vessel that was added and then reported as failed would be noticed.
TEST_F(host_Vessels, UnknownClassOrNameInUseCreatesNothing) {
    fleet::Vessel* a = Spawn("Alpha", "hosttest/plain");
    ASSERT_NE(a, nullptr);
    const DWORD count = oapiGetVesselCount();
    VESSELSTATUS2 vs = Status2(_V(7.0e6, 0, 0), _V(0, 0, 0));
    struct Case {
        const char* name;
        const char* cls;
    };
    // The first two rows fail on the class, once for the file and once for the folder. The last
    // two fail on the name alone: their classes exist, and it makes no difference whether the
    // class is the one Alpha already has.
    const Case cases[] = {
        {"Beta", "hosttest/no_such_class"},
        {"Beta", "no_such_folder/plain"},
        {"Alpha", "hosttest/holder"},
        {"Alpha", "hosttest/plain"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(oapiCreateVesselEx(c.name, c.cls, &vs), nullptr) << c.name << ":" << c.cls;
        EXPECT_EQ(fleet::create_vessel(c.name, c.cls), nullptr) << c.name << ":" << c.cls;
        EXPECT_EQ(oapiGetVesselCount(), count);
        EXPECT_EQ(fleet::vessels().size(), count);
    }
    // A refused creation must not leave its name behind, or a later lookup would find an object
    // that is not in the list.
    EXPECT_EQ(oapiGetObjectByName("Beta"), nullptr);
    EXPECT_EQ(fleet::vessel("Alpha"), a);
    EXPECT_EQ(a->empty_mass, 100) << "the vessel already there is untouched";
}

// Takes a moving, turned and spinning vessel, reads its state into both kinds of record, and
// builds one new vessel from each. Comparing the new vessels with the first checks writing and
// reading together.
TEST_F(host_Vessels, StatusRecordsRecreateTheState) {
    fleet::Vessel* a = Spawn("A", "hosttest/plain", _V(7.0e6, -300, 42));
    ASSERT_NE(a, nullptr);
    fleet::place(H(a), a->pos, _V(10, 7400, -3));
    fleet::set_attitude(H(a), AxisRotation(_V(0.2, -1, 0.4), 2.1));
    a->iface->SetAngularVel(_V(0.01, -0.02, 0.03));
    const OBJHANDLE earth = oapiGetObjectByName("Earth");

    VESSELSTATUS vs;
    // The garbage fill makes untouched fields visible: a member that GetStatus skipped would still
    // hold 0xAB bytes, and the zero checks below, up to the last entries flag[9] and vdata[9],
    // would fail.
    std::memset(&vs, 0xAB, sizeof vs);
    a->iface->GetStatus(vs);
    EXPECT_EQ(vs.rbody, earth);
    EXPECT_TRUE(VecNear(vs.rpos, a->pos, 1e-9));
    EXPECT_TRUE(VecNear(vs.rvel, a->vel, 1e-9));
    EXPECT_EQ(vs.status, 0);
    EXPECT_EQ(vs.base, nullptr) << "zeroed before filling";
    EXPECT_EQ(vs.port, 0);
    EXPECT_EQ(vs.flag[9], 0u);
    EXPECT_TRUE(VecNear(vs.vdata[9], _V(0, 0, 0), 0));

    VESSELSTATUS2 vs2;
    std::memset(&vs2, 0, sizeof vs2);
    // The caller must choose the version before the call, since GetStatusEx fills the record only
    // for a version it knows.
    vs2.version = 2;
    a->iface->GetStatusEx(&vs2);
    EXPECT_EQ(vs2.version, 2u);
    EXPECT_EQ(vs2.rbody, earth);
    EXPECT_TRUE(VecNear(vs2.rpos, a->pos, 1e-9));

    // Created from either record, a vessel takes the same state.
    OBJHANDLE b = oapiCreateVessel("B", "hosttest/plain", vs);
    OBJHANDLE c = oapiCreateVesselEx("C", "hosttest/plain", &vs2);
    ASSERT_TRUE(b && c);
    // Attitudes are compared as whole matrices, so an error in sign or axis order on the way
    // through the record shows whatever angles were stored. Position gets the wider tolerance
    // because its values are in the millions.
    for (OBJHANDLE h : {b, c}) {
        const fleet::Vessel* v = fleet::vessel(h);
        SCOPED_TRACE(v->name);
        EXPECT_TRUE(VecNear(v->pos, a->pos, 1e-6));
        EXPECT_TRUE(VecNear(v->vel, a->vel, 1e-9));
        EXPECT_TRUE(MatNear(v->R, a->R, 1e-9));
        EXPECT_TRUE(VecNear(v->avel, a->avel, 1e-12));
    }

    // Any other version is left alone.
    VESSELSTATUS2 old;
    // The pattern and the byte comparison catch a write to any field, padding included. The copy
    // is taken after version is set, so that the two start out equal.
    std::memset(&old, 0x5A, sizeof old);
    old.version = 1;
    VESSELSTATUS2 copy = old;
    a->iface->GetStatusEx(&old);
    EXPECT_EQ(std::memcmp(&old, &copy, sizeof old), 0);
}

// The expected values are worked out here from R and p alone, so the vessel's conversions are
// checked against the definition and not only against each other.
TEST_F(host_Vessels, FrameConversionsFollowThePose) {
    fleet::Vessel* v = Spawn("V", "hosttest/plain", _V(6.9e6, 1234.5, -77));
    ASSERT_NE(v, nullptr);
    const MATRIX3 R = AxisRotation(_V(1, -0.5, 2), 1.7);
    fleet::set_attitude(H(v), R);
    const VECTOR3 p = v->pos;
    const VESSEL* vi = v->iface;

    MATRIX3 got_R;
    vi->GetRotationMatrix(got_R);
    EXPECT_TRUE(MatNear(got_R, R, 1e-12));
    VECTOR3 g;
    vi->GetGlobalPos(g);
    EXPECT_TRUE(VecNear(g, p, 0));
    oapiGetGlobalPos(H(v), &g);
    EXPECT_TRUE(VecNear(g, p, 0));
    VECTOR3 earth;
    oapiGetGlobalPos(oapiGetObjectByName("Earth"), &earth);
    EXPECT_TRUE(VecNear(earth, _V(0, 0, 0), 0)) << "Earth-centred frame";

    // The origin must map to the vessel's own position, the two unit vectors pick out single
    // columns of R, and the last point mixes all three axes.
    for (const VECTOR3& l : {_V(0, 0, 0), _V(1, 0, 0), _V(0, 0, 1), _V(-3, 2.5, 7)}) {
        SCOPED_TRACE(Str(l));
        VECTOR3 out, back;
        vi->Local2Global(l, out);
        // Near 6.9e6 neighbouring doubles lie about 1e-9 apart, so results that include the
        // position are held to 1e-6. GlobalRot only rotates, has no such large term, and is held
        // to 1e-12.
        EXPECT_TRUE(VecNear(out, mul(R, l) + p, 1e-6));
        vi->Global2Local(out, back);
        EXPECT_TRUE(VecNear(back, l, 1e-6));
        vi->GlobalRot(l, out);
        EXPECT_TRUE(VecNear(out, mul(R, l), 1e-12));
        // Local2Rel gives the point relative to the reference body. Earth sits at the origin, so
        // the subtraction changes nothing in numbers but keeps the formula general.
        vi->Local2Rel(l, out);
        EXPECT_TRUE(VecNear(out, mul(R, l) + p - earth, 1e-6));
    }
}

// A module whose ovcInit makes no object gives plain vessels; it stays loaded while any of them
// lives and is unloaded after the last one, and ovcExit is never handed an object it did not make.
TEST_F(host_Vessels, APlainVesselOfAModuleClassKeepsItsModuleLoaded) {
    // Static, because the module keeps a pointer to the counts and may still write to them while
    // it is unloaded. The assignment that follows clears what an earlier run of the test in the
    // same process left behind.
    static NoObjectCounts counts;
    counts = NoObjectCounts{};
    NoObjectCountsSet(&counts);
    fleet::Vessel* a = Spawn("A", "hosttest/noobject");
    fleet::Vessel* b = Spawn("B", "hosttest/noobject", _V(7.0e6, 50, 0));
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->plain);
    EXPECT_EQ(a->empty_mass, 80) << "defined by the cfg";
    EXPECT_EQ(a->size, 2.5);
    // This pointer is good only while the module is loaded, so the checks after each later frame
    // look the module up again.
    const fleet::Module* m = fleet::module("hosttest_noobject");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(a->module, m);
    EXPECT_EQ(m->vessels, 2);
    EXPECT_EQ(counts.loads, 1);

    // Nothing is marked for deletion here, so this frame shows that the end of a frame by itself
    // does not drop a module that is in use.
    fleet::step();
    ASSERT_NE(fleet::module("hosttest_noobject"), nullptr) << "unloaded while its vessels live";
    EXPECT_EQ(counts.unloads, 0);

    // The module's vessel count goes from 2 to 1 here and to nothing with B. The deletion takes
    // effect at the end of a frame, so each request needs its own step before the counts are read.
    EXPECT_TRUE(oapiDeleteVessel(H(a)));
    fleet::step();
    ASSERT_NE(fleet::module("hosttest_noobject"), nullptr) << "one vessel of its class is left";
    EXPECT_EQ(fleet::module("hosttest_noobject")->vessels, 1);
    EXPECT_EQ(counts.unloads, 0);

    EXPECT_TRUE(oapiDeleteVessel(H(b)));
    fleet::step();
    EXPECT_EQ(fleet::module("hosttest_noobject"), nullptr) << "the last vessel went";
    EXPECT_EQ(counts.unloads, 1);
    EXPECT_EQ(counts.exits, 0) << "ovcExit got an object the module did not make";

    ASSERT_NE(Spawn("C", "hosttest/noobject"), nullptr);
    EXPECT_EQ(counts.loads, 2) << "loading again runs the attach hook again";
    // The reset must come before the counts are disconnected: it removes C and unloads the module,
    // and that second unload has to be recorded.
    fleet::reset();
    EXPECT_EQ(counts.unloads, 2);
    NoObjectCountsSet(nullptr);
}

// Letter case is ignored but the whole name must match: "Alph" does not find Alpha, and an empty
// name finds nothing. Vessels and celestial bodies share this lookup.
TEST_F(host_Vessels, ObjectsAreFoundByNameInAnyCase) {
    fleet::Vessel* v = Spawn("Alpha", "hosttest/plain");
    ASSERT_NE(v, nullptr);
    const OBJHANDLE earth = oapiGetObjectByName("Earth");
    const OBJHANDLE sun = oapiGetObjectByName("Sun");
    ASSERT_TRUE(earth && sun);
    EXPECT_NE(earth, sun);
    EXPECT_EQ(oapiGetObjectByName("ALPHA"), H(v));
    EXPECT_EQ(oapiGetObjectByName("alpha"), H(v));
    EXPECT_EQ(oapiGetObjectByName("EARTH"), earth);
    EXPECT_EQ(oapiGetObjectByName("sun"), sun);
    EXPECT_EQ(oapiGetObjectByName("Alph"), nullptr);
    EXPECT_EQ(oapiGetObjectByName("Moonbase"), nullptr);
    EXPECT_EQ(oapiGetObjectByName(""), nullptr);
    // A body has a handle like a vessel but no vessel interface, so a caller must not assume that
    // every handle found by name leads to a VESSEL.
    EXPECT_FALSE(oapiIsVessel(earth));
    EXPECT_EQ(oapiGetVesselInterface(earth), nullptr);
    EXPECT_EQ(oapiGetSize(H(v)), 1.5);
    // Sizes are radii in metres; Earth's is about 6.37e6.
    EXPECT_GT(oapiGetSize(earth), 6.3e6);
    EXPECT_LT(oapiGetSize(earth), 6.4e6);
}

TEST_F(host_Vessels, TheSunGoesRoundOnceAYearInTheEcliptic) {
    const OBJHANDLE sun = oapiGetObjectByName("Sun");
    ASSERT_NE(sun, nullptr);
    const double mjd0 = 55000;
    // Sets the date, reads the Sun's position and returns its direction from Earth. Distance and
    // plane are checked inside, so they hold at each date the test asks for.
    auto dir_at = [&](double mjd) {
        fleet::set_mjd(mjd);
        VECTOR3 p;
        oapiGetGlobalPos(sun, &p);
        EXPECT_NEAR(length(p), 1.495978707e11, 1e9) << "one astronomical unit";
        EXPECT_LT(std::fabs(p.y), 1e-6 * length(p)) << "in the x-z plane";
        return unit(p);
    };
    const VECTOR3 d0 = dir_at(mjd0);
    // The dot product of two unit vectors is the cosine of the angle between them: 0 after a
    // quarter year, -1 after half, 1 after a full one. Near -1 the cosine is flat, so 1e-3 there
    // still allows about 2.6 degrees.
    EXPECT_NEAR(dotp(d0, dir_at(mjd0 + 365.25 / 4)), 0, 0.02);
    EXPECT_NEAR(dotp(d0, dir_at(mjd0 + 365.25 / 2)), -1, 1e-3);
    EXPECT_NEAR(dotp(d0, dir_at(mjd0 + 365.25)), 1, 1e-6);
}

// The three positions lie on different sides of Earth, one of them off every axis, so a pull with
// a wrong direction or a fixed axis would fail for at least one.
TEST_F(host_Vessels, GravityPullsFreeVesselsTowardEarth) {
    fleet::set_gravity(true);
    const double mu = 3.986004418e14;
    int n = 0;
    for (const VECTOR3& p : {_V(7.0e6, 0, 0), _V(0, -8.0e6, 0), _V(4.0e6, 3.0e6, -5.0e6)}) {
        fleet::Vessel* v = Spawn("V" + std::to_string(n++), "hosttest/plain", p);
        ASSERT_NE(v, nullptr);
    }
    const double dt = 0.01;
    fleet::step(dt);
    for (fleet::Vessel* v : fleet::vessels()) {
        const double r = length(v->pos);
        // Acceleration is -mu/r^3 times the position. At 7.0e6 m that is about 8.13 m/s^2, or
        // 0.081 m/s after 0.01 s. The position is read after the step, but it has moved less than
        // a millimetre, far inside the relative tolerance of 1e-4.
        const VECTOR3 want = v->pos * (-mu / (r * r * r) * dt);
        EXPECT_TRUE(VecNear(v->vel, want, 1e-4 * length(want))) << v->name;
    }
}

// The starting attitude is tilted on purpose: with the axes lined up, turning about the vessel's y
// axis and about the global y axis would look the same.
TEST_F(host_Vessels, AngularVelocityTurnsTheAttitudeAboutItsAxis) {
    fleet::Vessel* v = Spawn("V", "hosttest/plain");
    ASSERT_NE(v, nullptr);
    const MATRIX3 R0 = AxisRotation(_V(1, 2, -1), 0.4);
    fleet::set_attitude(v->iface->GetHandle(), R0);
    v->iface->SetAngularVel(_V(0, 0.1, 0));   // vessel frame, rad/s
    for (int i = 0; i < 500; ++i) fleet::step();   // 10 s: one radian
    // Transpose(R0) undoes the starting attitude, which leaves the turn made since then, expressed
    // in the vessel's starting axes.
    const MATRIX3 turn = mul(Transpose(R0), v->R);
    // The trace of a rotation matrix is 1 + 2 cos(angle). Here 500 frames of 0.02 s at 0.1 rad/s
    // give 1 rad, so the trace should be about 2.081 and the cosine 0.540.
    const double cos_angle = (turn.m11 + turn.m22 + turn.m33 - 1) / 2;
    EXPECT_NEAR(cos_angle, std::cos(1.0), 1e-3);
    EXPECT_TRUE(VecNear(mul(turn, _V(0, 1, 0)), _V(0, 1, 0), 1e-6)) << "about the vessel's own y axis";
    // The attitude is updated 500 times, so rounding could slowly stretch or skew the matrix; its
    // transpose times itself must still be the identity.
    EXPECT_TRUE(MatNear(mul(Transpose(v->R), v->R), identity(), 1e-9)) << "still a rotation";
    EXPECT_TRUE(VecNear(v->avel, _V(0, 0.1, 0), 1e-12)) << "no torque, no change";
}

TEST_F(host_Vessels, LightsStartActiveAndBeaconsAreReadLive) {
    fleet::Vessel* v = Spawn("V", "hosttest/plain");
    ASSERT_NE(v, nullptr);
    const COLOUR4 white = _COLOUR4(1, 1, 1, 0), none = _COLOUR4(0, 0, 0, 0);
    LightEmitter* spot = v->iface->AddSpotLight(_V(0, 1, 2), _V(0, 0, 1), 50, 1e-3, 0, 1e-3, 0.2, 0.4, white, white, none);
    LightEmitter* point = v->iface->AddPointLight(_V(0, -1, 0), 10, 1, 0, 0, white, white, none);
    ASSERT_TRUE(spot && point);
    EXPECT_EQ(spot->GetType(), LightEmitter::LT_SPOT);
    EXPECT_EQ(point->GetType(), LightEmitter::LT_POINT);
    for (LightEmitter* l : {spot, point}) {
        EXPECT_TRUE(l->IsActive());
        EXPECT_EQ(l->GetIntensity(), 1);
    }
    EXPECT_EQ(static_cast<SpotLight*>(spot)->GetUmbra(), 0.2);
    EXPECT_EQ(v->iface->LightEmitterCount(), 2u);
    // Emitters are indexed from 0 in the order they were added, so the point light, added second,
    // is number 1.
    EXPECT_EQ(v->iface->GetLightEmitter(1), point);

    // The vessel keeps the address of the spec, and the spec holds the addresses of pos and col.
    // All three must outlive the registration, hence static.
    static VECTOR3 pos = _V(0, 2, 0), col = _V(1, 0, 0);
    static BEACONLIGHTSPEC beacon = {BEACONSHAPE_STAR, &pos, &col, 0.5, 0.3, 1.0, 0.1, 0, false};
    v->iface->AddBeacon(&beacon);
    ASSERT_EQ(v->beacons.size(), 1u);
    // Both changes come after AddBeacon and no further call announces them. One is in the spec and
    // one behind its pos pointer, so both levels are shown to be read live.
    beacon.active = true;
    pos.y = 3;
    EXPECT_TRUE(v->beacons[0]->active) << "the record itself, not a copy";
    EXPECT_EQ(v->beacons[0]->pos->y, 3);
    // The beacon is removed by the same address it was added with.
    EXPECT_TRUE(v->iface->DelBeacon(&beacon));
    EXPECT_TRUE(v->beacons.empty());
}

// ----- the order of a frame (probe vessels) -------------------------------------------------

using host_Frame = ProbeFixture;

// Two vessels are the least that can tell the two orders apart: A pre, B pre, A post, B post is
// expected, and not A pre, A post, B pre, B post.
TEST_F(host_Frame, EveryPreStepComesBeforeAnyPostStep) {
    fleet::Vessel* a = Spawn("A", "hosttest/probe");
    fleet::Vessel* b = Spawn("B", "hosttest/probe", _V(7.0e6, 50, 0));
    ASSERT_TRUE(a && b);
    struct Frame {
        double dt, tacc;
    };
    // The cases cover a plain frame, the same frame accelerated, a frame of no length, which still
    // makes every callback, and a long accelerated one.
    for (const Frame& f : {Frame{0.02, 1}, Frame{0.02, 10}, Frame{0, 1}, Frame{0.5, 4}}) {
        SCOPED_TRACE("dt " + std::to_string(f.dt) + ", time acceleration " + std::to_string(f.tacc));
        fleet::set_time_accel(f.tacc);
        const double t0 = fleet::simtime();
        // Drops the calls recorded during creation or the previous case, so that exactly four are
        // left to count.
        ClearCalls();
        fleet::step(f.dt);
        const std::vector<ProbeCall> calls = Calls({kProbePreStep, kProbePostStep});
        ASSERT_EQ(calls.size(), 4u);
        const int kinds[] = {kProbePreStep, kProbePreStep, kProbePostStep, kProbePostStep};
        const OBJHANDLE who[] = {H(a), H(b), H(a), H(b)};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(calls[i].kind, kinds[i]) << "call " << i;
            EXPECT_EQ(calls[i].vessel, who[i]) << "call " << i;
            EXPECT_EQ(calls[i].simt, t0) << "time advances after the callbacks";
            EXPECT_EQ(calls[i].simdt, f.dt);
            EXPECT_EQ(calls[i].simstep, f.dt);
            // Acceleration leaves the simulated step alone and shortens the real one: 0.02 s at 10
            // times is 0.002 s of system time, and 0.5 s at 4 times is 0.125 s.
            EXPECT_DOUBLE_EQ(calls[i].sysstep, f.dt / f.tacc);
        }
        EXPECT_DOUBLE_EQ(fleet::simtime(), t0 + f.dt);
    }
}

TEST_F(host_Frame, RunTakesWholeFramesOfTheCurrentStep) {
    ASSERT_NE(Spawn("A", "hosttest/probe"), nullptr);
    // The middle case guards the rounding: in doubles 0.3 / 0.1 comes out just under 3, so a frame
    // count that merely cut off the fraction would give 2 frames.
    const struct {
        double dt, seconds;
        long frames;
    } cases[] = {{0.02, 1.0, 50}, {0.1, 0.3, 3}, {0.05, 2.0, 40}};
    for (const auto& c : cases) {
        fleet::set_dt(c.dt);
        const long f0 = fleet::frame_count();
        const double t0 = fleet::simtime();
        ClearCalls();
        fleet::run(c.seconds);
        EXPECT_EQ(fleet::frame_count() - f0, c.frames) << c.seconds << " s of " << c.dt << " s frames";
        EXPECT_NEAR(fleet::simtime() - t0, c.seconds, 1e-9);
        EXPECT_EQ(static_cast<long>(Calls({kProbePreStep}).size()), c.frames);
    }
}

// Velocity is set before the pause, so the vessel would visibly move if any paused frame carried
// it.
TEST_F(host_Frame, PausedFramesCallNothingAndMoveNothing) {
    fleet::Vessel* a = Spawn("A", "hosttest/probe");
    ASSERT_NE(a, nullptr);
    fleet::place(H(a), a->pos, _V(0, 100, 0));
    const VECTOR3 pos = a->pos;
    const double t0 = fleet::simtime();
    fleet::set_pause(true);
    EXPECT_TRUE(oapiGetPause());
    ClearCalls();
    for (int i = 0; i < 5; ++i) fleet::step();
    // The total of recorded calls is checked, not only the step callbacks, so a paused frame may
    // not reach the module in any way the probe records.
    EXPECT_EQ(link_.ncalls, 0);
    EXPECT_TRUE(VecNear(a->pos, pos, 0));
    EXPECT_EQ(fleet::simtime(), t0);

    // The five paused frames are not made up for afterwards: one step gives one pre-step and 100
    // m/s * 0.02 s = 2 m of motion.
    fleet::set_pause(false);
    fleet::step();
    EXPECT_EQ(Calls({kProbePreStep}).size(), 1u);
    EXPECT_TRUE(VecNear(a->pos, pos + _V(0, 100, 0) * 0.02, 1e-6));
}

// A run never waits for frames that cannot come: paused, it returns false at once; paused by a
// module during the run, it stops after that frame.
TEST_F(host_Frame, RunReturnsAtOnceWhilePaused) {
    fleet::Vessel* a = Spawn("A", "hosttest/probe");
    ASSERT_NE(a, nullptr);
    fleet::set_pause(true);
    const long f0 = fleet::frame_count();
    EXPECT_FALSE(fleet::run(1.0));
    EXPECT_EQ(fleet::frame_count(), f0);
    EXPECT_EQ(fleet::simtime(), 0.0);

    fleet::set_pause(false);
    // 0.1 s at the default step of 0.02 s is 5 frames, and a run that completes returns true.
    EXPECT_TRUE(fleet::run(0.1));
    EXPECT_EQ(fleet::frame_count(), f0 + 5);
    // Names A as the vessel that pauses the simulation from a callback. The run asks for 10 s, or
    // 500 frames, but adds only one to the count and returns false because it did not finish.
    link_.pauser = H(a);
    EXPECT_FALSE(fleet::run(10.0));
    EXPECT_TRUE(fleet::paused());
    EXPECT_EQ(fleet::frame_count(), f0 + 6) << "the frame in which it paused ends, then nothing";
}

// A vessel made in another's pre-step gets its callbacks from the next frame; in the frame it
// was made, it is carried through the motion as every other vessel, so that it ends the frame
// beside its creator and not a step behind it.
TEST_F(host_Frame, AVesselMadeDuringAFrameStartsInTheNext) {
    fleet::set_gravity(true);
    fleet::Vessel* a = Spawn("A", "hosttest/probe");
    ASSERT_NE(a, nullptr);
    // link_ is shared between the test and the probe modules: the test names who acts and with
    // what, and the probe stores the resulting handle in link_.created.
    link_.creator = H(a);
    std::strcpy(link_.create_name, "Made");
    std::strcpy(link_.create_class, "hosttest/probe");
    link_.create_offset = _V(0, 100, 0);
    link_.create_vel = _V(0, 0, 7500);
    ClearCalls();
    fleet::step();
    const OBJHANDLE made = link_.created;
    ASSERT_NE(made, nullptr);
    fleet::Vessel* m = fleet::vessel(made);
    ASSERT_NE(m, nullptr);
    // Only the step callbacks are compared, because the creation callbacks of the new vessel do
    // run within this frame.
    for (const ProbeCall& c : Calls({kProbePreStep, kProbePostStep})) EXPECT_NE(c.vessel, made) << "call " << c.kind;
    EXPECT_EQ(Calls({kProbePostStep}).size(), 1u) << "A's own post-step";
    // 7500 m/s for 0.02 s is 150 m. Left out of the motion, the new vessel would still be at z = 0
    // and would trail its creator by that distance.
    EXPECT_NEAR(m->pos.z, 7500 * 0.02, 1e-6) << "carried through the frame it was made in";
    EXPECT_NEAR(m->pos.y, 100, 1e-6);
    EXPECT_LT(m->vel.x, 0) << "gravity acts on it too";

    ClearCalls();
    fleet::step();
    // Gathers the new vessel's calls only, since A's are recorded in the same list. One pre-step
    // followed by one post-step is expected.
    std::vector<int> kinds;
    for (const ProbeCall& c : Calls({kProbePreStep, kProbePostStep}))
        if (c.vessel == made) kinds.push_back(c.kind);
    EXPECT_EQ(kinds, (std::vector<int>{kProbePreStep, kProbePostStep}));
    EXPECT_NEAR(m->pos.z, 2 * 7500 * 0.02, 1e-6) << "and flies on";
}

// A key's handler that makes a vessel and gives it the focus: the new vessel gets none of the
// frame's keys (not the key-up of the key that made it either); from the next frame on it does.
TEST_F(host_Frame, AVesselFocusedInItsCreationFrameGetsNoKeyOfIt) {
    fleet::Vessel* a = Spawn("A", "hosttest/probe");
    ASSERT_NE(a, nullptr);
    // The focus must be on A first, since keys go only to the focus vessel and A has to handle the
    // C that creates the other one.
    ASSERT_TRUE(fleet::set_focus(H(a)));
    std::strcpy(link_.create_name, "Focused");
    std::strcpy(link_.create_class, "hosttest/probe");
    link_.create_offset = _V(0, 100, 0);
    // C makes the new vessel and moves the focus to it; K is already waiting behind C in the same
    // frame, when the focus has changed.
    fleet::queue_key(OAPI_KEY_C);
    fleet::queue_key(OAPI_KEY_K);
    ClearCalls();
    fleet::step();
    const OBJHANDLE made = link_.created;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(fleet::focus(), made);
    for (const ProbeCall& c : Calls({kProbeBufferedKey, kProbeDirectKey})) EXPECT_NE(c.vessel, made) << c.kind;
    // The counter is shared by all probe vessels, so zero means that nobody acted on K: A had lost
    // the focus and the new vessel was not yet receiving keys.
    EXPECT_EQ(link_.key_k_actions, 0);
    fleet::queue_key(OAPI_KEY_K);
    fleet::step();
    EXPECT_EQ(link_.key_k_actions, 1) << "its keys from the next frame on";
}

// A module may use its vessel's interface from the VESSEL constructor on: the constructor runs
// inside ovcInit, and what it defines is the vessel's.
TEST_F(host_Frame, TheInterfaceWorksInTheVesselConstructor) {
    LoadText("BEGIN_SHIPS\nFromFile:hosttest/ctor\nEND\nEND_SHIPS\n");
    // The constructor is reached in two ways, through a direct creation and through a scenario,
    // and the same checks are run on a vessel from each.
    for (fleet::Vessel* v : {Spawn("Ctor-1", "hosttest/ctor"), fleet::vessel("FromFile")}) {
        ASSERT_NE(v, nullptr);
        SCOPED_TRACE(v->name);
        EXPECT_EQ(v->size, 3) << "SetSize took, and GetHandle was the vessel's";
        ASSERT_EQ(v->meshes.size(), 1u);
        EXPECT_EQ(v->meshes[0].name, v->name) << "GetName";
        EXPECT_EQ(v->empty_mass, 42) << "CreateAnimation ids 0 and 1";
        ASSERT_EQ(v->animations.size(), 2u);
        EXPECT_EQ(v->animations[0].initial, 0.25);
        EXPECT_EQ(v->animations[0].state, 0.25);
        ASSERT_EQ(v->tanks.size(), 1u);
        // The mass is the empty mass of 42 plus 10 held by the tank that the constructor defined.
        EXPECT_EQ(v->iface->GetMass(), 52);
    }
}

TEST_F(host_Frame, CreationSetsCapsThenPostCreationOnceListed) {
    fleet::Vessel* a = Spawn("A", "hosttest/probe");
    ASSERT_NE(a, nullptr);
    // State loading is asked for as well, so the count of two also shows that a vessel created
    // directly gets no load-state callback.
    const std::vector<ProbeCall> calls = Calls({kProbeSetClassCaps, kProbeLoadState, kProbePostCreation});
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, kProbeSetClassCaps);
    EXPECT_EQ(calls[1].kind, kProbePostCreation);
    // The probe sets this flag when it finds its vessel in the list, so post-creation code may
    // already look itself up.
    EXPECT_TRUE(calls[1].flags & kProbeListed);
    // The cfg's generic items come after clbkSetClassCaps and override it.
    EXPECT_EQ(a->size, 7);
    EXPECT_EQ(a->empty_mass, 650);
}

TEST_F(host_Frame, ScenarioLoadsEveryVesselBeforeAnyPostCreation) {
    // The focus block comes before the ships, so the name B has to be kept and resolved once the
    // vessels exist. B's ATTACHED line ties it to A, which is only possible when both are there.
    LoadText(
        "BEGIN_FOCUS\n  Ship B\nEND_FOCUS\n"
        "BEGIN_SHIPS\n"
        "A:hosttest/probe\n  STATUS Orbiting Earth\n  RPOS 7000000 0 0\n  RVEL 0 0 0\nEND\n"
        "B:hosttest/probe\n  STATUS Orbiting Earth\n  RPOS 7000000 0 5\n  RVEL 0 0 0\n  ATTACHED 0:0,A\nEND\n"
        "END_SHIPS\n");
    const OBJHANDLE a = oapiGetObjectByName("A"), b = oapiGetObjectByName("B");
    ASSERT_TRUE(a && b);
    const std::vector<ProbeCall> calls = Calls({kProbeSetClassCaps, kProbeLoadState, kProbePostCreation});
    ASSERT_EQ(calls.size(), 6u);
    // Capabilities and state alternate vessel by vessel in file order, and the two post-creation
    // calls follow together at the end.
    const int kinds[] = {kProbeSetClassCaps, kProbeLoadState, kProbeSetClassCaps,
                         kProbeLoadState,    kProbePostCreation, kProbePostCreation};
    const OBJHANDLE who[] = {a, a, b, b, a, b};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(calls[i].kind, kinds[i]) << "call " << i;
        EXPECT_EQ(calls[i].vessel, who[i]) << "call " << i;
    }
    // Call 4 belongs to A and call 5 to B, so the attachment is seen from both of its ends.
    EXPECT_TRUE(calls[4].flags & kProbeAttached) << "attachments are restored before post-creation";
    EXPECT_TRUE(calls[5].flags & kProbeAttached);
    EXPECT_EQ(fleet::focus(), b);
    EXPECT_EQ(oapiGetFocusObject(), b);
}

// ----- deferred deletion --------------------------------------------------------------------

TEST_F(host_Frame, AVesselDeletedInAFrameLivesUntilItsEnd) {
    fleet::Vessel* a = Spawn("A", "hosttest/probe");
    fleet::Vessel* b = Spawn("B", "hosttest/probe", _V(7.0e6, 50, 0));
    fleet::Vessel* c = Spawn("C", "hosttest/item", _V(7.0e6, 60, 0));
    ASSERT_TRUE(a && b && c);
    ATTACHMENTHANDLE gs = c->iface->GetAttachmentHandle(true, 0);
    ASSERT_TRUE(b->iface->AttachChild(H(c), b->iface->GetAttachmentHandle(false, 0), gs));
    fleet::place(H(b), b->pos, _V(1, 2, 3));
    // A frame of no length passes B's new velocity on to its attached child C without moving the
    // clock, so that C has a velocity to keep when it is released.
    fleet::step(0);
    const OBJHANDLE hb = H(b);

    // A deletes B from one of its callbacks. What A saw right after the call and again in the
    // post-step is stored in link_, since the test cannot look inside a running frame.
    link_.deleter = H(a);
    link_.target = hb;
    ClearCalls();
    fleet::step();
    EXPECT_EQ(link_.delete_result, 1);
    EXPECT_EQ(link_.alive_after_delete, 1);
    EXPECT_EQ(link_.alive_in_poststep, 1);
    // All three vessels are still counted in the post-step. Only two post-steps are recorded
    // because C is of another class and does not report to the probe.
    EXPECT_EQ(link_.count_in_poststep, 3u);
    EXPECT_EQ(Calls({kProbePostStep}).size(), 2u) << "the deleted vessel still gets its post-step";

    EXPECT_EQ(fleet::vessel(hb), nullptr);
    EXPECT_FALSE(oapiIsVessel(hb));
    EXPECT_EQ(oapiGetVesselInterface(hb), nullptr);
    EXPECT_EQ(oapiGetVesselCount(), 2u);
    ASSERT_NE(fleet::module("hosttest_probe"), nullptr);
    // Two probe vessels shared the module; with A still alive it must stay loaded, its count down
    // by one.
    EXPECT_EQ(fleet::module("hosttest_probe")->vessels, 1);

    // Its child was released with no push: it keeps the velocity it had.
    EXPECT_EQ(c->iface->GetAttachmentStatus(gs), nullptr);
    // The link is stored at both ends, so the child's own peer pointer must be cleared as well, or
    // it would point at a vessel that no longer exists.
    EXPECT_EQ(c->parent_points[0]->peer, nullptr);
    EXPECT_TRUE(VecNear(c->vel, _V(1, 2, 3), 1e-9));
    const VECTOR3 pos = c->pos;
    fleet::step();
    EXPECT_TRUE(VecNear(c->pos, pos + _V(1, 2, 3) * 0.02, 1e-6)) << "free now";
}

TEST_F(host_Frame, AVesselMayDeleteItself) {
    fleet::Vessel* a = Spawn("A", "hosttest/probe");
    fleet::Vessel* b = Spawn("B", "hosttest/probe", _V(7.0e6, 50, 0));
    ASSERT_TRUE(a && b);
    const OBJHANDLE ha = H(a);
    // Deleter and target are the same, so the vessel's object must survive the rest of the
    // callback that asked for its deletion, and the post-step too.
    link_.deleter = ha;
    link_.target = ha;
    fleet::step();
    EXPECT_EQ(link_.delete_result, 1);
    EXPECT_EQ(link_.alive_in_poststep, 1);
    EXPECT_EQ(fleet::vessel(ha), nullptr);
    EXPECT_EQ(oapiGetVesselCount(), 1u);
    // The list closes up after a removal: B moves from index 1 to 0, so an index must not be kept
    // across a frame in which a vessel is deleted.
    EXPECT_EQ(oapiGetVesselByIndex(0), H(b));
    EXPECT_FALSE(oapiDeleteVessel(ha)) << "a stale handle";
}

TEST_F(host_Frame, AVesselMayDeleteItselfFromItsKeyCallback) {
    fleet::Vessel* a = Spawn("A", "hosttest/probe");
    fleet::Vessel* b = Spawn("B", "hosttest/probe", _V(7.0e6, 50, 0));
    ASSERT_TRUE(a && b);
    const OBJHANDLE ha = H(a);
    ASSERT_TRUE(fleet::set_focus(ha));
    // send_key delivers at once and outside a frame, so the deletion it causes stays pending until
    // the step below.
    EXPECT_EQ(fleet::send_key(OAPI_KEY_D), 1);   // the probe deletes itself, then writes its fields
    EXPECT_EQ(link_.delete_result, 1);
    EXPECT_EQ(link_.alive_after_delete, 1) << "destroyed while its own callback ran";
    // A frame of no length is enough to carry out pending deletions.
    fleet::step(0);
    EXPECT_EQ(fleet::vessel(ha), nullptr);
    EXPECT_NE(fleet::focus(), ha);
    EXPECT_EQ(oapiGetVesselCount(), 1u);
    fleet::send_key(OAPI_KEY_K);   // whatever has the focus now, nothing breaks
}

// While a module's destructor runs, its own interface still answers, and the vessel list holds
// only the vessels that stay (none of those that went before it in the same frame).
TEST_F(host_Frame, ADestroyedVesselSeesItselfAndOnlyTheVesselsThatStay) {
    fleet::Vessel* a = Spawn("A", "hosttest/probe");
    fleet::Vessel* b = Spawn("B", "hosttest/probe", _V(7.0e6, 50, 0));
    fleet::Vessel* c = Spawn("C", "hosttest/probe", _V(7.0e6, 60, 0));
    ASSERT_TRUE(a && b && c);
    ASSERT_TRUE(oapiDeleteVessel(H(b)));
    ASSERT_TRUE(oapiDeleteVessel(H(c)));
    fleet::step();
    EXPECT_EQ(link_.exits, 2);
    // Each destructor overwrites the same exit fields, so what remains is C's view, taken after B
    // had gone. That is the useful one, as it could still have found B in the list.
    EXPECT_STREQ(link_.exit_name, "C");   // the last to go
    EXPECT_EQ(link_.exit_handle_ok, 1);
    // Only A is counted: a vessel being destroyed is already off the list, although its own
    // interface still works.
    EXPECT_EQ(link_.exit_count, 1u);
    EXPECT_EQ(link_.exit_dead_listed, 0);
    EXPECT_EQ(oapiGetVesselCount(), 1u);
    EXPECT_EQ(oapiGetVesselByIndex(0), H(a));
}

// The vessel named at deletion takes the focus from the vessel that goes; without one, or when
// it cannot take it, nothing has the focus.
TEST_F(host_Frame, TheReplacementNamedAtDeletionTakesTheFocus) {
    fleet::Vessel* a = Spawn("A", "hosttest/probe");
    fleet::Vessel* b = Spawn("B", "hosttest/probe", _V(7.0e6, 50, 0));
    fleet::Vessel* c = Spawn("C", "hosttest/probe", _V(7.0e6, 60, 0));
    ASSERT_TRUE(a && b && c);
    const OBJHANDLE hb = H(b), hc = H(c);
    ASSERT_TRUE(fleet::set_focus(H(a)));
    // Three roles are kept apart: B makes the call, A has the focus and goes, and C is named as
    // the successor.
    link_.deleter = hb;
    link_.target = H(a);
    link_.delete_focus_to = hc;
    fleet::step();
    EXPECT_EQ(fleet::focus(), hc);
    // B is still the deleter and still alive here, yet it is not chosen in its place, which shows
    // that no other vessel is picked when the named one cannot serve.
    link_.target = hc;
    link_.delete_focus_to = hc;   // itself: no replacement
    fleet::step();
    EXPECT_EQ(fleet::focus(), nullptr);
    EXPECT_EQ(oapiGetVesselCount(), 1u);
}

TEST_F(host_Frame, DeletionBetweenFramesWaitsForTheNextFrameEnd) {
    fleet::Vessel* p = Spawn("P", "hosttest/holder");
    fleet::Vessel* c = Spawn("C", "hosttest/item", _V(7.0e6, 10, 0));
    ASSERT_TRUE(p && c);
    ATTACHMENTHANDLE front = p->iface->GetAttachmentHandle(false, 0);
    ASSERT_TRUE(p->iface->AttachChild(H(c), front, c->iface->GetAttachmentHandle(true, 0)));
    const OBJHANDLE hc = H(c);
    EXPECT_TRUE(oapiDeleteVessel(hc));
    EXPECT_EQ(fleet::vessel(hc), c) << "only marked";
    EXPECT_TRUE(c->marked_for_deletion);
    EXPECT_EQ(oapiGetVesselCount(), 2u);
    // Marking leaves the attachment in force, so until the frame ends the parent still reports the
    // child it holds.
    EXPECT_EQ(p->iface->GetAttachmentStatus(front), hc);
    fleet::step();
    EXPECT_EQ(fleet::vessel(hc), nullptr);
    EXPECT_EQ(oapiGetVesselCount(), 1u);
    EXPECT_EQ(p->iface->GetAttachmentStatus(front), nullptr) << "detached from its parent";
    EXPECT_EQ(p->child_points[0]->peer, nullptr);
}

// ----- keys and focus -----------------------------------------------------------------------

// A vessel whose focus is disabled, by its cfg or by its module, refuses the focus: it stays
// where it was and oapiSetFocusObject answers null, as for any refused switch.
TEST_F(host_Frame, AVesselWithFocusDisabledRefusesIt) {
    fleet::Vessel* a = Spawn("A", "hosttest/probe");
    fleet::Vessel* cfg = Spawn("ByCfg", "hosttest/malformed");   // EnableFocus = FALSE
    fleet::Vessel* mod = Spawn("ByModule", "hosttest/plain");
    ASSERT_TRUE(a && cfg && mod);
    mod->iface->SetEnableFocus(false);
    ASSERT_TRUE(fleet::set_focus(H(a)));
    for (const fleet::Vessel* v : {cfg, mod}) {
        SCOPED_TRACE(v->name);
        ClearCalls();
        // Both ways of setting the focus are tried, as each reports a refusal differently: a null
        // handle from one, false from the other.
        EXPECT_EQ(oapiSetFocusObject(H(v)), nullptr);
        EXPECT_FALSE(fleet::set_focus(H(v)));
        EXPECT_EQ(oapiGetFocusObject(), H(a));
        EXPECT_EQ(link_.ncalls, 0) << "no focus callback";
    }
    mod->iface->SetEnableFocus(true);
    // A successful switch returns the vessel that had the focus before, here A, and not the one
    // that received it.
    EXPECT_EQ(oapiSetFocusObject(H(mod)), H(a)) << "enabled again, it takes the focus";

    // A scenario's focus line naming such a vessel is warned about at its line; the first
    // vessel that takes the focus gets it.
    fleet::reset();
    // The root is set again after the reset, so that the classes named in the scenario text can be
    // found.
    fleet::set_root(FLEET_TEST_ROOT);
    LoadText("BEGIN_FOCUS\n  Ship Tank\nEND_FOCUS\nBEGIN_SHIPS\nTank:hosttest/malformed\nEND\n"
             "P:hosttest/plain\nEND\nEND_SHIPS\n");
    EXPECT_EQ(fleet::focus(), oapiGetObjectByName("P"));
    bool warned = false;
    for (const fleet::Warning& w : fleet::warnings()) warned = warned || (w.file == "<test>" && w.line == 2);
    EXPECT_TRUE(warned);
}

TEST_F(host_Frame, KeysReachOnlyTheFocusVesselWithTheirModifiers) {
    fleet::Vessel* a = Spawn("A", "hosttest/probe");
    fleet::Vessel* b = Spawn("B", "hosttest/probe", _V(7.0e6, 50, 0));
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(fleet::set_focus(H(a)));
    EXPECT_EQ(oapiGetFocusObject(), H(a));
    EXPECT_EQ(oapiGetFocusInterface(), a->iface);

    // `consumed` is what send_key returns and `k_actions` is how often the probe acted on K. They
    // are separate because a key can be consumed without that action, as B shows with 1 and 0.
    struct Case {
        const char* what;
        DWORD key;
        std::vector<DWORD> mods;
        bool down;
        int consumed, k_actions;
    };
    // Alt leaves K working while either Shift or Ctrl blocks it, so a handler must test modifiers
    // one by one. A release is delivered but not consumed.
    const Case cases[] = {
        {"K", OAPI_KEY_K, {}, true, 1, 1},
        {"K released", OAPI_KEY_K, {}, false, 0, 0},
        {"Shift+K", OAPI_KEY_K, {OAPI_KEY_LSHIFT}, true, 0, 0},
        {"right Ctrl+K", OAPI_KEY_K, {OAPI_KEY_RCONTROL}, true, 0, 0},
        {"Alt+K", OAPI_KEY_K, {OAPI_KEY_LALT}, true, 1, 1},
        {"B changes nothing", OAPI_KEY_B, {}, true, 1, 0},
        {"unbound X", OAPI_KEY_X, {}, true, 0, 0},
    };
    for (const Case& c : cases) {
        // The counter only grows, so it is cleared to let each row expect its own number.
        link_.key_k_actions = 0;
        EXPECT_EQ(fleet::send_key(c.key, c.mods, c.down), c.consumed) << c.what;
        EXPECT_EQ(link_.key_k_actions, c.k_actions) << c.what;
    }
    for (const ProbeCall& call : Calls({kProbeBufferedKey})) EXPECT_EQ(call.vessel, H(a));

    // Modifiers held through the driver count as well.
    fleet::hold_key(OAPI_KEY_RSHIFT);
    // This repeats the Shift+K row with the modifier held beforehand and none passed in the call.
    EXPECT_EQ(fleet::send_key(OAPI_KEY_K), 0);
    fleet::release_key(OAPI_KEY_RSHIFT);

    // A queued key arrives in the next frame.
    link_.key_k_actions = 0;
    fleet::queue_key(OAPI_KEY_K);
    EXPECT_EQ(link_.key_k_actions, 0);
    fleet::step();
    EXPECT_EQ(link_.key_k_actions, 1);

    // Held keys reach the focus vessel's direct-key callback once a frame; the host keeps the
    // state as the callback left it (the probe clears J).
    fleet::hold_key(OAPI_KEY_K);
    // J is held only to be cleared by the probe, so that the state after the callback differs from
    // the keys actually down.
    fleet::hold_key(OAPI_KEY_J);
    ClearCalls();
    fleet::step();
    const std::vector<ProbeCall> direct = Calls({kProbeDirectKey});
    ASSERT_EQ(direct.size(), 1u);
    EXPECT_EQ(direct[0].vessel, H(a));
    EXPECT_EQ(direct[0].flags, 1) << "K held";
    ASSERT_NE(fleet::last_direct_keystate(), nullptr);
    EXPECT_TRUE(KEYDOWN(fleet::last_direct_keystate(), OAPI_KEY_K));
    EXPECT_FALSE(KEYDOWN(fleet::last_direct_keystate(), OAPI_KEY_J));
    // The callback changed the state it was given, not the held keys: J is gone from the last
    // direct state but is still held until it is released.
    EXPECT_TRUE(fleet::key_held(OAPI_KEY_J));
    fleet::release_all_keys();
    EXPECT_FALSE(fleet::key_held(OAPI_KEY_K));

    ASSERT_TRUE(fleet::set_focus(H(b)));
    ClearCalls();
    // The same key now goes to B alone, so the receiver is looked up when the key is sent and not
    // fixed earlier.
    EXPECT_EQ(fleet::send_key(OAPI_KEY_K), 1);
    const std::vector<ProbeCall> keys = Calls({kProbeBufferedKey});
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].vessel, H(b));
}

// A plain vessel has no module object to draw with, so the HUD call must return with nothing
// drawn, and both default displays read -1.
TEST_F(host_Frame, APlainFocusVesselDrawsAnEmptyHud) {
    fleet::Vessel* v = Spawn("V", "hosttest/plain");
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(fleet::set_focus(H(v)));
    EXPECT_TRUE(fleet::draw_hud(1024, 768).empty());
    EXPECT_EQ(fleet::def_nav_display(), -1);
    EXPECT_EQ(fleet::def_rcs_display(), -1);
}

// ----- notes and input boxes ----------------------------------------------------------------

struct BoxAnswers {
    // OnBox returns this to the host, so the test sets it before answering to decide whether the
    // box closes.
    bool accept = false;
    int calls = 0;
    std::string text;
};

// usrdata must point to a BoxAnswers that lives as long as the box is open. The text is copied
// into a string, so the test can read it after the callback has returned.
bool OnBox(void*, char* text, void* usrdata) {
    BoxAnswers* a = static_cast<BoxAnswers*>(usrdata);
    ++a->calls;
    a->text = text;
    return a->accept;
}

using host_Notes = FleetTest;

TEST_F(host_Notes, AnnotationsAreKeptUntilDeleted) {
    NOTEHANDLE n = oapiCreateAnnotation(true, 0.8, _V(1, 0.5, 0));
    ASSERT_NE(n, nullptr);
    oapiAnnotationSetPos(n, 0.1, 0.2, 0.5, 0.6);
    oapiAnnotationSetText(n, "Spotlight attached");
    std::vector<const fleet::Annotation*> notes = fleet::annotations();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes[0]->exclusive);
    EXPECT_EQ(notes[0]->size, 0.8);
    EXPECT_TRUE(VecNear(notes[0]->colour, _V(1, 0.5, 0), 0));
    // Positions are passed as x1, y1, x2, y2; checking the first and the last with distinct values
    // would reveal a changed order.
    EXPECT_EQ(notes[0]->x1, 0.1);
    EXPECT_EQ(notes[0]->y2, 0.6);
    EXPECT_EQ(notes[0]->text, "Spotlight attached");
    EXPECT_TRUE(oapiDelAnnotation(n));
    EXPECT_TRUE(fleet::annotations().empty());
}

// Two different modes are set in turn, so the test cannot pass on a starting value. The direction
// takes the polar angle first, then the azimuth.
TEST_F(host_Notes, CameraModeAndCockpitDirectionAreRecorded) {
    fleet::set_camera_mode(CAM_TARGETRELATIVE);
    EXPECT_EQ(oapiCameraMode(), CAM_TARGETRELATIVE);
    fleet::set_camera_mode(CAM_COCKPIT);
    EXPECT_EQ(oapiCameraMode(), CAM_COCKPIT);
    oapiCameraSetCockpitDir(0.3, -0.7);
    EXPECT_EQ(fleet::camera_polar(), 0.3);
    EXPECT_EQ(fleet::camera_azimuth(), -0.7);
}

TEST_F(host_Notes, InputBoxClosesWhenTheCallbackAccepts) {
    BoxAnswers answers;
    oapiOpenInputBox("Attach to", OnBox, "EV1", 12, &answers);
    ASSERT_TRUE(fleet::input_box().open);
    EXPECT_EQ(fleet::input_box().title, "Attach to");
    EXPECT_EQ(fleet::input_box().preset, "EV1");
    EXPECT_EQ(fleet::input_box().vislen, 12);

    // The answer goes to the callback at once, and the callback's false comes back as the result.
    EXPECT_FALSE(fleet::answer_input_box("Nobody"));
    EXPECT_EQ(answers.calls, 1);
    EXPECT_EQ(answers.text, "Nobody");
    EXPECT_TRUE(fleet::input_box().open) << "a false answer keeps it open";

    answers.accept = true;
    EXPECT_TRUE(fleet::answer_input_box("mq36 2"));
    EXPECT_EQ(answers.calls, 2);
    EXPECT_EQ(answers.text, "mq36 2");
    EXPECT_FALSE(fleet::input_box().open);

    // A null preset is allowed. `accept` is still true from before, so only the unchanged call
    // count shows that cancelling did not run the callback.
    oapiOpenInputBox("Range", OnBox, nullptr, 20, &answers);
    ASSERT_TRUE(fleet::input_box().open);
    fleet::cancel_input_box();
    EXPECT_FALSE(fleet::input_box().open);
    EXPECT_EQ(answers.calls, 2) << "cancelling calls nothing";
    // With no box open there is no callback to ask, so the answer is dropped and the result is
    // false.
    EXPECT_FALSE(fleet::answer_input_box("late")) << "no box open";
    EXPECT_EQ(answers.calls, 2);
}

// The new box has the same title, callback and user data as the old one, so the host cannot tell
// the two apart by comparing them. It opens before this function returns true, the result that
// normally closes a box.
bool ReopenSame(void*, char* text, void* usrdata) {
    BoxAnswers* a = static_cast<BoxAnswers*>(usrdata);
    ++a->calls;
    a->text = text;
    // Asks again with a box just like the one answered, and accepts the answer given.
    oapiOpenInputBox("Attach to", ReopenSame, text, 12, usrdata);
    return true;
}

TEST_F(host_Notes, ABoxOpenedByTheCallbackStaysOpen) {
    BoxAnswers answers;
    oapiOpenInputBox("Attach to", ReopenSame, "", 12, &answers);
    // True here reports that the callback accepted, not that the box is closed, since a new one is
    // open by the time the call returns.
    EXPECT_TRUE(fleet::answer_input_box("EV1"));
    EXPECT_EQ(answers.calls, 1);
    ASSERT_TRUE(fleet::input_box().open) << "the new box was closed with the one answered";
    // The text just answered was passed on as the next preset, so it must survive the change from
    // the old box to the new one.
    EXPECT_EQ(fleet::input_box().preset, "EV1");
    // A second round shows that the reopened box is complete and can itself be answered and
    // replaced. Each answer opens another box, so only cancelling ends the chain.
    EXPECT_TRUE(fleet::answer_input_box("EV2"));
    EXPECT_EQ(answers.calls, 2);
    EXPECT_EQ(answers.text, "EV2");
    EXPECT_TRUE(fleet::input_box().open);
    fleet::cancel_input_box();
    EXPECT_FALSE(fleet::input_box().open);
}

}  // namespace
