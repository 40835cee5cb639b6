// The EVA astronauts mq36_ev1 and mq36_ev2: definition, movement on the parent point, pose,
// head refresh, grapple and release, end of EVA, keys, HUD and state lines.
#include <cmath>
#include <string>
#include <vector>

#include "servicing_fixture.h"

namespace {

// Animations in creation order, and components in creation order.
enum Anim { kTwist, kBend, kBendPoints, kArm, kWrist, kWristPoints };
enum Comp { kCompTwist, kCompBend, kCompArm, kCompWrist, kCompWristPoints, kCompBendPoints };

const VECTOR3 kP0 = _V(0.2223, -0.2097, 0.36);
const VECTOR3 kEv1Point = _V(-1.1, 0.7, 8.5);
// The turn of one 0.02 s frame: 2 pi x the angular step 0.05 x 0.02.
const double kFrameTurn = 2 * PI * 0.05 * 0.02;

std::string Ship(const std::string& name, const std::string& cls, const VECTOR3& pos, const std::string& lines = "") {
    char rpos[128];
    std::snprintf(rpos, sizeof rpos, "  RPOS %.6f %.6f %.6f\n", pos.x, pos.y, pos.z);
    return name + ":" + cls + "\n  STATUS Orbiting Earth\n" + rpos + "  RVEL 0 0 0\n  AROT 0 0 0\n" + lines + "END\n";
}

std::string Scenario(const std::string& ships, const std::string& focus) {
    return "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 51544.5\nEND_ENVIRONMENT\nBEGIN_FOCUS\n  Ship " + focus +
           "\nEND_FOCUS\nBEGIN_SHIPS\n" + ships + "END_SHIPS\n";
}

bool Finite(const VECTOR3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

class servicing_Astronaut : public ServicingTest {
protected:
    // A carrier with EV1 (or EV2) on its point, in focus, one frame flown.
    fleet::Vessel* OnCarrier(DWORD key = OAPI_KEY_J) {
        carrier = Spawn("SM1", "mq36_sm1");
        fleet::Vessel* ev = SpawnFrom(carrier, key);
        EXPECT_NE(ev, nullptr);
        if (!ev) return nullptr;
        fleet::set_focus(Handle(ev));
        fleet::step();
        return ev;
    }
    // A free astronaut whose hand point is at (x + 0.2223, 0, 0) exactly.
    fleet::Vessel* FreeAt(const std::string& name, const std::string& cls) {
        fleet::Vessel* ev = Spawn(name, cls, _V(kX, 0.2097, -0.36));
        fleet::set_focus(Handle(ev));
        return ev;
    }
    // EV1 on a carrier from a scenario, with these extra state lines.
    fleet::Vessel* LoadedOnCarrier(const std::string& lines) {
        LoadText(Scenario(Ship("SM1", "mq36_sm1", _V(kX, 0, 0)) +
                              Ship("EV1", "mq36/ev1", _V(kX, 0, 0), "  ATTACHED 0:3,SM1\n" + lines),
                          "EV1"));
        carrier = fleet::vessel("SM1");
        fleet::step();
        return fleet::vessel("EV1");
    }
    static double State(const fleet::Vessel* v, Anim a) { return v->animations[a].state; }
    static const fleet::Attachment& Hand(const fleet::Vessel* v) { return *v->child_points[0]; }
    const fleet::Attachment& ParentPoint(int i = 3) const { return *carrier->child_points[i]; }

    fleet::Vessel* carrier = nullptr;
};

TEST_F(servicing_Astronaut, DefinesPointsLightsAndPoseChain) {
    struct Case {
        const char* cls;
        const char* mesh;
        VECTOR3 hold_pos, hold_dir, hold_rot;
    };
    const Case cases[] = {
        {"mq36/ev1", "mq36/mq36_astro1", _V(0, 0, 0), _V(0, -1, 0), _V(0, 0, 1)},
        {"mq36/ev2", "mq36/mq36_astro2", _V(0, -1.2, -0.5), _V(0, 0, -1), _V(1, 0, 0)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.cls);
        fleet::reset();
        fleet::Vessel* ev = Spawn("EV", k.cls);
        ASSERT_NE(ev, nullptr);
        EXPECT_EQ(ev->size, 2);
        EXPECT_EQ(ev->empty_mass, 100);
        EXPECT_TRUE(ev->focus_enabled);
        EXPECT_VEC_NEAR(ev->camera_offset(), _V(0, 0.6, 0), 0);
        EXPECT_VEC_NEAR(ev->pmi, _V(2, 1, 2), 0);
        EXPECT_VEC_NEAR(ev->cross_sections, _V(0.5, 0.25, 1), 0);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(ev->cw()[i], 1) << "cw " << i;
        EXPECT_VEC_NEAR(ev->rot_drag(), _V(1, 1, 1), 0);
        const VECTOR3 touchdown[3] = {_V(0, -1.2, 1), _V(-1, -1.2, -1), _V(1, -1.2, -1)};
        for (int i = 0; i < 3; ++i) EXPECT_VEC_NEAR(ev->touchdown()[i], touchdown[i], 0);
        EXPECT_EQ(ev->vis_limit(), 0.0001);
        EXPECT_EQ(ev->spot_limit(), -1);
        ASSERT_EQ(ev->meshes.size(), 1u);
        EXPECT_EQ(ev->meshes[0].name, k.mesh);
        EXPECT_EQ(ev->meshes[0].visibility, MESHVIS_ALWAYS);

        ASSERT_EQ(ev->parent_points.size(), 1u);
        const fleet::Attachment& hold = *ev->parent_points[0];
        EXPECT_EQ(hold.id, "GS");
        EXPECT_FALSE(hold.loose);
        EXPECT_VEC_NEAR(hold.pos, k.hold_pos, 0);
        EXPECT_VEC_NEAR(hold.dir, k.hold_dir, 0);
        EXPECT_VEC_NEAR(hold.rot, k.hold_rot, 0);
        ASSERT_EQ(ev->child_points.size(), 1u);
        const fleet::Attachment& hand = Hand(ev);
        EXPECT_EQ(hand.id, "GS");
        EXPECT_TRUE(hand.loose);
        EXPECT_VEC_NEAR(hand.pos, kP0, 1e-12);
        EXPECT_VEC_NEAR(hand.dir, _V(0, -0.7071, 0.7071), 1e-12);
        EXPECT_VEC_NEAR(hand.rot, _V(0, 0.7071, 0.7071), 1e-12);

        // The helmet lamp shines ahead from the left of the helmet.
        ExpectLamp(ev, {_V(-0.189, 0.6903, 0.1575), _V(0, 0, 1), 100, 45, 60, 0.3});

        // Twist carries bend and the head points; bend carries arm; arm the wrist and the hand.
        ASSERT_EQ(ev->animations.size(), 6u);
        const double initial[] = {0.5, 0, 0, 0, 0.5, 0.5};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(ev->animations[i].state, initial[i]) << i;
        ASSERT_EQ(ev->components.size(), 6u);
        const int parent[] = {-1, kCompTwist, kCompBend, kCompArm, kCompArm, kCompTwist};
        for (int i = 0; i < 6; ++i) {
            const fleet::Component* want = parent[i] < 0 ? nullptr : ev->components[parent[i]].get();
            EXPECT_EQ(ev->components[i]->parent, want) << i;
        }
        EXPECT_EQ(ev->components[kCompWristPoints]->trans->mesh, LOCALVERTEXLIST);
        EXPECT_EQ(ev->components[kCompBendPoints]->trans->mesh, LOCALVERTEXLIST);
    }
}

// Each pose component: its animation, what it rotates, about which line, how far.
TEST_F(servicing_Astronaut, PoseComponentsRotateTheirPartsAboutTheirAxes) {
    struct Case {
        Anim anim;
        UINT mesh;
        std::vector<UINT> groups;   // mesh groups; for a vertex list, its count of vectors
        VECTOR3 ref, axis;
        double angle_deg;
    };
    const VECTOR3 bend_ref = _V(0, -0.22176, -0.16632), wrist_ref = _V(0.3114, -0.0747, 0.2268);
    const VECTOR3 wrist_axis = _V(-0.025, -0.64944, 0.76);
    const Case cases[] = {
        {kTwist, 0, {}, _V(0, -0.111, -0.02), _V(0, 0.9848, 0.1736), 60},
        {kBend, 0, {3, 4}, bend_ref, _V(1, 0, 0), 30},
        {kArm, 0, {1, 5}, _V(0.24156, 0.32076, 0.04752), _V(-1, 0, 0), 90},
        {kWrist, 0, {2}, wrist_ref, wrist_axis, 180},
        {kWristPoints, LOCALVERTEXLIST, {0, 0, 0}, wrist_ref, wrist_axis, 180},
        {kBendPoints, LOCALVERTEXLIST, {0, 0, 0}, bend_ref, _V(1, 0, 0), 30},
    };
    for (const char* cls : {"mq36/ev1", "mq36/ev2"}) {
        SCOPED_TRACE(cls);
        fleet::reset();
        fleet::Vessel* ev = Spawn("EV", cls);
        ASSERT_EQ(ev->components.size(), 6u);
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            const Case& k = cases[i];
            const fleet::Component& c = *ev->components[i];
            EXPECT_EQ(c.anim, static_cast<UINT>(k.anim));
            EXPECT_EQ(c.state0, 0);
            EXPECT_EQ(c.state1, 1);
            ASSERT_NE(c.trans, nullptr);
            ASSERT_EQ(c.trans->Type(), MGROUP_TRANSFORM::ROTATE);
            const auto& rot = static_cast<const MGROUP_ROTATE&>(*c.trans);
            EXPECT_EQ(rot.mesh, k.mesh);
            ASSERT_EQ(rot.ngrp, k.groups.size());
            ASSERT_NE(rot.grp, nullptr);   // the twist lists no group: it is not the whole mesh
            if (k.mesh == 0) {
                for (std::size_t g = 0; g < k.groups.size(); ++g) EXPECT_EQ(rot.grp[g], k.groups[g]);
            }
            EXPECT_VEC_NEAR(rot.ref, k.ref, 0);
            EXPECT_VEC_NEAR(rot.axis, k.axis, 0);
            EXPECT_FLOAT_EQ(rot.angle, static_cast<float>(k.angle_deg * RAD));
        }
        // The vertex lists are the hand points and the head points as they stand at first.
        const std::vector<VECTOR3>& hand = ev->components[kCompWristPoints]->captured;
        const std::vector<VECTOR3>& head = ev->components[kCompBendPoints]->captured;
        ASSERT_EQ(hand.size(), 3u);
        ASSERT_EQ(head.size(), 3u);
        const VECTOR3 hand_want[3] = {kP0, _V(0.2223, -0.9168, 1.0671), _V(0.2223, -0.2097, 1.7742)};
        const VECTOR3 head_want[3] = {_V(0, 0.6, 0), _V(0, 0.6, 1), _V(-0.189, 0.6903, 0.1575)};
        for (int j = 0; j < 3; ++j) {
            EXPECT_VEC_NEAR(hand[j], hand_want[j], 0);
            EXPECT_VEC_NEAR(head[j], head_want[j], 0);
        }
    }
}

// The twist turns the bend, arm and wrist groups with it, and no other part of the mesh.
TEST_F(servicing_Astronaut, TwistCarriesOnlyTheUpperBody) {
    fleet::Vessel* ev1 = FreeAt("EV1", "mq36/ev1");
    fleet::step();
    Frames(50, {OAPI_KEY_LSHIFT, OAPI_KEY_RIGHT});   // twist up by 0.15
    ASSERT_NEAR(State(ev1, kTwist), 0.65, 1e-12);
    const VECTOR3 probe = _V(0.3, 0.2, 0.4);
    for (UINT g : {0u, 6u}) {
        SCOPED_TRACE(g);
        EXPECT_VEC_NEAR(ev1->GroupTransform(0, g).Apply(probe), probe, 1e-12);
    }
    for (UINT g : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(g);
        EXPECT_GT(dist(ev1->GroupTransform(0, g).Apply(probe), probe), 0.01);
    }
}

TEST_F(servicing_Astronaut, KeypadThreeMovesOneMetreAlongOwnX) {
    fleet::Vessel* ev1 = OnCarrier();
    const VECTOR3 pos0 = ev1->pos;
    const MATRIX3 R0 = ev1->R;
    Frames(100, {OAPI_KEY_NUMPAD3});   // 2 s
    EXPECT_VEC_NEAR(ev1->pos, pos0 + mul(R0, _V(1, 0, 0)), 1e-6);
    EXPECT_VEC_NEAR(ParentPoint().pos, kEv1Point + _V(-1, 0, 0), 1e-9);   // EV1's +X is the carrier's -X
    EXPECT_VEC_NEAR(ParentPoint().dir, _V(0, 1, 0), 0);
    EXPECT_VEC_NEAR(ParentPoint().rot, _V(0, 0, -1), 0);
}

TEST_F(servicing_Astronaut, KeypadEightInRotationTurnsNinetyDegreesAboutDCrossR) {
    fleet::Vessel* ev1 = OnCarrier();
    ASSERT_EQ(fleet::send_key(OAPI_KEY_DIVIDE), 1);
    EXPECT_TRUE(HudHas("Rot/Lin Mode = Rotation"));
    const VECTOR3 pos0 = ev1->pos, d0 = ParentPoint().dir, r0 = ParentPoint().rot;
    Frames(250, {OAPI_KEY_NUMPAD8});   // 5 s at 18 degrees a second
    EXPECT_VEC_NEAR(ParentPoint().dir, r0, 1e-9);
    EXPECT_VEC_NEAR(ParentPoint().rot, -d0, 1e-9);
    EXPECT_VEC_NEAR(ParentPoint().pos, kEv1Point, 0);
    EXPECT_VEC_NEAR(ev1->pos, pos0, 1e-9);
}

// Keypad 4 needs rotation mode exactly, keypad 9 linear mode exactly; any other mode turns.
TEST_F(servicing_Astronaut, KeypadKeysWithoutAnActionInTheModeDoNothing) {
    struct Case {
        int mode;
        DWORD key;
        bool acts;
    };
    const Case cases[] = {
        {0, OAPI_KEY_NUMPAD4, false}, {1, OAPI_KEY_NUMPAD9, false}, {2, OAPI_KEY_NUMPAD4, false},
        {2, OAPI_KEY_NUMPAD9, false}, {2, OAPI_KEY_NUMPAD3, true},   {1, OAPI_KEY_NUMPAD4, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("mode " + std::to_string(k.mode) + " key " + std::to_string(k.key));
        fleet::reset();
        LoadedOnCarrier("  TCH 0 " + std::to_string(k.mode) + "\n");
        const fleet::Attachment before = ParentPoint();
        Frames(20, {k.key});
        const bool changed = dist(ParentPoint().pos, before.pos) > 0 || dist(ParentPoint().dir, before.dir) > 0 ||
                             dist(ParentPoint().rot, before.rot) > 0;
        EXPECT_EQ(changed, k.acts);
        EXPECT_VEC_NEAR(ParentPoint().pos, before.pos, 0);   // none of these moves the point
    }
}

TEST_F(servicing_Astronaut, FreeAstronautIgnoresTheKeypadButChangesPose) {
    fleet::Vessel* ev1 = FreeAt("EV1", "mq36/ev1");
    fleet::step();
    const VECTOR3 pos0 = ev1->pos;
    const MATRIX3 R0 = ev1->R;
    const DWORD pad[] = {OAPI_KEY_NUMPAD1, OAPI_KEY_NUMPAD2, OAPI_KEY_NUMPAD3, OAPI_KEY_NUMPAD4,
                         OAPI_KEY_NUMPAD6, OAPI_KEY_NUMPAD8, OAPI_KEY_NUMPAD9};
    for (int mode = 0; mode < 2; ++mode) {
        for (DWORD key : pad) Frames(5, {key});
        ASSERT_EQ(fleet::send_key(OAPI_KEY_DIVIDE), 1);
    }
    EXPECT_VEC_NEAR(ev1->pos, pos0, 0);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(ev1->R.data[i], R0.data[i]);
    Frames(10, {OAPI_KEY_UP});
    EXPECT_NEAR(State(ev1, kArm), 0.03, 1e-12);
}

// Up wins over Down for the arm; with Shift, Down wins over Up for the bend.
TEST_F(servicing_Astronaut, OppositeArrowsTogetherFavourTheFirstKey) {
    fleet::Vessel* ev1 = FreeAt("EV1", "mq36/ev1");
    fleet::step();
    Frames(50, {OAPI_KEY_UP, OAPI_KEY_DOWN});
    EXPECT_NEAR(State(ev1, kArm), 0.15, 1e-12);
    Frames(50, {OAPI_KEY_LSHIFT, OAPI_KEY_UP, OAPI_KEY_DOWN});
    EXPECT_NEAR(State(ev1, kBend), 0.15, 1e-12);
    EXPECT_EQ(State(ev1, kBendPoints), State(ev1, kBend));
    EXPECT_NEAR(State(ev1, kArm), 0.15, 1e-12);
    Frames(50, {OAPI_KEY_RIGHT, OAPI_KEY_LEFT});   // Right: wrist down
    EXPECT_NEAR(State(ev1, kWrist), 0.35, 1e-12);
    EXPECT_EQ(State(ev1, kWristPoints), State(ev1, kWrist));
    Frames(50, {OAPI_KEY_RSHIFT, OAPI_KEY_RIGHT, OAPI_KEY_LEFT});   // Right: twist up
    EXPECT_NEAR(State(ev1, kTwist), 0.65, 1e-12);
}

TEST_F(servicing_Astronaut, PoseStopsAtItsLimits) {
    struct Case {
        const char* anm;
        std::vector<DWORD> keys;
        Anim anim;
        double limit;
    };
    const Case cases[] = {
        {"0.5 1 0 0.5", {OAPI_KEY_UP}, kArm, 1},
        {"0.5 0 0 0.5", {OAPI_KEY_DOWN}, kArm, 0},
        {"0.99 0 0 0.5", {OAPI_KEY_LEFT}, kWrist, 1},
        {"0.5 0 1 0.5", {OAPI_KEY_LSHIFT, OAPI_KEY_DOWN}, kBend, 1},
        {"0.5 0 0 0.01", {OAPI_KEY_LSHIFT, OAPI_KEY_LEFT}, kTwist, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.anm);
        fleet::reset();
        LoadText(Scenario(Ship("EV1", "mq36/ev1", _V(kX, 0, 0), std::string("  ANM ") + k.anm + "\n"), "EV1"));
        fleet::Vessel* ev1 = fleet::vessel("EV1");
        fleet::step();
        for (DWORD key : k.keys) fleet::hold_key(key);
        Frames(20);
        fleet::release_all_keys();
        EXPECT_EQ(State(ev1, k.anim), k.limit);
    }
}

// Bend and twist move the camera offset and the helmet light with the head; the cockpit
// direction is touched only while the camera is the cockpit camera.
TEST_F(servicing_Astronaut, HeadFollowsThePoseAndCameraModeDecidesTheDirection) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        fleet::reset();
        fleet::set_camera_mode(mode);
        fleet::Vessel* ev1 = FreeAt("EV1", "mq36/ev1");
        fleet::step();
        const VECTOR3 dir0 = ev1->camera_dir();
        Frames(100, {OAPI_KEY_LSHIFT, OAPI_KEY_DOWN});    // bend up
        Frames(30, {OAPI_KEY_LSHIFT, OAPI_KEY_RIGHT});    // twist up
        const fleet::Affine head = ev1->ComponentTransform(*ev1->components[kCompBendPoints]);
        const VECTOR3 eye = head.Apply(_V(0, 0.6, 0));
        const VECTOR3 look = head.Apply(_V(0, 0.6, 1)) - eye;
        const VECTOR3 light = head.Apply(_V(-0.189, 0.6903, 0.1575));
        EXPECT_VEC_NEAR(ev1->camera_offset(), eye, 1e-9);
        EXPECT_GT(dist(eye, _V(0, 0.6, 0)), 0.05);
        EXPECT_VEC_NEAR(ev1->lights[0]->GetPosition(), light, 1e-9);
        EXPECT_VEC_NEAR(ev1->lights[0]->GetDirection(), look, 1e-9);
        EXPECT_VEC_NEAR(*ev1->beacons[0]->pos, light, 1e-9);
        if (mode == 0) {
            EXPECT_VEC_NEAR(ev1->camera_dir(), look, 1e-9);
        } else {
            EXPECT_VEC_NEAR(ev1->camera_dir(), dir0, 0);
        }
    }
}

// The hand point follows arm and wrist, and a held object with it.
TEST_F(servicing_Astronaut, HandPointFollowsTheWrist) {
    fleet::Vessel* ev1 = FreeAt("EV1", "mq36/ev1");
    fleet::step();
    Frames(40, {OAPI_KEY_UP});
    Frames(40, {OAPI_KEY_LEFT});
    const fleet::Affine wrist = ev1->ComponentTransform(*ev1->components[kCompWristPoints]);
    const VECTOR3 p0 = wrist.Apply(kP0);
    const VECTOR3 p1 = wrist.Apply(_V(0.2223, -0.9168, 1.0671));
    const VECTOR3 p2 = wrist.Apply(_V(0.2223, -0.2097, 1.7742));
    EXPECT_VEC_NEAR(Hand(ev1).pos, p0, 1e-9);
    EXPECT_VEC_NEAR(Hand(ev1).dir, p1 - p0, 1e-9);
    EXPECT_VEC_NEAR(Hand(ev1).rot, p2 - p1, 1e-9);
    EXPECT_GT(dist(p0, kP0), 0.05);
}

TEST_F(servicing_Astronaut, SecondAstronautIgnoresKeypadAndSlashButPoses) {
    fleet::Vessel* ev2 = OnCarrier(OAPI_KEY_K);
    const fleet::Attachment before = ParentPoint(4);
    EXPECT_EQ(fleet::send_key(OAPI_KEY_DIVIDE), 0);
    for (DWORD key : {OAPI_KEY_NUMPAD1, OAPI_KEY_NUMPAD3, OAPI_KEY_NUMPAD8, OAPI_KEY_NUMPAD6, OAPI_KEY_NUMPAD9})
        Frames(10, {key});
    EXPECT_VEC_NEAR(ParentPoint(4).pos, before.pos, 0);
    EXPECT_VEC_NEAR(ParentPoint(4).dir, before.dir, 0);
    EXPECT_FALSE(HudHas("Rot/Lin Mode = Linear"));
    Frames(10, {OAPI_KEY_UP});
    Frames(10, {OAPI_KEY_LSHIFT, OAPI_KEY_DOWN});
    EXPECT_NEAR(State(ev2, kArm), 0.03, 1e-12);
    EXPECT_NEAR(State(ev2, kBend), 0.03, 1e-12);
}

// A turn about d x r with d and r parallel (possible from a scenario line) is no turn.
TEST_F(servicing_Astronaut, TurnAboutParallelDirectionAndRotationDoesNothing) {
    LoadedOnCarrier("  PAT -1.1 0.7 8.5 0 1 0 0 1 0\n  TCH 0 1\n");
    EXPECT_VEC_NEAR(ParentPoint().rot, _V(0, 1, 0), 0);   // the saved point was applied
    Frames(20, {OAPI_KEY_NUMPAD8});
    Frames(20, {OAPI_KEY_NUMPAD2});
    EXPECT_TRUE(Finite(ParentPoint().dir) && Finite(ParentPoint().rot));
    EXPECT_VEC_NEAR(ParentPoint().dir, _V(0, 1, 0), 0);
    EXPECT_VEC_NEAR(ParentPoint().rot, _V(0, 1, 0), 0);
    EXPECT_EQ(SavedLine("EV1", "PAT"), "PAT -1.1000 0.7000 8.5000 0.0000 1.0000 0.0000 0.0000 1.0000 0.0000");
}

// Keypad 1 and 3 turn about the point's direction and keypad 4 and 6 about its rotation vector,
// each taken as it is; keypad 2 and 8 turn about the unit vector along d x r. One frame of
// 0.02 s turns by 2 pi x 0.001 rad. A scenario line can give vectors that are not unit
// vectors, which tells the three apart.
TEST_F(servicing_Astronaut, TurnsAboutTheAxisOfTheirKey) {
    const double th = kFrameTurn, c = std::cos(th), s = std::sin(th);
    struct Case {
        const char* pat;
        DWORD key;
        VECTOR3 dir, rot;   // after one frame
    };
    const Case cases[] = {
        {"0 2 0 0 0 -1", OAPI_KEY_NUMPAD3, _V(0, 2 * (4 - 3 * c), 0), _V(-2 * s, 0, -c)},
        {"0 1 0 0 0 -3", OAPI_KEY_NUMPAD4, _V(3 * s, c, 0), _V(0, 0, -3 * (9 - 8 * c))},
        {"0 2 0 0 0 -1", OAPI_KEY_NUMPAD8, _V(0, 2 * c, -2 * s), _V(0, -s, -c)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.pat) + " key " + std::to_string(k.key));
        fleet::reset();
        LoadedOnCarrier(std::string("  PAT -1.1 0.7 8.5 ") + k.pat + "\n  TCH 0 1\n");
        Frames(1, {k.key});
        EXPECT_VEC_NEAR(ParentPoint().dir, k.dir, 1e-12);
        EXPECT_VEC_NEAR(ParentPoint().rot, k.rot, 1e-12);
        EXPECT_VEC_NEAR(ParentPoint().pos, _V(-1.1, 0.7, 8.5), 0);
    }
}

// Which objects G takes: "GS" point closer than 0.3 m, centre closer than 5 m, id prefix "GS"
// in capitals.
TEST_F(servicing_Astronaut, GrapplesOnlyObjectsInReach) {
    struct Case {
        const char* cls;
        int point;      // its "GS"-like point
        double offset;  // of that point from the hand
        bool grabbed;
        VECTOR3 along = _V(0, 1, 0);   // direction of the offset
        double centre = 0;             // when set: the object's centre is exactly this far away
    };
    const Case cases[] = {
        {"mq36/tank", 1, 0.25, true},
        {"mq36/tank", 1, 0.3, false},
        {"servicing_test/gs_long", 0, 0.1, true},
        {"servicing_test/gs_lower", 0, 0.1, false},
        {"servicing_test/reach_near", 0, 0.1, true},                   // centre 4.9 m from the hand
        {"servicing_test/reach_far", 0, 0.1, false},                   // centre 5.05 m from the hand
        {"servicing_test/reach_near", 0, 0.1, false, _V(0, 0, 1), 5},   // centre exactly 5 m away
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.cls) + " at " + std::to_string(k.offset));
        fleet::reset();
        fleet::Vessel* ev1 = FreeAt("EV1", "mq36/ev1");
        const VECTOR3 hand = PointGlobal(Hand(ev1));
        ASSERT_EQ(hand.y, 0);
        ASSERT_EQ(hand.z, 0);
        fleet::Vessel* item = Spawn("ITEM", k.cls, _V(kX, 40, 0));
        PlacePointAt(item, *item->parent_points[k.point], hand + k.along * k.offset);
        const double d = Dist(PointGlobal(*item->parent_points[k.point]), hand);
        ASSERT_NEAR(d, k.offset, 1e-12);
        if (k.offset == 0.3) {
            ASSERT_EQ(d, 0.3);   // the boundary itself, not a hair either side
        }
        if (k.centre > 0) {
            ASSERT_EQ(Dist(item->pos, hand), k.centre);
        }
        EXPECT_EQ(fleet::send_key(OAPI_KEY_G), 1);
        EXPECT_EQ(item->parent_points[k.point]->peer == &Hand(ev1), k.grabbed);
        EXPECT_EQ(HudHas("[G] = Release"), k.grabbed);
    }
}

TEST_F(servicing_Astronaut, GReleasesWhatTheHandHoldsThenGrapplesAgain) {
    fleet::Vessel* ev1 = FreeAt("EV1", "mq36/ev1");
    fleet::Vessel* tank = Spawn("T", "mq36/tank", _V(kX, 40, 0));
    PlacePointAt(tank, *tank->parent_points[1], PointGlobal(Hand(ev1)) + _V(0, 0.1, 0));
    ASSERT_EQ(fleet::send_key(OAPI_KEY_G), 1);
    ASSERT_EQ(tank->parent_points[1]->peer, &Hand(ev1));
    fleet::step();
    EXPECT_EQ(HudText(184), "[G] = Release");
    const VECTOR3 held_at = tank->pos;
    ASSERT_EQ(fleet::send_key(OAPI_KEY_G), 1);
    EXPECT_EQ(tank->parent_points[1]->peer, nullptr);
    EXPECT_VEC_NEAR(tank->pos, held_at, 1e-9);
    fleet::step();
    EXPECT_EQ(HudText(184), "[G] = Grapple");
    ASSERT_EQ(fleet::send_key(OAPI_KEY_G), 1);
    EXPECT_EQ(tank->parent_points[1]->peer, &Hand(ev1));
}

// Each astronaut can take the other by its hold point.
TEST_F(servicing_Astronaut, AstronautsGrappleEachOther) {
    const char* pairs[][2] = {{"mq36/ev2", "mq36/ev1"}, {"mq36/ev1", "mq36/ev2"}};
    for (auto& p : pairs) {
        SCOPED_TRACE(std::string(p[0]) + " takes " + p[1]);
        fleet::reset();
        fleet::Vessel* grabber = FreeAt("A", p[0]);
        fleet::Vessel* other = Spawn("B", p[1], _V(kX, 40, 0));
        PlacePointAt(other, *other->parent_points[0], PointGlobal(Hand(grabber)) + _V(0, 0.2, 0));
        fleet::step();
        ASSERT_EQ(fleet::send_key(OAPI_KEY_G), 1);
        EXPECT_EQ(other->parent_points[0]->peer, &Hand(grabber));
    }
}

// EV2 takes EV1 off the carrier: the EV1 point is free again, but a new EV1 cannot be made
// while the old one is still out there.
TEST_F(servicing_Astronaut, TakenEv1BlocksANewOne) {
    carrier = Spawn("SM1", "mq36_sm1");
    fleet::Vessel* ev2 = SpawnFrom(carrier, OAPI_KEY_K);
    fleet::Vessel* ev1 = SpawnFrom(carrier, OAPI_KEY_J);
    fleet::set_focus(Handle(ev1));
    fleet::step();
    const VECTOR3 target = PointGlobal(Hand(ev2)) + _V(0, 0.05, 0);
    MoveEv1([](fleet::Vessel* v) { return PointGlobal(*v->parent_points[0]); }, target);
    ASSERT_LT(Dist(PointGlobal(*ev1->parent_points[0]), PointGlobal(Hand(ev2))), 0.3);
    fleet::set_focus(Handle(ev2));
    ASSERT_EQ(fleet::send_key(OAPI_KEY_G), 1);
    ASSERT_EQ(ev1->parent_points[0]->peer, &Hand(ev2));
    EXPECT_EQ(ParentPoint(3).peer, nullptr);

    fleet::set_focus(Handle(carrier));
    EXPECT_TRUE(HudHas("[J] = Spawn EV1 Astronaut"));
    const std::size_t count = fleet::vessels().size();
    EXPECT_EQ(fleet::send_key(OAPI_KEY_J), 1);
    EXPECT_EQ(fleet::vessels().size(), count);
    EXPECT_EQ(ev1->parent_points[0]->peer, &Hand(ev2));
    fleet::step();
}

// V: a port closer than 1 m to the astronaut, on a vessel whose centre is closer than twice
// its size (here 1 m, port 2 m from its centre).
TEST_F(servicing_Astronaut, EndsTheExcursionOnlyAtANearPort) {
    struct Case {
        const char* cls;
        double centre_z;   // the other vessel's centre relative to the astronaut
        bool removed;
    };
    const Case cases[] = {
        {"servicing_test/dock1", -1.5, true},    // port 0.5 m, centre 1.5 m
        {"servicing_test/dock1", -2.5, false},   // port 0.5 m, centre 2.5 m
        {"servicing_test/dock1", -2.0, false},   // centre exactly twice the size
        {"servicing_test/dock1", -1.0, false},   // port exactly 1 m
        {"mq36/tank", -0.5, false},              // no docking port
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.cls) + " " + std::to_string(k.centre_z));
        fleet::reset();
        fleet::Vessel* ev1 = Spawn("EV1", "mq36/ev1", _V(kX, 0, 0));
        fleet::set_focus(Handle(ev1));
        Spawn("DOCK", k.cls, _V(kX, 0, k.centre_z));
        // Pressed within a frame: the host deletes an astronaut at the end of the frame.
        fleet::queue_key(OAPI_KEY_V);
        fleet::step();
        EXPECT_EQ(fleet::vessel("EV1") == nullptr, k.removed);
        EXPECT_NE(fleet::vessel("DOCK"), nullptr);
    }
}

TEST_F(servicing_Astronaut, BufferedKeysFollowTheShiftFilter) {
    fleet::Vessel* ev1 = FreeAt("EV1", "mq36/ev1");
    EXPECT_EQ(fleet::send_key(OAPI_KEY_B, {OAPI_KEY_LSHIFT}), 0);
    EXPECT_EQ(fleet::send_key(OAPI_KEY_B, {OAPI_KEY_RSHIFT}), 0);
    EXPECT_EQ(fleet::send_key(OAPI_KEY_B, {}, false), 0);
    EXPECT_FALSE(ev1->lights[0]->IsActive());
    EXPECT_EQ(fleet::send_key(OAPI_KEY_B, {OAPI_KEY_LCONTROL}), 1);   // Ctrl is not tested
    EXPECT_TRUE(ev1->lights[0]->IsActive());
    EXPECT_TRUE(ev1->beacons[0]->active);
    EXPECT_EQ(fleet::send_key(OAPI_KEY_B), 1);
    EXPECT_FALSE(ev1->lights[0]->IsActive());
    EXPECT_FALSE(ev1->beacons[0]->active);

    const bool shown = fleet::show_grapple_points();
    EXPECT_EQ(fleet::send_key(OAPI_KEY_F5), 1);
    EXPECT_NE(fleet::show_grapple_points(), shown);
    EXPECT_EQ(fleet::send_key(OAPI_KEY_F5), 1);
    EXPECT_EQ(fleet::show_grapple_points(), shown);
    EXPECT_EQ(fleet::send_key(OAPI_KEY_J), 0);
    EXPECT_EQ(fleet::send_key(OAPI_KEY_V), 1);   // nothing near: consumed, stays
    EXPECT_NE(fleet::vessel("EV1"), nullptr);
}

TEST_F(servicing_Astronaut, DrawsItsKeyHelp) {
    struct Line {
        int y;
        const char* text;
    };
    struct Case {
        const char* cls;
        std::vector<Line> lines;
    };
    const Case cases[] = {
        {"mq36/ev1",
         {{167, "[B] = Spotlight On/Off"},
          {183, "[G] = Grapple"},
          {199, "Rot/Lin Mode = Linear"},
          {247, "[V] = End EVA"},
          {231, "[F5] = Show/Hide Attachment Points"}}},
        {"mq36/ev2",
         {{167, "[B] = Spotlight On/Off"},
          {183, "[G] = Grapple"},
          {215, "[F5] = Show/Hide Attachment Points"},
          {231, "[V] = End EVA"}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.cls);
        fleet::reset();
        FreeAt("EV", k.cls);
        const std::vector<fleet::HudText> hud = fleet::draw_hud(1024, 768);
        ASSERT_EQ(hud.size(), k.lines.size());
        for (std::size_t i = 0; i < hud.size(); ++i) {
            EXPECT_EQ(hud[i].text, k.lines[i].text);
            EXPECT_EQ(hud[i].y, k.lines[i].y);
            EXPECT_EQ(hud[i].x, 10);
            EXPECT_EQ(hud[i].colour, 0x66FF66u);
        }
        EXPECT_EQ(fleet::def_nav_display(), 0);
        EXPECT_EQ(fleet::def_rcs_display(), 0);
    }
}

// "PAT" holds the parent point as it is at the save; with no parent it keeps what it had.
TEST_F(servicing_Astronaut, ParentPointLineOfFreshAstronauts) {
    OnCarrier();
    EXPECT_EQ(SavedLine("EV1", "PAT"), "PAT -1.1000 0.7000 8.5000 0.0000 1.0000 0.0000 0.0000 0.0000 -1.0000");
    EXPECT_EQ(SavedLine("EV1", "ANM"), "ANM 0.5000 0.0000 0.0000 0.5000");
    EXPECT_EQ(SavedLine("EV1", "TCH"), "TCH 0 0");

    fleet::reset();
    fleet::Vessel* free_ev1 = FreeAt("EV1", "mq36/ev1");
    const VECTOR3 pos = free_ev1->pos;
    EXPECT_EQ(SavedLine("EV1", "PAT"), "PAT 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000");
    SaveAndReload();
    fleet::step();
    ASSERT_NE(fleet::vessel("EV1"), nullptr);
    EXPECT_VEC_NEAR(fleet::vessel("EV1")->pos, pos, 1e-5);

    fleet::reset();
    LoadText(Scenario(Ship("EV1", "mq36/ev1", _V(kX, 0, 0), "  PAT 1 2 3 0 1 0 0 0 1\n"), "EV1"));
    fleet::step();
    EXPECT_EQ(SavedLine("EV1", "PAT"), "PAT 1.0000 2.0000 3.0000 0.0000 1.0000 0.0000 0.0000 0.0000 1.0000");
}

TEST_F(servicing_Astronaut, MovedEv1ReturnsToItsPlaceOnReload) {
    fleet::Vessel* ev1 = OnCarrier();
    Frames(100, {OAPI_KEY_NUMPAD3});
    ASSERT_EQ(fleet::send_key(OAPI_KEY_DIVIDE), 1);
    Frames(50, {OAPI_KEY_NUMPAD4});   // 18 degrees about r
    const VECTOR3 pos = ev1->pos;
    const MATRIX3 R = ev1->R;
    const fleet::Attachment point = ParentPoint();
    SaveAndReload();
    carrier = fleet::vessel("SM1");
    ev1 = fleet::vessel("EV1");
    ASSERT_NE(ev1, nullptr);
    fleet::step();
    EXPECT_VEC_NEAR(ParentPoint().pos, point.pos, 5e-5);
    EXPECT_VEC_NEAR(ParentPoint().dir, point.dir, 5e-5);
    EXPECT_VEC_NEAR(ParentPoint().rot, point.rot, 5e-5);
    EXPECT_NEAR(Dist(ParentPoint().pos, kEv1Point), 1.0, 1e-4);
    EXPECT_VEC_NEAR(ev1->pos, pos, 1e-4);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(ev1->R.data[i], R.data[i], 1e-4) << i;
    EXPECT_TRUE(HudHas("Rot/Lin Mode = Rotation"));
}

TEST_F(servicing_Astronaut, TchLineRestoresLightAndMode) {
    fleet::Vessel* ev1 = LoadedOnCarrier("  TCH 1 1\n");
    EXPECT_TRUE(ev1->lights[0]->IsActive());
    EXPECT_TRUE(ev1->beacons[0]->active);
    EXPECT_EQ(HudText(200), "Rot/Lin Mode = Rotation");
    EXPECT_EQ(SavedLine("EV1", "TCH"), "TCH 1 1");

    // EV2 keeps the light state only, and reads the first value of a longer line.
    fleet::reset();
    LoadText(Scenario(Ship("EV2", "mq36/ev2", _V(kX, 0, 0), "  TCH 1 1\n"), "EV2"));
    fleet::Vessel* ev2 = fleet::vessel("EV2");
    EXPECT_TRUE(ev2->lights[0]->IsActive());
    EXPECT_TRUE(ev2->beacons[0]->active);
    EXPECT_EQ(SavedLine("EV2", "TCH"), "TCH 1");
    EXPECT_EQ(SavedLine("EV2", "PAT"), "");
}

TEST_F(servicing_Astronaut, PoseAndHeadSurviveSaveAndReload) {
    for (const char* cls : {"mq36/ev1", "mq36/ev2"}) {
        SCOPED_TRACE(cls);
        fleet::reset();
        fleet::Vessel* ev = FreeAt("EV", cls);
        fleet::step();
        Frames(37, {OAPI_KEY_UP});
        Frames(23, {OAPI_KEY_LEFT});
        Frames(41, {OAPI_KEY_LSHIFT, OAPI_KEY_DOWN});
        Frames(17, {OAPI_KEY_LSHIFT, OAPI_KEY_LEFT});
        double before[6];
        for (int i = 0; i < 6; ++i) before[i] = ev->animations[i].state;
        const VECTOR3 light = ev->lights[0]->GetPosition();
        const VECTOR3 eye = ev->camera_offset();
        SaveAndReload();
        ev = fleet::vessel("EV");
        ASSERT_NE(ev, nullptr);
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(ev->animations[i].state, before[i], 5e-5) << i;
        fleet::step();
        EXPECT_VEC_NEAR(ev->lights[0]->GetPosition(), light, 1e-4);
        EXPECT_VEC_NEAR(*ev->beacons[0]->pos, light, 1e-4);
        EXPECT_VEC_NEAR(ev->camera_offset(), eye, 1e-4);
    }
}

// Astronauts own their transforms: deleting one leaves another of the same class intact.
TEST_F(servicing_Astronaut, DeletingOneAstronautLeavesAnotherPosing) {
    fleet::Vessel* a = Spawn("EVA", "mq36/ev1");
    fleet::Vessel* b = Spawn("EVB", "mq36/ev1", _V(kX, 10, 0));
    ASSERT_NE(a->components[0]->trans, b->components[0]->trans);
    ASSERT_TRUE(fleet::delete_vessel(Handle(a)));
    fleet::set_focus(Handle(b));
    fleet::step();
    Frames(20, {OAPI_KEY_UP});
    Frames(20, {OAPI_KEY_LSHIFT, OAPI_KEY_RIGHT});
    EXPECT_NEAR(State(b, kArm), 0.06, 1e-12);
    const fleet::Affine wrist = b->ComponentTransform(*b->components[kCompWristPoints]);
    EXPECT_VEC_NEAR(Hand(b).pos, wrist.Apply(kP0), 1e-9);
}
