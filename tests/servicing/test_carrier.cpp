// The servicing carrier mq36_sm1: its bay, the payload latch and its message, the astronauts it
// sends out, its bay light, keys, HUD and state line.
#include <string>
#include <vector>

#include "servicing_fixture.h"

namespace {

// The carrier placed here has its tank points at (x ± 0.48, 0, 0) exactly, so that distances
// along y from them are exact.
const VECTOR3 kLatchCarrier = _V(7.0e6, -0.835, -3.978);

// The order is that of the carrier's child points, so a value serves directly as an index into
// child_points. The same numbers stand after the colon in the ATTACHED lines below: 0:2,SM1 puts
// an item on kPayload.
enum ChildPoint { kTank1, kTank2, kPayload, kEv1Point, kEv2Point };

// Builds one ship block of a scenario, at rest and unrotated. END follows `lines` directly, so
// each extra line passed in must carry its own newline, or END would run into it.
std::string Ship(const std::string& name, const std::string& cls, const VECTOR3& pos, const std::string& lines = "") {
    char rpos[128];
    std::snprintf(rpos, sizeof rpos, "  RPOS %.6f %.6f %.6f\n", pos.x, pos.y, pos.z);
    return name + ":" + cls + "\n  STATUS Orbiting Earth\n" + rpos + "  RVEL 0 0 0\n  AROT 0 0 0\n" + lines + "END\n";
}

// Wraps ship blocks in a complete scenario. The focus ship must be among them; with the default,
// keys sent after loading go to SM1 without a set_focus call.
std::string Scenario(const std::string& ships, const std::string& focus = "SM1") {
    return "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 51544.5\nEND_ENVIRONMENT\nBEGIN_FOCUS\n  Ship " + focus +
           "\nEND_FOCUS\nBEGIN_SHIPS\n" + ships + "END_SHIPS\n";
}

}  // namespace

class servicing_Carrier : public ServicingTest {
protected:
    fleet::Vessel* LatchCarrier() { return Spawn("SM1", "mq36_sm1", kLatchCarrier); }

    // A tank item whose "MQT" point lies at `target`.
    fleet::Vessel* TankAt(const std::string& name, const VECTOR3& target) {
        // The item point is known only once the vessel exists, so the tank is made 50 m above the
        // target and then moved. No step may run in between, or the carrier would see it at the
        // wrong place.
        fleet::Vessel* t = Spawn(name, "mq36/tank", target + _V(0, 50, 0));
        PlacePointAt(t, *t->parent_points[0], target);
        return t;
    }
    // Gives the bay or hand point that holds the item, or null while it is free. Point 0 is the
    // one the bay takes; on a tank, point 1 is the handle an astronaut grips.
    static fleet::Attachment* HolderOf(const fleet::Vessel* item, int point = 0) {
        return item->parent_points[point]->peer;
    }
    // Counts the notes of the whole simulation, not of one carrier, so tests that run several
    // cases reset between them.
    static std::size_t Notes() { return fleet::annotations().size(); }
};

TEST_F(servicing_Carrier, DefinesItsBayLightAndShape) {
    fleet::Vessel* c = Spawn("SM1", "mq36_sm1");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->size, 10);
    EXPECT_EQ(c->empty_mass, 5000);
    EXPECT_VEC_NEAR(c->pmi, _V(13, 13, 3), 0);
    EXPECT_VEC_NEAR(c->cross_sections, _V(40, 40, 20), 0);
    EXPECT_VEC_NEAR(c->camera_offset(), _V(0, 0, 2), 0);
    EXPECT_VEC_NEAR(c->rot_drag(), _V(1, 1, 1), 0);
    const VECTOR3 touchdown[3] = {_V(0, -2, 5), _V(-2, -2, -5), _V(2, -2, -5)};
    // A tolerance of 0 asks for exact equality: these are configured constants that should arrive
    // without any arithmetic.
    for (int i = 0; i < 3; ++i) EXPECT_VEC_NEAR(c->touchdown()[i], touchdown[i], 0);
    EXPECT_TRUE(c->tanks.empty());
    EXPECT_TRUE(c->thrusters.empty());
    ASSERT_EQ(c->meshes.size(), 1u);
    EXPECT_EQ(c->meshes[0].name, "mq36\\mq36_sm1");
    EXPECT_EQ(c->meshes[0].visibility, MESHVIS_EXTERNAL);

    struct Point {
        VECTOR3 pos, dir, rot;
        const char* id;
    };
    // Listed in ChildPoint order. The ids are the bay points' own and differ from the item ids
    // that the latch matches, such as MQT for a tank.
    const Point bay[] = {
        {_V(0.48, 0.835, 3.978), _V(0, 1, 0), _V(0, 0, 1), "TNK"},
        {_V(-0.48, 0.835, 3.978), _V(0, 1, 0), _V(0, 0, 1), "TNK"},
        {_V(0, 1.966, -3.741), _V(0, 1, 0), _V(0, 0, 1), "MQ"},
        {_V(-1.1, 0.7, 8.5), _V(0, 1, 0), _V(0, 0, -1), "FPD"},
        {_V(-0.2, 0.9, 8.6), _V(0, -1, 0), _V(0, 0, -1), "FPD"},
    };
    EXPECT_TRUE(c->parent_points.empty());
    // Must stop the test on a wrong count, since the loop below indexes five points.
    ASSERT_EQ(c->child_points.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        const fleet::Attachment& a = *c->child_points[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(a.id, bay[i].id);
        EXPECT_FALSE(a.loose);
        EXPECT_VEC_NEAR(a.pos, bay[i].pos, 0);
        EXPECT_VEC_NEAR(a.dir, bay[i].dir, 0);
        EXPECT_VEC_NEAR(a.rot, bay[i].rot, 0);
        EXPECT_EQ(a.peer, nullptr);
    }

    // The bay lamp sits high at the front of the bay and shines down and aft along it.
    ExpectLamp(c, {_V(0.06, 3.4, 12.3), _V(0, -0.259, -0.966), 200, 70, 90, 0.75});
}

// The item point must be strictly closer than 0.3 m to the bay point.
TEST_F(servicing_Carrier, LatchesATankOnlyWithinReach) {
    struct Case {
        double offset;
        bool latched;
    };
    // The two offsets bracket the limit: 0.29 m latches, and 0.3 m itself is already too far.
    for (const Case& k : {Case{0.29, true}, Case{0.3, false}}) {
        SCOPED_TRACE(k.offset);
        // Each case starts from an empty world; otherwise the tank and note of the first case
        // would still count in the second.
        fleet::reset();
        fleet::Vessel* c = LatchCarrier();
        const VECTOR3 tp1 = PointGlobal(*c->child_points[kTank1]);
        fleet::Vessel* t = TankAt("T", tp1 + _V(0, k.offset, 0));
        // Exact equality is needed for the 0.3 case. Tank point 1 has y = 0, so adding the offset
        // loses nothing; at another height rounding could turn 0.3 into slightly less and the tank
        // would latch.
        ASSERT_EQ(Dist(PointGlobal(*t->parent_points[0]), tp1), k.offset);
        fleet::step();
        EXPECT_EQ(HolderOf(t) == c->child_points[kTank1].get(), k.latched);
        EXPECT_EQ(Notes(), k.latched ? 1u : 0u);
    }
}

// Vessel centres exactly 20 m apart are examined; a little farther they are not.
TEST_F(servicing_Carrier, LatchesOnlyItemsWithinTwentyMetres) {
    struct Case {
        double range;
        bool latched;
    };
    for (const Case& k : {Case{20.0, true}, Case{20.01, false}}) {
        SCOPED_TRACE(k.range);
        fleet::reset();
        fleet::Vessel* c = LatchCarrier();
        // The boom's item point lies far from its centre, so the centre can be 20 m from the
        // carrier while the point is at the bay. This tests the range check apart from the 0.3 m
        // reach.
        fleet::Vessel* boom = Spawn("BOOM", "servicing_test/boom", kLatchCarrier + _V(0, 0, k.range));
        ASSERT_NE(boom, nullptr);
        ASSERT_EQ(Dist(c->pos, boom->pos), k.range);
        // Moving from 20.0 to 20.01 shifts the point by only 0.01 m, so in both cases it stays
        // well within the latch reach and only the centre distance can decide.
        ASSERT_LT(Dist(PointGlobal(*boom->parent_points[0]), PointGlobal(*c->child_points[kTank1])), 0.02);
        fleet::step();
        EXPECT_EQ(HolderOf(boom) != nullptr, k.latched);
    }
}

TEST_F(servicing_Carrier, DoesNotLatchAnItemStillHeldByAnAstronaut) {
    fleet::Vessel* c = LatchCarrier();
    // The hand position is worked back from here. The tank point sits at (0, 0, -0.6) on the tank
    // and the handle at (0, 0.4, 0), so the tank centre goes to tp1 + (0, 0.1, 0.6) and the hand
    // 0.4 m above that.
    const VECTOR3 tp1 = PointGlobal(*c->child_points[kTank1]);
    // A free EV1 whose hand holds the tank's handle while the tank point is 0.1 m from tank point 1.
    const VECTOR3 hand = tp1 + _V(0, 0.1, 0) - _V(0, 0, -0.6) + _V(0, 0.4, 0);
    // Subtracting the hand's offset on the astronaut puts the hand exactly on the tank's handle,
    // ready for the grab.
    fleet::Vessel* ev1 = Spawn("EV1", "mq36/ev1", hand - _V(0.2223, -0.2097, 0.36));
    fleet::Vessel* t = Spawn("T", "mq36/tank", hand - _V(0, 0.4, 0));
    // Keys go to the focus vessel, so the astronaut needs the focus for G to grab.
    fleet::set_focus(Handle(ev1));
    ASSERT_EQ(fleet::send_key(OAPI_KEY_G), 1);
    ASSERT_EQ(HolderOf(t, 1), ev1->child_points[0].get());
    // The tank point is within reach in all ten frames, so only the astronaut's hold keeps the
    // carrier from taking it.
    Frames(10);
    EXPECT_EQ(HolderOf(t, 0), nullptr);
    EXPECT_EQ(Notes(), 0u);

    ASSERT_EQ(fleet::send_key(OAPI_KEY_G), 1);   // release
    EXPECT_EQ(HolderOf(t, 1), nullptr);
    // Nothing has moved since the release, so a single step is enough for the latch.
    fleet::step();
    EXPECT_EQ(HolderOf(t, 0), c->child_points[kTank1].get());
    EXPECT_EQ(Notes(), 1u);
}

// Tank points take "MQT" items only, the payload point "SM" items only.
TEST_F(servicing_Carrier, MatchesItemIdsToBayPoints) {
    struct Case {
        const char* cls;
        ChildPoint at;
        bool latched;
    };
    // Two wrong pairings and two right ones. The right ones show that the refusals come from the
    // ids and not from the placing.
    const Case cases[] = {
        {"mq36/payload", kTank1, false},
        {"mq36/tank", kPayload, false},
        {"mq36/payload", kPayload, true},
        {"mq36/tank", kTank2, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.cls) + " at point " + std::to_string(k.at));
        fleet::reset();
        fleet::Vessel* c = LatchCarrier();
        fleet::Vessel* item = Spawn("ITEM", k.cls, kLatchCarrier + _V(0, 30, 0));
        // At 0.1 m the item is well inside the 0.3 m reach, which leaves the id as the only thing
        // that can prevent a latch.
        PlacePointAt(item, *item->parent_points[0], PointGlobal(*c->child_points[k.at]) + _V(0, 0.1, 0));
        Frames(3);
        EXPECT_EQ(HolderOf(item) == c->child_points[k.at].get(), k.latched);
        // No other bay point may take the item either. The tank points are 0.96 m apart, so an
        // item at one is out of reach of the other.
        for (const auto& p : c->child_points) {
            if (p.get() != c->child_points[k.at].get()) {
                EXPECT_EQ(p->peer, nullptr);
            }
        }
    }
}

TEST_F(servicing_Carrier, UsesTankPointTwoWhenOneIsTaken) {
    fleet::Vessel* c = LatchCarrier();
    fleet::Vessel* a = TankAt("A", PointGlobal(*c->child_points[kTank1]) + _V(0, 0.1, 0));
    fleet::step();
    ASSERT_EQ(HolderOf(a), c->child_points[kTank1].get());
    // B is put at the second point while A still holds the first, so the carrier must look past an
    // occupied point to find the free one.
    fleet::Vessel* b = TankAt("B", PointGlobal(*c->child_points[kTank2]) + _V(0, 0.1, 0));
    fleet::step();
    EXPECT_EQ(HolderOf(b), c->child_points[kTank2].get());
    EXPECT_EQ(HolderOf(a), c->child_points[kTank1].get());
}

TEST_F(servicing_Carrier, LatchesNothingWhenTheBayIsFull) {
    // Each ATTACHED line names the item's own point, then the carrier's point, so all three item
    // points are filled at load without any latching.
    LoadText(Scenario(Ship("SM1", "mq36_sm1", kLatchCarrier) +
                      Ship("A", "mq36/tank", kLatchCarrier, "  ATTACHED 0:0,SM1\n") +
                      Ship("B", "mq36/tank", kLatchCarrier, "  ATTACHED 0:1,SM1\n") +
                      Ship("P", "mq36/payload", kLatchCarrier, "  ATTACHED 0:2,SM1\n")));
    fleet::Vessel* c = fleet::vessel("SM1");
    for (int i : {kTank1, kTank2, kPayload}) ASSERT_NE(c->child_points[i]->peer, nullptr);
    // Both extra items are placed within reach and match the point's id, so occupancy is all that
    // can stop them.
    fleet::Vessel* tank = TankAt("C", PointGlobal(*c->child_points[kTank2]) + _V(0, 0.1, 0));
    fleet::Vessel* payload = Spawn("Q", "mq36/payload", kLatchCarrier + _V(0, 30, 0));
    PlacePointAt(payload, *payload->parent_points[0], PointGlobal(*c->child_points[kPayload]) + _V(0, 0.1, 0));
    Frames(5);
    EXPECT_EQ(HolderOf(tank), nullptr);
    EXPECT_EQ(HolderOf(payload), nullptr);
    // This also shows that attachments restored from a scenario post no message.
    EXPECT_EQ(Notes(), 0u);
}

// The message runs on system time: at 10x it still stays for just over two seconds.
TEST_F(servicing_Carrier, ShowsSecuredForJustOverTwoSystemSeconds) {
    // Both pairs give the same system time per frame: 0.02 / 1 and 0.2 / 10 are each 0.02 s. The
    // same frame counts therefore fit both cases, although ten times as much simulated time passes
    // in the second.
    struct Case {
        double accel, dt;
    };
    for (const Case& k : {Case{1, 0.02}, Case{10, 0.2}}) {
        SCOPED_TRACE(k.accel);
        fleet::reset();
        fleet::set_time_accel(k.accel);
        fleet::set_dt(k.dt);
        fleet::Vessel* c = LatchCarrier();
        TankAt("T", PointGlobal(*c->child_points[kTank1]) + _V(0, 0.1, 0));
        fleet::step();   // latch; the message is up from this step
        ASSERT_EQ(Notes(), 1u);
        // The reference is used only before the frames below, during which the note is removed.
        const fleet::Annotation& n = *fleet::annotations()[0];
        EXPECT_EQ(n.text, "SECURED");
        EXPECT_TRUE(n.exclusive);
        EXPECT_EQ(n.size, 1.0);
        EXPECT_VEC_NEAR(n.colour, _V(0.8, 0.7, 0.1), 0);
        EXPECT_EQ(n.x1, 0.468);
        EXPECT_EQ(n.y1, 0);
        EXPECT_EQ(n.x2, 0.66);
        EXPECT_EQ(n.y2, 0.05);
        Frames(98);   // 1.98 s of system time
        EXPECT_EQ(Notes(), 1u);
        Frames(2);    // 2.02 s
        EXPECT_EQ(Notes(), 0u);
        fleet::set_time_accel(1);
    }
}

// A second latch while the message is up replaces it; no note stays behind.
TEST_F(servicing_Carrier, SecondLatchReplacesTheMessage) {
    fleet::Vessel* c = LatchCarrier();
    TankAt("A", PointGlobal(*c->child_points[kTank1]) + _V(0, 0.1, 0));
    fleet::step();
    Frames(49);
    TankAt("B", PointGlobal(*c->child_points[kTank2]) + _V(0, 0.1, 0));
    fleet::step();
    // Without this check a failed second latch would go unnoticed, as the first message alone
    // would also give one note.
    ASSERT_NE(fleet::vessel("B")->parent_points[0]->peer, nullptr);
    ASSERT_EQ(Notes(), 1u);
    EXPECT_EQ(fleet::annotations()[0]->text, "SECURED");
    // By now 49 + 1 + 52 = 102 frames have passed since the first latch but only 52 since the
    // second. A timer restarted by the second latch would still show the note here.
    Frames(52);   // more than 2 s since the first latch: the timer runs from there
    EXPECT_EQ(Notes(), 0u);
    // A note whose handle was lost on replacement, or one posted again later, would show up over
    // this longer run.
    Frames(200);
    EXPECT_EQ(Notes(), 0u);
}

// An attachment the host refuses is no latch: no message, the bay point stays free.
TEST_F(servicing_Carrier, RefusedAttachmentShowsNoMessage) {
    // The carrier hangs from HOLDER, and HOLDER's own item point lies at the carrier's tank point
    // 1. Latching it would make the carrier the parent of its own parent.
    LoadText(Scenario(Ship("HOLDER", "servicing_test/holder", _V(kX, 0, 0)) +
                          Ship("SM1", "servicing_test/carrier_held", _V(kX, -5, 0), "  ATTACHED 0:0,HOLDER\n"),
                      "SM1"));
    fleet::Vessel* c = fleet::vessel("SM1");
    fleet::Vessel* holder = fleet::vessel("HOLDER");
    ASSERT_EQ(c->Parent(), holder);
    // The points coincide, so distance cannot be the reason that no latch follows.
    ASSERT_LT(Dist(PointGlobal(*holder->parent_points[0]), PointGlobal(*c->child_points[kTank1])), 1e-9);
    Frames(5);
    EXPECT_EQ(c->child_points[kTank1]->peer, nullptr);
    EXPECT_EQ(Notes(), 0u);
}

TEST_F(servicing_Carrier, RestoresAndSwitchesTheBayLight) {
    struct Case {
        const char* tag;   // letter case does not matter
        int loaded;
        bool on_at_load;
        bool on_after_b;
    };
    // Value 2 is a state of its own: the light is off, B does not switch it on, and it is saved as
    // 2 again. The values 0 and 1 toggle.
    const Case cases[] = {
        {"LHT", 0, false, true}, {"LHT", 1, true, false}, {"LHT", 2, false, false}, {"lht", 1, true, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.tag) + " " + std::to_string(k.loaded));
        fleet::reset();
        const std::string line = std::string("  ") + k.tag + " " + std::to_string(k.loaded) + "\n";
        LoadText(Scenario(Ship("SM1", "mq36_sm1", _V(kX, 0, 0), line)));
        fleet::Vessel* c = fleet::vessel("SM1");
        EXPECT_EQ(c->lights[0]->IsActive(), k.on_at_load);
        EXPECT_EQ(c->beacons[0]->active, k.on_at_load);
        // The key counts as consumed in state 2 as well, though the light does not change.
        EXPECT_EQ(fleet::send_key(OAPI_KEY_B), 1);
        EXPECT_EQ(c->lights[0]->IsActive(), k.on_after_b);
        EXPECT_EQ(c->beacons[0]->active, k.on_after_b);
        const std::vector<fleet::HudText>& hud = fleet::draw_hud(1024, 768);
        ASSERT_FALSE(hud.empty());
        EXPECT_EQ(hud[0].text, "[B] = Cargobay Light On/Off");
        EXPECT_EQ(hud[0].colour, k.on_after_b ? 0x66FFFFu : 0x66FF66u);
        // What is saved is the state after B, not the loaded one: loaded 1 goes off and is saved
        // as 0, loaded 0 is saved as 1.
        const int saved = k.loaded == 2 ? 2 : (k.on_after_b ? 1 : 0);
        EXPECT_EQ(SavedLine("SM1", "LHT"), "LHT " + std::to_string(saved));
    }
}

TEST_F(servicing_Carrier, DrawsKeyHelpForFreeAstronautPoints) {
    fleet::Vessel* c = Spawn("SM1", "mq36_sm1");
    fleet::set_focus(Handle(c));
    const std::vector<fleet::HudText> hud = fleet::draw_hud(1024, 768);
    ASSERT_EQ(hud.size(), 3u);
    // The lines are 16 pixels apart, in the order light, EV1, EV2.
    const struct {
        int y;
        const char* text;
    } want[] = {{215, "[B] = Cargobay Light On/Off"}, {231, "[J] = Spawn EV1 Astronaut"}, {247, "[K] = Spawn EV2 Astronaut"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(hud[i].text, want[i].text);
        EXPECT_EQ(hud[i].y, want[i].y);
        EXPECT_EQ(hud[i].x, 10);
        EXPECT_EQ(hud[i].colour, 0x66FF66u);
    }
    EXPECT_EQ(fleet::def_nav_display(), 0);
    EXPECT_EQ(fleet::def_rcs_display(), 0);

    SpawnFrom(c, OAPI_KEY_K);
    // The HUD read next must be the carrier's. With EV2 on its point the K line goes, while J
    // stays because its point is still free.
    fleet::set_focus(Handle(c));
    EXPECT_TRUE(HudHas("[J] = Spawn EV1 Astronaut"));
    EXPECT_FALSE(HudHas("[K] = Spawn EV2 Astronaut"));
}

TEST_F(servicing_Carrier, SpawnsEachAstronautOnItsPoint) {
    struct Case {
        DWORD key;
        const char* name;
        const char* cls;
        ChildPoint at;
    };
    for (const Case& k : {Case{OAPI_KEY_J, "EV1", "mq36/ev1", kEv1Point}, Case{OAPI_KEY_K, "EV2", "mq36/ev2", kEv2Point}}) {
        SCOPED_TRACE(k.name);
        fleet::reset();
        fleet::Vessel* c = Spawn("SM1", "mq36_sm1");
        fleet::Vessel* ev = SpawnFrom(c, k.key);
        ASSERT_NE(ev, nullptr);
        EXPECT_EQ(ev->classname, k.cls);
        EXPECT_EQ(ev->parent_points[0]->peer, c->child_points[k.at].get());
        // The hold point sits on the bay point, its direction against the bay point's.
        EXPECT_VEC_NEAR(PointGlobal(*ev->parent_points[0]), PointGlobal(*c->child_points[k.at]), 1e-9);
        EXPECT_VEC_NEAR(mul(ev->R, ev->parent_points[0]->dir), -mul(c->R, c->child_points[k.at]->dir), 1e-12);

        // Counted after the first spawn, so the second press of the same key must leave the number
        // unchanged.
        const std::size_t count = fleet::vessels().size();
        EXPECT_EQ(fleet::send_key(k.key), 1);   // point taken: consumed, nothing made
        EXPECT_EQ(fleet::vessels().size(), count);
    }
}

TEST_F(servicing_Carrier, IgnoresSpawnKeysWithModifiersOrOnRelease) {
    fleet::Vessel* c = Spawn("SM1", "mq36_sm1");
    fleet::set_focus(Handle(c));
    // A return of 0 means the key was not consumed. Any one Shift or Control key, left or right,
    // is enough to make the carrier leave J and B alone.
    for (DWORD mod : {OAPI_KEY_LSHIFT, OAPI_KEY_RSHIFT, OAPI_KEY_LCONTROL, OAPI_KEY_RCONTROL}) {
        EXPECT_EQ(fleet::send_key(OAPI_KEY_J, {mod}), 0) << mod;
        EXPECT_EQ(fleet::send_key(OAPI_KEY_B, {mod}), 0) << mod;
    }
    // The last argument false sends a release instead of a press; only presses act.
    EXPECT_EQ(fleet::send_key(OAPI_KEY_J, {}, false), 0);
    EXPECT_EQ(fleet::send_key(OAPI_KEY_G), 0);
    // The carrier is still alone and its light still off, so none of the keys above had an effect
    // behind its return value.
    EXPECT_EQ(fleet::vessels().size(), 1u);
    EXPECT_FALSE(c->lights[0]->IsActive());
}

// The bay point is set back to its configured place for each new astronaut.
TEST_F(servicing_Carrier, NewAstronautStartsAtTheConfiguredPoint) {
    fleet::Vessel* c = Spawn("SM1", "mq36_sm1");
    fleet::Vessel* ev1 = SpawnFrom(c, OAPI_KEY_J);
    fleet::set_focus(Handle(ev1));
    fleet::step();
    // Holding this key moves the astronaut along the carrier, and the bay point that holds it
    // moves too.
    Frames(100, {OAPI_KEY_NUMPAD3});
    // Makes sure the bay point really has left its place by more than 0.9 m; otherwise the check
    // after the second spawn would prove nothing.
    ASSERT_GT(Dist(c->child_points[kEv1Point]->pos, _V(-1.1, 0.7, 8.5)), 0.9);
    // The bay point must be free again before J can make another astronaut.
    ASSERT_TRUE(fleet::delete_vessel(Handle(ev1)));
    fleet::step();
    fleet::Vessel* again = SpawnFrom(c, OAPI_KEY_J);
    ASSERT_NE(again, nullptr);
    EXPECT_VEC_NEAR(c->child_points[kEv1Point]->pos, _V(-1.1, 0.7, 8.5), 0);
    // The offset can be added without turning it because the carrier is unrotated.
    EXPECT_VEC_NEAR(again->pos, c->pos + _V(-1.1, 0.7, 8.5), 1e-9);
}

// When the host makes no astronaut (its name is taken) J and K do nothing more.
TEST_F(servicing_Carrier, SpawnDoesNothingWhenTheNameIsTaken) {
    for (DWORD key : {OAPI_KEY_J, OAPI_KEY_K}) {
        fleet::reset();
        fleet::Vessel* c = Spawn("SM1", "mq36_sm1");
        // A tank takes the astronaut's name. At 100 m it is far outside the 20 m latch range and
        // cannot disturb the bay.
        Spawn(key == OAPI_KEY_J ? "EV1" : "EV2", "mq36/tank", _V(kX, 100, 0));
        fleet::set_focus(Handle(c));
        EXPECT_EQ(fleet::send_key(key), 1);
        // Only the carrier and the tank exist: the key was consumed, but no vessel was added.
        EXPECT_EQ(fleet::vessels().size(), 2u);
        EXPECT_EQ(c->child_points[key == OAPI_KEY_J ? kEv1Point : kEv2Point]->peer, nullptr);
        // One more frame must run without trouble after the failed spawn.
        fleet::step();
    }
}
