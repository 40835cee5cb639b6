// The telescope satellite, east and west, flown in the real host: definition, stage sequencing
// and jettison, mechanisms, Sun tracking, state lines, keys and HUD.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fleet_test.h"

namespace {

// What differs between the two satellites, so that one test body can run over both. Masses are in
// kg, and full_mass is empty_mass plus the full tanks: 1935 + 50 + 5 + 1015 + 1015 = 4020 for the
// east, 1835 + 50 + 5 + 150 = 2040 for the west.
struct Variant {
    const char* cls;
    bool east;
    double empty_mass, full_mass;
    const char* lid_vessel;
    size_t thrusters;   // at definition
};
// The thruster counts are 18 attitude thrusters, the stage motors and two ion engines: 18 + 2 + 2
// = 22 for the east, 18 + 1 + 2 = 21 for the west.
const Variant kEast = {"amber_kite/tz49_east", true, 1935, 4020, "TZ49-Lid", 22};
const Variant kWest = {"amber_kite/tz49_west", false, 1835, 2040, "TZ49-Cover", 21};
const Variant kBoth[] = {kEast, kWest};

// Tanks and animations in creation order.
enum { kTankRcs, kTankIon, kTankStage1, kTankStage2 };
// These values index Vessel::animations directly. An animation inserted in the middle would shift
// them, and with them the tables of initial states and components in the definition test.
enum { kAnimSun, kAnimArray, kAnimScope, kAnimScan, kAnimPanel };

// The colours are written 0xBBGGRR: 0x66FFFF has full red and full green with some blue, which
// gives yellow.
constexpr DWORD kGreen = 0x66FF66;
constexpr DWORD kYellow = 0x66FFFF;

// `lines` may hold several state lines separated by newlines. They come after the position lines
// and before END; an empty string just leaves a blank line there.
std::string Ship(const std::string& name, const Variant& v, const std::string& lines) {
    return name + ":" + v.cls +
           "\n  STATUS Orbiting Earth\n  RPOS 7000000 0 0\n  RVEL 0 0 0\n  AROT 0 0 0\n" + lines + "\nEND\n";
}

// The focus line names Sat, so `ships` has to contain a vessel of that name. Each block must end
// with a newline, as END_SHIPS is appended directly behind it.
std::string Scenario(const std::string& ships) {
    return "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 51544.5\nEND_ENVIRONMENT\n"
           "BEGIN_FOCUS\n  Ship Sat\nEND_FOCUS\nBEGIN_SHIPS\n" +
           ships + "END_SHIPS\n";
}

OBJHANDLE Handle(const fleet::Vessel* v) { return v->iface->GetHandle(); }

// The thruster that draws on tank `tank`, or null.
const fleet::Thruster* DrawingOn(const fleet::Vessel* v, size_t tank) {
    // The west satellite has no second stage tank, and a jettison by hand removes the booster's
    // tank too, so an index past the end is a normal case and answers null.
    if (tank >= v->tanks.size()) return nullptr;
    // Tanks are compared by address. A stage's tank can outlast its motor, as it does after a
    // burn-out, and then the search finds nothing although the tank is still there.
    for (const auto& t : v->thrusters) {
        if (t->tank == v->tanks[tank].get()) return t.get();
    }
    return nullptr;
}

// Ion engines: 0.05 N, the +Z one pushing toward -Z, the -Y one toward +Y.
size_t IonIndex(const fleet::Vessel* v, bool pz) {
    // The engine is found by its thrust and direction rather than by a fixed index, because the
    // stage motors stand before the ion engines in the list. In the east the +Z engine is at 20 at
    // definition and moves down to 19 when SRB1's motor goes. Without a match the result is the
    // size of the list.
    for (size_t i = 0; i < v->thrusters.size(); ++i) {
        const fleet::Thruster& t = *v->thrusters[i];
        if (t.maxth0 == 0.05 && (pz ? t.dir.z < 0 : t.dir.y > 0)) return i;
    }
    return v->thrusters.size();
}
// A missing engine gives -1, which is no possible level, so a comparison with 0 or 1 fails instead
// of reading past the list.
double IonLevel(const fleet::Vessel* v, bool pz) {
    size_t i = IonIndex(v, pz);
    return i < v->thrusters.size() ? v->thrusters[i]->level : -1;
}
// Relies on the host numbering its thruster handles in the same order as the driver's `thrusters`
// list.
THRUSTER_HANDLE IonHandle(const fleet::Vessel* v, bool pz) {
    return v->iface->GetThrusterHandleByIndex(static_cast<DWORD>(IonIndex(v, pz)));
}

PROPELLANT_HANDLE Tank(const fleet::Vessel* v, DWORD i) { return v->iface->GetPropellantHandleByIndex(i); }

// Copies the members as const pointers, so that a test can compare the whole group, order
// included, with a list written in place. A group that does not exist gives an empty list.
std::vector<const fleet::Thruster*> MainGroup(const fleet::Vessel* v) {
    const fleet::ThrusterGroup& g = v->groups[THGROUP_MAIN];
    if (!g.exists) return {};
    return std::vector<const fleet::Thruster*>(g.thrusters.begin(), g.thrusters.end());
}

// For a rotation the transpose is also the inverse; Turning uses it to go from the vessel
// direction back to the first axis before turning that onto the global one.
MATRIX3 Transpose(const MATRIX3& m) { return _M(m.m11, m.m21, m.m31, m.m12, m.m22, m.m32, m.m13, m.m23, m.m33); }

// An orthonormal right-handed matrix whose first column is unit(a).
MATRIX3 Basis(VECTOR3 a) {
    // `a` must not be the zero vector, which has no direction.
    a = unit(a);
    // The helper axis must not be parallel to `a`, or the cross product vanishes. X serves unless
    // `a` lies within about 26 degrees of it (cosine 0.9 or more), and then Y is used.
    VECTOR3 t = std::fabs(a.x) < 0.9 ? _V(1, 0, 0) : _V(0, 1, 0);
    VECTOR3 b = unit(crossp(a, t));
    VECTOR3 c = crossp(a, b);
    return _M(a.x, b.x, c.x, a.y, b.y, c.y, a.z, b.z, c.z);
}

// An attitude that turns vessel-frame direction d onto global direction g.
MATRIX3 Turning(const VECTOR3& d, const VECTOR3& g) { return mul(Basis(g), Transpose(Basis(d))); }

// A general attitude, so that frame mix-ups show.
MATRIX3 Tilted() {
    // None of the three angles is zero or a quarter turn, so the matrix differs clearly from its
    // transpose, and a vector left unrotated or rotated the wrong way lands somewhere else.
    const double a = 0.3, b = -0.5, c = 1.1;
    MATRIX3 rx = _M(1, 0, 0, 0, std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a));
    MATRIX3 ry = _M(std::cos(b), 0, -std::sin(b), 0, 1, 0, std::sin(b), 0, std::cos(b));
    MATRIX3 rz = _M(std::cos(c), std::sin(c), 0, -std::sin(c), std::cos(c), 0, 0, 0, 1);
    return mul(mul(rx, ry), rz);
}

// Distance between two fractions of a turn, across the 0/1 seam.
double TurnDistance(double a, double b) {
    // Taking off the whole turns leaves a fraction, and the shorter way round is the smaller of it
    // and its complement. For 0.95 and 0.05 the difference is 0.9, so the distance is 0.1.
    double d = std::fabs(a - b);
    d -= std::floor(d);
    return std::min(d, 1 - d);
}

// The tolerance applies to each axis by itself, not to the length of the difference. A tolerance
// of 0 asks for exactly equal numbers.
void ExpectNear(const VECTOR3& got, const VECTOR3& want, double tol, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

// The rocket equation with exhaust speed v, total mass m and p of it propellant. For the full east
// satellite's ion engines it is 15000 * ln(4020 / 4015) = 18.67. The l behind the number in the
// format is a literal letter of the displayed text, not a length modifier. An empty tank gives
// ln(1), so 0.00.
std::string DvText(const char* label, double v, double m, double p) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s = %.2fl m/s", label, v * std::log(m / (m - p)));
    return buf;
}

}  // namespace

// Fresh creates the satellite in its default state, while Load sends it through the scenario
// reader, so that state lines and tank levels take effect. Both give it the focus, which the key
// and HUD calls of the tests depend on, and both can return null, so callers check the result
// before using it.
class tz49_test : public FleetTest {
protected:
    // One satellite named "Sat", created at run time, with the focus.
    // Saved and loaded again, the satellite has the tanks it was saved with, and saves the same.
    void ExpectLoadsBackTo(std::string name, size_t tanks) {   // a copy: the vessel goes
        // The whole scenario is saved, jettisoned parts included, so the comparison at the end
        // covers those vessels as well as the satellite.
        const std::string saved = fleet::save_scenario_text();
        // From here on the caller's vessel pointers are stale. The tests call this helper as the
        // last step of a case for that reason.
        Reset();
        std::string error;
        ASSERT_TRUE(fleet::load_scenario_text(saved, "saved.scn", &error)) << error;
        const fleet::Vessel* back = fleet::vessel(name);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->tanks.size(), tanks);
        // Equal text means that loading changed nothing that is saved: a tank brought back, a
        // stage lit or a number rounded a second time would show here.
        EXPECT_EQ(fleet::save_scenario_text(), saved);
    }
    static fleet::Vessel* Fresh(const Variant& v) {
        fleet::Vessel* s = Spawn("Sat", v.cls);
        if (s) fleet::set_focus(Handle(s));
        return s;
    }
    // One satellite named "Sat" loaded from a scenario with these extra lines, with the focus.
    static fleet::Vessel* Load(const Variant& v, const std::string& lines = "") {
        // A failed assertion inside LoadText leaves only LoadText, not this function, so the
        // lookup that follows may find no vessel.
        LoadText(Scenario(Ship("Sat", v, lines)));
        fleet::Vessel* s = fleet::vessel("Sat");
        if (s) fleet::set_focus(Handle(s));
        return s;
    }
    // The fields of the SOST line are the lid (1 once it is gone), the stage, the panel's status
    // (2 folded, 1 opening, 0 open) and the panel's position, which runs from 1 folded down to 0
    // open. A new satellite therefore has 0 0 2 1.0000.
    static std::string Sost() { return SavedLine("Sat", "SOST"); }
    // A fresh world for the next case of a table, as the fixture gives each test.
    static void Reset() {
        // Table cases call this first, so parts released by the case before are gone and the
        // vessel counts start from nothing.
        fleet::reset();
        fleet::set_root(FLEET_TEST_ROOT);
        fleet::set_gravity(false);
        fleet::set_dt(0.02);
    }
};

// ---------------------------------------------------------------------------------------------
// Definition
// ---------------------------------------------------------------------------------------------

TEST_F(tz49_test, BothVariantsAreDefinedWithMeshesTanksThrustersGroupsAndFlames) {
    // Both variants run through the same body; the tables below branch on v.east where the stages
    // differ.
    for (const Variant& v : kBoth) {
        SCOPED_TRACE(v.cls);
        Reset();
        fleet::Vessel* s = Fresh(v);
        ASSERT_NE(s, nullptr);

        EXPECT_DOUBLE_EQ(s->Mass(), v.full_mass);
        EXPECT_DOUBLE_EQ(s->empty_mass, v.empty_mass);
        EXPECT_DOUBLE_EQ(s->size, 5);

        struct MeshWant {
            const char* name;
            bool has_offset;
            VECTOR3 offset;
        };
        // The order matters beyond this test, since others address meshes by index: 0 is the body,
        // 1 the lid, and in the east 2 is SRB2 and 3 is SRB1, the second stage before the first.
        // The west has its booster at 2.
        std::vector<MeshWant> meshes = {{"amber_kite/tz49", false, _V(0, 0, 0)},
                                        {"amber_kite/tz49_lid", true, _V(1.874, 0, 0.404)}};
        if (v.east) {
            meshes.push_back({"amber_kite/tz49_srb2", true, _V(0, 0, -0.95)});
            meshes.push_back({"amber_kite/tz49_srb1", true, _V(0, 0, -2.272)});
        } else {
            meshes.push_back({"amber_kite/tz49_booster", true, _V(0, 0, -0.93)});
        }
        ASSERT_EQ(s->meshes.size(), meshes.size());
        for (size_t i = 0; i < meshes.size(); ++i) {
            EXPECT_EQ(s->meshes[i].name, meshes[i].name) << "mesh " << i;
            EXPECT_EQ(s->meshes[i].has_offset, meshes[i].has_offset) << "mesh " << i;
            // For a mesh added without an offset the stored vector has no meaning here and is not
            // compared.
            if (meshes[i].has_offset) ExpectNear(s->meshes[i].offset, meshes[i].offset, 1e-12, "mesh offset");
            EXPECT_EQ(s->meshes[i].visibility, 3) << "mesh " << i;
            EXPECT_TRUE(s->meshes[i].present);
        }

        // Listed as attitude propellant, ion propellant, then the stages in burn order, which is
        // the order of the kTank constants.
        std::vector<double> tanks = v.east ? std::vector<double>{50, 5, 1015, 1015} : std::vector<double>{50, 5, 150};
        ASSERT_EQ(s->tanks.size(), tanks.size());
        for (size_t i = 0; i < tanks.size(); ++i) {
            EXPECT_DOUBLE_EQ(s->tanks[i]->maxmass, tanks[i]);
            EXPECT_DOUBLE_EQ(s->tanks[i]->mass, tanks[i]);
        }

        // A fatal check, because the loops below index the first 18 thrusters without looking at
        // the size again.
        ASSERT_EQ(s->thrusters.size(), v.thrusters);
        for (size_t i = 0; i < 18; ++i) {
            EXPECT_DOUBLE_EQ(s->thrusters[i]->maxth0, 20);
            EXPECT_DOUBLE_EQ(s->thrusters[i]->isp0, 2500);
            EXPECT_EQ(s->thrusters[i]->tank, s->tanks[kTankRcs].get());
        }

        // Attitude groups: the pairs first, then the single translations.
        struct GroupWant {
            // Members are indices into the thruster list. Each rotation uses two thrusters that
            // push in opposite directions on opposite sides: for pitch up, 0 sits at -Y and pushes
            // forward, 1 sits at +Y and pushes aft, which turns the satellite without moving it
            // along.
            THGROUP_TYPE type;
            std::vector<size_t> members;
        };
        const GroupWant groups[] = {
            {THGROUP_ATT_PITCHUP, {0, 1}},  {THGROUP_ATT_PITCHDOWN, {2, 3}}, {THGROUP_ATT_BANKLEFT, {4, 5}},
            {THGROUP_ATT_BANKRIGHT, {6, 7}}, {THGROUP_ATT_YAWLEFT, {8, 9}},   {THGROUP_ATT_YAWRIGHT, {10, 11}},
            {THGROUP_ATT_UP, {12}},         {THGROUP_ATT_DOWN, {13}},        {THGROUP_ATT_LEFT, {14}},
            {THGROUP_ATT_RIGHT, {15}},      {THGROUP_ATT_FORWARD, {16}},     {THGROUP_ATT_BACK, {17}},
        };
        for (const GroupWant& g : groups) {
            const fleet::ThrusterGroup& got = s->groups[g.type];
            ASSERT_TRUE(got.exists) << "group " << g.type;
            ASSERT_EQ(got.thrusters.size(), g.members.size()) << "group " << g.type;
            for (size_t i = 0; i < g.members.size(); ++i) {
                EXPECT_EQ(got.thrusters[i], s->thrusters[g.members[i]].get()) << "group " << g.type;
            }
        }

        // The main engine is the first stage's motor alone; the ion engines are in no group.
        const fleet::Thruster* first = DrawingOn(s, kTankStage1);
        // Thruster and tank are tied by DrawingOn, so the check of the main group below does not
        // depend on where the motor stands in the list.
        ASSERT_NE(first, nullptr);
        EXPECT_DOUBLE_EQ(first->maxth0, v.east ? 46234 : 1000);
        EXPECT_DOUBLE_EQ(first->isp0, v.east ? 2867 : 2500);
        EXPECT_EQ(MainGroup(s), std::vector<const fleet::Thruster*>{first});
        const fleet::Thruster* pz = s->thrusters[IonIndex(s, true)].get();
        const fleet::Thruster* my = s->thrusters[IonIndex(s, false)].get();
        EXPECT_DOUBLE_EQ(pz->isp0, 15000);
        EXPECT_EQ(pz->tank, s->tanks[kTankIon].get());
        EXPECT_EQ(my->tank, s->tanks[kTankIon].get());
        // Membership in a group would let an ordinary throttle or attitude command fire an engine
        // that has its own key, or the second stage while the first is still attached. Groups that
        // do not exist have no members to go through.
        for (const fleet::ThrusterGroup& g : s->groups) {
            for (const fleet::Thruster* t : g.thrusters) {
                EXPECT_NE(t, pz);
                EXPECT_NE(t, my);
                if (v.east) {
                    EXPECT_NE(t, DrawingOn(s, kTankStage2));
                }
            }
        }

        // Five animations, ten components: ranges and the parent chains.
        ASSERT_EQ(s->animations.size(), 5u);
        // The initial value is the state in which the mesh is drawn, not the mechanism's starting
        // position. The panel is drawn open at 0 although a new satellite has it folded at 1; the
        // scan is drawn in the middle of its range.
        const double initial[] = {0, 0, 0, 0.5, 0};
        for (size_t i = 0; i < 5; ++i) EXPECT_EQ(s->animations[i].initial, initial[i]) << "animation " << i;
        // state0 and state1 are the part of the animation during which a component moves. The
        // panel runs from 1 to 0 as it opens, so its inner hinge (0.5 to 1) opens first and its
        // outer one (0 to 0.5) second.
        struct CompWant {
            UINT anim;
            double state0, state1;
            int parent;   // index among the components, -1 for none
        };
        // The array's five hinges form a chain that starts at the Sun rotation, component 0, so
        // turning that carries the whole array. The scan hangs on the raising of the telescope,
        // and the outer panel leaf on the inner one.
        const CompWant comps[] = {
            {kAnimSun, 0, 1, -1},     {kAnimArray, 0, 0.5, 0},   {kAnimArray, 0, 0.5, 1},
            {kAnimArray, 0.5, 1, 2},  {kAnimArray, 0.5, 1, 3},   {kAnimArray, 0.5, 1, 4},
            {kAnimScope, 0, 1, -1},   {kAnimScan, 0, 1, 6},      {kAnimPanel, 0.5, 1, -1},
            {kAnimPanel, 0, 0.5, 8},
        };
        ASSERT_EQ(s->components.size(), 10u);
        for (size_t i = 0; i < 10; ++i) {
            const fleet::Component& c = *s->components[i];
            EXPECT_EQ(c.anim, comps[i].anim) << "component " << i;
            EXPECT_EQ(c.state0, comps[i].state0) << "component " << i;
            EXPECT_EQ(c.state1, comps[i].state1) << "component " << i;
            EXPECT_EQ(c.parent, comps[i].parent < 0 ? nullptr : s->components[comps[i].parent].get())
                << "component " << i;
        }

        // Flames: four on each of twelve attitude thrusters, the stage flames, one per ion engine.
        size_t stage_flames = 0, ion_flames = 0;
        // Sorts the flames by the thruster they belong to; whatever is neither a stage motor nor
        // an ion engine must have the attitude flames' scale.
        for (const fleet::Exhaust& e : s->exhausts) {
            if (e.thruster == first || (v.east && e.thruster == DrawingOn(s, kTankStage2))) {
                ++stage_flames;
                EXPECT_DOUBLE_EQ(e.lscale, v.east ? 3 : 4);
                EXPECT_DOUBLE_EQ(e.wscale, v.east ? 0.3 : 0.15);
            } else if (e.thruster == pz || e.thruster == my) {
                ++ion_flames;
                EXPECT_DOUBLE_EQ(e.lscale, 1.5);
            } else {
                EXPECT_DOUBLE_EQ(e.lscale, 1.0);
                EXPECT_DOUBLE_EQ(e.wscale, 0.03);
            }
        }
        // Twelve attitude thrusters with four flames each make 48. The east adds one flame for
        // each of its two motors, the west four for its single motor, and both add two for the ion
        // engines.
        EXPECT_EQ(s->exhausts.size(), 48 + stage_flames + ion_flames);
        EXPECT_EQ(stage_flames, v.east ? 2u : 4u);
        EXPECT_EQ(ion_flames, 2u);
    }
}

// The shape, the attitude thrusters and every flame, as placed on the satellite.
TEST_F(tz49_test, BodyAttitudeThrustersAndFlamesSitWhereTheyBelong) {
    const VECTOR3 fwd = _V(0, 0, 1), aft = _V(0, 0, -1);
    // Slanted flame directions, 60 degrees from the X axis; 0.5 squared plus 0.866 squared is
    // about 1, so they are close to unit length.
    const VECTOR3 up_px = _V(0.5, 0.866, 0), up_mx = _V(-0.5, 0.866, 0);
    const VECTOR3 dn_px = _V(0.5, -0.866, 0), dn_mx = _V(-0.5, -0.866, 0);
    struct Rcs {
        VECTOR3 pos, dir;
    };
    // Position and thrust direction in creation order. The first twelve act a metre off the
    // centre, in pairs that turn the satellite; the last six act at the centre and so move it
    // without turning it.
    const Rcs rcs[18] = {
        {_V(0, -1, 0), fwd},         {_V(0, 1, 0), aft},          {_V(0, -1, 0), aft},  {_V(0, 1, 0), fwd},
        {_V(0, -1, 0), _V(1, 0, 0)}, {_V(0, 1, 0), _V(-1, 0, 0)}, {_V(0, -1, 0), _V(-1, 0, 0)},
        {_V(0, 1, 0), _V(1, 0, 0)},  {_V(1, 0, 0), fwd},          {_V(-1, 0, 0), aft},  {_V(1, 0, 0), aft},
        {_V(-1, 0, 0), fwd},         {_V(0, 0, 0), _V(0, 1, 0)},  {_V(0, 0, 0), _V(0, -1, 0)},
        {_V(0, 0, 0), _V(-1, 0, 0)}, {_V(0, 0, 0), _V(1, 0, 0)},  {_V(0, 0, 0), fwd}, {_V(0, 0, 0), aft},
    };
    // `dir` is where the flame points, opposite to the push. The first thruster of a rotation pair
    // carries the flames of both ends, and the second one has none: thruster 0 has aft flames on
    // its own side at -Y and forward flames at +Y, where thruster 1 pushes aft.
    struct Flame {
        size_t th;   // index among the thrusters; kStage1/kStage2/kIonPz/kIonMy stand for the variant's
        VECTOR3 pos, dir;
    };
    // The placeholders start at 100, well above the at most 22 real thrusters, so that `index` can
    // tell them from plain indices.
    enum : size_t { kStage1 = 100, kStage2, kIonPz, kIonMy };
    // The signs mirror these distances to the other corners. The first three place the flames that
    // point fore and aft, the last three the slanted ones.
    const double a = 1.005, b = 1.311, c = 0.447, d = 0.98, e = 1.382, f = 0.375;
    // The rows stand in the order in which the flames are added, because the check further down
    // compares them one by one by position.
    const std::vector<Flame> rcs_flames = {
        {0, _V(a, b, c), fwd}, {0, _V(-a, b, c), fwd},
        {0, _V(a, -b, -c), aft}, {0, _V(-a, -b, -c), aft},
        {2, _V(a, -b, c), fwd}, {2, _V(-a, -b, c), fwd},
        {2, _V(a, b, -c), aft}, {2, _V(-a, b, -c), aft},
        {8, _V(-a, -b, c), fwd}, {8, _V(-a, b, c), fwd},
        {8, _V(a, -b, -c), aft}, {8, _V(a, b, -c), aft},
        {10, _V(a, -b, c), fwd}, {10, _V(a, b, c), fwd},
        {10, _V(-a, -b, -c), aft}, {10, _V(-a, b, -c), aft},
        {16, _V(a, -b, -c), aft}, {16, _V(a, b, -c), aft},
        {16, _V(-a, -b, -c), aft}, {16, _V(-a, b, -c), aft},
        {17, _V(a, -b, c), fwd}, {17, _V(a, b, c), fwd},
        {17, _V(-a, -b, c), fwd}, {17, _V(-a, b, c), fwd},
        {4, _V(-d, e, f), up_px}, {4, _V(-d, e, -f), up_px},
        {4, _V(d, -e, f), dn_mx}, {4, _V(d, -e, -f), dn_mx},
        {6, _V(d, e, f), up_mx}, {6, _V(d, e, -f), up_mx},
        {6, _V(-d, -e, f), dn_px}, {6, _V(-d, -e, -f), dn_px},
        {12, _V(d, -e, f), dn_mx}, {12, _V(d, -e, -f), dn_mx},
        {12, _V(-d, -e, f), dn_px}, {12, _V(-d, -e, -f), dn_px},
        {13, _V(d, e, f), up_mx}, {13, _V(d, e, -f), up_mx},
        {13, _V(-d, e, f), up_px}, {13, _V(-d, e, -f), up_px},
        {14, _V(-d, -e, f), dn_px}, {14, _V(-d, -e, -f), dn_px},
        {14, _V(-d, e, f), up_px}, {14, _V(-d, e, -f), up_px},
        {15, _V(d, -e, f), dn_mx}, {15, _V(d, -e, -f), dn_mx},
        {15, _V(d, e, f), up_mx}, {15, _V(d, e, -f), up_mx},
    };
    for (const Variant& v : kBoth) {
        SCOPED_TRACE(v.cls);
        Reset();
        fleet::Vessel* s = Fresh(v);
        ASSERT_NE(s, nullptr);

        // The tolerance is 0 here and for the positions below, since these numbers are set as they
        // stand and no arithmetic may have changed them.
        ExpectNear(s->pmi, _V(2, 2, 1), 0, "PMI");
        ExpectNear(s->cross_sections, _V(2, 2, 10), 0, "cross sections");
        // The extra parentheses keep the commas between the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(s->cw, (std::array<double, 4>{1, 1, 0.3, 0.5}));
        ExpectNear(s->rot_drag, _V(2, 2, 1), 0, "rotational drag");
        ExpectNear(s->touchdown[0], _V(0, -1, 5), 0, "touchdown 1");
        ExpectNear(s->touchdown[1], _V(-2, -1, -5), 0, "touchdown 2");
        ExpectNear(s->touchdown[2], _V(2, -1, -5), 0, "touchdown 3");
        ExpectNear(s->camera_offset, _V(0, 3, -2), 0, "camera offset");

        ASSERT_EQ(s->thrusters.size(), v.thrusters);
        for (size_t i = 0; i < s->thrusters.size(); ++i) {
            const fleet::Thruster& t = *s->thrusters[i];
            EXPECT_EQ(t.isp_ref, 0) << "thruster " << i;
            EXPECT_EQ(t.p_ref, 101400) << "thruster " << i;
            if (i < 18) {
                ExpectNear(t.pos, rcs[i].pos, 0, "attitude thruster " + std::to_string(i + 1));
                ExpectNear(t.dir, rcs[i].dir, 0, "attitude thruster " + std::to_string(i + 1));
            } else {
                // Stage motors and ion engines act at the centre, so firing one produces no
                // torque; their flames are placed separately.
                ExpectNear(t.pos, _V(0, 0, 0), 0, "thruster " + std::to_string(i));
            }
        }
        // After the attitude thrusters: the stage motors in burn order, then +Z and -Y ion engines.
        const size_t stages = v.east ? 2 : 1;
        // Translates a placeholder into the variant's own index. The ion engines follow the stage
        // motors, so +Z is 20 in the east and 19 in the west. kStage2 is asked for in the east
        // table alone.
        auto index = [&](size_t th) {
            switch (th) {
                case kStage1: return size_t{18};
                case kStage2: return size_t{19};
                case kIonPz: return 18 + stages;
                case kIonMy: return 19 + stages;
                default: return th;
            }
        };
        // Ties the search by thrust and direction, which the other tests use, to the creation
        // order assumed by this table.
        ASSERT_EQ(IonIndex(s, true), index(kIonPz));
        ASSERT_EQ(IonIndex(s, false), index(kIonMy));

        struct Want {
            Flame flame;
            double length, width;
            const char* texture;
        };
        std::vector<Want> want;
        for (const Flame& fl : rcs_flames) want.push_back({fl, 1.0, 0.03, "exhaust_atrcs"});
        if (v.east) {
            want.push_back({{kStage1, _V(0, 0, -3.37), aft}, 3, 0.3, "exhaust2"});
            want.push_back({{kStage2, _V(0, 0, -1.97), aft}, 3, 0.3, "exhaust2"});
        } else {
            // The west booster has one motor with four nozzles around the axis, so four flames
            // belong to the same thruster.
            for (const VECTOR3& p : {_V(0.1, 0.1, -1.38), _V(-0.1, 0.1, -1.38), _V(0.1, -0.1, -1.38),
                                     _V(-0.1, -0.1, -1.38)}) {
                want.push_back({{kStage1, p, aft}, 4.0, 0.15, "exhaust_atrcs"});
            }
        }
        want.push_back({{kIonPz, _V(0, 0, 0.66), fwd}, 1.5, 0.05, "exhaust"});
        want.push_back({{kIonMy, _V(0, -1.705, 0), _V(0, -1, 0)}, 1.5, 0.05, "exhaust"});

        // Equal counts first, since the loop indexes both lists.
        ASSERT_EQ(s->exhausts.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            const fleet::Exhaust& got = s->exhausts[i];
            const Want& w = want[i];
            const std::string what = "flame " + std::to_string(i);
            EXPECT_EQ(got.thruster, s->thrusters[index(w.flame.th)].get()) << what;
            EXPECT_TRUE(got.has_pos) << what;
            ExpectNear(got.pos, w.flame.pos, 0, what + " position");
            ExpectNear(got.dir, w.flame.dir, 0, what + " direction");
            EXPECT_EQ(got.lscale, w.length) << what;
            EXPECT_EQ(got.wscale, w.width) << what;
            // Registering a texture name again is expected to give the same handle as the
            // satellite got, so that comparing handles compares names.
            EXPECT_EQ(got.tex, oapiRegisterExhaustTexture(w.texture)) << what;
        }
    }
}

// Every hinge of the main mesh: which groups it turns, about which point and axis, how far.
TEST_F(tz49_test, AnimationTransformsAreTheHingesOfTheMainMesh) {
    struct Want {
        std::vector<UINT> groups;
        VECTOR3 ref, axis;
        double degrees;
    };
    // Row i is component i of the definition test: 0 the Sun rotation, 1 to 5 the array's hinges,
    // 6 the raising of the telescope, 7 its scan, 8 and 9 the panel. The angles are positive
    // throughout and the axis sign gives the sense. The Sun rotation covers 360 degrees, so states
    // 0 and 1 are the same attitude.
    const Want want[10] = {
        {{21}, _V(0, 0, 0.015), _V(1, 0, 0), 360},
        {{18, 20}, _V(-1.388, 0, 0.015), _V(0, -1, 0), 135},
        {{19}, _V(-1.405, 0, 0.589), _V(0, 1, 0), 180},
        {{17}, _V(-1.45, 0, -0.762), _V(0, -1, 0), 90},
        {{16}, _V(-1.468, 0, 0.777), _V(0, 1, 0), 180},
        {{15}, _V(-1.485, 0, -0.762), _V(0, -1, 0), 180},
        {{}, _V(0, 0.01, 0), _V(1, 0, 0), 90},   // raising: no group of its own, carries the scan
        {{0, 1, 2, 3, 4, 5, 6}, _V(0, 0.01, 0), _V(-1, 0, 0), 60},
        {{9}, _V(2.325, 0, 0.348), _V(0, 1, 0), 90},
        {{12}, _V(3.15, 0, 0.348), _V(0, 1, 0), 90},
    };
    for (const Variant& v : kBoth) {
        SCOPED_TRACE(v.cls);
        Reset();
        fleet::Vessel* s = Fresh(v);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->components.size(), 10u);
        for (size_t i = 0; i < 10; ++i) {
            const std::string what = "component " + std::to_string(i);
            const MGROUP_TRANSFORM* t = s->components[i]->trans;
            ASSERT_NE(t, nullptr) << what;
            // This has to be fatal: the cast that follows is valid for a rotation and for no other
            // kind of transform.
            ASSERT_EQ(t->Type(), MGROUP_TRANSFORM::ROTATE) << what;
            const MGROUP_ROTATE& r = static_cast<const MGROUP_ROTATE&>(*t);
            EXPECT_EQ(r.mesh, 0u) << what;
            ASSERT_NE(r.grp, nullptr) << what << ": a null list would be the whole mesh";
            // The raising component has a list of length zero, which gives an empty vector here
            // and still passes the null check above.
            EXPECT_EQ(std::vector<UINT>(r.grp, r.grp + r.ngrp), want[i].groups) << what;
            ExpectNear(r.ref, want[i].ref, 0, what + " reference point");
            ExpectNear(r.axis, want[i].axis, 0, what + " axis");
            // The angle is stored as a float, so the expected value is narrowed in the same way
            // before the comparison.
            EXPECT_FLOAT_EQ(r.angle, static_cast<float>(want[i].degrees * PI / 180)) << what;
        }
    }
}

TEST_F(tz49_test, HostCommandsFireOnlyTheFirstStageAndNeverTheIonEngines) {
    for (const Variant& v : kBoth) {
        SCOPED_TRACE(v.cls);
        Reset();
        fleet::Vessel* s = Fresh(v);
        ASSERT_NE(s, nullptr);
        // Steps through the consecutive values of the enum from the main group to the last
        // attitude group, so the groups a pilot's controls reach are commanded at once, all at
        // full level.
        for (int type = THGROUP_MAIN; type <= THGROUP_ATT_BACK; ++type) {
            s->iface->SetThrusterGroupLevel(static_cast<THGROUP_TYPE>(type), 1.0);
        }
        fleet::step();
        EXPECT_EQ(IonLevel(s, true), 0);
        EXPECT_EQ(IonLevel(s, false), 0);
        EXPECT_DOUBLE_EQ(s->tanks[kTankIon]->mass, 5);
        // Propellant flow is thrust divided by exhaust speed: 46234 / 2867 is about 16.13 kg/s in
        // the east, 1000 / 2500 is 0.4 kg/s in the west. One step of 0.02 s takes about 0.32 kg or
        // 0.008 kg.
        const double rate = v.east ? 46234.0 / 2867.0 : 1000.0 / 2500.0;
        EXPECT_NEAR(s->tanks[kTankStage1]->mass, (v.east ? 1015 : 150) - rate * 0.02, 1e-9);
        if (v.east) {
            EXPECT_DOUBLE_EQ(s->tanks[kTankStage2]->mass, 1015);
            EXPECT_EQ(DrawingOn(s, kTankStage2)->level, 0);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Stage sequencing and jettison
// ---------------------------------------------------------------------------------------------

TEST_F(tz49_test, EastSolidStagesBurnInTurnAtFullThrust) {
    // The stage field of SOST runs through five values in the east: 0 SRB1 unlit, 1 SRB1 burning,
    // 2 SRB1 gone and SRB2 unlit, 3 SRB2 burning, 4 both gone. This test walks through them in
    // order.
    fleet::Vessel* s = Fresh(kEast);
    ASSERT_NE(s, nullptr);

    // Any positive command lights SRB1; that frame still burns at the commanded level.
    s->iface->SetThrusterGroupLevel(THGROUP_MAIN, 0.3);
    fleet::step();
    EXPECT_EQ(Sost(), "SOST 0 1 2 1.0000");
    // At 0.3 of full thrust one frame uses about 0.097 kg. The new stage is already in the saved
    // line, but the burn still went by the command.
    EXPECT_NEAR(s->tanks[kTankStage1]->mass, 1015 - 0.3 * 46234.0 / 2867.0 * 0.02, 1e-9);

    // From then on it is held at full thrust whatever the command.
    s->iface->SetThrusterGroupLevel(THGROUP_MAIN, 0.2);
    fleet::step();
    EXPECT_EQ(DrawingOn(s, kTankStage1)->level, 1);
    s->iface->SetThrusterGroupLevel(THGROUP_MAIN, 0.0);
    fleet::step();
    EXPECT_EQ(DrawingOn(s, kTankStage1)->level, 1);

    // Burn-out with the throttle up: SRB1 leaves, SRB2 becomes the main engine, unlit. SRB2 is
    // given a level of its own first, as a throttle still up would leave it.
    for (DWORD i = 0; i < s->iface->GetThrusterCount(); ++i) {
        // The handle is fetched by index, so the motor's place in the list is needed and not just
        // the pointer that DrawingOn gives.
        if (s->thrusters[i].get() == DrawingOn(s, kTankStage2)) {
            s->iface->SetThrusterLevel(s->iface->GetThrusterHandleByIndex(i), 1.0);
        }
    }
    // 0.1 kg is less than the 0.32 kg a frame burns at full thrust, so the next step empties the
    // tank; the step after it begins with the tank already empty and gives the release time to
    // happen.
    s->iface->SetPropellantMass(Tank(s, kTankStage1), 0.1);
    fleet::step();
    fleet::step();
    ASSERT_NE(fleet::vessel("TZ49-SRB1"), nullptr);
    EXPECT_EQ(fleet::vessel("TZ49-SRB1")->classname, "amber_kite/tz49_srb1");
    EXPECT_EQ(Sost(), "SOST 0 2 2 1.0000");
    EXPECT_FALSE(s->meshes[3].present);
    EXPECT_TRUE(s->meshes[2].present);
    // A spent stage takes 100 kg of empty mass with it: 1935 becomes 1835 here and 1735 after
    // SRB2.
    EXPECT_DOUBLE_EQ(s->empty_mass, 1835);
    EXPECT_EQ(s->thrusters.size(), 21u);
    EXPECT_EQ(DrawingOn(s, kTankStage1), nullptr);
    EXPECT_EQ(MainGroup(s), std::vector<const fleet::Thruster*>{DrawingOn(s, kTankStage2)});
    // The level given to SRB2 above must have been cleared at the handover, or the stage would
    // light by itself.
    EXPECT_EQ(DrawingOn(s, kTankStage2)->level, 0);
    const double srb2 = s->tanks[kTankStage2]->mass;
    // A second without a command shows that the new main engine stays unlit and its tank full.
    fleet::run(1.0);
    EXPECT_DOUBLE_EQ(s->tanks[kTankStage2]->mass, srb2);
    EXPECT_EQ(Sost(), "SOST 0 2 2 1.0000");

    // A fresh command lights SRB2, which then burns at full thrust.
    s->iface->SetThrusterGroupLevel(THGROUP_MAIN, 0.5);
    fleet::step();
    EXPECT_EQ(Sost(), "SOST 0 3 2 1.0000");
    // A lower command after ignition has no effect, as with SRB1: a solid motor cannot be
    // throttled.
    s->iface->SetThrusterGroupLevel(THGROUP_MAIN, 0.1);
    fleet::step();
    EXPECT_EQ(DrawingOn(s, kTankStage2)->level, 1);

    // SRB2's burn-out leaves no main engine; main commands then do nothing.
    s->iface->SetPropellantMass(Tank(s, kTankStage2), 0.1);
    fleet::step();
    fleet::step();
    ASSERT_NE(fleet::vessel("TZ49-SRB2"), nullptr);
    EXPECT_EQ(fleet::vessel("TZ49-SRB2")->classname, "amber_kite/tz49_srb2");
    EXPECT_EQ(Sost(), "SOST 0 4 2 1.0000");
    EXPECT_FALSE(s->meshes[2].present);
    EXPECT_TRUE(s->meshes[1].present);
    EXPECT_DOUBLE_EQ(s->empty_mass, 1735);
    // With the last motor gone the group itself must go, so that a later main command has nothing
    // to act on.
    EXPECT_FALSE(s->groups[THGROUP_MAIN].exists);
    EXPECT_EQ(s->thrusters.size(), 20u);
    s->iface->SetThrusterGroupLevel(THGROUP_MAIN, 1.0);
    fleet::run(1.0);
    // What remains is 1735 kg of satellite, 50 kg of attitude propellant and 5 kg for the ion
    // engines, 1790 kg together.
    EXPECT_DOUBLE_EQ(s->Mass(), 1735 + 50 + 5);
    for (const auto& t : s->thrusters) EXPECT_EQ(t->level, 0);
    // The satellite and its two spent stages.
    EXPECT_EQ(fleet::vessels().size(), 3u);
}

// The west's stage field knows three values: 0 unlit, 1 burning, 2 gone. Unlike the solid stages,
// the booster keeps to the commanded level and can be shut down without being dropped.
TEST_F(tz49_test, WestBoosterBurnsAtTheCommandAndLeavesWhenEmpty) {
    fleet::Vessel* s = Fresh(kWest);
    ASSERT_NE(s, nullptr);
    s->iface->SetThrusterGroupLevel(THGROUP_MAIN, 0.5);
    fleet::step();
    EXPECT_EQ(Sost(), "SOST 0 1 2 1.0000");
    EXPECT_EQ(DrawingOn(s, kTankStage1)->level, 0.5);
    // Half throttle for one frame: 0.5 * 0.4 kg/s * 0.02 s = 0.004 kg, so 149.996 kg are left.
    const double left = 150 - 0.5 * 0.4 * 0.02;
    EXPECT_NEAR(s->tanks[kTankStage1]->mass, left, 1e-9);

    // Throttled back to zero with propellant left, it stays on.
    s->iface->SetThrusterGroupLevel(THGROUP_MAIN, 0.0);
    // Two seconds at zero throttle show that the release depends on an empty tank and not on a
    // stopped engine.
    fleet::run(2.0);
    EXPECT_EQ(Sost(), "SOST 0 1 2 1.0000");
    EXPECT_TRUE(s->meshes[2].present);
    EXPECT_NEAR(s->tanks[kTankStage1]->mass, left, 1e-9);
    EXPECT_EQ(fleet::vessel("TZ49-Booster"), nullptr);

    // Burnt empty, it leaves and its (empty) tank stays with the satellite.
    s->iface->SetPropellantMass(Tank(s, kTankStage1), 0.05);
    // 0.05 kg at 0.4 kg/s lasts 0.125 s, so the booster burns out and leaves well within the
    // second that follows.
    s->iface->SetThrusterGroupLevel(THGROUP_MAIN, 1.0);
    fleet::run(1.0);
    ASSERT_NE(fleet::vessel("TZ49-Booster"), nullptr);
    EXPECT_EQ(fleet::vessel("TZ49-Booster")->classname, "amber_kite/tz49_booster");
    EXPECT_EQ(Sost(), "SOST 0 2 2 1.0000");
    EXPECT_FALSE(s->meshes[2].present);
    // A burn-out keeps the empty tank, so three remain. Jettison by hand removes it and leaves
    // two, as the next test shows.
    ASSERT_EQ(s->tanks.size(), 3u);
    EXPECT_EQ(s->tanks[kTankStage1]->mass, 0);
    EXPECT_DOUBLE_EQ(s->empty_mass, 1735);
    EXPECT_DOUBLE_EQ(s->Mass(), 1735 + 50 + 5);
    EXPECT_FALSE(s->groups[THGROUP_MAIN].exists);
    EXPECT_EQ(s->thrusters.size(), 20u);

    // J after the booster has gone is still consumed but does nothing.
    EXPECT_EQ(fleet::send_key(OAPI_KEY_J), 1);
    EXPECT_EQ(fleet::vessels().size(), 2u);
    EXPECT_EQ(Sost(), "SOST 0 2 2 1.0000");
    EXPECT_DOUBLE_EQ(s->Mass(), 1735 + 50 + 5);
    ExpectLoadsBackTo(s->name, 3);   // the burnt-out booster's tank stays, empty
}

TEST_F(tz49_test, WestJTakesTheBoosterWithItsPropellant) {
    struct Case {
        const char* what;
        double command;   // 0: never lit
    };
    // The burning case uses up 0.004 kg before the jettison, so it also shows that J does not need
    // a full or an empty tank.
    const Case cases[] = {{"unlit", 0.0}, {"burning", 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        fleet::Vessel* s = Fresh(kWest);
        ASSERT_NE(s, nullptr);
        if (c.command > 0) {
            s->iface->SetThrusterGroupLevel(THGROUP_MAIN, c.command);
            fleet::step();
        }
        EXPECT_DOUBLE_EQ(s->empty_mass, 1835);
        EXPECT_EQ(fleet::send_key(OAPI_KEY_J), 1);
        ASSERT_NE(fleet::vessel("TZ49-Booster"), nullptr);
        EXPECT_EQ(Sost(), "SOST 0 2 2 1.0000");
        EXPECT_DOUBLE_EQ(s->empty_mass, 1735);
        // The tank leaves with the booster, so its propellant no longer counts in the mass: 2040 -
        // 100 - 150 = 1790 for the unlit case.
        EXPECT_EQ(s->tanks.size(), 2u);
        EXPECT_DOUBLE_EQ(s->Mass(), 1735 + 50 + 5);
        EXPECT_FALSE(s->meshes[2].present);
        EXPECT_FALSE(s->groups[THGROUP_MAIN].exists);
        EXPECT_EQ(s->thrusters.size(), 20u);

        // A second press must not create another booster; the vessel count stays at two.
        EXPECT_EQ(fleet::send_key(OAPI_KEY_J), 1);
        EXPECT_EQ(fleet::vessels().size(), 2u);
        // A frame with the tank gone must leave the stage at 2 and not act on a burn-out.
        fleet::step();
        EXPECT_EQ(Sost(), "SOST 0 2 2 1.0000");
        ExpectLoadsBackTo(s->name, 2);
    }

    // The east satellite has no J binding.
    Reset();
    fleet::Vessel* e = Fresh(kEast);
    ASSERT_NE(e, nullptr);
    // The result 0 means that the key was not consumed and stays free for the host.
    EXPECT_EQ(fleet::send_key(OAPI_KEY_J), 0);
    EXPECT_EQ(fleet::vessels().size(), 1u);
    EXPECT_DOUBLE_EQ(e->Mass(), 4020);
}

// A part has to appear where its mesh was, with the satellite's motion and attitude plus a small
// push, since otherwise it would seem to jump at the moment of release.
TEST_F(tz49_test, ReleasedPartsStartAtTheirPointWithThePushAndTheLidsSpin) {
    struct Case {
        Variant v;
        const char* lines;
        DWORD key;   // 0: released by the stage step
        const char* name;
        const char* cls;
        VECTOR3 point, push;
        double spin;
    };
    const VECTOR3 lid = _V(1.874, 0, 0.404);
    // PRPLEVEL gives tank:fraction pairs. With tank 2 at 0 and stage 1 the satellite loads as
    // burning with nothing left, so its next stage step drops the part. For SRB2 the same is done
    // with tank 3 and stage 3.
    const Case cases[] = {
        {kEast, "", OAPI_KEY_V, "TZ49-Lid", "amber_kite/tz49_lid", lid, _V(0, 0, 0.5), 0.5},
        {kWest, "", OAPI_KEY_V, "TZ49-Cover", "amber_kite/tz49_lid", lid, _V(0, 0, 0.5), 0.5},
        {kEast, "PRPLEVEL 0:1 1:1 2:0 3:1\nSOST 0 1 2 1.0000", 0, "TZ49-SRB1", "amber_kite/tz49_srb1",
         _V(0, 0, -2.272), _V(0, 0, -0.3), 0},
        {kEast, "PRPLEVEL 0:1 1:1 2:0 3:0\nSOST 0 3 2 1.0000", 0, "TZ49-SRB2", "amber_kite/tz49_srb2",
         _V(0, 0, -0.95), _V(0, 0, -0.3), 0},
        {kWest, "PRPLEVEL 0:1 1:1 2:0\nSOST 0 1 2 1.0000", 0, "TZ49-Booster", "amber_kite/tz49_booster",
         _V(0, 0, -0.93), _V(0, 0, -0.3), 0},
        {kWest, "", OAPI_KEY_J, "TZ49-Booster", "amber_kite/tz49_booster", _V(0, 0, -0.93), _V(0, 0, -0.3), 0},
    };
    // The position, velocity and spin have no zero components, and the attitude is tilted, so a
    // term left out or taken in the wrong frame shows in the result.
    const VECTOR3 pos = _V(6.9e6, 1.2e5, -3.0e5);
    const VECTOR3 vel = _V(120, -40, 7500);
    const VECTOR3 avel = _V(0.01, -0.02, 0.03);
    const MATRIX3 R = Tilted();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        fleet::Vessel* s = Load(c.v, c.lines);
        ASSERT_NE(s, nullptr);
        fleet::place(Handle(s), pos, vel);
        fleet::set_attitude(Handle(s), R);
        s->iface->SetAngularVel(avel);
        ASSERT_EQ(fleet::vessel(c.name), nullptr);
        if (c.key) {
            EXPECT_EQ(fleet::send_key(c.key), 1);
        } else {
            // A step of zero length runs the stage logic without moving the vessels, so the part
            // can be compared with the very state set above.
            fleet::step(0);
        }
        const fleet::Vessel* part = fleet::vessel(c.name);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->classname, c.cls);
        // The mounting point is given in the satellite's frame and has to be turned by its
        // attitude before it is added to the global position.
        ExpectNear(part->pos, pos + mul(R, c.point), 1e-6, "position");
        // The push is along the satellite's own axis too: 0.5 m/s forward for the lid, 0.3 m/s aft
        // for the stages. The expected velocity has no further term from the satellite's rotation.
        ExpectNear(part->vel, vel + mul(R, c.push), 1e-9, "velocity");
        // The lid gets 0.5 about X and Y on top of the satellite's own rates; the stages get
        // nothing extra.
        ExpectNear(part->avel, avel + _V(c.spin, c.spin, 0), 1e-9, "angular velocity");
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(part->R.data[i], R.data[i], 1e-9) << "attitude";
        EXPECT_EQ(part->status, 0);
    }
}

TEST_F(tz49_test, ReloadRebuildsTheSatelliteToItsStage) {
    struct Case {
        Variant v;
        int lid, stage;
        std::vector<bool> present;   // meshes 0, 1, 2 (, 3)
        double empty_mass;
        int main_tank;               // tank of the main engine's motor, -1 for none
        size_t thrusters;
    };
    // Stage numbers the sequence does not know are covered as well. The east treats 7 like a
    // satellite that has lost SRB1, and the west treats 3 like a complete one.
    const Case cases[] = {
        {kEast, 0, 0, {true, true, true, true}, 1935, kTankStage1, 22},
        {kEast, 0, 1, {true, true, true, true}, 1935, kTankStage1, 22},
        {kEast, 0, 2, {true, true, true, false}, 1835, kTankStage2, 21},
        {kEast, 0, 3, {true, true, true, false}, 1835, kTankStage2, 21},
        {kEast, 0, 4, {true, true, false, false}, 1735, -1, 20},
        {kEast, 0, 7, {true, true, true, false}, 1835, kTankStage2, 21},   // edited line: as 2 or 3
        {kEast, 1, 0, {true, false, true, true}, 1935, kTankStage1, 22},
        {kWest, 0, 0, {true, true, true}, 1835, kTankStage1, 21},
        {kWest, 0, 1, {true, true, true}, 1835, kTankStage1, 21},
        {kWest, 0, 2, {true, true, false}, 1735, -1, 20},
        {kWest, 0, 3, {true, true, true}, 1835, kTankStage1, 21},   // edited line: nothing rebuilt
        {kWest, 1, 2, {true, false, false}, 1735, -1, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.v.cls) + " lid " + std::to_string(c.lid) + " stage " + std::to_string(c.stage));
        Reset();
        char sost[64];
        std::snprintf(sost, sizeof sost, "SOST %d %d 2 1.0000", c.lid, c.stage);
        // No step follows the load, so what is checked is the work of reading the lines and not
        // that of a first frame.
        fleet::Vessel* s = Load(c.v, sost);
        ASSERT_NE(s, nullptr);
        // A dropped mesh keeps its place in the list and is merely marked as not present, so the
        // mesh indices hold in every stage.
        ASSERT_EQ(s->meshes.size(), c.present.size());
        for (size_t i = 0; i < c.present.size(); ++i) EXPECT_EQ(s->meshes[i].present, c.present[i]) << "mesh " << i;
        EXPECT_DOUBLE_EQ(s->empty_mass, c.empty_mass);
        EXPECT_EQ(s->thrusters.size(), c.thrusters);
        if (c.main_tank < 0) {
            EXPECT_FALSE(s->groups[THGROUP_MAIN].exists);
        } else {
            EXPECT_EQ(MainGroup(s), std::vector<const fleet::Thruster*>{DrawingOn(s, c.main_tank)});
        }
        EXPECT_EQ(fleet::vessels().size(), 1u);   // the gone parts are the scenario's own vessels
        // The line is saved as it was read, the unknown stage numbers included; they are not
        // corrected.
        EXPECT_EQ(Sost(), sost);
    }
}

// A satellite saved after a stage has gone comes back with the levels it was saved with on the
// same thrusters, and with the mass it had.
TEST_F(tz49_test, ReloadAfterAStageHasGoneKeepsEngineLevelsAndMass) {
    struct Case {
        const char* what;
        Variant v;
        const char* lines;
        DWORD jettison_key;
        bool pz, my;   // ion engines switched on before saving
        const char* sost;
        double mass;
    };
    // The mass sums use 55 kg for the 50 kg of attitude and 5 kg of ion propellant. With SRB2
    // still full the east has 1835 + 55 + 1015 = 2905 kg.
    const Case cases[] = {
        {"east stage 2, +Z on", kEast, "PRPLEVEL 0:1 1:1 2:0 3:1\nSOST 0 1 2 1.0000", 0, true, false,
         "SOST 0 2 2 1.0000", 1835 + 55 + 1015},
        {"east stage 4, both on", kEast, "PRPLEVEL 0:1 1:1 2:0 3:0\nSOST 0 3 2 1.0000", 0, true, true,
         "SOST 0 4 2 1.0000", 1735 + 55},
        {"west by hand, -Y on", kWest, "", OAPI_KEY_J, false, true, "SOST 0 2 2 1.0000", 1735 + 55},
        {"west burnt out, +Z on", kWest, "PRPLEVEL 0:1 1:1 2:0\nSOST 0 1 2 1.0000", 0, true, false,
         "SOST 0 2 2 1.0000", 1735 + 55},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        fleet::Vessel* s = Load(c.v, c.lines);
        ASSERT_NE(s, nullptr);
        if (c.jettison_key) {
            EXPECT_EQ(fleet::send_key(c.jettison_key), 1);
        }
        // Releases the burnt-out stage without using propellant, so that the masses in the table
        // are exact. After a jettison by J there is nothing left for it to release.
        fleet::step(0);
        if (c.pz) fleet::send_key(OAPI_KEY_N);
        // The ion engines are off at this point, so one press of N or M brings the engine to full
        // level.
        if (c.my) fleet::send_key(OAPI_KEY_M);
        ASSERT_EQ(Sost(), c.sost);
        ASSERT_DOUBLE_EQ(s->Mass(), c.mass);
        // Dropping a motor moves the ion engines down the list. Levels put back against the full
        // list of a new satellite would reach the wrong engine, which the count and the levels
        // below would show.
        const size_t thrusters = s->thrusters.size();

        SaveAndReload();
        s = fleet::vessel("Sat");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->thrusters.size(), thrusters);
        EXPECT_DOUBLE_EQ(s->Mass(), c.mass);
        EXPECT_EQ(IonLevel(s, true), c.pz ? 1 : 0);
        EXPECT_EQ(IonLevel(s, false), c.my ? 1 : 0);
        // A main engine that still hangs on the satellite must come back unlit. Where the last
        // stage has gone the group is empty and there is nothing to check.
        for (const fleet::Thruster* t : MainGroup(s)) EXPECT_EQ(t->level, 0);
        fleet::step(0);
        EXPECT_EQ(Sost(), c.sost);   // no stage lit by the reload
    }
}

// ---------------------------------------------------------------------------------------------
// State lines
// ---------------------------------------------------------------------------------------------

TEST_F(tz49_test, AFreshSatelliteSavesItsStartingLinesAfterTheHostsOwn) {
    for (const Variant& v : kBoth) {
        SCOPED_TRACE(v.cls);
        Reset();
        ASSERT_NE(Fresh(v), nullptr);
        const std::vector<std::string> lines = SavedLines("Sat");
        // In TSCP the fields are the scan's direction (0 rising, 1 falling) and position, then the
        // telescope's status (0 stowed, 1 rising, 2 raised) and position. In SLPS they are a
        // reserved value, the Sun angle as a fraction of a turn, then the array's status (0
        // stowed, 1 unfolding, 2 deployed) and position.
        const std::vector<std::string> want = {"TSCP 0 0.5000 0 0.0000", "SLPS 0 0.0000 0 0.0000",
                                               "SOST 0 0 2 1.0000"};
        // One line more than the satellite's own three, so at least one line from the host must
        // come before them.
        ASSERT_GE(lines.size(), want.size() + 1);
        EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()), want);
        // Searching backwards from position 0 can match at the very start and nowhere else, so
        // this asks whether the line begins with STATUS.
        EXPECT_EQ(lines.front().rfind("STATUS", 0), 0u);

        // From the first frame every mechanism shows its reset state.
        fleet::step();
        const fleet::Vessel* s = fleet::vessel("Sat");
        const double states[] = {0, 0, 0, 0.5, 1};   // Sun, array, telescope, scan, panel
        for (size_t i = 0; i < 5; ++i) EXPECT_EQ(s->animations[i].state, states[i]) << "animation " << i;
    }
}

// The reader must accept lines that were cut short, edited or repeated, and a line that has been
// loaded must be saved again without drifting.
TEST_F(tz49_test, StateLinesLoadFieldByFieldAndRoundTrip) {
    struct Case {
        const char* in;
        const char* tag;
        const char* out;
    };
    const Case cases[] = {
        {"tscp 1 0.2500", "TSCP", "TSCP 1 0.2500 0 0.0000"},              // any case; missing fields kept
        {"SOST 1", "SOST", "SOST 1 0 2 1.0000"},
        {"SLPS 7 0.1000 2 0.5000", "SLPS", "SLPS 7 0.1000 2 0.5000"},    // the reserved value travels
        {"SOSTX 1 1 1 0.5", "SOST", "SOST 0 0 2 1.0000"},                // read from the fifth character
        {"TSCP 1 0.2\nTSCP 0 0.3 1", "TSCP", "TSCP 0 0.3000 1 0.0000"},  // the later line wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        Reset();
        ASSERT_NE(Load(kEast, c.in), nullptr);
        EXPECT_EQ(SavedLine("Sat", c.tag), c.out);
    }

    // A save and reload restores every position and status, and the animations with them.
    for (const Variant& v : kBoth) {
        SCOPED_TRACE(v.cls);
        Reset();
        // The values differ from the defaults in each mechanism, so one that was not restored
        // cannot pass by chance.
        fleet::Vessel* s = Load(v, "TSCP 1 0.12345 2 1.0000\nSLPS 3 0.87654 2 1.0000\nSOST 1 1 0 0.0000");
        ASSERT_NE(s, nullptr);
        const std::vector<std::string> before = {SavedLine("Sat", "TSCP"), SavedLine("Sat", "SLPS"), Sost()};
        EXPECT_EQ(before[0], "TSCP 1 0.1235 2 1.0000");
        SaveAndReload();
        s = fleet::vessel("Sat");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ((std::vector<std::string>{SavedLine("Sat", "TSCP"), SavedLine("Sat", "SLPS"), Sost()}), before);
        // Positions are saved with four decimals, so one may come back changed by half of the last
        // digit: 0.12345 returns as 0.1235. No step is made after the reload, so loading itself
        // has to set the animations.
        EXPECT_NEAR(s->animations[kAnimScan].state, 0.12345, 5e-5);
        EXPECT_NEAR(s->animations[kAnimSun].state, 0.87654, 5e-5);
        EXPECT_EQ(s->animations[kAnimScope].state, 1);
        EXPECT_EQ(s->animations[kAnimArray].state, 1);
        EXPECT_EQ(s->animations[kAnimPanel].state, 0);
        EXPECT_FALSE(s->meshes[1].present);
    }
}

// ---------------------------------------------------------------------------------------------
// Mechanisms and animations
// ---------------------------------------------------------------------------------------------

TEST_F(tz49_test, MechanismsAdvanceAndHandOnWithinOneFrame) {
    struct Case {
        const char* what;
        const char* lines;
        double dt;
        const char *tscp, *slps, *sost;
        double scope, scan, array, panel;   // animation states after the frame
    };
    // The rates behind the numbers, per second: telescope 0.1, scan 0.1 rising and 0.01 falling,
    // array 0.05. A position that would pass its end is held there: 0.9950 + 0.01 gives 1.0000 for
    // the telescope, and 0.0005 - 0.001 gives 0.0000 for the scan.
    const Case cases[] = {
        {"panel opens, telescope starts", "SOST 1 0 1 0.0100", 0.1, "TSCP 0 0.5000 1 0.0100",
         "SLPS 0 0.0000 0 0.0000", "SOST 1 0 0 0.0000", 0.01, 0.5, 0, 0},
        {"telescope raised, scan starts", "SOST 1 0 0 0.0000\nTSCP 0 0.5000 1 0.9950", 0.1,
         "TSCP 0 0.5100 2 1.0000", "SLPS 0 0.0000 0 0.0000", "SOST 1 0 0 0.0000", 1, 0.51, 0, 0},
        {"scan turns at the top", "SOST 1 0 0 0.0000\nTSCP 0 0.9950 2 1.0000", 0.1, "TSCP 1 1.0000 2 1.0000",
         "SLPS 0 0.0000 0 0.0000", "SOST 1 0 0 0.0000", 1, 1, 0, 0},
        {"scan falls at a tenth", "SOST 1 0 0 0.0000\nTSCP 1 0.5000 2 1.0000", 1.0, "TSCP 1 0.4900 2 1.0000",
         "SLPS 0 0.0000 0 0.0000", "SOST 1 0 0 0.0000", 1, 0.49, 0, 0},
        {"scan turns at the bottom", "SOST 1 0 0 0.0000\nTSCP 1 0.0005 2 1.0000", 0.1,
         "TSCP 0 0.0000 2 1.0000", "SLPS 0 0.0000 0 0.0000", "SOST 1 0 0 0.0000", 1, 0, 0, 0},
        {"array unfolds at 0.05", "SLPS 0 0.0000 1 0.5000", 2.0, "TSCP 0 0.5000 0 0.0000",
         "SLPS 0 0.0000 1 0.6000", "SOST 0 0 2 1.0000", 0, 0.5, 0.6, 1},
        {"array finishes", "SLPS 0 0.0000 1 0.9990", 0.1, "TSCP 0 0.5000 0 0.0000", "SLPS 0 0.0000 2 1.0000",
         "SOST 0 0 2 1.0000", 0, 0.5, 1, 1},
        {"folded panel pinned", "SOST 0 0 2 0.3000", 0.1, "TSCP 0 0.5000 0 0.0000", "SLPS 0 0.0000 0 0.0000",
         "SOST 0 0 2 0.3000", 0, 0.5, 0, 1},
        {"raised telescope not restarted", "SOST 1 0 1 0.0100\nTSCP 0 0.5000 2 1.0000", 0.1,
         "TSCP 0 0.5100 2 1.0000", "SLPS 0 0.0000 0 0.0000", "SOST 1 0 0 0.0000", 1, 0.51, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        fleet::Vessel* s = Load(kWest, c.lines);
        ASSERT_NE(s, nullptr);
        // A single frame has to finish one mechanism and start the next. When the panel reaches 0
        // the telescope already stands at 0.01 in that frame, and when the telescope reaches 1 the
        // scan has already gone from 0.50 to 0.51.
        fleet::step(c.dt);
        EXPECT_EQ(SavedLine("Sat", "TSCP"), c.tscp);
        EXPECT_EQ(SavedLine("Sat", "SLPS"), c.slps);
        EXPECT_EQ(Sost(), c.sost);
        EXPECT_NEAR(s->animations[kAnimScope].state, c.scope, 1e-12);
        EXPECT_NEAR(s->animations[kAnimScan].state, c.scan, 1e-12);
        EXPECT_NEAR(s->animations[kAnimArray].state, c.array, 1e-12);
        // A folded panel is drawn at 1 whatever position was loaded: in the pinned case the line
        // keeps 0.3000 while the animation shows 1.
        EXPECT_NEAR(s->animations[kAnimPanel].state, c.panel, 1e-12);
    }
}

// A frame of zero length must change no position, status or tank, although the two satellites
// between them have every kind of mechanism under way.
TEST_F(tz49_test, StepOfZeroMovesNothing) {
    LoadText(Scenario(Ship("Sat", kEast, "TSCP 0 0.3000 2 1.0000\nSLPS 0 0.2000 2 1.0000\nSOST 1 1 1 0.5000") +
                      Ship("Two", kWest, "TSCP 1 0.4000 1 0.5000\nSLPS 0 0.0000 1 0.5000\nSOST 1 1 1 0.7000")));
    fleet::Vessel* a = fleet::vessel("Sat");
    ASSERT_NE(a, nullptr);
    // The Sun along +Y: 0.05 of a turn away from the array.
    fleet::set_attitude(Handle(a), Turning(_V(0, 1, 0), fleet::body_position("Sun") - a->pos));
    // The starting values are taken after one zero step, so that anything a first frame sets up is
    // not mistaken for movement.
    fleet::step(0);
    std::vector<std::string> before;
    std::vector<double> states;
    for (const char* name : {"Sat", "Two"}) {
        for (const char* tag : {"TSCP", "SLPS", "SOST"}) before.push_back(SavedLine(name, tag));
        for (const fleet::Animation& an : fleet::vessel(name)->animations) states.push_back(an.state);
    }
    for (int i = 0; i < 3; ++i) fleet::step(0);
    std::vector<std::string> after;
    std::vector<double> states_after;
    for (const char* name : {"Sat", "Two"}) {
        for (const char* tag : {"TSCP", "SLPS", "SOST"}) after.push_back(SavedLine(name, tag));
        for (const fleet::Animation& an : fleet::vessel(name)->animations) states_after.push_back(an.state);
    }
    EXPECT_EQ(after, before);
    EXPECT_EQ(states_after, states);
    EXPECT_DOUBLE_EQ(a->tanks[kTankStage1]->mass, 1015);
    // And the same vessels do move on a real step.
    fleet::step(0.1);
    // `before` holds TSCP, SLPS and SOST of Sat at 0 to 2 and those of Two at 3 to 5. Index 1 is
    // thus Sat's Sun angle, which tracks, and index 5 is the opening panel of Two.
    EXPECT_NE(SavedLine("Sat", "SLPS"), before[1]);
    EXPECT_NE(SavedLine("Two", "SOST"), before[5]);
}

// The fraction grows from -Z through +Y, +Z and -Y, a quarter turn each. Tracking moves the array
// by at most 0.017 of a turn a second, and only when it is fully deployed.
TEST_F(tz49_test, ArrayTurnsTowardTheSunOnceDeployed) {
    struct Case {
        const char* what;
        VECTOR3 sun;   // vessel-frame direction of the Sun
        int array_status;
        double start, dt, want;
    };
    // A step of 100 s allows 1.7 turns, enough to reach any target in one frame. With 1 s the
    // array gets from 0.1 to 0.117 and no further.
    const Case cases[] = {
        {"-Z", _V(0, 0, -1), 2, 0.1, 100, 0.0},
        {"+Y", _V(0, 1, 0), 2, 0.1, 100, 0.25},
        {"+Z", _V(0, 0, 1), 2, 0.1, 100, 0.5},
        {"-Y", _V(0, -1, 0), 2, 0.1, 100, 0.75},
        {"rate limited", _V(0, 1, 0), 2, 0.1, 1, 0.117},
        {"stowed", _V(0, 1, 0), 0, 0.1, 100, 0.1},
        {"deploying", _V(0, 1, 0), 1, 0.1, 100, 0.1},   // tracking starts the frame after
        {"dt 0", _V(0, 1, 0), 2, 0.1, 0, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        char slps[64];
        std::snprintf(slps, sizeof slps, "SLPS 0 %.4f %d %s", c.start, c.array_status,
                      c.array_status == 2 ? "1.0000" : "0.5000");
        fleet::Vessel* s = Load(kEast, slps);
        ASSERT_NE(s, nullptr);
        // Turns the satellite so that the chosen direction of its own frame points at the Sun from
        // where it stands.
        fleet::set_attitude(Handle(s), Turning(c.sun, fleet::body_position("Sun") - s->pos));
        fleet::step(c.dt);
        // Measured across the seam, because for the target 0 a result just below 1 is as good as
        // one just above 0.
        EXPECT_LT(TurnDistance(s->animations[kAnimSun].state, c.want), 1e-9) << s->animations[kAnimSun].state;
        // The long first step finishes the unfolding (0.5 + 100 * 0.05 is far past 1), but the Sun
        // angle stays at 0.1 in that frame. The second step finds the array deployed and brings it
        // to 0.25.
        if (c.array_status == 1) {
            fleet::step(c.dt);
            EXPECT_LT(TurnDistance(s->animations[kAnimSun].state, 0.25), 1e-9);
        }
    }
}

// The Sun is looked up by name every frame: a vessel named "SUN" made after tracking began is
// followed.
TEST_F(tz49_test, SunTrackingFollowsAVesselNamedLaterLikeTheSun) {
    fleet::Vessel* s = Load(kEast, "SLPS 0 0.1000 2 1.0000");
    ASSERT_NE(s, nullptr);
    fleet::set_attitude(Handle(s), Turning(_V(0, 1, 0), fleet::body_position("Sun") - s->pos));
    fleet::step(100);
    ASSERT_LT(TurnDistance(s->animations[kAnimSun].state, 0.25), 1e-9) << "the real Sun along +Y";
    // The name is matched without regard to case, and the vessel's class plays no part. At 1000 m
    // along +Z it gives a target that differs from the real Sun's 0.25.
    fleet::Vessel* fake = Spawn("SUN", "mq36/tank", s->pos + mul(s->R, _V(0, 0, 1000)));   // along +Z: 0.5
    ASSERT_NE(fake, nullptr);
    fleet::step(100);
    EXPECT_LT(TurnDistance(s->animations[kAnimSun].state, 0.5), 1e-9) << s->animations[kAnimSun].state;
}

TEST_F(tz49_test, SunTrackingTakesTheShortWayAcrossTheSeam) {
    struct Case {
        double start, target;
        double want[3];   // after each 1 s step
    };
    // The short way is 0.1 of a turn, covered at 0.017 a second. From 0.95 the third step gives
    // 1.001, which must be stored as 0.001; from 0.05 it gives -0.001, which becomes 0.999.
    const Case cases[] = {
        {0.95, 0.05, {0.967, 0.984, 0.001}},
        {0.05, 0.95, {0.033, 0.016, 0.999}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        Reset();
        char slps[64];
        std::snprintf(slps, sizeof slps, "SLPS 0 %.4f 2 1.0000", c.start);
        fleet::Vessel* s = Load(kWest, slps);
        ASSERT_NE(s, nullptr);
        // Turns the target fraction into a direction in the satellite's Y-Z plane, with 0 at -Z
        // and 0.25 at +Y.
        const double a = PI2 * c.target;
        fleet::set_attitude(Handle(s), Turning(_V(0, std::sin(a), -std::cos(a)), fleet::body_position("Sun") - s->pos));
        for (double want : c.want) {
            fleet::step(1.0);
            // Compared directly and not with TurnDistance, so that a value left outside the range
            // from 0 to 1 fails.
            EXPECT_NEAR(s->animations[kAnimSun].state, want, 1e-9);
        }
    }
}

// Checks the combined rotation of a mesh group, which shows whether a hinge also carries what
// hangs on it; looking at the components one by one would not.
TEST_F(tz49_test, AnimationChainsCarryTheirChildren) {
    struct Case {
        const char* what;
        const char* lines;
        UINT group;
        VECTOR3 axis;   // the axis the group's rotation keeps fixed
        double degrees;
    };
    const VECTOR3 x = _V(1, 0, 0), y = _V(0, 1, 0);
    // The angles add up along the chain, counted from the state in which the mesh is drawn.
    // Raising gives 90 degrees. The scan covers 60 degrees and is drawn at 0.5, so the top takes
    // 30 off (60) and the bottom adds 30 (120). The outer panel leaf has its own 90 and the 90 of
    // the inner one. In the Sun cases the array's position is 0, so its own hinges add nothing.
    const Case cases[] = {
        {"raised, scan in the middle", "TSCP 0 0.5000 2 1.0000", 0, x, 90},
        {"raised, scan in the middle, last scope group", "TSCP 0 0.5000 2 1.0000", 6, x, 90},
        {"raised, scan at the top", "TSCP 0 1.0000 2 1.0000", 0, x, 60},
        {"raised, scan at the bottom", "TSCP 0 0.0000 2 1.0000", 3, x, 120},
        {"raising moves no group of its own", "TSCP 0 0.5000 2 1.0000", 8, x, 0},
        {"panel folded: inner hinge", "SOST 0 0 2 1.0000", 9, y, 90},
        {"panel folded: outer leaf on the inner", "SOST 0 0 2 1.0000", 12, y, 180},
        {"panel half open: inner open", "SOST 1 0 1 0.5000", 9, y, 0},
        {"panel half open: outer still folded", "SOST 1 0 1 0.5000", 12, y, 90},
        {"Sun rotation turns the array root", "SLPS 0 0.2500 2 0.0000", 21, x, 90},
        {"Sun rotation carries the last leaf", "SLPS 0 0.2500 2 0.0000", 15, x, 90},
        {"first array hinge", "SLPS 0 0.0000 1 0.5000", 18, _V(0, -1, 0), 135},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        fleet::Vessel* s = Load(kEast, c.lines);
        ASSERT_NE(s, nullptr);
        const fleet::Affine t = s->GroupTransform(0, c.group);
        const double trace = t.R.m11 + t.R.m22 + t.R.m33;
        // The trace of a rotation matrix is 1 + 2 cos(angle). Rounding can push the cosine
        // slightly past 1 or -1, where acos has no result, so it is clamped first.
        const double angle = std::acos(std::max(-1.0, std::min(1.0, (trace - 1) / 2))) * 180 / PI;
        EXPECT_NEAR(angle, c.degrees, 1e-4);
        // The angle alone does not say what the group turned about; a vector along the axis has to
        // come through unchanged.
        ExpectNear(mul(t.R, c.axis), c.axis, 1e-6, "axis");
    }
}

// The transforms belong to the class and not to one satellite, so deleting A must leave the ones B
// still uses intact.
TEST_F(tz49_test, VesselsOfAClassShareTheirTransforms) {
    fleet::Vessel* a = Spawn("A", kEast.cls);
    fleet::Vessel* b = Spawn("B", kEast.cls, _V(7.0e6, 100, 0));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(a->components.size(), 10u);
    ASSERT_EQ(b->components.size(), 10u);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(a->components[i]->trans, b->components[i]->trans);
    ASSERT_TRUE(fleet::delete_vessel(Handle(a)));

    fleet::set_focus(Handle(b));
    EXPECT_EQ(fleet::send_key(OAPI_KEY_V), 1);
    // Five seconds are enough for the panel to open completely and for the telescope to start
    // rising after it, which exercises the shared transforms once A is gone.
    fleet::run(5.0);
    EXPECT_EQ(b->animations[kAnimPanel].state, 0);
    EXPECT_NEAR(std::fabs(b->GroupTransform(0, 9).R.m11), 1, 1e-9);   // inner hinge back open
    EXPECT_GT(b->animations[kAnimScope].state, 0);
}

// ---------------------------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------------------------

TEST_F(tz49_test, VThrowsOffTheLidOnceAndStartsThePanel) {
    for (const Variant& v : kBoth) {
        SCOPED_TRACE(v.cls);
        Reset();
        fleet::Vessel* s = Fresh(v);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(fleet::send_key(OAPI_KEY_V), 1);
        const fleet::Vessel* lid = fleet::vessel(v.lid_vessel);
        ASSERT_NE(lid, nullptr);
        EXPECT_EQ(lid->classname, "amber_kite/tz49_lid");
        EXPECT_FALSE(s->meshes[1].present);
        // The panel's status has changed to opening, but no frame has passed, so its position is
        // still 1.
        EXPECT_EQ(Sost(), "SOST 1 0 1 1.0000");
        EXPECT_DOUBLE_EQ(s->Mass(), v.full_mass);   // the lid weighs nothing of the satellite's
        EXPECT_EQ(s->thrusters.size(), v.thrusters);

        // The key is consumed again but must not throw a second lid; the count of two is the
        // satellite and the first one.
        EXPECT_EQ(fleet::send_key(OAPI_KEY_V), 1);
        EXPECT_EQ(fleet::vessels().size(), 2u);
        EXPECT_EQ(Sost(), "SOST 1 0 1 1.0000");
    }

    // Lid already gone in the loaded scenario: V only starts the panel.
    Reset();
    fleet::Vessel* s = Load(kEast, "SOST 1 0 2 1.0000");
    ASSERT_NE(s, nullptr);
    // The first field of SOST was 1, so loading has to remove the lid's mesh, and V must then not
    // create a lid vessel.
    EXPECT_FALSE(s->meshes[1].present);
    EXPECT_EQ(fleet::send_key(OAPI_KEY_V), 1);
    EXPECT_EQ(fleet::vessels().size(), 1u);
    EXPECT_EQ(Sost(), "SOST 1 0 1 1.0000");
}

// B changes the status from 0 to 1 and leaves an array that is unfolding or deployed as it is. The
// key counts as consumed in all three cases.
TEST_F(tz49_test, BOpensTheArrayOnlyFromStowed) {
    struct Case {
        const char* slps_in;
        const char* slps_out;
    };
    const Case cases[] = {
        {"SLPS 0 0.0000 0 0.0000", "SLPS 0 0.0000 1 0.0000"},
        {"SLPS 0 0.0000 1 0.4000", "SLPS 0 0.0000 1 0.4000"},
        {"SLPS 0 0.3000 2 1.0000", "SLPS 0 0.3000 2 1.0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slps_in);
        Reset();
        ASSERT_NE(Load(kWest, c.slps_in), nullptr);
        EXPECT_EQ(fleet::send_key(OAPI_KEY_B), 1);
        EXPECT_EQ(SavedLine("Sat", "SLPS"), c.slps_out);
    }
}

TEST_F(tz49_test, IonKeysSwitchFromAnyLevel) {
    for (const Variant& v : kBoth) {
        for (bool pz : {true, false}) {
            SCOPED_TRACE(std::string(v.cls) + (pz ? " N" : " M"));
            Reset();
            fleet::Vessel* s = Fresh(v);
            ASSERT_NE(s, nullptr);
            const DWORD key = pz ? OAPI_KEY_N : OAPI_KEY_M;
            // A part level such as the host could leave counts as on, so the first press switches
            // the engine off and the second brings it to full.
            s->iface->SetThrusterLevel(IonHandle(s, pz), 0.4);
            EXPECT_EQ(fleet::send_key(key), 1);
            EXPECT_EQ(IonLevel(s, pz), 0);
            EXPECT_EQ(fleet::send_key(key), 1);
            EXPECT_EQ(IonLevel(s, pz), 1);
            EXPECT_EQ(IonLevel(s, !pz), 0);

            // The running engine's help line turns yellow; it burns its tank.
            const std::string text = pz ? "[N] = +Z Ion Engine On/Off" : "[M] = -Y Ion Engine On/Off";
            // The colours are checked where the lines are found; that both lines are displayed at
            // all is covered by the HUD test further down.
            for (const fleet::HudText& h : fleet::draw_hud(1024, 768)) {
                if (h.text == text) {
                    EXPECT_EQ(h.colour, kYellow);
                }
                if (h.text == (pz ? "[M] = -Y Ion Engine On/Off" : "[N] = +Z Ion Engine On/Off")) {
                    EXPECT_EQ(h.colour, kGreen);
                }
            }
            fleet::run(1.0);
            // One second at full thrust uses 0.05 N / 15000 m/s, about 0.0000033 kg, so the
            // tolerance has to be far smaller than usual.
            EXPECT_NEAR(s->tanks[kTankIon]->mass, 5 - 0.05 / 15000, 1e-12);
        }
    }
}

TEST_F(tz49_test, KeysWithModifiersOrReleasedAreNotConsumed) {
    const DWORD keys[] = {OAPI_KEY_V, OAPI_KEY_B, OAPI_KEY_N, OAPI_KEY_M, OAPI_KEY_J};
    const DWORD modifiers[] = {OAPI_KEY_LSHIFT, OAPI_KEY_RSHIFT, OAPI_KEY_LCONTROL, OAPI_KEY_RCONTROL};
    // The west satellite is used because J is bound there and not in the east.
    fleet::Vessel* s = Fresh(kWest);
    ASSERT_NE(s, nullptr);
    for (DWORD key : keys) {
        for (DWORD mod : modifiers) EXPECT_EQ(fleet::send_key(key, {mod}), 0) << key << " with " << mod;
        // The last argument makes this the release of the key. If releases counted too, one press
        // would switch an ion engine twice.
        EXPECT_EQ(fleet::send_key(key, {}, false), 0) << key << " released";
    }
    // Besides the return values, the satellite itself must be untouched: no part released, no
    // mechanism started, no engine on.
    EXPECT_EQ(fleet::vessels().size(), 1u);
    EXPECT_EQ(SavedLine("Sat", "SLPS"), "SLPS 0 0.0000 0 0.0000");
    EXPECT_EQ(Sost(), "SOST 0 0 2 1.0000");
    EXPECT_EQ(IonLevel(s, true), 0);
    EXPECT_EQ(IonLevel(s, false), 0);
    EXPECT_EQ(fleet::send_key(OAPI_KEY_K), 0);   // unbound
}

TEST_F(tz49_test, EastWithholdsTheKeypadMinusFromTheHost) {
    struct Case {
        Variant v;
        const char* lines;
        bool withheld;
    };
    // The second case has lost both stages, which shows that the key is held back in the east
    // whether or not there is a main engine.
    const Case cases[] = {
        {kEast, "", true},
        {kEast, "SOST 1 4 0 0.0000", true},
        {kWest, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.v.cls) + " " + c.lines);
        Reset();
        ASSERT_NE(Load(c.v, c.lines), nullptr);
        fleet::hold_key(OAPI_KEY_SUBTRACT);
        fleet::hold_key(OAPI_KEY_NUMPAD8);
        fleet::step();
        // This is the key table as it stands after the satellite has had it in this frame. The bit
        // 0x80 marks a key as held, so a cleared bit means that it was withheld.
        const char* ks = fleet::last_direct_keystate();
        ASSERT_NE(ks, nullptr);
        EXPECT_EQ((ks[OAPI_KEY_SUBTRACT] & 0x80) == 0, c.withheld);
        // Keypad 8 is held as a control: it must get through, so clearing the whole table would
        // not pass.
        EXPECT_NE(ks[OAPI_KEY_NUMPAD8] & 0x80, 0);
        fleet::release_all_keys();
    }
}

// ---------------------------------------------------------------------------------------------
// HUD
// ---------------------------------------------------------------------------------------------

TEST_F(tz49_test, HudShowsKeyHelpAndTheReadoutsOfEachStage) {
    struct Want {
        DWORD colour;
        int row;
        std::string text;   // a read-out label ("... dV") is completed from the host's masses
        int tank;           // the read-out's tank, -1 for key help
        double v;
    };
    // Each line has its fixed row, 16 apart, and does not move up when another is missing. The
    // stage read-outs share row 248, as no more than one of them is displayed at a time.
    const Want b = {kGreen, 184, "[B] = Open Solar Array", -1, 0};
    const Want vkey = {kGreen, 168, "[V] = Deploy AmberKite Telescope", -1, 0};
    const Want n = {kGreen, 200, "[N] = +Z Ion Engine On/Off", -1, 0};
    const Want m = {kGreen, 216, "[M] = -Y Ion Engine On/Off", -1, 0};
    const Want ion = {kYellow, 232, "Remaining Ion Eng.dV", kTankIon, 15000};
    const Want srb1 = {kYellow, 248, "SRB1 dV", kTankStage1, 2867};
    const Want srb2 = {kYellow, 248, "SRB2 dV", kTankStage2, 2867};
    const Want booster = {kYellow, 248, "Remaining Booster dV", kTankStage1, 2500};
    const Want j = {kGreen, 264, "[J] = Jettison Booster", -1, 0};
    struct Case {
        Variant v;
        const char* lines;
        std::vector<Want> want;
    };
    // The lists are in drawing order. B is displayed while the array is stowed and V while the
    // panel is folded, even if the lid has gone. In the east a stage's read-out appears while that
    // stage waits unlit and vanishes once it burns; in the west the read-out and J stay until the
    // booster has gone.
    const Case cases[] = {
        {kEast, "SOST 0 0 2 1.0000", {b, vkey, n, m, ion, srb1}},
        {kEast, "SOST 0 1 2 1.0000", {b, vkey, n, m, ion}},
        {kEast, "PRPLEVEL 0:1 1:1 2:0 3:1\nSOST 0 2 2 1.0000", {b, vkey, n, m, ion, srb2}},
        {kEast, "PRPLEVEL 0:1 1:1 2:0 3:0.5\nSOST 0 3 2 1.0000", {b, vkey, n, m, ion}},
        {kEast, "SOST 1 4 0 0.0000", {b, n, m, ion}},
        {kEast, "SLPS 0 0.0000 1 0.5000\nSOST 1 0 1 0.5000", {n, m, ion, srb1}},
        {kWest, "SOST 0 0 2 1.0000", {b, vkey, n, m, ion, booster, j}},
        {kWest, "PRPLEVEL 0:1 1:1 2:0.5\nSOST 0 1 2 1.0000", {b, vkey, n, m, ion, booster, j}},
        {kWest, "SOST 1 2 2 1.0000", {b, vkey, n, m, ion}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.v.cls) + " " + c.lines);
        Reset();
        fleet::Vessel* s = Load(c.v, c.lines);
        ASSERT_NE(s, nullptr);
        const std::vector<fleet::HudText>& got = fleet::draw_hud(1024, 768);
        // A line too many or too few fails here, before the loop compares the two lists by
        // position.
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            const Want& w = c.want[i];
            // No frame runs between drawing and this line, so the masses used here are those the
            // satellite had when it drew the text.
            const std::string text =
                w.tank < 0 ? w.text : DvText(w.text.c_str(), w.v, s->Mass(), s->tanks[w.tank]->mass);
            EXPECT_EQ(got[i].text, text);
            EXPECT_EQ(got[i].colour, w.colour) << text;
            EXPECT_EQ(got[i].x, 10) << text;
            // The scaled row is cut to whole pixels: 184 becomes 183.9995 and then 183.
            EXPECT_EQ(got[i].y, w.row - 1) << text;   // s = 0.99999744 at H = 768
        }
    }
}

// The numbers are written out, so a mistake that the satellite and DvText had in common would
// still be found.
TEST_F(tz49_test, HudReadoutValues) {
    struct Case {
        Variant v;
        const char* lines;
        int row;
        const char* text;
    };
    // Worked out from the full masses: SRB1 gives 2867 * ln(4020 / 3005) = 834.31 and the west
    // booster 2500 * ln(2040 / 1890) = 190.93. The ion engines give more in the lighter west
    // satellite, 36.81 against 18.67, from the same 5 kg.
    const Case cases[] = {
        {kEast, "", 232, "Remaining Ion Eng.dV = 18.67l m/s"},
        {kEast, "", 248, "SRB1 dV = 834.31l m/s"},
        {kWest, "", 232, "Remaining Ion Eng.dV = 36.81l m/s"},
        {kWest, "", 248, "Remaining Booster dV = 190.93l m/s"},
        {kWest, "PRPLEVEL 0:1 1:1 2:0", 248, "Remaining Booster dV = 0.00l m/s"},
        {kEast, "PRPLEVEL 0:1 1:0 2:1 3:1", 232, "Remaining Ion Eng.dV = 0.00l m/s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Reset();
        ASSERT_NE(Load(c.v, c.lines), nullptr);
        std::string got;
        for (const fleet::HudText& h : fleet::draw_hud(1024, 768)) {
            // If nothing is drawn at that row, `got` stays empty and the comparison fails.
            if (h.y == c.row - 1) got = h.text;
        }
        EXPECT_EQ(got, c.text);
    }
}

// ---------------------------------------------------------------------------------------------
// The shipped scenarios
// ---------------------------------------------------------------------------------------------

TEST_F(tz49_test, EastLaunchScenarioBurnsSrb1ForAMinuteThenWaits) {
    std::string err;
    ASSERT_TRUE(fleet::load_scenario_file(fleet::resolve_scenario("tz49/east_launch.scn"), &err)) << err;
    fleet::Vessel* s = fleet::vessel("AmberKite");
    ASSERT_NE(s, nullptr);
    // 1015 kg at 46234 N and 2867 m/s: 62.9 s.
    fleet::run(62.5);
    EXPECT_TRUE(s->meshes[3].present);
    EXPECT_EQ(SavedLine("AmberKite", "SOST"), "SOST 0 1 2 1.0000");
    // About 7 kg are left at this point. The tolerance of 0.5 kg covers a frame or so of burning,
    // which is about 0.32 kg.
    EXPECT_NEAR(s->tanks[kTankStage1]->mass, 1015 - 62.5 * 46234.0 / 2867.0, 0.5);
    // This brings the flight to 63.5 s, just past the burn-out.
    fleet::run(1.0);
    ASSERT_NE(fleet::vessel("TZ49-SRB1"), nullptr);
    EXPECT_EQ(SavedLine("AmberKite", "SOST"), "SOST 0 2 2 1.0000");
    fleet::run(30.0);
    // After half a minute SRB2 is still full, so the first stage's burn does not carry over to it.
    EXPECT_DOUBLE_EQ(s->tanks[kTankStage2]->mass, 1015);
    EXPECT_EQ(SavedLine("AmberKite", "SOST"), "SOST 0 2 2 1.0000");
    // The spent stage is a vessel in its own right and gets its own block in a saved scenario.
    EXPECT_NE(SavedLine("TZ49-SRB1", "STATUS"), "");
}

TEST_F(tz49_test, WestBoosterScenarioBurnsAtPartThrottle) {
    std::string err;
    ASSERT_TRUE(fleet::load_scenario_file(fleet::resolve_scenario("tz49/west_booster.scn"), &err)) << err;
    fleet::Vessel* s = fleet::vessel("AmberKite");
    ASSERT_NE(s, nullptr);
    fleet::run(10.0);
    // At a throttle of 0.4 and a full flow of 0.4 kg/s, ten seconds use 1.6 kg.
    EXPECT_NEAR(s->tanks[kTankStage1]->mass, 150 - 0.4 * 0.4 * 10, 1e-6);
    EXPECT_EQ(SavedLine("AmberKite", "SOST"), "SOST 0 1 2 1.0000");
    EXPECT_TRUE(s->meshes[2].present);
}

TEST_F(tz49_test, SavedStagesScenarioReloadsBothSatellites) {
    std::string err;
    ASSERT_TRUE(fleet::load_scenario_file(fleet::resolve_scenario("tz49/saved_stages.scn"), &err)) << err;
    fleet::Vessel* e = fleet::vessel("AmberKite-E");
    fleet::Vessel* w = fleet::vessel("AmberKite-W");
    ASSERT_NE(e, nullptr);
    ASSERT_NE(w, nullptr);
    // Six fits the two satellites and two lost parts for each of them; a load that released a part
    // again would raise the count.
    EXPECT_EQ(fleet::vessels().size(), 6u);

    EXPECT_FALSE(e->meshes[1].present);
    EXPECT_TRUE(e->meshes[2].present);
    EXPECT_FALSE(e->meshes[3].present);
    EXPECT_DOUBLE_EQ(e->empty_mass, 1835);
    EXPECT_EQ(MainGroup(e), std::vector<const fleet::Thruster*>{DrawingOn(e, kTankStage2)});
    // SRB2 was saved burning and must go on at full thrust straight from the load, before any
    // frame has run.
    EXPECT_EQ(DrawingOn(e, kTankStage2)->level, 1);

    EXPECT_FALSE(w->meshes[1].present);
    EXPECT_FALSE(w->meshes[2].present);
    EXPECT_DOUBLE_EQ(w->empty_mass, 1735);
    // The attitude tank was saved at 98 percent, 49 kg, so the satellite has 1735 + 49 + 5 = 1789
    // kg.
    EXPECT_NEAR(w->Mass(), 1735 + 0.98 * 50 + 5, 1e-9);
    EXPECT_FALSE(w->groups[THGROUP_MAIN].exists);

    // SRB2 has 558 kg left: about 35 s.
    fleet::run(40.0);
    ASSERT_NE(fleet::vessel("TZ49-SRB2"), nullptr);
    EXPECT_EQ(SavedLine("AmberKite-E", "SOST"), "SOST 1 4 0 0.0000");
    EXPECT_DOUBLE_EQ(e->empty_mass, 1735);
    EXPECT_EQ(SavedLine("AmberKite-W", "SOST"), "SOST 1 2 0 0.0000");
    // The panel opened after 1.6 s, the telescope was raised 10 s later and is now sweeping down.
    EXPECT_EQ(w->animations[kAnimScope].state, 1);
    // Starting from 0.5, the scan needs 5 s to the top and turns at about 16.6 s. The remaining
    // 23.4 s at 0.01 a second bring it down to about 0.77, so the direction and the first decimal
    // are compared.
    EXPECT_EQ(SavedLine("AmberKite-W", "TSCP").rfind("TSCP 1 0.7", 0), 0u) << SavedLine("AmberKite-W", "TSCP");
}
