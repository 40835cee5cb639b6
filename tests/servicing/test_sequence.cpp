// The servicing sequence from the shipped scenario, flown with the keys a user presses: EV1
// takes the tank from the carrier's bay to the satellite, opens a hatch and leaves at the
// airlock. A save and reload halfway must give the same picture.
#include <cmath>
#include <string>

#include "servicing_fixture.h"

namespace {

// The satellite's animation that turns this mesh group (its hatches are found by their groups).
int AnimationOfGroup(const fleet::Vessel* v, UINT group) {
    for (std::size_t i = 0; i < v->animations.size(); ++i)
        for (const fleet::Component* c : v->animations[i].components)
            if (c->trans && c->trans->mesh == 0 && c->trans->grp)
                for (UINT g = 0; g < c->trans->ngrp; ++g)
                    if (c->trans->grp[g] == group) return static_cast<int>(i);
    return -1;
}

// What a reload has to bring back. Positions are taken in the carrier's frame, since the scene
// moves on along its orbit in the frame after the reload.
struct Picture {
    VECTOR3 ev1_pos, tank_pos;
    MATRIX3 ev1_R, tank_R;
    double pose[6];
    bool helmet_light, helmet_beacon, bay_light, bay_beacon;
    bool tank_in_hand;
};

}  // namespace

class servicing_Sequence : public ServicingTest {
protected:
    static VECTOR3 Hand(fleet::Vessel* v) { return PointGlobal(*v->child_points[0]); }
    static VECTOR3 TankPoint(fleet::Vessel*) { return PointGlobal(*fleet::vessel("TANK1")->parent_points[0]); }
    static VECTOR3 Centre(fleet::Vessel* v) { return v->pos; }
    // Targets, read afresh: the whole scene drifts along its orbit while EV1 works.
    static VECTOR3 TankHandle() { return PointGlobal(*fleet::vessel("TANK1")->parent_points[1]); }
    static VECTOR3 Mq1() { return PointGlobal(*fleet::vessel("MQ36")->child_points[0]); }
    static VECTOR3 Trigger() { return Global(fleet::vessel("MQ36"), _V(-1.762, 1.357, -6.913)); }
    static VECTOR3 Port() {
        const fleet::Vessel* airlock = fleet::vessel("AIRLOCK");
        return Global(airlock, airlock->docks[0]->pos);
    }

    static Picture Take() {
        fleet::Vessel* ev1 = fleet::vessel("EV1");
        fleet::Vessel* tank = fleet::vessel("TANK1");
        fleet::Vessel* sm1 = fleet::vessel("SM1");
        Picture p{};
        p.ev1_pos = tmul(sm1->R, ev1->pos - sm1->pos);
        p.ev1_R = ev1->R;
        p.tank_pos = tmul(sm1->R, tank->pos - sm1->pos);
        p.tank_R = tank->R;
        for (int i = 0; i < 6; ++i) p.pose[i] = ev1->animations[i].state;
        p.helmet_light = ev1->lights[0]->IsActive();
        p.helmet_beacon = ev1->beacons[0]->active;
        p.bay_light = sm1->lights[0]->IsActive();
        p.bay_beacon = sm1->beacons[0]->active;
        p.tank_in_hand = tank->parent_points[1]->peer == ev1->child_points[0].get();
        return p;
    }
};

TEST_F(servicing_Sequence, CarriesTheTankToTheSatelliteOpensAHatchAndLeaves) {
    std::string err;
    ASSERT_TRUE(fleet::load_scenario_file(fleet::resolve_scenario("servicing/tank_service.scn"), &err)) << err;
    fleet::Vessel* sm1 = fleet::vessel("SM1");
    fleet::Vessel* tank = fleet::vessel("TANK1");
    fleet::Vessel* sat = fleet::vessel("MQ36");
    ASSERT_NE(sm1, nullptr);
    ASSERT_NE(tank, nullptr);
    ASSERT_NE(sat, nullptr);
    ASSERT_NE(fleet::vessel("AIRLOCK"), nullptr);
    ASSERT_EQ(tank->parent_points[0]->peer, sm1->child_points[0].get());   // latched at tank point 1
    ASSERT_EQ(sat->child_points[0]->id, "MQ1");
    ASSERT_EQ(sat->child_points[0]->peer, nullptr);
    ASSERT_NEAR(sat->tanks[0]->mass, 300, 1e-6);
    const int hatch3 = AnimationOfGroup(sat, 3);
    ASSERT_GE(hatch3, 0);
    fleet::step();

    // The carrier lights its bay and sends out EV1.
    ASSERT_EQ(fleet::focus(), Handle(sm1));
    ASSERT_EQ(fleet::send_key(OAPI_KEY_B), 1);
    ASSERT_EQ(fleet::send_key(OAPI_KEY_J), 1);
    fleet::Vessel* ev1 = fleet::vessel("EV1");
    ASSERT_NE(ev1, nullptr);
    EXPECT_EQ(ev1->parent_points[0]->peer, sm1->child_points[3].get());
    EXPECT_FALSE(HudHas("[J] = Spawn EV1 Astronaut"));

    // EV1 turns a quarter turn on its point to face the tank, switches its light on, raises
    // its arm a little and moves until its hand is at the tank's handle.
    fleet::set_focus(Handle(ev1));
    fleet::step();
    ASSERT_EQ(fleet::send_key(OAPI_KEY_DIVIDE), 1);
    Frames(250, {OAPI_KEY_NUMPAD1});
    ASSERT_EQ(fleet::send_key(OAPI_KEY_DIVIDE), 1);
    EXPECT_VEC_NEAR(mul(ev1->R, _V(0, 0, 1)), _V(1, 0, 0), 1e-9);
    ASSERT_EQ(fleet::send_key(OAPI_KEY_B), 1);
    Frames(20, {OAPI_KEY_UP});
    MoveEv1(Hand, TankHandle);
    ASSERT_LT(Dist(Hand(ev1), TankHandle()), 0.3);

    // G: the tank leaves the bay point for the hand.
    ASSERT_EQ(fleet::send_key(OAPI_KEY_G), 1);
    EXPECT_EQ(tank->parent_points[1]->peer, ev1->child_points[0].get());
    EXPECT_EQ(tank->parent_points[0]->peer, nullptr);
    EXPECT_EQ(sm1->child_points[0]->peer, nullptr);
    EXPECT_TRUE(HudHas("[G] = Release"));

    // Halfway to MQ1, save and reload: EV1 on its point with its pose, the lights, the tank.
    MoveEv1(TankPoint, [ev1] { return (TankPoint(ev1) + Mq1()) * 0.5; });
    fleet::step();
    const Picture before = Take();
    ASSERT_TRUE(before.tank_in_hand);
    SaveAndReload();
    fleet::step();
    sm1 = fleet::vessel("SM1");
    tank = fleet::vessel("TANK1");
    sat = fleet::vessel("MQ36");
    ev1 = fleet::vessel("EV1");
    ASSERT_NE(ev1, nullptr);
    ASSERT_EQ(fleet::focus(), Handle(ev1));
    const Picture after = Take();
    EXPECT_VEC_NEAR(after.ev1_pos, before.ev1_pos, 1e-4);
    EXPECT_VEC_NEAR(after.tank_pos, before.tank_pos, 1e-3);
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(after.ev1_R.data[i], before.ev1_R.data[i], 1e-4) << i;
        EXPECT_NEAR(after.tank_R.data[i], before.tank_R.data[i], 1e-4) << i;
    }
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(after.pose[i], before.pose[i], 5e-5) << i;
    EXPECT_TRUE(after.helmet_light);
    EXPECT_TRUE(after.helmet_beacon);
    EXPECT_TRUE(after.bay_light);
    EXPECT_TRUE(after.bay_beacon);
    EXPECT_TRUE(after.tank_in_hand);
    EXPECT_EQ(ev1->parent_points[0]->peer, sm1->child_points[3].get());

    // On to MQ1; G lets go and the satellite takes the tank and its propellant.
    MoveEv1(TankPoint, Mq1);
    ASSERT_LT(Dist(TankPoint(ev1), Mq1()), 0.5);
    ASSERT_EQ(fleet::send_key(OAPI_KEY_G), 1);
    EXPECT_EQ(tank->parent_points[1]->peer, nullptr);
    Frames(3);
    EXPECT_EQ(tank->parent_points[0]->peer, sat->child_points[0].get());
    EXPECT_NEAR(sat->tanks[0]->mass, 800, 1e-6);
    EXPECT_TRUE(HudHas("[G] = Grapple"));

    // The hand brought to the trigger point behind hatch 3 opens it, over five seconds.
    MoveEv1(Hand, [ev1] { return Trigger() - mul(ev1->R, _V(0.5, 0, 0)); });
    ASSERT_EQ(sat->animations[hatch3].state, 0);
    fleet::hold_key(OAPI_KEY_NUMPAD3);
    int first_moving = -1, open = -1;
    for (int f = 0; f < 400 && open < 0; ++f) {
        fleet::step();
        if (f == 49) fleet::release_key(OAPI_KEY_NUMPAD3);   // 0.5 m: the hand is at the trigger
        const double s = sat->animations[hatch3].state;
        if (first_moving < 0 && s > 0) first_moving = f;
        if (s == 1.0) open = f;
    }
    fleet::release_all_keys();
    EXPECT_LT(Dist(Hand(ev1), Trigger()), 0.3);
    ASSERT_GE(first_moving, 0);
    ASSERT_GE(open, 0);
    EXPECT_NEAR((open - first_moving + 1) * 0.02, 5.0, 0.05);

    // At the airlock's port V ends the excursion; the carrier's J line is back.
    ASSERT_EQ(fleet::vessel("AIRLOCK")->docks.size(), 1u);
    MoveEv1(Centre, Port);
    ASSERT_LT(Dist(ev1->pos, Port()), 1.0);
    fleet::queue_key(OAPI_KEY_V);   // pressed within a frame; EV1 is removed at its end
    fleet::step();
    EXPECT_EQ(fleet::vessel("EV1"), nullptr);
    EXPECT_EQ(sm1->child_points[3]->peer, nullptr);
    fleet::set_focus(Handle(sm1));
    EXPECT_TRUE(HudHas("[J] = Spawn EV1 Astronaut"));
    EXPECT_EQ(tank->parent_points[0]->peer, sat->child_points[0].get());
}
