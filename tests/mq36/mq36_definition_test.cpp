// The satellite's definition as the host holds it: physical parameters, propulsion, flames,
// attachment points and the structure of its animations.
#include <cmath>
#include <map>

#include "mq36_fixture.h"

using namespace mq36test;

namespace {

// The tolerance is absolute and applies to each component. Using EXPECT rather than ASSERT lets
// one call report every component that is off and lets the test go on.
void ExpectVec(const VECTOR3& got, const VECTOR3& want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-12) << what;
    EXPECT_NEAR(got.y, want.y, 1e-12) << what;
    EXPECT_NEAR(got.z, want.z, 1e-12) << what;
}

struct ThrusterCase {
    VECTOR3 pos, dir;
    double thrust;
};
// Listed in the order of the vessel's thruster list, so index 12 is the main engine. The first
// twelve form consecutive pairs with opposite positions and opposite directions, so that their
// forces cancel and their torques add. In the first pair, 50 along +Z at y -1 and 50 along -Z at y
// 1 give no net push but a turning moment of 100 about X.
const ThrusterCase kThrusters[13] = {
    {{{0, -1, 0}}, {{0, 0, 1}}, 50},  {{{0, 1, 0}}, {{0, 0, -1}}, 50}, {{{0, -1, 0}}, {{0, 0, -1}}, 50},
    {{{0, 1, 0}}, {{0, 0, 1}}, 50},   {{{0, -1, 0}}, {{1, 0, 0}}, 50}, {{{0, 1, 0}}, {{-1, 0, 0}}, 50},
    {{{0, -1, 0}}, {{-1, 0, 0}}, 50}, {{{0, 1, 0}}, {{1, 0, 0}}, 50},  {{{1, 0, 0}}, {{0, 0, 1}}, 50},
    {{{-1, 0, 0}}, {{0, 0, -1}}, 50}, {{{1, 0, 0}}, {{0, 0, -1}}, 50}, {{{-1, 0, 0}}, {{0, 0, 1}}, 50},
    {{{0, 0, 0}}, {{0, 0, 1}}, 200},
};

}  // namespace

TEST_F(mq36_test, PhysicalParametersMeshAndFullTank) {
    fleet::Vessel* sat = SpawnSat();
    // A null vessel would be dereferenced by the lines below, so this ends the test instead of
    // recording a failure and going on.
    ASSERT_NE(sat, nullptr);
    EXPECT_DOUBLE_EQ(sat->size, 10);
    EXPECT_DOUBLE_EQ(sat->empty_mass, 12500);
    ExpectVec(sat->pmi, _V(13, 13, 3), "PMI");
    ExpectVec(sat->cross_sections, _V(30, 30, 10), "cross sections");
    EXPECT_EQ(sat->cw(), (std::array<double, 4>{0.3, 0.3, 0.1, 0.3}));
    ExpectVec(sat->rot_drag(), _V(1, 1, 2), "rot drag");
    ExpectVec(sat->touchdown()[0], _V(0, -2, 5), "touchdown 1");
    ExpectVec(sat->touchdown()[1], _V(-2, -2, -5), "touchdown 2");
    ExpectVec(sat->touchdown()[2], _V(2, -2, -5), "touchdown 3");
    ExpectVec(sat->camera_offset(), _V(0, 3, -4), "camera");

    // The size has to be right before element 0 is read; the tank list below is guarded the same
    // way.
    ASSERT_EQ(sat->meshes.size(), 1u);
    EXPECT_EQ(sat->meshes[0].name, "mq36/mq36");
    EXPECT_EQ(sat->meshes[0].visibility, MESHVIS_ALWAYS);

    ASSERT_EQ(sat->tanks.size(), 1u);
    EXPECT_DOUBLE_EQ(sat->tanks[0]->maxmass, 1000);
    EXPECT_DOUBLE_EQ(sat->tanks[0]->mass, 1000);
    EXPECT_DOUBLE_EQ(sat->tanks[0]->efficiency, 1);
    // Total mass is empty mass plus propellant, 12500 + 1000 = 13500, so a tank that is not
    // counted fails here even if its own fields are right.
    EXPECT_DOUBLE_EQ(sat->Mass(), 13500);
}

TEST_F(mq36_test, ThirteenThrustersOnTheOneTank) {
    fleet::Vessel* sat = SpawnSat();
    ASSERT_EQ(sat->thrusters.size(), 13u);
    for (size_t i = 0; i < 13; ++i) {
        const fleet::Thruster& t = *sat->thrusters[i];
        // Labels count from 1 while the table counts from 0: a failure for "thruster 13" concerns
        // kThrusters[12].
        const std::string what = "thruster " + std::to_string(i + 1);
        ExpectVec(t.pos, kThrusters[i].pos, what);
        ExpectVec(t.dir, kThrusters[i].dir, what);
        EXPECT_DOUBLE_EQ(t.maxth0, kThrusters[i].thrust) << what;
        EXPECT_DOUBLE_EQ(t.isp0, 2800) << what;
        EXPECT_DOUBLE_EQ(t.isp_ref, 0) << what;
        EXPECT_DOUBLE_EQ(t.p_ref, 101400) << what;
        // Compared by address: the thruster must draw on this vessel's own tank object, not on
        // another with equal values.
        EXPECT_EQ(t.tank, sat->tanks[0].get()) << what;
    }
}

TEST_F(mq36_test, SevenThrusterGroups) {
    fleet::Vessel* sat = SpawnSat();
    // type -> thruster indices (0-based; 12 is the main engine)
    const std::map<int, std::vector<int>> groups = {
        {THGROUP_ATT_PITCHUP, {0, 1}},  {THGROUP_ATT_PITCHDOWN, {2, 3}}, {THGROUP_ATT_BANKLEFT, {4, 5}},
        {THGROUP_ATT_BANKRIGHT, {6, 7}}, {THGROUP_ATT_YAWLEFT, {8, 9}},   {THGROUP_ATT_YAWRIGHT, {10, 11}},
        {THGROUP_MAIN, {12}},
    };
    // Walks through the host's whole range of group types rather than just the expected ones, so
    // that a surplus group fails as surely as a missing one.
    for (int type = 0; type < fleet::kGroupTypes; ++type) {
        const fleet::ThrusterGroup& g = sat->groups[type];
        auto it = groups.find(type);
        if (it == groups.end()) {
            EXPECT_FALSE(g.exists) << "unexpected group type " << type;
            continue;
        }
        ASSERT_TRUE(g.exists) << "group type " << type;
        // The inner loop indexes g.thrusters up to the expected size, so the sizes must match
        // first. Members are then compared by address and in order.
        ASSERT_EQ(g.thrusters.size(), it->second.size()) << "group type " << type;
        for (size_t k = 0; k < it->second.size(); ++k)
            EXPECT_EQ(g.thrusters[k], sat->thrusters[it->second[k]].get()) << "group type " << type;
    }
}

TEST_F(mq36_test, FlamesOnOddAttitudeThrustersAndMainEngineOnly) {
    fleet::Vessel* sat = SpawnSat();
    // The total agrees with the table below: four thrusters with 4 flames, two with 2, and 4 on
    // the main engine make 24. It also guards the fixed indices 10 and 23 used at the end.
    ASSERT_EQ(sat->exhausts.size(), 24u);
    // flames per thruster (attitude 1..12, main)
    const int expected[13] = {4, 0, 4, 0, 4, 0, 4, 0, 2, 0, 2, 0, 4};
    int count[13] = {};
    for (const fleet::Exhaust& e : sat->exhausts) {
        // A flame refers to its thruster by pointer, so the index has to be searched for. It stays
        // -1 if the pointer is none of this vessel's thrusters, and the ASSERT then ends the test
        // before count[-1] is touched.
        int idx = -1;
        for (int i = 0; i < 13; ++i)
            if (sat->thrusters[i].get() == e.thruster) idx = i;
        ASSERT_GE(idx, 0);
        ++count[idx];
        EXPECT_DOUBLE_EQ(e.lscale, 1.5);
        EXPECT_DOUBLE_EQ(e.wscale, 0.05);
        EXPECT_TRUE(e.has_pos);
        EXPECT_NE(e.tex, nullptr);
        // One texture handle serves all the flames; the first flame's is the reference.
        EXPECT_EQ(e.tex, sat->exhausts[0].tex);
    }
    for (int i = 0; i < 13; ++i) EXPECT_EQ(count[i], expected[i]) << "thruster " << i + 1;

    // The flames of attitude 5 point both ways; the main engine's point aft.
    const fleet::Exhaust& a5 = sat->exhausts[10];
    // Attitude 1 and 3 take the first eight flames, so indices 8 to 11 belong to attitude 5 and
    // index 10 is its third.
    EXPECT_EQ(a5.thruster, sat->thrusters[4].get());
    ExpectVec(a5.pos, _V(1.445, -1.7, -7.32), "attitude 5, third flame");
    ExpectVec(a5.dir, _V(0, -1, 0), "attitude 5, third flame");
    const fleet::Exhaust& main = sat->exhausts[23];
    ExpectVec(main.pos, _V(-2.023, -0.03, -7.47), "last main flame");
    ExpectVec(main.dir, _V(0, 0, -1), "last main flame");
}

// Every flame, in the order it is added: its thruster (1 to 12 attitude, 13 main), position and
// direction.
TEST_F(mq36_test, FlamePositionsAndDirectionsInOrder) {
    const VECTOR3 up = _V(0, 1, 0), down = _V(0, -1, 0), aft = _V(0, 0, -1);
    // Thruster numbers count from 1 here, hence the - 1 at the lookup. A flame's place and
    // direction are independent of its thruster's: attitude 1 pushes along +Z from (0, -1, 0), yet
    // its flames sit at z -7.32 and point up. Attitude 5 and 7 reuse the flame positions of 1 and
    // 3, one as the mirror image of the other in x.
    const struct {
        int thruster;
        VECTOR3 pos, dir;
    } flames[24] = {
        {1, {{1.445, 1.7, -7.32}}, up},       {1, {{-1.445, 1.7, -7.32}}, up},
        {1, {{1.389, 1.7, -7.32}}, up},       {1, {{-1.389, 1.7, -7.32}}, up},
        {3, {{1.445, -1.7, -7.32}}, down},    {3, {{-1.445, -1.7, -7.32}}, down},
        {3, {{1.389, -1.7, -7.32}}, down},    {3, {{-1.389, -1.7, -7.32}}, down},
        {5, {{-1.445, 1.7, -7.32}}, up},      {5, {{-1.389, 1.7, -7.32}}, up},
        {5, {{1.445, -1.7, -7.32}}, down},    {5, {{1.389, -1.7, -7.32}}, down},
        {7, {{1.445, 1.7, -7.32}}, up},       {7, {{1.389, 1.7, -7.32}}, up},
        {7, {{-1.445, -1.7, -7.32}}, down},   {7, {{-1.389, -1.7, -7.32}}, down},
        {9, {{-2.21, 0.03, -7.32}}, {{-1, 0, 0}}}, {9, {{-2.21, -0.03, -7.32}}, {{-1, 0, 0}}},
        {11, {{2.21, 0.03, -7.32}}, {{1, 0, 0}}},  {11, {{2.21, -0.03, -7.32}}, {{1, 0, 0}}},
        {13, {{2.023, 0.03, -7.47}}, aft},    {13, {{2.023, -0.03, -7.47}}, aft},
        {13, {{-2.023, 0.03, -7.47}}, aft},   {13, {{-2.023, -0.03, -7.47}}, aft},
    };
    fleet::Vessel* sat = SpawnSat();
    ASSERT_EQ(sat->exhausts.size(), 24u);
    ASSERT_EQ(sat->thrusters.size(), 13u);
    for (size_t i = 0; i < 24; ++i) {
        const fleet::Exhaust& e = sat->exhausts[i];
        const std::string what = "flame " + std::to_string(i + 1);
        EXPECT_EQ(e.thruster, sat->thrusters[flames[i].thruster - 1].get()) << what;
        ExpectVec(e.pos, flames[i].pos, what);
        ExpectVec(e.dir, flames[i].dir, what);
    }
}

TEST_F(mq36_test, CapturePointsMq1AndMq2AreFreeChildPoints) {
    fleet::Vessel* sat = SpawnSat();
    EXPECT_TRUE(sat->parent_points.empty());
    ASSERT_EQ(sat->child_points.size(), 2u);
    // The directions are expected as given, not normalised: (0.866, 0.5, 0) has length of about
    // 0.99998, and scaling it to 1 would shift x by about 2e-5, far outside ExpectVec's tolerance.
    struct {
        const char* id;
        VECTOR3 pos, dir;
    } want[2] = {{"MQ1", kPoints[0], _V(-0.866, 0.5, 0)}, {"MQ2", kPoints[1], _V(0.866, 0.5, 0)}};
    for (int i = 0; i < 2; ++i) {
        const fleet::Attachment& a = *sat->child_points[i];
        EXPECT_EQ(a.id, want[i].id);
        ExpectVec(a.pos, want[i].pos, a.id);
        ExpectVec(a.dir, want[i].dir, a.id);
        ExpectVec(a.rot, _V(0, 0, 1), a.id);
        EXPECT_FALSE(a.loose);
        EXPECT_EQ(a.peer, nullptr);
    }
    // Emptiness is checked again after the simulation has run, because code that works step by
    // step could attach something that a fresh vessel does not show.
    fleet::run(1.0);
    EXPECT_EQ(HeldAt(sat, 0), nullptr);
    EXPECT_EQ(HeldAt(sat, 1), nullptr);
}

TEST_F(mq36_test, AnimationStructure) {
    fleet::Vessel* sat = SpawnSat();
    ASSERT_EQ(sat->animations.size(), static_cast<size_t>(kAnimationCount));
    const size_t components[kAnimationCount] = {5, 3, 1, 1, 1, 2, 1, 1, 1, 1};
    for (int a = 0; a < kAnimationCount; ++a) {
        EXPECT_EQ(sat->animations[a].components.size(), components[a]) << "animation " << a;
        EXPECT_DOUBLE_EQ(sat->animations[a].initial, 0) << "animation " << a;
        EXPECT_DOUBLE_EQ(sat->animations[a].state, 0) << "animation " << a;
    }
    // These form a chain: azimuth rides on the deploy pivot and elevation rides on azimuth, so a
    // motion carries along whatever lies further out. Components are found by position in their
    // animation, which makes the order in which they are added part of what is tested.
    const fleet::Component* pivot = sat->animations[kAnimHgaDeploy].components[0];
    const fleet::Component* az = sat->animations[kAnimHgaAz].components[0];
    const fleet::Component* el = sat->animations[kAnimHgaEl].components[0];
    const fleet::Component* mount = sat->animations[kAnimSolarRot].components[0];
    // state0 and state1 bound the stretch of the animation in which a component moves. The arms
    // are done at 0.2 and the pivot starts at 0.4, so neither moves in between; at 0.7 the pivot
    // is halfway, (0.7 - 0.4) / 0.6 = 0.5.
    EXPECT_DOUBLE_EQ(pivot->state0, 0.4);
    EXPECT_DOUBLE_EQ(pivot->state1, 1.0);
    EXPECT_EQ(pivot->parent, nullptr);
    // A transform of mesh 0 that lists no group (not a null list, which is the whole mesh).
    ASSERT_NE(pivot->trans, nullptr);
    EXPECT_EQ(pivot->trans->mesh, 0u);
    EXPECT_NE(pivot->trans->grp, nullptr);
    EXPECT_EQ(pivot->trans->ngrp, 0u);
    EXPECT_EQ(az->parent, pivot);
    EXPECT_EQ(el->parent, az);
    for (int arm = 1; arm <= 2; ++arm) {
        const fleet::Component* c = sat->animations[kAnimHgaDeploy].components[arm];
        EXPECT_DOUBLE_EQ(c->state0, 0.0);
        EXPECT_DOUBLE_EQ(c->state1, 0.2);
        EXPECT_EQ(c->parent, nullptr);
    }
    EXPECT_EQ(mount->parent, nullptr);
    // With the mount as parent, turning it swings the panels along, however far they are deployed.
    for (const fleet::Component* panel : sat->animations[kAnimSolarDeploy].components) EXPECT_EQ(panel->parent, mount);
}

// Two satellites share the class's transforms; deleting one leaves the other's intact.
TEST_F(mq36_test, SatellitesShareTransformsAndSurviveEachOther) {
    fleet::Vessel* a = Spawn("A", "mq36", _V(7e6, 0, 0));
    fleet::Vessel* b = Spawn("B", "mq36", _V(7e6, 100, 0));
    ASSERT_EQ(a->components.size(), b->components.size());
    // Equal addresses, not just equal values: a vessel that freed its transforms on deletion would
    // take them from the others too.
    for (size_t i = 0; i < a->components.size(); ++i) EXPECT_EQ(a->components[i]->trans, b->components[i]->trans);

    ASSERT_TRUE(fleet::delete_vessel(Handle(a)));
    // Created after A is gone, so C covers new vessels while B covers one that was already there.
    fleet::Vessel* c = Spawn("C", "mq36", _V(7e6, 200, 0));
    b->iface->SetAnimation(kAnimLouvres, 1.0);
    c->iface->SetAnimation(kAnimLouvres, 1.0);
    fleet::step();
    for (const fleet::Vessel* v : {b, c}) {
        // An unmoved group would have trace 3, so a trace of 1 shows that the animation still
        // works through the shared transforms.
        const fleet::Affine t = v->GroupTransform(0, 19);
        // 90 degrees about X: trace 1 + 0 + 0
        EXPECT_NEAR(t.R.m11 + t.R.m22 + t.R.m33, 1.0, 1e-6) << v->name;
    }
}
