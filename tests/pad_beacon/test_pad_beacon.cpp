// The spotlight vessel (module pad_beacon, class spot_light) flown in the real host.
#include <cmath>
#include <string>
#include <vector>

#include "fleet_test.h"

namespace {

// Spread is kept and saved in radians, while the input box and the HUD use degrees: 20 * kDeg is
// the 0.3491 seen in saved lines.
constexpr double kDeg = PI / 180.0;
// The red and blue bytes are equal, so the value is the same whether a colour word is read as RGB
// or as BGR.
constexpr DWORD kGreen = 0x66FF66;
const char* const kAttachTitle = "Enter Parent Name & Att.Point Index";

// Null if the vessel is null, carries no light or more than one, or if its one light is not a
// SpotLight. The helpers below therefore also check that a lamp has exactly one light.
SpotLight* Lamp(const fleet::Vessel* v) {
    if (!v || v->lights.size() != 1) return nullptr;
    return dynamic_cast<SpotLight*>(v->lights[0].get());
}

// The tolerance is absolute, which suits vessel-frame positions and colours of a few units. It is
// too tight for global positions near 7e6, where neighbouring doubles lie about 1e-9 apart.
void ExpectVec(const VECTOR3& got, const VECTOR3& want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-12) << what;
    EXPECT_NEAR(got.y, want.y, 1e-12) << what;
    EXPECT_NEAR(got.z, want.z, 1e-12) << what;
}

// Light and beacons as the settings range (m), spread (rad) and intensity should leave them.
void ExpectSettings(const fleet::Vessel* v, double range, double spread, double intensity, double tol,
                    const std::string& what) {
    // The tolerance is relative for the range, which runs from metres to 1e20 in these tests, and
    // absolute for the angles and the intensity. A tol of 0 demands exact equality, which the
    // tests use for values that a limit sets.
    SpotLight* spot = Lamp(v);
    // A failed ASSERT returns from this helper only; the calling test carries on with its next
    // statement.
    ASSERT_NE(spot, nullptr) << what;
    EXPECT_NEAR(spot->GetRange(), range, tol * range) << what;
    EXPECT_NEAR(spot->GetPenumbra(), spread, tol) << what;
    EXPECT_NEAR(spot->GetUmbra(), 0.75 * spread, tol) << what;
    EXPECT_NEAR(spot->GetIntensity(), intensity, tol) << what;
    EXPECT_EQ(spot->GetAttenuation()[0], 1.0) << what;
    EXPECT_EQ(spot->GetAttenuation()[1], 0.0) << what;
    // The attenuation terms are 1, 0 and 2 / range^2, so at a distance equal to the range they sum
    // to 1 + 2 = 3, whatever the range. For 200 m the last one is 2 / 40000 = 5e-5. The small
    // constant keeps the tolerance from shrinking to nothing at huge ranges.
    EXPECT_NEAR(spot->GetAttenuation()[2], 2.0 / (range * range), 1e-6 * 2.0 / (range * range) + 1e-15) << what;
    // Beacon size follows both range and intensity: at 200 m and full intensity it is 0.02 * 14.14
    // = 0.283, and at intensity 0 it is 0 even while the beacon is active.
    for (const BEACONLIGHTSPEC* b : v->beacons)
        EXPECT_NEAR(b->size, 0.02 * std::sqrt(range) * intensity, 1e-6 + tol) << what;
}

// Light on or off, and every beacon with it.
void ExpectLit(const fleet::Vessel* v, bool on, const std::string& what) {
    ASSERT_NE(Lamp(v), nullptr) << what;
    EXPECT_EQ(Lamp(v)->IsActive(), on) << what;
    // Without this check a lamp with no beacons would pass, since the loop below would have
    // nothing to compare.
    ASSERT_FALSE(v->beacons.empty()) << what;
    for (const BEACONLIGHTSPEC* b : v->beacons) EXPECT_EQ(b->active, on) << what;
}

// The vessel holding this one's point to a parent, or null.
const fleet::Attachment* ParentPoint(const fleet::Vessel* v) {
    // The result is the attachment on the parent's side, so comparing it with a parent's
    // child_points[i] checks both the vessel and the index at once. Null means that the mount is
    // free or that the vessel has no mount.
    if (!v || v->parent_points.empty()) return nullptr;
    return v->parent_points[0]->peer;
}

// A scenario with one lamp, focused, whose block ends with the given lines. The caller supplies
// their indentation; the line break and END that close the block are added here.
std::string OneShip(const std::string& lines) {
    return "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 51544.5\nEND_ENVIRONMENT\n"
           "BEGIN_FOCUS\n  Ship Lamp\nEND_FOCUS\nBEGIN_SHIPS\nLamp:spot_light\n"
           "  STATUS Orbiting Earth\n  RPOS 7000000 0 0\n  RVEL 0 0 0\n  AROT 0 0 0\n" +
           lines + "\nEND\nEND_SHIPS\n";
}

// Fixture for tests that drive lamps as a user does. Keys and input boxes go to the vessel with
// the input focus, so a test with several lamps must set the focus before it sends a key.
class pad_beacon_test : public FleetTest {
protected:
    // A lamp with the input focus.
    fleet::Vessel* FocusLamp(const std::string& name, const std::string& cls = "spot_light",
                             const VECTOR3& pos = _V(7.0e6, 0, 5)) {
        // Returns null when the spawn fails, and a focus failure is recorded without stopping,
        // because a function that returns a value cannot use ASSERT. Callers check the pointer
        // themselves.
        fleet::Vessel* v = Spawn(name, cls, pos);
        if (v) {
            EXPECT_TRUE(fleet::set_focus(oapiGetVesselByName(name.c_str())));
        }
        return v;
    }
    static void Focus(const std::string& name) { ASSERT_TRUE(fleet::set_focus(oapiGetVesselByName(name.c_str()))); }
    // V, then the text: whether the box took it.
    static bool TypeAttach(const std::string& text) {
        // These are EXPECTs because the function returns a value. When the text is refused the box
        // stays open, so the caller has to cancel it before going on.
        EXPECT_EQ(fleet::send_key(OAPI_KEY_V), 1);
        EXPECT_TRUE(fleet::input_box().open);
        EXPECT_EQ(fleet::input_box().title, kAttachTitle);
        return fleet::answer_input_box(text);
    }
};

// ----- configuration -------------------------------------------------------------------------

TEST_F(pad_beacon_test, ColourAndBeaconsComeFromTheClassFile) {
    // One row per class file: the colour shared by light and beacons, and the beacon positions in
    // the order in which the lamp creates them.
    struct Case {
        const char* cls;
        VECTOR3 colour;
        std::vector<VECTOR3> flares;
    };
    const std::vector<Case> cases = {
        {"spot_light", _V(1, 0.95, 0.85), {_V(0.12, 0, 0.1), _V(-0.06, 0.104, 0.1), _V(-0.06, -0.104, 0.1)}},
        // no items: white, one beacon just in front of the origin
        {"spot_light_test/plain", _V(1, 1, 1), {_V(0, 0, 0.01)}},
        // colour clamped; flares 2 and 3 without flare 1 add to the default first beacon
        {"spot_light_test/clamped", _V(1, 0, 0.5), {_V(0, 0, 0.01), _V(0.1, 0, 0), _V(-0.1, 0, 0)}},
        // a colour with two numbers is absent; flares 1, 4, 9 fill beacons 1, 2, 3 in order
        {"spot_light_test/gaps", _V(1, 1, 1), {_V(1, 0, 0), _V(0, 4, 0), _V(0, 0, 9)}},
        // nine flares at most: "FlarePos10" is not one of them
        {"spot_light_test/nine", _V(0, 0.5, 1),
         {_V(1, 0, 0), _V(2, 0, 0), _V(3, 0, 0), _V(4, 0, 0), _V(5, 0, 0), _V(6, 0, 0), _V(7, 0, 0), _V(8, 0, 0),
          _V(9, 0, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        const fleet::Vessel* v = Spawn("Lamp", c.cls);
        ASSERT_NE(v, nullptr);

        // Asserted rather than expected, because the loop below indexes the beacons by the
        // expected count.
        ASSERT_EQ(v->beacons.size(), c.flares.size());
        for (size_t k = 0; k < c.flares.size(); ++k) {
            const BEACONLIGHTSPEC* b = v->beacons[k];
            EXPECT_EQ(b->shape, static_cast<DWORD>(BEACONSHAPE_STAR));
            ExpectVec(*b->pos, c.flares[k], "beacon " + std::to_string(k + 1) + " position");
            // Position and colour are read through pointers held in the beacon spec, so the
            // storage behind them has to live as long as the beacon does.
            ExpectVec(*b->col, c.colour, "beacon colour");
            EXPECT_EQ(b->falloff, 0.3);
            EXPECT_EQ(b->period, 0.0);
            EXPECT_EQ(b->duration, 0.0);
            EXPECT_EQ(b->tofs, 0.0);
        }

        SpotLight* spot = Lamp(v);
        ASSERT_NE(spot, nullptr);
        ExpectVec(spot->GetPosition(), _V(0, 0, 0.1), "light position");
        ExpectVec(spot->GetDirection(), _V(0, 0, 1), "light direction");
        const COLOUR4 diff = spot->GetDiffuseColour(), specular = spot->GetSpecularColour(),
                      amb = spot->GetAmbientColour();
        // The class file's doubles become floats in the light, so a value such as 0.95 is compared
        // as a float. The alpha component is 0.
        const float want[4] = {static_cast<float>(c.colour.x), static_cast<float>(c.colour.y),
                               static_cast<float>(c.colour.z), 0.0f};
        const float got_diff[4] = {diff.r, diff.g, diff.b, diff.a};
        const float got_spec[4] = {specular.r, specular.g, specular.b, specular.a};
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(got_diff[i], want[i]);
            EXPECT_FLOAT_EQ(got_spec[i], want[i]);
        }
        // One sum stands for four checks, given that colour components are not negative: the light
        // adds no ambient part.
        EXPECT_EQ(amb.r + amb.g + amb.b + amb.a, 0.0f);

        // Dark at creation, with the default settings applied by the post-creation step.
        ExpectLit(v, false, "new lamp");
        ExpectSettings(v, 200, 20 * kDeg, 1.0, 1e-12, "new lamp");
        EXPECT_DOUBLE_EQ(v->vis_limit(), 0.0001);
        EXPECT_DOUBLE_EQ(v->spot_limit(), -1.0);

        // The next row spawns under the same name, so this lamp has to go first.
        ASSERT_TRUE(fleet::delete_vessel(oapiGetVesselByName("Lamp")));
    }
}

// The two lamps differ in colour and beacon position, so beacon data shared between instances
// would show up as one lamp's values on the other, or as lost values once the first lamp is
// deleted.
TEST_F(pad_beacon_test, TwoLampsKeepTheirOwnBeacons) {
    fleet::Vessel* a = Spawn("A", "spot_light_test/clamped");
    fleet::Vessel* b = Spawn("B", "spot_light_test/plain", _V(7.0e6, 0, 10));
    ASSERT_TRUE(a && b);
    Focus("A");
    EXPECT_EQ(fleet::send_key(OAPI_KEY_B), 1);
    ExpectLit(a, true, "switched lamp");
    ExpectLit(b, false, "other lamp");
    ExpectVec(*b->beacons[0]->col, _V(1, 1, 1), "other lamp's colour");
    ASSERT_TRUE(fleet::delete_vessel(oapiGetVesselByName("A")));
    // The vessel is looked up again by name, so the checks after the deletion do not lean on a
    // pointer taken before it.
    b = fleet::vessel("B");
    ASSERT_NE(b, nullptr);
    ExpectLit(b, false, "other lamp after the first is gone");
    ExpectVec(*b->beacons[0]->pos, _V(0, 0, 0.01), "other lamp's beacon");
}

// ----- keys ----------------------------------------------------------------------------------

TEST_F(pad_beacon_test, BufferedKeysAndModifiers) {
    fleet::Vessel* v = FocusLamp("Lamp");
    ASSERT_NE(v, nullptr);
    // taken is what the key handler returns; lit_after is the state of the light once the row's
    // event has been handled.
    struct Case {
        DWORD key;
        std::vector<DWORD> mods;
        bool down;
        int taken;
        bool lit_after;
        const char* what;
    };
    // One lamp goes through the rows in order, so lit_after depends on the rows before: B lights
    // it, Ctrl+B puts it out, right Ctrl+B lights it again. Moving a row can change what later
    // rows must expect.
    const Case cases[] = {
        {OAPI_KEY_B, {}, true, 1, true, "B switches on"},
        {OAPI_KEY_B, {}, false, 0, true, "a release never acts"},
        {OAPI_KEY_B, {OAPI_KEY_LSHIFT}, true, 0, true, "Shift+B is not taken"},
        {OAPI_KEY_B, {OAPI_KEY_RSHIFT}, true, 0, true, "right Shift+B is not taken"},
        {OAPI_KEY_B, {OAPI_KEY_LCONTROL}, true, 1, false, "Ctrl+B switches off"},
        {OAPI_KEY_B, {OAPI_KEY_RCONTROL}, true, 1, true, "right Ctrl+B switches on"},
        {OAPI_KEY_V, {OAPI_KEY_LSHIFT}, true, 1, true, "Shift+V when free is taken"},
        {OAPI_KEY_V, {OAPI_KEY_RSHIFT}, false, 0, true, "Shift+V release"},
        {OAPI_KEY_N, {OAPI_KEY_LSHIFT}, true, 0, true, "Shift+N is not taken"},
        {OAPI_KEY_J, {}, true, 0, true, "J is no buffered key"},
        {OAPI_KEY_G, {}, true, 0, true, "an unbound key"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fleet::send_key(c.key, c.mods, c.down), c.taken) << c.what;
        ExpectLit(v, c.lit_after, c.what);
        // Checked after each row so that Shift+V on a free lamp, although taken, is shown to open
        // no box and attach nothing.
        EXPECT_FALSE(fleet::input_box().open) << c.what;
        EXPECT_EQ(ParentPoint(v), nullptr) << c.what;
    }
}

TEST_F(pad_beacon_test, HeldJAndKChangeIntensityByTheSimulationStep) {
    fleet::Vessel* v = FocusLamp("Lamp");
    ASSERT_NE(v, nullptr);
    auto steps = [](int n, double dt) {
        for (int i = 0; i < n; ++i) fleet::step(dt);
    };

    // Intensity changes by 0.2 per second of simulated time: 125 steps of 0.02 s make 2.5 s, which
    // takes it from 1 to 0.5.
    fleet::hold_key(OAPI_KEY_J);
    steps(125, 0.02);   // 2.5 s
    ExpectSettings(v, 200, 20 * kDeg, 0.5, 1e-9, "after 2.5 s of J");
    EXPECT_TRUE(KEYDOWN(fleet::last_direct_keystate(), OAPI_KEY_J)) << "the held key is not consumed";
    // The change is proportional to the step length, so ten frames of zero length leave the value
    // alone even with the key held.
    steps(10, 0.0);
    ExpectSettings(v, 200, 20 * kDeg, 0.5, 1e-9, "frames of zero length");
    steps(125, 0.02);   // 5 s in all: 1 to 0
    // Adding up 250 steps of 0.004 leaves rounding error, so the sum is only near 0 here. Ten
    // further steps push it against the lower limit, after which it must be exactly 0.
    EXPECT_NEAR(Lamp(v)->GetIntensity(), 0.0, 1e-9);
    steps(10, 0.02);
    ExpectSettings(v, 200, 20 * kDeg, 0.0, 0.0, "held at 0");

    fleet::release_key(OAPI_KEY_J);
    fleet::hold_key(OAPI_KEY_K);
    steps(100, 0.02);
    ExpectSettings(v, 200, 20 * kDeg, 0.4, 1e-9, "after 2 s of K");
    // Four more seconds would add 0.8 to the 0.4 already there; the upper limit stops it at
    // exactly 1.
    steps(200, 0.02);
    ExpectSettings(v, 200, 20 * kDeg, 1.0, 0.0, "held at 1");

    // K is still held from above. One second lowers the intensity by 0.2 to 0.8; if the two keys
    // cancelled out it would stay at 1.
    fleet::hold_key(OAPI_KEY_J);   // J wins when both are held
    steps(50, 0.02);
    ExpectSettings(v, 200, 20 * kDeg, 0.8, 1e-9, "J and K together");
    fleet::release_all_keys();
    steps(5, 0.02);
    EXPECT_NEAR(Lamp(v)->GetIntensity(), 0.8, 1e-9) << "no key: no change";
}

// ----- input boxes ---------------------------------------------------------------------------

TEST_F(pad_beacon_test, RangeAndSpreadAngleBoxes) {
    struct Case {
        DWORD key;
        const char* text;
        bool accepted;
        double range;
        double spread_deg;
    };
    // Numbers are brought into 1 to 100000 m and 10 to 120 degrees instead of being refused: 0.25
    // becomes 1 and 1e999, which reads as infinity, becomes 100000. Only an empty text and NaN are
    // refused, since no comparison can bring NaN into a range. The column of the setting not being
    // entered stays at its default.
    const Case cases[] = {
        {OAPI_KEY_N, "500", true, 500, 20},
        {OAPI_KEY_N, "  75.5 m", true, 75.5, 20},
        {OAPI_KEY_N, "far", true, 1, 20},   // no number reads as 0
        {OAPI_KEY_N, "0.25", true, 1, 20},
        {OAPI_KEY_N, "250000", true, 100000, 20},
        {OAPI_KEY_N, "1e999", true, 100000, 20},
        {OAPI_KEY_N, "nan", false, 200, 20},
        {OAPI_KEY_N, "", false, 200, 20},
        {OAPI_KEY_M, "45", true, 200, 45},
        {OAPI_KEY_M, "5", true, 200, 10},
        {OAPI_KEY_M, "150", true, 200, 120},
        {OAPI_KEY_M, "wide", true, 200, 10},
        {OAPI_KEY_M, "-nan", false, 200, 20},
        {OAPI_KEY_M, "", false, 200, 20},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string what = std::string(c.key == OAPI_KEY_N ? "range " : "angle ") + "\"" + c.text + "\"";
        // A new lamp for each row, so the expected values start from the defaults of 200 m and 20
        // degrees and not from what the row before entered.
        const std::string name = "Lamp" + std::to_string(n++);
        fleet::Vessel* v = FocusLamp(name);
        ASSERT_NE(v, nullptr);

        ASSERT_EQ(fleet::send_key(c.key), 1) << what;
        const fleet::InputBox& box = fleet::input_box();
        ASSERT_TRUE(box.open) << what;
        EXPECT_EQ(box.title, c.key == OAPI_KEY_N ? "Enter Range(m)" : "Enter Spread Angle(deg)") << what;
        EXPECT_EQ(box.vislen, 30) << what;
        EXPECT_EQ(box.preset, "") << what;

        EXPECT_EQ(fleet::answer_input_box(c.text), c.accepted) << what;
        // An accepted text closes the box; a refused one leaves it open for another try, with the
        // settings unchanged.
        EXPECT_EQ(fleet::input_box().open, !c.accepted) << what;
        ExpectSettings(v, c.range, c.spread_deg * kDeg, 1.0, 1e-12, what);
        // A box left open by a refused text is closed here, before its lamp is deleted and the
        // next row opens its own.
        if (fleet::input_box().open) fleet::cancel_input_box();
        ASSERT_TRUE(fleet::delete_vessel(oapiGetVesselByName(name.c_str())));
    }
}

TEST_F(pad_beacon_test, AttachByNameAndDetachWithShiftV) {
    fleet::Vessel* rack = Spawn("Rack", "spot_light_test/rack");
    fleet::Vessel* other = Spawn("Other", "spot_light");
    fleet::Vessel* v = FocusLamp("Lamp");
    ASSERT_TRUE(rack && other && v);

    // A name alone: child point 0.
    ASSERT_TRUE(TypeAttach("Rack"));
    // The box record keeps its last values after closing, so the width can still be read once the
    // answer has been accepted.
    EXPECT_EQ(fleet::input_box().vislen, 40);
    EXPECT_FALSE(fleet::input_box().open);
    EXPECT_EQ(ParentPoint(v), rack->child_points[0].get());
    fleet::step(0.02);
    // The mount faces the parent, so the beam looks away from it along the point's direction.
    EXPECT_NEAR(v->pos.x, 7.0e6 + 1.15, 1e-6);
    // The light shines along the vessel's +z, and R turns vessel directions into global ones, so
    // this is where the beam points.
    ExpectVec(mul(v->R, _V(0, 0, 1)), _V(1, 0, 0), "beam direction");

    // Another index moves it there.
    ASSERT_TRUE(TypeAttach("  Rack   1"));
    // The lamp moves from point 0 to point 1 without a detach key in between. Its single mount can
    // hold one parent only, so the old point must end up empty.
    EXPECT_EQ(ParentPoint(v), rack->child_points[1].get());
    EXPECT_EQ(rack->child_points[0]->peer, nullptr);

    // Shift+V releases only this lamp.
    Focus("Other");
    // The second lamp takes the point that the first one left, so the rack now carries both and a
    // release that cleared the whole rack would be noticed.
    ASSERT_TRUE(TypeAttach("Rack 0"));
    Focus("Lamp");
    EXPECT_EQ(fleet::send_key(OAPI_KEY_V, {OAPI_KEY_LSHIFT}), 1);
    EXPECT_EQ(ParentPoint(v), nullptr);
    EXPECT_EQ(rack->child_points[1]->peer, nullptr);
    EXPECT_EQ(ParentPoint(other), rack->child_points[0].get());
    EXPECT_FALSE(fleet::input_box().open) << "Shift+V opens no box";
    // With nothing attached the key is still taken, and it must not disturb the other lamp on the
    // rack.
    EXPECT_EQ(fleet::send_key(OAPI_KEY_V, {OAPI_KEY_RSHIFT}), 1) << "again, when free";
    EXPECT_EQ(ParentPoint(other), rack->child_points[0].get());
}

TEST_F(pad_beacon_test, RefusedAttachTextsChangeNothing) {
    fleet::Vessel* rack = Spawn("Rack", "spot_light_test/rack");
    fleet::Vessel* blocker = Spawn("Blocker", "spot_light_test/plain", _V(7.0e6, 0, -5));
    fleet::Vessel* lamp = Spawn("Lamp", "spot_light", _V(7.0e6, 0, 5));
    fleet::Vessel* bare = Spawn("Bare", "spot_light_test/no_mount", _V(7.0e6, 0, 10));
    ASSERT_TRUE(rack && blocker && lamp && bare);
    // The blocker is attached through the vessel interface, without the lamp's own input box.
    // Point 0 is then occupied and point 1 free, so a refusal of "Rack 1" cannot come from an
    // occupied point.
    VESSEL* rack_if = oapiGetVesselInterface(oapiGetVesselByName("Rack"));
    VESSEL* blocker_if = oapiGetVesselInterface(oapiGetVesselByName("Blocker"));
    ASSERT_TRUE(rack_if->AttachChild(blocker_if->GetHandle(), rack_if->GetAttachmentHandle(false, 0),
                                     blocker_if->GetAttachmentHandle(true, 0)));
    // A parent whose name fills the whole 255-character name buffer.
    const std::string long_name(255, 'L');
    // A rack of its own under the long name, so that a word cut to 255 characters would find a
    // real vessel with a free point.
    fleet::Vessel* long_rack = Spawn(long_name, "spot_light_test/rack", _V(7.0e6, 20, 0));
    ASSERT_NE(long_rack, nullptr);

    struct Case {
        const char* who;
        std::string text;
        const char* what;
    };
    // Each text fails for one reason. The long name plus "X" has 256 characters: cut to 255 it
    // would match the long-named rack and attach to its point 1, which is why the loop also checks
    // that this point stays empty.
    const Case cases[] = {
        {"Lamp", "", "no text"},
        {"Lamp", "   ", "blanks only"},
        {"Lamp", "Nobody 1", "unknown name"},
        {"Lamp", "Earth", "a celestial body"},
        {"Lamp", "Rack 2", "index past the last point"},
        {"Lamp", "Rack -1", "negative index"},
        {"Lamp", "Rack 99999999999999999999", "index beyond any integer"},
        {"Lamp", "Rack", "point 0 is occupied"},
        {"Lamp", "Rack 0", "point 0 is occupied, index given"},
        {"Lamp", "Lamp", "the lamp holds no child points"},
        {"Bare", "Rack 1", "a lamp without a mount point: attachment refused"},
        {"Lamp", long_name + "X 1", "a word longer than 255 characters"},
        {"Lamp", std::string(4000, 'R') + " 1", "a very long word"},
    };
    for (const Case& c : cases) {
        // The focus is set for each row, because the row for the lamp without a mount sends its
        // key to a different vessel.
        Focus(c.who);
        EXPECT_FALSE(TypeAttach(c.text)) << c.what;
        EXPECT_TRUE(fleet::input_box().open) << c.what << ": the box stays open";
        fleet::cancel_input_box();
        EXPECT_EQ(ParentPoint(lamp), nullptr) << c.what;
        // The blocker must still hold point 0: a refused attempt may not push out what is already
        // there.
        EXPECT_EQ(rack->child_points[0]->peer, blocker->parent_points[0].get()) << c.what;
        EXPECT_EQ(rack->child_points[1]->peer, nullptr) << c.what;
        EXPECT_EQ(long_rack->child_points[1]->peer, nullptr) << c.what;
        ExpectSettings(lamp, 200, 20 * kDeg, 1.0, 1e-12, c.what);
        ExpectLit(lamp, false, c.what);
    }

    // The full 255 characters are read.
    Focus("Lamp");
    // The same rack and index as in the refused 256-character row, now with a name that fits, so
    // that refusal was due to the length alone.
    EXPECT_TRUE(TypeAttach(long_name + " 1"));
    EXPECT_EQ(ParentPoint(lamp), long_rack->child_points[1].get());
}

// ----- HUD -----------------------------------------------------------------------------------

TEST_F(pad_beacon_test, HudShowsFiveLinesAndHidesTheDefaultDisplays) {
    ASSERT_NE(FocusLamp("Lamp"), nullptr);
    // Drawn with the default settings, so the texts below show 200 m, 20 degrees and 100 %.
    const std::vector<fleet::HudText> hud = fleet::draw_hud(1024, 768);
    EXPECT_EQ(fleet::def_nav_display(), 0);
    EXPECT_EQ(fleet::def_rcs_display(), 0);
    const char* const texts[] = {
        "[B] = Spotlight On/Off",
        "[N] = Enter Range 200.0m",
        "[M] = Enter Spread Angle 20.0\xB0",
        "[J]/[K] = -/+ Intensity 100%",
        "[V]/[Shift+V] = Easy Attach/Detach",
    };
    ASSERT_EQ(hud.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(hud[i].text, texts[i]);
        EXPECT_EQ(hud[i].colour, kGreen);
        EXPECT_EQ(hud[i].x, 10);
        // The lines are 16 pixels apart: 167, 183, 199, 215 and 231.
        EXPECT_EQ(hud[i].y, 167 + 16 * static_cast<int>(i));
    }
    // The degree sign is the one Windows-1252 byte 0xB0.
    const std::string& angle = hud[2].text;
    // Encoded as UTF-8 the sign would take two bytes, and the last five characters would no longer
    // begin with the 2 of 20.0.
    EXPECT_EQ(angle.substr(angle.size() - 5), std::string("20.0") + static_cast<char>(0xB0));

    // Intensity truncated: a little below 1 reads 99 %.
    fleet::hold_key(OAPI_KEY_J);
    // 0.005 s at 0.2 per second takes off 0.001, leaving 99.9 %. Rounding would show 100,
    // truncation shows 99.
    fleet::step(0.005);   // 1 - 0.001
    fleet::release_key(OAPI_KEY_J);
    EXPECT_EQ(fleet::draw_hud(1024, 768).at(3).text, "[J]/[K] = -/+ Intensity 99%");
    // The lines are drawn however the light is set, and the light switch does not colour them.
    EXPECT_EQ(fleet::send_key(OAPI_KEY_B), 1);
    const std::vector<fleet::HudText> lit = fleet::draw_hud(1920, 1080);
    ASSERT_EQ(lit.size(), 5u);
    for (const fleet::HudText& t : lit) EXPECT_EQ(t.colour, kGreen);
}

// ----- scenario line -------------------------------------------------------------------------

TEST_F(pad_beacon_test, SaveAndReloadBringsBackLightAndSettings) {
    Spawn("Rack", "spot_light_test/rack");
    Spawn("Dark", "spot_light", _V(7.0e6, 0, 12));
    ASSERT_NE(FocusLamp("Lamp"), nullptr);
    ASSERT_TRUE(TypeAttach("Rack 1"));
    ASSERT_EQ(fleet::send_key(OAPI_KEY_N), 1);
    ASSERT_TRUE(fleet::answer_input_box("500"));
    ASSERT_EQ(fleet::send_key(OAPI_KEY_M), 1);
    ASSERT_TRUE(fleet::answer_input_box("30"));
    fleet::hold_key(OAPI_KEY_J);
    // 100 steps of 0.02 s are 2 s, and at 0.2 per second that lowers the intensity by 0.4 to 0.6.
    for (int i = 0; i < 100; ++i) fleet::step(0.02);   // 1 - 0.4
    fleet::release_key(OAPI_KEY_J);
    ASSERT_EQ(fleet::send_key(OAPI_KEY_B), 1);

    // The fields are the on flag, the range in metres, the spread in radians and the intensity. 30
    // degrees is 0.5236 rad to four decimals.
    EXPECT_EQ(SavedLine("Lamp", "SPT"), "SPT 1 500.0000 0.5236 0.6000");
    EXPECT_EQ(SavedLine("Dark", "SPT"), "SPT 0 200.0000 0.3491 1.0000");

    SaveAndReload();
    // The vessels are looked up by name again after the reload, and no pointer from before it is
    // used.
    const fleet::Vessel* lamp = fleet::vessel("Lamp");
    const fleet::Vessel* dark = fleet::vessel("Dark");
    const fleet::Vessel* rack = fleet::vessel("Rack");
    ASSERT_TRUE(lamp && dark && rack);
    ExpectLit(lamp, true, "reloaded lamp");
    // Four decimals lose up to 5e-5, and the tolerance is just that: 20 degrees is 0.349066 rad,
    // saved as 0.3491, a difference of 3.4e-5.
    ExpectSettings(lamp, 500, 30 * kDeg, 0.6, 5e-5, "reloaded lamp");
    EXPECT_EQ(ParentPoint(lamp), rack->child_points[1].get());
    ExpectLit(dark, false, "reloaded dark lamp");
    ExpectSettings(dark, 200, 20 * kDeg, 1.0, 5e-5, "reloaded dark lamp");

    // Saved again unchanged, and B still switches the reloaded lamp.
    EXPECT_EQ(SavedLine("Lamp", "SPT"), "SPT 1 500.0000 0.5236 0.6000");
    Focus("Lamp");
    EXPECT_EQ(fleet::send_key(OAPI_KEY_B), 1);
    ExpectLit(lamp, false, "switched off after reload");
}

TEST_F(pad_beacon_test, LoadedValuesAreTakenAsTheyStandUnlessTheLightCannotUseThem) {
    struct Case {
        const char* line;
        bool lit;
        double range;
        double spread;   // radians
        double intensity;
        const char* range_text;
        const char* angle_text;
        const char* intensity_text;
    };
    // Fields are judged one by one, so a bad range returns to 200 while the spread and intensity
    // beside it stand. The square of 1e-200 underflows to 0, which makes 2 / range^2 infinite. At
    // range 1e20 and intensity 1e300 the flare size would be 0.02 * 1e10 * 1e300 = 2e308, beyond
    // the largest double, so the intensity returns to 1. The HUD stops at 2147483647 %, the
    // largest 32-bit integer.
    const Case cases[] = {
        {"SPT 1 300 0.5 0.25", true, 300, 0.5, 0.25, "300.0m", "28.6", "25%"},
        {"spt 1 300 0.5 0.5", true, 300, 0.5, 0.5, "300.0m", "28.6", "50%"},   // tag in any case
        {"SPT 1 300", true, 300, 20 * kDeg, 1, "300.0m", "20.0", "100%"},       // later fields as reset
        // Outside what the keys and boxes set, and still workable: as written.
        {"SPT 1 500000 0.0873 1.5", true, 500000, 0.0873, 1.5, "500000.0m", "5.0", "150%"},
        {"SPT 0 200 -1 -0.5", false, 200, -1, -0.5, "200.0m", "-57.3", "-50%"},
        {"SPT 1 200 3 1e300", true, 200, 3, 1e300, "200.0m", "171.9", "2147483647%"},
        // What the light cannot work with: the reset value of that field.
        {"SPT 0 -5 0.5 0.5", false, 200, 0.5, 0.5, "200.0m", "28.6", "50%"},
        {"SPT 1 0 0 0", true, 200, 0, 0, "200.0m", "0.0", "0%"},
        {"SPT 1 1e-200 0.5 0.5", true, 200, 0.5, 0.5, "200.0m", "28.6", "50%"},   // 2 / range^2 overflows
        {"SPT 1 1e20 0.5 1e300", true, 1e20, 0.5, 1, "100000000000000000000.0m", "28.6", "100%"},   // flare size
        // Not numbers: the line reader stops there and the fields keep their reset values.
        {"SPT 1 inf -inf inf", true, 200, 20 * kDeg, 1, "200.0m", "20.0", "100%"},
        {"SPT 1 nan nan nan", true, 200, 20 * kDeg, 1, "200.0m", "20.0", "100%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Each row loads a complete scenario with a ship of the same name, so the world is emptied
        // first, and the root folder and gravity are set again after the reset.
        fleet::reset();
        fleet::set_root(FLEET_TEST_ROOT);
        fleet::set_gravity(false);
        LoadText(OneShip(std::string("  ") + c.line));
        const fleet::Vessel* v = fleet::vessel("Lamp");
        ASSERT_NE(v, nullptr);
        ExpectLit(v, c.lit, c.line);
        ExpectSettings(v, c.range, c.spread, c.intensity, 1e-12, c.line);
        // Focus comes before the drawing, so that the HUD read below is this lamp's.
        ASSERT_TRUE(fleet::set_focus(oapiGetVesselByName("Lamp")));
        const std::vector<fleet::HudText> hud = fleet::draw_hud(1024, 768);
        ASSERT_EQ(hud.size(), 5u);
        EXPECT_EQ(hud[1].text, std::string("[N] = Enter Range ") + c.range_text);
        EXPECT_EQ(hud[2].text, std::string("[M] = Enter Spread Angle ") + c.angle_text + "\xB0");
        EXPECT_EQ(hud[3].text, std::string("[J]/[K] = -/+ Intensity ") + c.intensity_text);
    }
}

TEST_F(pad_beacon_test, LoadedOnFlagOtherThanZeroOrOneKeepsTheLightOff) {
    // The flag is kept as loaded and not turned into 0 or 1. The light stays dark, B is taken but
    // changes nothing, and saving writes the 2 back.
    LoadText(OneShip("  SPT 2 300 0.5 0.5"));
    const fleet::Vessel* v = fleet::vessel("Lamp");
    ASSERT_NE(v, nullptr);
    ExpectLit(v, false, "flag 2");
    ExpectSettings(v, 300, 0.5, 0.5, 1e-12, "flag 2: settings applied all the same");
    EXPECT_EQ(fleet::send_key(OAPI_KEY_B), 1);
    ExpectLit(v, false, "B on flag 2");
    EXPECT_EQ(SavedLine("Lamp", "SPT"), "SPT 2 300.0000 0.5000 0.5000");
}

// ----- shipped scenarios ---------------------------------------------------------------------

TEST_F(pad_beacon_test, CarrierScenarioLoadsFliesAndSaves) {
    std::string err;
    ASSERT_TRUE(fleet::load_scenario_file(fleet::resolve_scenario("pad_beacon/spotlight_on_carrier.scn"), &err))
        << err;
    // Each loader warning counts as a failure, so the scenario must load without any. ADD_FAILURE
    // does not stop the test, so they are listed together.
    for (const fleet::Warning& w : fleet::warnings()) ADD_FAILURE() << w.file << ":" << w.line << ": " << w.text;
    const fleet::Vessel* lamp = fleet::vessel("Spotlight");
    const fleet::Vessel* carrier = fleet::vessel("Carrier");
    ASSERT_TRUE(lamp && carrier);
    // Asserted because the check after the flight reads child point 2.
    ASSERT_EQ(carrier->child_points.size(), 5u);
    fleet::run(2.0);
    EXPECT_EQ(ParentPoint(lamp), carrier->child_points[2].get());
    ExpectLit(lamp, true, "scenario lamp");
    // Two seconds of flight must not alter the settings, so they are compared almost exactly with
    // the loaded values; 0.6109 rad is about 35 degrees.
    ExpectSettings(lamp, 150, 0.6109, 0.8, 1e-12, "scenario lamp");
    EXPECT_EQ(SavedLine("Spotlight", "SPT"), "SPT 1 150.0000 0.6109 0.8000");
    // The lamp's own point 0 sits on point 2 of the carrier, the same link that the peer check
    // above sees from the lamp's side.
    EXPECT_EQ(SavedLine("Spotlight", "ATTACHED"), "ATTACHED 0:2,Carrier");
}

TEST_F(pad_beacon_test, EasyAttachScenarioHangsTheLampOnTheCarrier) {
    std::string err;
    ASSERT_TRUE(fleet::load_scenario_file(fleet::resolve_scenario("pad_beacon/spotlight_easy_attach.scn"), &err))
        << err;
    const fleet::Vessel* lamp = fleet::vessel("Spotlight");
    const fleet::Vessel* carrier = fleet::vessel("Carrier");
    ASSERT_TRUE(lamp && carrier);
    // The keys below rely on the scenario giving the focus to the lamp; the test does not set it
    // itself.
    ASSERT_EQ(fleet::focus(), oapiGetVesselByName("Spotlight"));
    fleet::run(1.0);
    ExpectLit(lamp, false, "scenario lamp");
    // The scenario starts with the lamp free and dark, and the test goes through the steps a user
    // would take: attach by name and index, switch on, then release with Shift+V.
    ASSERT_TRUE(TypeAttach("Carrier 1"));
    ASSERT_EQ(fleet::send_key(OAPI_KEY_B), 1);
    fleet::run(1.0);
    EXPECT_EQ(ParentPoint(lamp), carrier->child_points[1].get());
    ExpectLit(lamp, true, "switched on");
    // Attaching and switching on leave the other settings at their defaults: 200 m, 20 degrees as
    // 0.3491 rad, and full intensity.
    EXPECT_EQ(SavedLine("Spotlight", "SPT"), "SPT 1 200.0000 0.3491 1.0000");
    EXPECT_EQ(fleet::send_key(OAPI_KEY_V, {OAPI_KEY_LSHIFT}), 1);
    EXPECT_EQ(ParentPoint(lamp), nullptr);
}

}  // namespace
