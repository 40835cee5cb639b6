// The proximity scan: tank capture at "MQ1" and "MQ2" with the propellant top-up, and the
// hatch triggers.
#include "mq36_fixture.h"

using namespace mq36test;

namespace {

constexpr int kMq1 = 0, kMq2 = 1;
const VECTOR3 kNudge = {{0.1, 0, 0}};

}  // namespace

// The first frame after creation reads child points, the second the points to a parent: a
// tank point closer than 0.5 m is captured on the second frame; one exactly 0.5 m away never.
TEST_F(mq36_test, CaptureWithinHalfAMetreOnTheNextToParentFrame) {
    const struct {
        double offset;
        bool captured;
    } cases[] = {{0.49, true}, {0.5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        ResetWorld();
        fleet::Vessel* sat = SpawnSat();
        SetPropellant(sat, 200);
        fleet::Vessel* tank = TankWithMqtAt("TANK", PointGlobal(sat, kMq1) + _V(c.offset, 0, 0));
        fleet::step();
        EXPECT_EQ(HeldAt(sat, kMq1), nullptr) << "captured on a child-point frame";
        fleet::step();
        fleet::step();
        fleet::step();
        if (c.captured) {
            EXPECT_EQ(HeldAt(sat, kMq1), tank);
            EXPECT_EQ(tank->Parent(), sat);
            EXPECT_DOUBLE_EQ(Propellant(sat), 700);
            // the host snapped the tank's point onto MQ1
            EXPECT_LT(length(Global(tank, kTankMqtPos) - PointGlobal(sat, kMq1)), 1e-6);
        } else {
            EXPECT_EQ(HeldAt(sat, kMq1), nullptr);
            EXPECT_EQ(tank->Parent(), nullptr);
            EXPECT_DOUBLE_EQ(Propellant(sat), 200);
        }
        EXPECT_EQ(HeldAt(sat, kMq2), nullptr);
    }
}

TEST_F(mq36_test, TopUpAddsHalfATankUpToFull) {
    const struct {
        double before, after;
    } cases[] = {{700, 1000}, {200, 700}, {500, 1000}, {499, 999}, {0, 500}, {1000, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        ResetWorld();
        fleet::Vessel* sat = SpawnSat();
        SetPropellant(sat, c.before);
        TankWithMqtAt("TANK", PointGlobal(sat, kMq1) + kNudge);
        fleet::step();
        fleet::step();
        ASSERT_NE(HeldAt(sat, kMq1), nullptr);
        EXPECT_DOUBLE_EQ(Propellant(sat), c.after);
    }
}

// Only a point whose id begins with "MQT" (case-sensitive) makes a vessel a tank item.
TEST_F(mq36_test, OnlyMqtPointsAreCaptured) {
    const struct {
        const char* id;
        bool captured;
    } cases[] = {{"MQT", true}, {"MQTANK2", true}, {"mqt", false}, {"MQ", false}, {"GS", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        ResetWorld();
        fleet::Vessel* sat = SpawnSat();
        // a tank item whose own points are far from the satellite's
        fleet::Vessel* item = Spawn("ITEM", "mq36/tank", sat->pos + _V(0, 8, 0));
        item->iface->CreateAttachment(true, Local(item, PointGlobal(sat, kMq1) + kNudge), _V(0, 0, -1), _V(0, 1, 0), c.id);
        for (int i = 0; i < 4; ++i) fleet::step();
        EXPECT_EQ(HeldAt(sat, kMq1) == item, c.captured);
    }
}

// A tank still held by another vessel is left alone even 0.1 m from MQ1; released, it is taken.
TEST_F(mq36_test, HeldTankIsCapturedOnlyOnceReleased) {
    fleet::Vessel* sat = SpawnSat();
    SetPropellant(sat, 300);
    fleet::Vessel* tank = TankWithMqtAt("TANK", PointGlobal(sat, kMq1) + kNudge);
    // The holder keeps the tank by its GS point where it already is.
    fleet::Vessel* holder = Spawn("HOLDER", "mq36/tank", tank->pos + _V(0, 1.4, 0));
    const VECTOR3 gs = Global(tank, _V(0, 0.4, 0));
    ATTACHMENTHANDLE hold = holder->iface->CreateAttachment(false, Local(holder, gs), _V(0, -1, 0), _V(0, 0, 1), "HOLD");
    ASSERT_TRUE(holder->iface->AttachChild(Handle(tank), hold, tank->iface->GetAttachmentHandle(true, kTankGs)));
    ASSERT_EQ(tank->Parent(), holder);

    for (int i = 0; i < 6; ++i) fleet::step();
    EXPECT_EQ(HeldAt(sat, kMq1), nullptr);
    EXPECT_EQ(tank->Parent(), holder);
    EXPECT_DOUBLE_EQ(Propellant(sat), 300);

    ASSERT_TRUE(holder->iface->DetachChild(hold, 0.0));
    ASSERT_LT(length(Global(tank, kTankMqtPos) - PointGlobal(sat, kMq1)), 0.5);
    fleet::step();
    fleet::step();
    EXPECT_EQ(HeldAt(sat, kMq1), tank);
    EXPECT_DOUBLE_EQ(Propellant(sat), 800);
}

// Two tanks in reach at once: the first in vessel order goes to MQ1 in one frame, the second
// to MQ2 on the next frame that reads points to a parent. A third tank at the occupied MQ1 is
// passed over, so a trigger held by a vessel after it still acts.
TEST_F(mq36_test, SecondTankGoesToMq2OnALaterFrame) {
    fleet::Vessel* sat = SpawnSat();
    SetPropellant(sat, 100);
    fleet::Vessel* a = TankWithMqtAt("A", PointGlobal(sat, kMq1) + kNudge);
    fleet::Vessel* b = TankWithMqtAt("B", PointGlobal(sat, kMq2) + kNudge);
    fleet::Vessel* c = TankWithMqtAt("C", PointGlobal(sat, kMq1) - kNudge);
    fleet::Vessel* d = Spawn("D", "mq36/tank", sat->pos + _V(0, 6, 0));
    MovePoint(d, kTankGs, PointGlobal(sat, 3));
    fleet::step();
    fleet::step();
    EXPECT_EQ(HeldAt(sat, kMq1), a);
    EXPECT_EQ(HeldAt(sat, kMq2), nullptr);
    EXPECT_DOUBLE_EQ(Propellant(sat), 600);
    EXPECT_EQ(HatchStatus(1), 0);
    fleet::step();
    fleet::step();
    EXPECT_EQ(HeldAt(sat, kMq2), b);
    EXPECT_DOUBLE_EQ(Propellant(sat), 1000);
    EXPECT_EQ(HatchStatus(1), 0);
    fleet::step();
    fleet::step();
    EXPECT_EQ(HatchStatus(1), 1);
    EXPECT_EQ(c->Parent(), nullptr);
    EXPECT_EQ(HeldAt(sat, kMq1), a);
}

// Vessels whose centres are 20 m away are scanned; 20.01 m away they are not.
TEST_F(mq36_test, ScanReachesTwentyMetresInclusive) {
    const struct {
        double distance;
        bool captured;
    } cases[] = {{20.0, true}, {20.01, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        ResetWorld();
        fleet::Vessel* sat = SpawnSat();
        fleet::Vessel* tank = Spawn("TANK", "mq36/tank", sat->pos + _V(c.distance, 0, 0));
        MovePoint(tank, kTankMqt, PointGlobal(sat, kMq1) + kNudge);   // a long reach back to MQ1
        for (int i = 0; i < 4; ++i) fleet::step();
        EXPECT_EQ(HeldAt(sat, kMq1) == tank, c.captured);
    }
}

// When the host refuses the attachment (the tank item holds the satellite itself, so it would
// become its own ancestor), no propellant is added.
TEST_F(mq36_test, RefusedCaptureAddsNoPropellant) {
    fleet::Vessel* sat = SpawnSat();
    SetPropellant(sat, 200);
    fleet::Vessel* tank = Spawn("TANK", "mq36/tank", sat->pos + _V(0, 6, 0));
    ATTACHMENTHANDLE hold = tank->iface->CreateAttachment(false, _V(0, -0.5, 0), _V(0, -1, 0), _V(0, 0, 1), "HOLD");
    ATTACHMENTHANDLE sat_point = sat->iface->CreateAttachment(true, _V(0, 5.5, 0), _V(0, 1, 0), _V(0, 0, 1), "TOP");
    ASSERT_TRUE(tank->iface->AttachChild(Handle(sat), hold, sat_point));
    ASSERT_EQ(sat->Parent(), tank);
    MovePoint(tank, kTankMqt, PointGlobal(sat, kMq1) + kNudge);

    for (int i = 0; i < 6; ++i) fleet::step();
    EXPECT_EQ(HeldAt(sat, kMq1), nullptr);
    EXPECT_EQ(tank->Parent(), nullptr);
    EXPECT_DOUBLE_EQ(Propellant(sat), 200);
}

// A point held at the left opening trigger opens hatch 3 on one frame that reads its kind of
// point and hatch 4 on the next such frame; then it has nothing left to do.
TEST_F(mq36_test, OpeningTriggerOpensOuterThenInnerHatch) {
    const struct {
        const char* kind;
        bool child_point;
        int first_frame;   // the first frame that reads this kind of point
    } cases[] = {{"point to a parent", false, 2}, {"child point", true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ResetWorld();
        fleet::Vessel* sat = SpawnSat();
        fleet::Vessel* item = Spawn("ITEM", "mq36/tank", sat->pos + _V(0, 6, 0));
        const VECTOR3 g2 = PointGlobal(sat, 2);
        if (c.child_point)
            item->iface->CreateAttachment(false, Local(item, g2), _V(0, 1, 0), _V(0, 0, 1), "HAND");
        else
            MovePoint(item, kTankGs, g2);
        for (int frame = 1; frame <= 7; ++frame) {
            fleet::step();
            const int opened = frame < c.first_frame ? 0 : frame < c.first_frame + 2 ? 1 : 2;
            EXPECT_EQ(HatchStatus(3), opened >= 1 ? 1 : 0) << "frame " << frame;
            EXPECT_EQ(HatchStatus(4), opened >= 2 ? 1 : 0) << "frame " << frame;
            EXPECT_EQ(HatchStatus(1) + HatchStatus(2), 0) << "frame " << frame;
        }
    }
}

// A closing trigger acts only on a fully open hatch: held at trigger 4 while hatch 3 opens,
// it closes the hatch on the first frame of its kind after the hatch reached status 2.
TEST_F(mq36_test, ClosingTriggerWaitsForTheOpenHatch) {
    fleet::Vessel* sat = LoadSat("HTCH 0 0 0 0 0 0 1 0.5");
    fleet::Vessel* item = Spawn("ITEM", "mq36/tank", sat->pos + _V(0, 6, 0));
    MovePoint(item, kTankGs, PointGlobal(sat, 4));
    const double dt = 0.3125;   // 0.0625 per frame
    for (int frame = 1; frame <= 8; ++frame) {
        fleet::step(dt);
        EXPECT_EQ(HatchStatus(3), 1) << "frame " << frame;
        EXPECT_DOUBLE_EQ(Anim(sat, HatchAnim(3)), 0.5 + 0.0625 * frame) << "frame " << frame;
    }
    fleet::step(dt);   // passes 1: open; a child-point frame
    EXPECT_EQ(HatchStatus(3), 2);
    fleet::step(dt);   // reads points to a parent: closes, and starts moving at once
    EXPECT_EQ(HatchStatus(3), 3);
    EXPECT_DOUBLE_EQ(Anim(sat, HatchAnim(3)), 0.9375);
    EXPECT_EQ(HatchStatus(1) + HatchStatus(2) + HatchStatus(4), 0);
}

// One action a frame, the first in vessel order, then point order, then test order.
TEST_F(mq36_test, OnlyTheFirstActionInAFrame) {
    struct Placement {
        int vessel;   // 0 or 1, in creation order
        int point;    // the tank point moved
        int trigger;  // the satellite's reference point it is held at
    };
    const struct {
        const char* name;
        std::vector<Placement> placements;
        std::vector<int> order;   // hatches in the order they start opening
    } cases[] = {
        {"vessel order", {{0, kTankGs, 3}, {1, kTankGs, 2}}, {1, 2, 3, 4}},
        {"point order", {{0, kTankMqt, 2}, {0, kTankGs, 3}}, {3, 4, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetWorld();
        fleet::Vessel* sat = SpawnSat();
        fleet::Vessel* items[2] = {Spawn("I0", "mq36/tank", sat->pos + _V(0, 6, 0)),
                                   Spawn("I1", "mq36/tank", sat->pos + _V(0, -6, 0))};
        for (const Placement& p : c.placements) MovePoint(items[p.vessel], p.point, PointGlobal(sat, p.trigger));
        fleet::step();
        for (size_t k = 0; k < c.order.size(); ++k) {
            fleet::step();   // a frame that reads points to a parent
            for (size_t j = 0; j < c.order.size(); ++j)
                EXPECT_EQ(HatchStatus(c.order[j]), j <= k ? 1 : 0) << "after action " << k + 1 << ", hatch " << c.order[j];
            fleet::step();   // child points: nothing
        }
    }
}

// With every hatch open, a point held at a closing trigger closes that trigger's hatch alone;
// the reach is under 0.3 m.
TEST_F(mq36_test, EachClosingTriggerClosesItsOwnHatch) {
    const struct {
        int trigger;   // the satellite's reference point
        double offset; // how far off it the point is held, along Z
        int hatch;     // the hatch that closes, 0: none
    } cases[] = {
        {4, 0, 3}, {5, 0, 4}, {6, 0, 1}, {7, 0, 2}, {6, 0.29, 1}, {6, 0.31, 0}, {7, -0.31, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("trigger " + std::to_string(c.trigger) + " offset " + std::to_string(c.offset));
        ResetWorld();
        fleet::Vessel* sat = LoadSat("HTCH 2 1.0 2 1.0 2 1.0 2 1.0");
        fleet::Vessel* item = Spawn("ITEM", "mq36/tank", sat->pos + _V(0, 6, 0));
        MovePoint(item, kTankGs, PointGlobal(sat, c.trigger) + _V(0, 0, c.offset));
        for (int i = 0; i < 4; ++i) fleet::step();
        for (int n = 1; n <= 4; ++n) EXPECT_EQ(HatchStatus(n), n == c.hatch ? 3 : 2) << "hatch " << n;
    }
}
