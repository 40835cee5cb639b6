// The radar satellite flown in the real host: its definition, mechanisms, tracking, failure
// scenario, keys, HUD and scenario lines, read back from what the host holds.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "fleet_test.h"

namespace {

// Animation ids in creation order.
enum Anim : UINT {
    kUnfold, kSweep, kBoom, kTilt, kSolRot, kSolUnfold,
    kHgatBoom, kHgatAz, kHgatEl, kHgabBoom, kHgabAz, kHgabEl,
    kAnimCount
};

constexpr double kDt = 0.02;
constexpr double kPi = 3.14159265358979323846;
const VECTOR3 kGimbal = _V(0.985, -1.497, -3.072);   // the -Y HGA's base gimbal, vessel frame
const VECTOR3 kOrbit = _V(7.0e6, 0, 0);

const char* const kNeverMoved[][2] = {
    {"BANT", "BANT 0.0000 1.0000 0 0.0000 0 0.5000"},
    {"HGAT", "HGAT 0 0.0000 0.0000 0.0000"},
    {"HGAB", "HGAB 0 0.0000 0.0000 0.0000"},
    {"SOLP", "SOLP 0 0.0000 0 0.0000"},
    {"FAIL", "FAIL 0"},
};

std::string Num(double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", x);
    return buf;
}

// A scenario with one satellite "H" at rest at `pos` and its extra lines, and probes listed
// before or after it. The probes are tank items, a class defined by its configuration file
// alone: the failure must clear for a vessel of any class.
std::string Scenario(const std::string& lines, const VECTOR3& pos = kOrbit, int probes_before = 0,
                     int probes_after = 0) {
    auto probe = [](int i) {
        return "P" + std::to_string(i) + ":mq36/tank\n  STATUS Orbiting Earth\n  RPOS 0 7000000 0\n"
               "  RVEL 0 0 0\nEND\n";
    };
    std::string s =
        "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 51544.5\nEND_ENVIRONMENT\n"
        "BEGIN_FOCUS\n  Ship H\nEND_FOCUS\nBEGIN_SHIPS\n";
    int n = 0;
    for (int i = 0; i < probes_before; ++i) s += probe(n++);
    s += "H:halyard\n  STATUS Orbiting Earth\n  RPOS " + Num(pos.x) + " " + Num(pos.y) + " " + Num(pos.z) +
         "\n  RVEL 0 0 0\n  AROT 0 0 0\n" + lines + "END\n";
    for (int i = 0; i < probes_after; ++i) s += probe(n++);
    s += "END_SHIPS\n";
    return s;
}

// The numbers after a saved line's tag.
std::vector<double> Fields(const std::string& line) {
    std::istringstream in(line);
    std::string tag;
    in >> tag;
    std::vector<double> out;
    double x;
    while (in >> x) out.push_back(x);
    return out;
}

const MGROUP_ROTATE* Rot(const fleet::Component* c) {
    return c->trans && c->trans->Type() == MGROUP_TRANSFORM::ROTATE ? static_cast<const MGROUP_ROTATE*>(c->trans)
                                                                    : nullptr;
}
const MGROUP_SCALE* Scale(const fleet::Component* c) {
    return c->trans && c->trans->Type() == MGROUP_TRANSFORM::SCALE ? static_cast<const MGROUP_SCALE*>(c->trans)
                                                                   : nullptr;
}

// The live components of one animation.
std::vector<const fleet::Component*> Live(const fleet::Vessel* v, UINT anim) {
    std::vector<const fleet::Component*> out;
    for (const auto& c : v->components)
        if (c->alive && c->anim == anim) out.push_back(c.get());
    return out;
}

void ExpectVec(const VECTOR3& got, const VECTOR3& want, double tol, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

bool ThrustersOn(const fleet::Vessel* v, const fleet::Tank* tank) {
    if (v->thrusters.size() != 13) return false;
    for (const auto& th : v->thrusters)
        if (th->tank != tank) return false;
    return true;
}

class HalyardTest : public FleetTest {
protected:
    // Back to an empty world, for tables whose rows each load a scenario.
    static void Fresh() {
        fleet::reset();
        fleet::set_root(FLEET_TEST_ROOT);
        fleet::set_gravity(false);
        fleet::set_dt(kDt);
    }
    static void Steps(int n) {
        for (int i = 0; i < n; ++i) fleet::step(kDt);
    }

    static fleet::Vessel* Sat() { return fleet::vessel("H"); }
    static double AnimState(UINT anim) { return Sat()->animations[anim].state; }
    static std::string Line(const char* tag) { return SavedLine("H", tag); }
    static double Field(const char* tag, size_t i) {
        std::vector<double> f = Fields(Line(tag));
        return i < f.size() ? f[i] : NAN;
    }

    // Global position of the gimbal point as the satellite now stands.
    static VECTOR3 GimbalGlobal() {
        const fleet::Vessel* v = Sat();
        return mul(v->R, kGimbal) + v->pos;
    }
};

// ----- configuration -------------------------------------------------------------------------

TEST_F(HalyardTest, DefinitionReachesHost) {
    fleet::Vessel* v = Spawn("H", "halyard");
    ASSERT_NE(v, nullptr);
    EXPECT_DOUBLE_EQ(v->size, 10);
    EXPECT_DOUBLE_EQ(v->empty_mass, 13500);
    ExpectVec(v->pmi, _V(13, 13, 3), 0, "pmi");
    ExpectVec(v->cross_sections, _V(30, 30, 10), 0, "cross sections");
    EXPECT_EQ(v->cw(), (std::array<double, 4>{0.3, 0.3, 0.1, 0.3}));
    ExpectVec(v->rot_drag(), _V(1, 1, 2), 0, "rot drag");
    ExpectVec(v->touchdown()[0], _V(0, -2, 5), 0, "touchdown 1");
    ExpectVec(v->touchdown()[1], _V(-2, -2, -5), 0, "touchdown 2");
    ExpectVec(v->touchdown()[2], _V(2, -2, -5), 0, "touchdown 3");
    ExpectVec(v->camera_offset(), _V(0, 3, -4), 0, "camera");

    ASSERT_EQ(v->meshes.size(), 1u);
    EXPECT_EQ(v->meshes[0].name, "halyard");
    EXPECT_EQ(v->meshes[0].visibility, MESHVIS_ALWAYS);

    ASSERT_EQ(v->tanks.size(), 2u);
    EXPECT_DOUBLE_EQ(v->tanks[0]->maxmass, 1000);
    EXPECT_DOUBLE_EQ(v->tanks[0]->mass, 1000);
    EXPECT_DOUBLE_EQ(v->tanks[1]->maxmass, 0);
    EXPECT_DOUBLE_EQ(v->tanks[1]->mass, 0);
    EXPECT_DOUBLE_EQ(v->Mass(), 14500);

    struct Th {
        VECTOR3 pos, dir;
        double maxth;
    };
    const Th want[13] = {
        {_V(0, -1, 0), _V(0, 0, 1), 50},  {_V(0, 1, 0), _V(0, 0, -1), 50},  {_V(0, -1, 0), _V(0, 0, -1), 50},
        {_V(0, 1, 0), _V(0, 0, 1), 50},   {_V(0, -1, 0), _V(1, 0, 0), 50},  {_V(0, 1, 0), _V(-1, 0, 0), 50},
        {_V(0, -1, 0), _V(-1, 0, 0), 50}, {_V(0, 1, 0), _V(1, 0, 0), 50},   {_V(1, 0, 0), _V(0, 0, 1), 50},
        {_V(-1, 0, 0), _V(0, 0, -1), 50}, {_V(1, 0, 0), _V(0, 0, -1), 50},  {_V(-1, 0, 0), _V(0, 0, 1), 50},
        {_V(0, 0, -1), _V(0, 0, 1), 500},
    };
    ASSERT_EQ(v->thrusters.size(), 13u);
    for (int i = 0; i < 13; ++i) {
        const fleet::Thruster& th = *v->thrusters[i];
        const std::string what = "thruster " + std::to_string(i);
        ExpectVec(th.pos, want[i].pos, 0, what);
        ExpectVec(th.dir, want[i].dir, 0, what);
        EXPECT_DOUBLE_EQ(th.maxth0, want[i].maxth) << what;
        EXPECT_DOUBLE_EQ(th.isp0, 2800) << what;
        EXPECT_DOUBLE_EQ(th.isp_ref, 0) << what;
        EXPECT_DOUBLE_EQ(th.p_ref, 101400) << what;
        EXPECT_EQ(th.tank, v->tanks[0].get()) << what;
    }

    // Groups: attitude pairs (1,2) (3,4) ... (11,12), then the main engine alone.
    const THGROUP_TYPE pair_types[6] = {THGROUP_ATT_PITCHUP, THGROUP_ATT_PITCHDOWN, THGROUP_ATT_BANKLEFT,
                                        THGROUP_ATT_BANKRIGHT, THGROUP_ATT_YAWLEFT, THGROUP_ATT_YAWRIGHT};
    int groups = 0;
    for (const auto& g : v->groups) groups += g.exists;
    EXPECT_EQ(groups, 7);
    for (int g = 0; g < 6; ++g) {
        const fleet::ThrusterGroup& grp = v->groups[pair_types[g]];
        ASSERT_EQ(grp.thrusters.size(), 2u) << "group " << pair_types[g];
        EXPECT_EQ(grp.thrusters[0], v->thrusters[2 * g].get());
        EXPECT_EQ(grp.thrusters[1], v->thrusters[2 * g + 1].get());
    }
    ASSERT_EQ(v->groups[THGROUP_MAIN].thrusters.size(), 1u);
    EXPECT_EQ(v->groups[THGROUP_MAIN].thrusters[0], v->thrusters[12].get());

    // Flames: two for each odd-numbered attitude thruster, none for the even ones, one main.
    struct Fl {
        int th;
        VECTOR3 pos, dir;
    };
    const Fl flames[13] = {
        {0, _V(1.336, 1.3, -6.765), _V(0, 1, 0)},     {0, _V(-1.336, 1.3, -6.765), _V(0, 1, 0)},
        {2, _V(1.336, -1.62, -6.765), _V(0, -1, 0)},  {2, _V(-1.336, -1.62, -6.765), _V(0, -1, 0)},
        {4, _V(-1.336, 1.3, -6.765), _V(0, 1, 0)},    {4, _V(1.336, -1.62, -6.765), _V(0, -1, 0)},
        {6, _V(1.336, 1.3, -6.765), _V(0, 1, 0)},     {6, _V(-1.336, -1.62, -6.765), _V(0, -1, 0)},
        {8, _V(-1.44, 1.178, -6.765), _V(-1, 0, 0)},  {8, _V(-1.44, -1.495, -6.765), _V(-1, 0, 0)},
        {10, _V(1.44, 1.178, -6.765), _V(1, 0, 0)},   {10, _V(1.44, -1.495, -6.765), _V(1, 0, 0)},
        {12, _V(0, -0.157, -7.2), _V(0, 0, -1)},
    };
    ASSERT_EQ(v->exhausts.size(), 13u);
    for (int i = 0; i < 13; ++i) {
        const fleet::Exhaust& e = v->exhausts[i];
        const std::string what = "flame " + std::to_string(i);
        EXPECT_EQ(e.thruster, v->thrusters[flames[i].th].get()) << what;
        EXPECT_TRUE(e.has_pos) << what;
        ExpectVec(e.pos, flames[i].pos, 0, what);
        ExpectVec(e.dir, flames[i].dir, 0, what);
        EXPECT_DOUBLE_EQ(e.lscale, i < 12 ? 1.5 : 2) << what;
        EXPECT_DOUBLE_EQ(e.wscale, i < 12 ? 0.05 : 0.2) << what;
        // The host hands out one handle per texture name.
        EXPECT_EQ(e.tex, oapiRegisterExhaustTexture(i < 12 ? "exhaust_atrcs" : "exhaust")) << what;
        EXPECT_NE(e.tex, nullptr) << what;
        EXPECT_EQ(e.tex == v->exhausts[0].tex, i < 12) << what;   // attitude and main textures differ
    }
}

// Every component with its animation, states, transform and parent, in the order added.
TEST_F(HalyardTest, AnimationComponentsAsDefined) {
    fleet::Vessel* v = Spawn("H", "halyard");
    ASSERT_NE(v, nullptr);

    const double initial[kAnimCount] = {0, 0.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(v->animations.size(), static_cast<size_t>(kAnimCount));
    for (UINT a = 0; a < kAnimCount; ++a) EXPECT_DOUBLE_EQ(v->animations[a].initial, initial[a]) << "anim " << a;

    struct Want {
        UINT anim;
        double s0, s1;
        bool scale;
        std::vector<UINT> groups;
        VECTOR3 ref, axis;   // axis, or scale factors
        double deg;
        int parent;   // index into this table, -1 for none
    };
    const double h = 0.7071068;
    std::vector<Want> want = {
        {kUnfold, 0, 1, true, {45, 46}, _V(0, -2.327, 7.59), _V(0.05, 0.05, 4.75), 0, -1},
        {kSweep, 0.1, 0.9, false, {}, _V(0, -2.327, 8.28), _V(0, 1, 0), 45, -1},
        {kBoom, 0, 1, false, {}, _V(0, -2.327, 8.28), _V(-1, 0, 0), 90, 1},
        {kTilt, 0, 1, false, {41, 42, 43, 45, 46}, _V(0, -2.327, 8.28), _V(-1, 0, 0), 45, 2},
        {kSolRot, 0, 1, false, {23, 33}, _V(0, 0, -3.758), _V(1, 0, 0), 360, -1},
    };
    // Wing table: -X group, +X group, |ref x|, ref z, -X axis y; +X mirrors -X.
    struct Panel {
        UINT gm, gp;
        double x, z, axis_m;
    };
    const Panel wing[10] = {
        {22, 34, 1.48, -3.758, -1}, {21, 31, 1.513, -1.138, 1}, {20, 32, 1.547, -3.675, -1},
        {19, 30, 1.579, -1.138, 1}, {18, 29, 1.613, -3.675, -1}, {17, 28, 1.645, -1.138, 1},
        {16, 27, 1.679, -3.675, -1}, {15, 26, 1.711, -1.138, 1}, {14, 25, 1.745, -3.675, -1},
        {13, 24, 1.777, -1.138, 1},
    };
    for (int side : {-1, 1}) {
        for (int k = 0; k < 10; ++k) {
            const Panel& p = wing[k];
            int parent = k == 0 ? 4 : static_cast<int>(want.size()) - 1;
            want.push_back({kSolUnfold, 0, 1, false, {side < 0 ? p.gm : p.gp}, _V(side * p.x, 0, p.z),
                            _V(0, side < 0 ? p.axis_m : -p.axis_m, 0), k == 0 ? 90.0 : 180.0, parent});
        }
    }
    const int n = static_cast<int>(want.size());
    want.push_back({kHgatBoom, 0, 1, false, {8}, _V(-0.985, 1.187, -0.896), _V(-h, 0, h), 90, -1});
    want.push_back({kHgatAz, 0, 1, false, {}, _V(0.755, 1.187, 0.843), _V(h, 0, h), 360, n});
    want.push_back({kHgatEl, 0, 1, false, {9, 10, 11}, _V(0.755, 1.187, 0.843), _V(h, 0, -h), 90, n + 1});
    want.push_back({kHgabBoom, 0, 1, false, {5}, _V(0.985, -1.497, -3.072), _V(h, 0, h), 90, -1});
    want.push_back({kHgabAz, 0, 1, false, {}, _V(-0.755, -1.497, -1.333), _V(h, 0, -h), 360, n + 3});
    want.push_back({kHgabEl, 0, 1, false, {3, 6, 7}, _V(-0.755, -1.497, -1.333), _V(-h, 0, -h), 90, n + 4});

    ASSERT_EQ(v->components.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const fleet::Component* c = v->components[i].get();
        const Want& w = want[i];
        const std::string what = "component " + std::to_string(i);
        EXPECT_EQ(c->anim, w.anim) << what;
        EXPECT_DOUBLE_EQ(c->state0, w.s0) << what;
        EXPECT_DOUBLE_EQ(c->state1, w.s1) << what;
        EXPECT_EQ(c->parent, w.parent < 0 ? nullptr : v->components[w.parent].get()) << what;
        ASSERT_NE(c->trans, nullptr) << what;
        EXPECT_EQ(c->trans->mesh, 0u) << what;
        ASSERT_EQ(c->trans->ngrp, w.groups.size()) << what;
        for (size_t g = 0; g < w.groups.size(); ++g) EXPECT_EQ(c->trans->grp[g], w.groups[g]) << what;
        if (w.scale) {
            const MGROUP_SCALE* s = Scale(c);
            ASSERT_NE(s, nullptr) << what;
            ExpectVec(s->ref, w.ref, 0, what);
            ExpectVec(s->scale, w.axis, 0, what);
        } else {
            const MGROUP_ROTATE* r = Rot(c);
            ASSERT_NE(r, nullptr) << what;
            ExpectVec(r->ref, w.ref, 0, what);
            // Exact: the HGA axes hold the decimal 0.7071068, not the square root of one half.
            ExpectVec(r->axis, w.axis, 0, what);
            EXPECT_FLOAT_EQ(r->angle, static_cast<float>(w.deg * kPi / 180.0)) << what;
        }
    }
}

// Two vessels share the module's transforms; deleting one leaves the other flying.
TEST_F(HalyardTest, VesselsShareTransforms) {
    fleet::Vessel* a = Spawn("A", "halyard");
    fleet::Vessel* b = Spawn("B", "halyard", _V(7.0e6, 100, 0));
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->components.size(), b->components.size());
    for (size_t i = 0; i < a->components.size(); ++i) EXPECT_EQ(a->components[i]->trans, b->components[i]->trans);

    ASSERT_TRUE(fleet::set_focus(fleet::create_vessel("C", "halyard")));
    EXPECT_EQ(fleet::send_key(OAPI_KEY_N), 1);
    EXPECT_EQ(fleet::send_key(OAPI_KEY_V), 1);
    ASSERT_TRUE(fleet::delete_vessel(fleet::vessel("A")->iface->GetHandle()));
    fleet::run(26);   // boom out and unfolding done: the second unfold form is in use
    fleet::Vessel* c = fleet::vessel("C");
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->animations[kUnfold].deleted);
    EXPECT_DOUBLE_EQ(c->animations[kHgabBoom].state, 1);
    EXPECT_EQ(c->components[1]->trans, fleet::vessel("B")->components[1]->trans);
}

// ----- reset and state lines -----------------------------------------------------------------

TEST_F(HalyardTest, NeverMovedVesselSavesResetTexts) {
    ASSERT_NE(Spawn("H", "halyard"), nullptr);
    fleet::step();
    for (const auto& t : kNeverMoved) EXPECT_EQ(Line(t[0]), t[1]);

    // The five lines follow the host's own, in this order.
    std::vector<std::string> lines = SavedLines("H");
    ASSERT_GE(lines.size(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(lines[lines.size() - 5 + i], kNeverMoved[i][1]);

    // Every animation shows the reset state from the first frame: the reflector squeezed
    // (unfold 1), the sweep centred, everything else stowed.
    const double want[kAnimCount] = {1, 0.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (UINT a = 0; a < kAnimCount; ++a) EXPECT_DOUBLE_EQ(AnimState(a), want[a]) << "anim " << a;
    EXPECT_DOUBLE_EQ(Sat()->tanks[0]->mass, 1000);
}

TEST_F(HalyardTest, LinesSurviveSaveAndReload) {
    LoadText(Scenario("  BANT 0.3000 0.4000 2 1.0000 1 0.5000\n  HGAT 2 1.0000 0.2500 0.1250\n"
                      "  HGAB 1 0.5000 0.7500 0.3750\n  SOLP 2 1.0000 7 0.6000\n  FAIL 0\n"));
    fleet::run(0.5);
    std::vector<std::string> before;
    for (const auto& t : kNeverMoved) before.push_back(Line(t[0]));
    double states[kAnimCount];
    for (UINT a = 0; a < kAnimCount; ++a) states[a] = AnimState(a);

    SaveAndReload();
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(Line(kNeverMoved[i][0]), before[i]);
    EXPECT_EQ(Field("SOLP", 2), 7);   // the reserved integer travels unchanged
    for (UINT a = 0; a < kAnimCount; ++a) EXPECT_NEAR(AnimState(a), states[a], 5e-5) << "anim " << a;
}

// Lines the loader must read as this class's own, or leave alone.
TEST_F(HalyardTest, StateLineParsing) {
    struct Case {
        const char* lines;
        const char* tag;
        const char* want;
        bool own;   // every line is this class's: none reaches the host's parser (which warns)
    };
    const Case cases[] = {
        {"  fail 1\n", "FAIL", "FAIL 1", true},                          // tags ignore case
        {"  FAILED\n", "FAIL", "FAIL 0", true},                          // taken as FAIL; "ED" parses to nothing
        {"  FAIL 1\n  FAILED\n", "FAIL", "FAIL 1", true},                // ... and keeps the loaded flag
        {"  BANT 0.5\n", "BANT", "BANT 0.5000 1.0000 0 0.0000 0 0.5000", true},   // missing fields keep theirs
        {"  BANTX 0.5\n", "BANT", "BANT 0.0000 1.0000 0 0.0000 0 0.5000", true},  // scan stops at the X
        {"  hgab 1 0.25\n", "HGAB", "HGAB 1 0.2500 0.0000 0.0000", true},
        {"  SOLP 0 0 7 0\n  SOLP 0 0.5\n", "SOLP", "SOLP 0 0.5000 7 0.0000", true},   // later line wins field by field
        {"  LVRS 1 0.5\n", "FAIL", "FAIL 0", false},   // another class's tag goes to the host
        {"  FAI 1\n", "FAIL", "FAIL 0", false},        // too short for the tag
    };
    for (const Case& c : cases) {
        Fresh();
        LoadText(Scenario(c.lines));
        EXPECT_EQ(Line(c.tag), c.want) << c.lines;
        EXPECT_EQ(fleet::warnings().empty(), c.own) << c.lines;
    }
}

// ----- mechanisms ----------------------------------------------------------------------------

// A position loaded above 1 is clamped in the first frame whose status moves it; while its
// status is 0 the loaded value drives the animation as it is.
TEST_F(HalyardTest, LoadedPositionsAboveOne) {
    struct Case {
        const char* line;
        UINT anim;
        double anim_after;
        const char* tag;
        const char* saved;
    };
    const Case cases[] = {
        {"BANT 0 1 0 1.5 0 0.5", kBoom, 1.5, "BANT", "BANT 0.0000 1.0000 0 1.5000 0 0.5000"},
        {"BANT 0 1 1 1.5 0 0.5", kBoom, 1.0, "BANT", "BANT 0.0000 1.0000 2 1.0000 0 0.5000"},
        {"BANT 1.5 1 0 0 0 0.5", kTilt, 1.5, "BANT", "BANT 1.5000 1.0000 0 0.0000 0 0.5000"},
        // tilt done in this frame, so the sweep starts in it too
        {"BANT 1.5 0 3 1 1 0.5", kTilt, 1.0, "BANT", "BANT 1.0000 0.0000 3 1.0000 2 0.5010"},
        // the turn at the top takes effect in the same frame
        {"BANT 1 0 3 1 2 1.5", kSweep, 0.999, "BANT", "BANT 1.0000 0.0000 3 1.0000 3 0.9990"},
        {"BANT 1.5 0 3 1 2 0.5", kTilt, 1.0, "BANT", "BANT 1.0000 0.0000 3 1.0000 2 0.5010"},   // sweeping
        {"BANT 1 0 3 1.5 2 0.5", kBoom, 1.0, "BANT", "BANT 1.0000 0.0000 3 1.0000 2 0.5010"},   // boom, deployed
        {"HGAB 2 1.5 0 0", kHgabBoom, 1.0, "HGAB", "HGAB 2 1.0000 0.0000 0.0000"},
        {"SOLP 0 1.5 0 0", kSolUnfold, 1.5, "SOLP", "SOLP 0 1.5000 0 0.0000"},
        {"SOLP 1 1.5 0 0", kSolUnfold, 1.0, "SOLP", "SOLP 2 1.0000 0 0.0000"},
        {"HGAT 0 1.5 0 0", kHgatBoom, 1.5, "HGAT", "HGAT 0 1.5000 0.0000 0.0000"},
        {"HGAT 1 1.5 0 0", kHgatBoom, 1.0, "HGAT", "HGAT 2 1.0000 0.0000 0.0000"},
        {"HGAB 0 1.5 0 0", kHgabBoom, 1.5, "HGAB", "HGAB 0 1.5000 0.0000 0.0000"},
        {"HGAB 1 1.5 0 0", kHgabBoom, 1.0, "HGAB", "HGAB 2 1.0000 0.0000 0.0000"},
    };
    for (const Case& c : cases) {
        Fresh();
        LoadText(Scenario(std::string("  ") + c.line + "\n"));
        fleet::step(kDt);
        EXPECT_NEAR(AnimState(c.anim), c.anim_after, 1e-12) << c.line;
        EXPECT_EQ(Line(c.tag), c.saved) << c.line;
    }
}

// With a step of 0 nothing moves, tracking included.
TEST_F(HalyardTest, ZeroStepMovesNothing) {
    const char* states[] = {
        "  BANT 1.0000 0.6000 2 1.0000 2 0.4000\n  HGAT 2 1.0000 0.3000 0.2000\n"
        "  HGAB 2 1.0000 0.6000 0.4000\n  SOLP 2 1.0000 0 0.3000\n",
        "  BANT 0.2000 1.0000 1 0.5000 3 0.4000\n  HGAT 1 0.3000 0.0000 0.0000\n"
        "  HGAB 1 0.6000 0.0000 0.0000\n  SOLP 1 0.4000 0 0.0000\n",
    };
    for (const char* s : states) {
        Fresh();
        LoadText(Scenario(s, _V(5.0e6, 5.0e6, 1.0e6)));
        std::vector<std::string> before;
        for (const auto& t : kNeverMoved) before.push_back(Line(t[0]));
        double anim[kAnimCount];
        for (UINT a = 0; a < kAnimCount; ++a) anim[a] = AnimState(a);
        for (int i = 0; i < 3; ++i) fleet::step(0.0);
        for (size_t i = 0; i < 5; ++i) EXPECT_EQ(Line(kNeverMoved[i][0]), before[i]) << s;
        for (UINT a = 0; a < kAnimCount; ++a) EXPECT_DOUBLE_EQ(AnimState(a), anim[a]) << "anim " << a << s;
    }
}

// From stowed, N, B and V deploy everything in the times the rates give; the reflector's scale
// is swapped for its second form in every frame of the unfolding, and the unfold animation goes
// once the reflector is out.
TEST_F(HalyardTest, DeploymentFromStowed) {
    fleet::Vessel* v = Spawn("H", "halyard");
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(fleet::set_focus(v->iface->GetHandle()));
    for (DWORD k : {OAPI_KEY_N, OAPI_KEY_B, OAPI_KEY_V}) EXPECT_EQ(fleet::send_key(k), 1);

    double t_hgat = -1, t_hgab = -1, t_array = -1, t_boom = -1, t_unfolded = -1, t_tilt = -1;
    int swaps = 0;
    unsigned last_serial = 0;
    bool unfolding = false;   // the boom was out at the start of this frame
    while (fleet::simtime() < 50) {
        fleet::step(kDt);
        const double t = fleet::simtime();
        auto mark = [t](double& when, bool now) {
            if (now && when < 0) when = t;
        };
        mark(t_hgat, v->animations[kHgatBoom].state == 1);
        mark(t_hgab, v->animations[kHgabBoom].state == 1);
        mark(t_array, v->animations[kSolUnfold].state == 1);
        mark(t_tilt, v->animations[kTilt].state == 1);
        mark(t_unfolded, v->animations[kUnfold].deleted);
        if (!v->animations[kUnfold].deleted) {
            std::vector<const fleet::Component*> live = Live(v, kUnfold);
            ASSERT_EQ(live.size(), 1u) << "t=" << t;
            const MGROUP_SCALE* s = Scale(live[0]);
            ASSERT_NE(s, nullptr);
            if (unfolding) {
                EXPECT_DOUBLE_EQ(s->ref.z, 8.28) << "t=" << t;
                EXPECT_DOUBLE_EQ(s->ref.y, -3.017) << "t=" << t;
                EXPECT_GT(live[0]->serial, last_serial) << "t=" << t;   // a new component this frame
                ++swaps;
            } else {
                EXPECT_DOUBLE_EQ(s->ref.z, 7.59) << "t=" << t;
            }
            last_serial = live[0]->serial;
        } else {
            EXPECT_TRUE(Live(v, kUnfold).empty());
        }
        mark(t_boom, v->animations[kBoom].state == 1);
        unfolding = t_boom >= 0;
    }
    EXPECT_NEAR(t_hgat, 5, 0.05);
    EXPECT_NEAR(t_hgab, 5, 0.05);
    EXPECT_NEAR(t_array, 20, 0.05);
    EXPECT_NEAR(t_boom, 20, 0.05);
    EXPECT_NEAR(t_unfolded - t_boom, 4, 0.05);
    EXPECT_NEAR(t_tilt - t_unfolded, 20, 0.05);
    EXPECT_NEAR(swaps, 200, 2);

    EXPECT_EQ(Line("BANT").substr(0, 25), "BANT 1.0000 0.0000 3 1.00");
    EXPECT_GE(Field("BANT", 4), 2);
    EXPECT_EQ(Field("HGAT", 0), 2);
    EXPECT_EQ(Field("HGAB", 0), 2);
    EXPECT_EQ(Field("SOLP", 0), 2);
}

// The steps of a frame run in their fixed order: the reflector's unfolding ends and the tilt
// begins in one frame; the boom reaching its end starts the unfolding only in the next; the
// sweep turns at the bottom in the next frame; an array that opens in this frame starts to
// follow the Sun in the next.
TEST_F(HalyardTest, StepOrderWithinAFrame) {
    struct Case {
        const char* line;
        const char* saved;
        const char* what;
    };
    const Case cases[] = {
        {"BANT 0.0000 0.0040 2 1.0000 0 0.5000", "BANT 0.0010 0.0000 3 1.0000 1 0.5000", "unfolded, tilt starts"},
        {"BANT 0.0000 1.0000 1 0.9995 0 0.5000", "BANT 0.0000 1.0000 2 1.0000 0 0.5000", "boom out, unfold waits"},
        {"BANT 1.0000 0.0000 3 1.0000 3 0.0005", "BANT 1.0000 0.0000 3 1.0000 2 0.0000", "sweep turns at the bottom"},
        {"SOLP 1 0.9995 0 0.3000", "SOLP 2 1.0000 0 0.3000", "array open, tracking waits"},
    };
    for (const Case& c : cases) {
        Fresh();
        LoadText(Scenario(std::string("  ") + c.line + "\n"));
        fleet::step(kDt);
        const std::string tag(c.line, 4);
        EXPECT_EQ(Line(tag.c_str()), c.saved) << c.what;
    }

    // The array that opened holds its rotation exactly in that frame and turns in the next.
    Fresh();
    LoadText(Scenario("  SOLP 1 0.9995 0 0.3000\n"));
    fleet::step(kDt);
    EXPECT_DOUBLE_EQ(AnimState(kSolRot), 0.3);
    fleet::step(kDt);
    EXPECT_NEAR(std::fabs(AnimState(kSolRot) - 0.3), 0.017 * kDt, 1e-12);
}

// With every mechanism out and moving, the parts of the mesh that no mechanism lists stay where
// the mesh has them (the sweep, boom and azimuth transforms carry only their children), and the
// moving parts turn about their own hinges.
TEST_F(HalyardTest, OnlyListedGroupsMove) {
    LoadText(Scenario("  BANT 0.7 0 3 1 2 0.8\n  HGAT 2 1 0.3 0.4\n  HGAB 2 1 0.6 0.2\n  SOLP 2 0.5 0 0.3\n",
                      _V(5.0e6, 5.0e6, 1.0e6)));
    fleet::step(kDt);
    const fleet::Vessel* v = Sat();
    for (UINT g : {0u, 1u, 2u, 4u, 12u, 35u, 40u, 44u}) {
        fleet::Affine a = v->GroupTransform(0, g);
        ExpectVec(a.Apply(_V(1, 2, 3)), _V(1, 2, 3), 1e-12, "group " + std::to_string(g));
    }
    const VECTOR3 antenna_hinge = _V(0, -2.327, 8.28);
    ExpectVec(v->GroupTransform(0, 41).Apply(antenna_hinge), antenna_hinge, 1e-9, "antenna hinge");
    ExpectVec(v->GroupTransform(0, 5).Apply(kGimbal), kGimbal, 1e-9, "-Y boom hinge");
    const VECTOR3 array_axis = _V(0, 0, -3.758);
    ExpectVec(v->GroupTransform(0, 23).Apply(array_axis), array_axis, 1e-9, "array axis");
}

// After loading, status 3 deletes the unfold animation again; status 2 resumes the unfolding.
TEST_F(HalyardTest, LoadedAntennaStatus) {
    LoadText(Scenario("  BANT 0.2000 0.4000 3 1.0000 1 0.5000\n"));
    EXPECT_TRUE(Sat()->animations[kUnfold].deleted);
    EXPECT_TRUE(Live(Sat(), kUnfold).empty());
    fleet::step(kDt);
    EXPECT_EQ(Line("BANT"), "BANT 0.2010 0.4000 3 1.0000 1 0.5000");   // unfold kept, drives nothing

    Fresh();
    LoadText(Scenario("  BANT 0.0000 0.5000 2 1.0000 0 0.5000\n"));
    EXPECT_DOUBLE_EQ(AnimState(kUnfold), 0.5);
    fleet::step(kDt);
    EXPECT_NEAR(AnimState(kUnfold), 0.495, 1e-12);
    std::vector<const fleet::Component*> live = Live(Sat(), kUnfold);
    ASSERT_EQ(live.size(), 1u);
    ASSERT_NE(Scale(live[0]), nullptr);
    EXPECT_DOUBLE_EQ(Scale(live[0])->ref.z, 8.28);
    fleet::run(2.1);
    EXPECT_TRUE(Sat()->animations[kUnfold].deleted);
    EXPECT_EQ(Field("BANT", 4), 1);   // the tilt has begun
}

// The sweep runs from end to end in 20 s and turns for as long as the vessel lives.
TEST_F(HalyardTest, SweepRunsWithoutEnd) {
    LoadText(Scenario("  BANT 1.0000 0.0000 3 1.0000 2 0.0000\n"));
    std::vector<double> turns;
    double prev = AnimState(kSweep), dir = 1;
    double lo = 1, hi = 0;
    while (fleet::simtime() < 205) {
        fleet::step(kDt);
        const double s = AnimState(kSweep);
        lo = std::min(lo, s);
        hi = std::max(hi, s);
        const double d = s > prev ? 1 : -1;
        if (d != dir) turns.push_back(fleet::simtime());
        dir = d;
        prev = s;
    }
    ASSERT_GE(turns.size(), 10u);
    for (size_t i = 1; i < turns.size(); ++i) EXPECT_NEAR(turns[i] - turns[i - 1], 20, 0.05) << "turn " << i;
    EXPECT_NEAR(turns[0], 20, 0.05);
    EXPECT_DOUBLE_EQ(lo, 0);
    EXPECT_GT(hi, 0.998);
    EXPECT_LE(hi, 1.0);
}

// ----- tracking ------------------------------------------------------------------------------

// The array turns toward the Sun the shorter way, one step a frame, snapping within a step.
TEST_F(HalyardTest, SunTracking) {
    const double step = 0.017 * kDt;
    // Attitudes that put the Sun (along +z of the global frame from the vessel) at a known
    // array angle t; each matrix maps vessel axes to global axes exactly.
    const MATRIX3 t0 = identity();
    const MATRIX3 t25 = _M(1, 0, 0, 0, 0, 1, 0, -1, 0);
    const MATRIX3 t50 = _M(-1, 0, 0, 0, 1, 0, 0, 0, -1);
    const MATRIX3 t75 = _M(1, 0, 0, 0, 0, -1, 0, 1, 0);
    struct Case {
        MATRIX3 R;
        double p, want;
        const char* what;
    };
    const Case cases[] = {
        {t0, 0.5, 0.5 + step, "half a turn below: turns away from d's sign"},
        {t25, 0.75, 0.75 + step, "half a turn above"},
        {t75, 0.25, 0.25 - step, "half a turn below t=0.75"},
        {t25, 0.2, 0.2 + step, "short way up"},
        {t50, 0.6, 0.6 - step, "short way down"},
        {t25, 0.2499, 0.25, "within a step: lands on the target"},
        {t0, 0.9999, 0.9999 + step - 1, "across the joint upward"},
        {t75, 0.0001, 0.0001 - step + 1, "across the joint downward"},
    };
    for (const Case& c : cases) {
        Fresh();
        LoadText(Scenario("  SOLP 2 1.0 0 " + Num(c.p) + "\n"));
        const VECTOR3 sun = fleet::body_position("Sun");
        fleet::place(Sat()->iface->GetHandle(), _V(sun.x, sun.y, sun.z - 1.0e9));
        fleet::set_attitude(Sat()->iface->GetHandle(), c.R);
        fleet::step(kDt);
        EXPECT_NEAR(AnimState(kSolRot), c.want, 1e-12) << c.what;
        EXPECT_NEAR(Field("SOLP", 3), c.want, 5e-5) << c.what;
    }
}

// Once both booms are out, the HGA on the Earth's side (+Y when the Earth lies in the x-z
// plane) turns onto the Earth and the other one holds still; before that neither moves.
TEST_F(HalyardTest, EarthTracking) {
    // Earth at (1, -5, -5) x 1e6 in the vessel frame.
    const double ylow_az = (std::atan2(-1.0, 5.0) + 2 * kPi) / (2 * kPi) + 0.125 - 1;
    const double ylow_el = std::atan2(5.0, std::sqrt(26.0)) / (kPi / 2);
    struct Case {
        VECTOR3 pos;
        const char* hgas;
        double at_az, at_el, ab_az, ab_el;
        const char* what;
    };
    const Case cases[] = {
        // Earth at -x in the vessel frame: azimuth pi/2, elevation 0.
        {_V(7.0e6, 0, 0), "  HGAT 2 1 0 0.3\n  HGAB 2 1 0.2 0.1\n", 0.125, 0, 0.2, 0.1, "x-z plane: +Y tracks"},
        // Earth below and to -x: the -Y HGA, azimuth pi/2, elevation pi/4.
        {_V(5.0e6, 5.0e6, 0), "  HGAT 2 1 0.1 0.2\n  HGAB 2 1 0 0\n", 0.1, 0.2, 0.375, 0.5, "below: -Y tracks"},
        // Earth above and to +z: the +Y HGA, azimuth pi; from 0.9 the short way crosses 1.
        {_V(0, -5.0e6, -5.0e6), "  HGAT 2 1 0.9 0\n  HGAB 2 1 0 0\n", 0.375, 0.5, 0, 0, "above, across the joint"},
        // Earth straight ahead (-z): the +Y target -0.125 wraps to 0.875, reached downward.
        {_V(0, 0, 7.0e6), "  HGAT 2 1 0.9 0\n  HGAB 2 1 0 0\n", 0.875, 0, 0, 0, "ahead: +Y target wraps"},
        // Earth below, a little to +x and ahead: the -Y target lies past 1 and wraps to
        // ylow_az; its elevation is no whole number of steps away.
        {_V(-1.0e6, 5.0e6, 5.0e6), "  HGAT 2 1 0 0\n  HGAB 2 1 0 0\n", 0, 0, ylow_az, ylow_el,
         "below and ahead: -Y target wraps"},
    };
    for (const Case& c : cases) {
        Fresh();
        LoadText(Scenario(c.hgas, c.pos));
        fleet::run(10);
        EXPECT_NEAR(AnimState(kHgatAz), c.at_az, 1e-9) << c.what;
        EXPECT_NEAR(AnimState(kHgatEl), c.at_el, 1e-9) << c.what;
        EXPECT_NEAR(AnimState(kHgabAz), c.ab_az, 1e-9) << c.what;
        EXPECT_NEAR(AnimState(kHgabEl), c.ab_el, 1e-9) << c.what;
        EXPECT_NEAR(Field("HGAT", 2), c.at_az, 5e-5) << c.what;
        EXPECT_NEAR(Field("HGAB", 3), c.ab_el, 5e-5) << c.what;
    }
}

// The Earth is looked up by name every frame: a vessel named "earth" made after tracking began
// is followed (at -z in the vessel frame, the +Y target wraps to 0.875), and the real Earth again
// once it is gone.
TEST_F(HalyardTest, EarthTrackingFollowsWhatBearsTheNameNow) {
    LoadText(Scenario("  HGAT 2 1 0 0\n  HGAB 2 1 0 0\n", _V(7.0e6, 0, 0)));   // the Earth at -x: 0.125
    fleet::run(10);
    ASSERT_NEAR(AnimState(kHgatAz), 0.125, 1e-9);
    fleet::Vessel* fake = Spawn("earth", "mq36/tank", Sat()->pos + _V(0, 0, -1000));
    ASSERT_NE(fake, nullptr);
    fleet::run(10);
    EXPECT_NEAR(AnimState(kHgatAz), 0.875, 1e-9) << "the vessel named like the Earth";
    ASSERT_TRUE(fleet::delete_vessel(fake->iface->GetHandle()));
    fleet::run(10);
    EXPECT_NEAR(AnimState(kHgatAz), 0.125, 1e-9) << "the Earth again";
}

// The gimbal steps by 0.1 per second toward the target, the shorter way round.
TEST_F(HalyardTest, EarthTrackingRate) {
    LoadText(Scenario("  HGAT 2 1 0 0\n  HGAB 2 1 0 0\n", _V(5.0e6, -5.0e6, 0)));   // +Y, target az 0.125
    fleet::step(kDt);
    EXPECT_NEAR(AnimState(kHgatAz), 0.002, 1e-12);
    EXPECT_NEAR(AnimState(kHgatEl), 0.002, 1e-12);
    Steps(50);
    EXPECT_NEAR(AnimState(kHgatAz), 0.102, 1e-9);
    EXPECT_DOUBLE_EQ(AnimState(kHgabAz), 0);

    // Target 0.125 from 0.9: the short way is up, across 1.
    Fresh();
    LoadText(Scenario("  HGAT 2 1 0.9 0\n  HGAB 2 1 0 0\n", _V(5.0e6, -5.0e6, 0)));
    Steps(60);
    EXPECT_NEAR(AnimState(kHgatAz), 0.02, 1e-9);

    // Tracking waits for both booms, and starts in the frame after the second is out.
    Fresh();
    LoadText(Scenario("  HGAT 2 1 0 0\n  HGAB 1 0.5 0 0\n", _V(5.0e6, -5.0e6, 0)));
    int frames = 0;
    while (AnimState(kHgabBoom) < 1 && frames < 1000) {
        fleet::step(kDt);
        ++frames;
        EXPECT_DOUBLE_EQ(AnimState(kHgatAz), 0) << "frame " << frames;
    }
    EXPECT_NEAR(frames * kDt, 2.5, 0.05);
    fleet::step(kDt);
    EXPECT_NEAR(AnimState(kHgatAz), 0.002, 1e-12);
}

// One frame of Earth tracking in the branches that a longer run hides: the elevation clamped to
// [0, 1], the azimuth held when the Earth lies exactly half a turn away, and the azimuth
// stepping down across 0 (the -Y HGA has no later correction to hide a missing wrap).
TEST_F(HalyardTest, EarthTrackingOneFrame) {
    const double m = 0.1 * kDt;
    struct Case {
        VECTOR3 pos;        // the satellite's; the Earth is at the origin
        bool top;           // +Y HGA moves, else -Y; the other one must hold still
        const char* moving; // the moving HGA's line after its tag
        double az, el;
        const char* what;
    };
    const Case cases[] = {
        // Earth at azimuth pi/2, elevation pi/4 above: the dish's angle at 0.625 is half a turn off.
        {_V(5.0e6, -5.0e6, 0), true, "2 1 0.625 1.2", 0.625, 1.0, "half a turn: azimuth holds; elevation clamped"},
        {_V(5.0e6, -5.0e6, 0), true, "2 1 0.2 -0.5", 0.2 - m, 0.0, "short way down; elevation clamped at 0"},
        // Earth straight ahead: +Y target 0.875, reached downward across 0.
        {_V(0, 0, 7.0e6), true, "2 1 0.001 0", 1.001 - m, 0.0, "+Y down across the joint"},
        // Earth at azimuth 3pi/2, elevation pi/4 below: -Y target 0.875, reached downward across 0.
        {_V(-5.0e6, 5.0e6, 0), false, "2 1 0.001 0", 1.001 - m, m, "-Y down across the joint"},
    };
    for (const Case& c : cases) {
        Fresh();
        const std::string held = "2 1 0.3 0.4";
        LoadText(Scenario("  HGAT " + (c.top ? c.moving : held) + "\n  HGAB " + (c.top ? held : c.moving) + "\n",
                          c.pos));
        fleet::step(kDt);
        const UINT az = c.top ? kHgatAz : kHgabAz, el = c.top ? kHgatEl : kHgabEl;
        const UINT still_az = c.top ? kHgabAz : kHgatAz, still_el = c.top ? kHgabEl : kHgatEl;
        EXPECT_NEAR(AnimState(az), c.az, 1e-12) << c.what;
        EXPECT_NEAR(AnimState(el), c.el, 1e-12) << c.what;
        EXPECT_DOUBLE_EQ(AnimState(still_az), 0.3) << c.what;
        EXPECT_DOUBLE_EQ(AnimState(still_el), 0.4) << c.what;
    }
}

// Tracked positions loaded far outside [0, 1] come back into one turn in the first tracking
// frame, by their whole integer part however large it is; a negative azimuth lands in [0, 1)
// too, with no later correction needed.
TEST_F(HalyardTest, TrackedPositionsWrapIntoOneTurn) {
    struct Case {
        const char* lines;
        VECTOR3 pos;   // the satellite's; the Earth is at the origin
        UINT anim;
        double want, tol;
        const char* what;
    };
    const double sun = 0.017 * kDt, m = 0.1 * kDt;
    const Case cases[] = {
        {"  SOLP 2 1 0 3000000000.25\n", kOrbit, kSolRot, 0.25 + sun, 1e-6, "array far above"},
        {"  SOLP 2 1 0 -2.75\n", kOrbit, kSolRot, 0.25 - sun, 1e-12, "array below -1"},
        {"  HGAT 2 1 3000000000.25 0\n  HGAB 2 1 0 0\n", kOrbit, kHgatAz, 0.25, 1e-6, "+Y azimuth far above"},
        // Earth below: the -Y HGA tracks, and its position falls by a step first.
        {"  HGAT 2 1 0 0\n  HGAB 2 1 -2.75 0\n", _V(5.0e6, 5.0e6, 0), kHgabAz, 0.25 - m, 1e-12, "-Y azimuth below -1"},
        {"  HGAT 2 1 0 0\n  HGAB 2 1 -3000000000.75 0\n", _V(5.0e6, 5.0e6, 0), kHgabAz, 0.25 - m, 1e-6,
         "-Y azimuth far below"},
    };
    for (const Case& c : cases) {
        Fresh();
        LoadText(Scenario(c.lines, c.pos));
        fleet::step(kDt);
        EXPECT_NEAR(AnimState(c.anim), c.want, c.tol) << c.what;
    }
}

// ----- failure -------------------------------------------------------------------------------

TEST_F(HalyardTest, FailedSatelliteIsIdle) {
    LoadText(Scenario("  FAIL 1\n"));
    fleet::Vessel* v = Sat();
    EXPECT_TRUE(ThrustersOn(v, v->tanks[1].get()));
    ASSERT_TRUE(fleet::set_focus(v->iface->GetHandle()));
    for (DWORD k : {OAPI_KEY_V, OAPI_KEY_B, OAPI_KEY_N}) EXPECT_EQ(fleet::send_key(k), 1);

    v->iface->SetThrusterGroupLevel(THGROUP_MAIN, 1);
    v->iface->SetThrusterGroupLevel(THGROUP_ATT_PITCHUP, 1);
    fleet::run(2);
    EXPECT_DOUBLE_EQ(v->tanks[0]->mass, 1000);
    ExpectVec(v->vel, _V(0, 0, 0), 0, "no thrust");
    ExpectVec(v->avel, _V(0, 0, 0), 0, "no torque");
    const char* idle[] = {"BANT 0.0000 1.0000 0 0.0000 0 0.5000", "HGAT 0 0.0000 0.0000 0.0000",
                          "HGAB 0 0.0000 0.0000 0.0000", "SOLP 0 0.0000 0 0.0000", "FAIL 1"};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(Line(kNeverMoved[i][0]), idle[i]);

    // A reload restarts failed, thrusters again on the empty tank.
    SaveAndReload();
    EXPECT_EQ(Line("FAIL"), "FAIL 1");
    EXPECT_TRUE(ThrustersOn(Sat(), Sat()->tanks[1].get()));
}

// A vessel whose centre comes strictly within 1 m of the gimbal point releases the failure,
// whatever its class and wherever it stands in the vessel list.
TEST_F(HalyardTest, ReleaseDistance) {
    const MATRIX3 turned = _M(-1, 0, 0, 0, -1, 0, 0, 0, 1);   // half a turn about z
    struct Case {
        MATRIX3 R;
        std::vector<VECTOR3> offsets;   // probe centres from the gimbal point, global frame
        int before;                     // probes listed before the satellite
        bool released;
        const char* what;
    };
    const Case cases[] = {
        {identity(), {_V(0, 0, 1)}, 0, false, "exactly 1 m along z"},
        {identity(), {_V(-1, 0, 0)}, 0, false, "exactly 1 m along -x"},
        {identity(), {_V(0, 1, 0)}, 0, false, "exactly 1 m along y"},
        {identity(), {_V(0, 0, 0.9999999)}, 0, true, "just under 1 m"},
        {identity(), {_V(0.5, -0.5, 0.5)}, 1, true, "listed before the satellite"},
        {identity(), {_V(0, 3, 0), _V(0.3, 0, 0), _V(0, 0, -0.2)}, 1, true, "two inside"},
        {turned, {_V(0, 0, 0.5)}, 0, true, "gimbal follows the attitude"},
        {turned, {_V(1.97, -2.994, 0)}, 0, false, "where the gimbal would be unturned"},
        {identity(), {_V(0, 0, 5)}, 0, false, "far away"},
    };
    for (const Case& c : cases) {
        Fresh();
        const int n = static_cast<int>(c.offsets.size());
        LoadText(Scenario("  FAIL 1\n", kOrbit, c.before, n - c.before));
        fleet::set_attitude(Sat()->iface->GetHandle(), c.R);
        const VECTOR3 g = GimbalGlobal();
        for (int i = 0; i < n; ++i)
            fleet::place(fleet::vessel("P" + std::to_string(i))->iface->GetHandle(), g + c.offsets[i]);
        fleet::step(kDt);
        fleet::Vessel* v = Sat();
        EXPECT_EQ(Line("FAIL"), c.released ? "FAIL 0" : "FAIL 1") << c.what;
        EXPECT_TRUE(ThrustersOn(v, v->tanks[c.released ? 0 : 1].get())) << c.what;
        // The -Y boom starts in the frame of the release; the +Y one stays.
        EXPECT_NEAR(AnimState(kHgabBoom), c.released ? 0.004 : 0, 1e-12) << c.what;
        EXPECT_EQ(Field("HGAB", 0), c.released ? 1 : 0) << c.what;
        EXPECT_EQ(Field("HGAT", 0), 0) << c.what;
    }
}

// The satellite's own parent never releases it, even when its centre sits on the gimbal.
TEST_F(HalyardTest, ParentDoesNotRelease) {
    LoadText(Scenario("  FAIL 1\n", kOrbit, 0, 2));
    fleet::Vessel* v = Sat();
    VESSEL* holder = fleet::vessel("P0")->iface;
    // A free point first, then the one it hangs by, at the gimbal point.
    v->iface->CreateAttachment(true, _V(0, 5, 0), _V(0, 1, 0), _V(0, 0, 1), "XX");
    ATTACHMENTHANDLE hang = v->iface->CreateAttachment(true, kGimbal, _V(0, 0, 1), _V(0, 1, 0), "XX");
    ATTACHMENTHANDLE hook = holder->CreateAttachment(false, _V(0, 0, 0), _V(0, 0, -1), _V(0, 1, 0), "XX");
    ASSERT_TRUE(holder->AttachChild(v->iface->GetHandle(), hook, hang));
    fleet::place(fleet::vessel("P1")->iface->GetHandle(), _V(7.0e6, 500, 0));
    fleet::step(kDt);
    ASSERT_LT(dist(fleet::vessel("P0")->pos, GimbalGlobal()), 1e-6);
    fleet::run(0.5);
    EXPECT_EQ(Line("FAIL"), "FAIL 1");

    // Another vessel at the same spot releases it.
    fleet::place(fleet::vessel("P1")->iface->GetHandle(), GimbalGlobal());
    fleet::step(kDt);
    EXPECT_EQ(Line("FAIL"), "FAIL 0");
    EXPECT_TRUE(ThrustersOn(Sat(), Sat()->tanks[0].get()));
}

// After the release the thrusters fire from the main tank, the key help returns, and V starts
// only the +Y HGA.
TEST_F(HalyardTest, AfterReleaseEverythingWorks) {
    LoadText(Scenario("  FAIL 1\n", kOrbit, 0, 1));
    fleet::Vessel* v = Sat();
    ASSERT_TRUE(fleet::set_focus(v->iface->GetHandle()));
    EXPECT_EQ(fleet::draw_hud(1024, 768).size(), 2u);
    fleet::place(fleet::vessel("P0")->iface->GetHandle(), GimbalGlobal() + _V(0, 0.9, 0));
    Steps(50);
    EXPECT_EQ(Line("FAIL"), "FAIL 0");
    EXPECT_NEAR(AnimState(kHgabBoom), 0.2, 1e-9);
    EXPECT_DOUBLE_EQ(AnimState(kHgatBoom), 0);

    const std::vector<fleet::HudText>& hud = fleet::draw_hud(1024, 768);
    ASSERT_EQ(hud.size(), 3u);
    EXPECT_EQ(hud[0].text, "[V] = Deploy HGAs");

    EXPECT_EQ(fleet::send_key(OAPI_KEY_V), 1);
    fleet::step(kDt);
    EXPECT_NEAR(AnimState(kHgatBoom), 0.004, 1e-12);
    EXPECT_NEAR(AnimState(kHgabBoom), 0.204, 1e-9);   // carries on, not restarted

    v->iface->SetThrusterGroupLevel(THGROUP_MAIN, 1);
    fleet::run(1);
    EXPECT_LT(v->tanks[0]->mass, 1000);
    EXPECT_GT(v->vel.z, 0);
}

// A flag other than 0 and 1 (above or below) blocks the keys and shows nothing, but never
// changes and leaves the thrusters on the main tank.
TEST_F(HalyardTest, FailureFlagTwo) {
    for (int flag : {2, -1}) {
        Fresh();
        const std::string fail = "FAIL " + std::to_string(flag);
        LoadText(Scenario("  " + fail + "\n", kOrbit, 0, 1));
        fleet::Vessel* v = Sat();
        EXPECT_TRUE(ThrustersOn(v, v->tanks[0].get())) << fail;
        ASSERT_TRUE(fleet::set_focus(v->iface->GetHandle()));
        EXPECT_TRUE(fleet::draw_hud(1024, 768).empty()) << fail;
        for (DWORD k : {OAPI_KEY_V, OAPI_KEY_B, OAPI_KEY_N}) EXPECT_EQ(fleet::send_key(k), 1) << fail;
        fleet::place(fleet::vessel("P0")->iface->GetHandle(), GimbalGlobal());
        fleet::run(1);
        EXPECT_EQ(Line("FAIL"), fail);
        EXPECT_EQ(Line("HGAT"), "HGAT 0 0.0000 0.0000 0.0000") << fail;
        EXPECT_EQ(Line("HGAB"), "HGAB 0 0.0000 0.0000 0.0000") << fail;
        EXPECT_EQ(Line("SOLP"), "SOLP 0 0.0000 0 0.0000") << fail;
        EXPECT_EQ(Field("BANT", 2), 0) << fail;
    }
}

// ----- keys and HUD --------------------------------------------------------------------------

TEST_F(HalyardTest, Keys) {
    fleet::Vessel* v = Spawn("H", "halyard");
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(fleet::set_focus(v->iface->GetHandle()));

    // Not taken: with either Shift or either Ctrl held, key releases, unbound keys.
    for (DWORD mod : {OAPI_KEY_LSHIFT, OAPI_KEY_RSHIFT, OAPI_KEY_LCONTROL, OAPI_KEY_RCONTROL})
        for (DWORD k : {OAPI_KEY_V, OAPI_KEY_B, OAPI_KEY_N}) EXPECT_EQ(fleet::send_key(k, {mod}), 0) << k << "+" << mod;
    for (DWORD k : {OAPI_KEY_V, OAPI_KEY_B, OAPI_KEY_N}) EXPECT_EQ(fleet::send_key(k, {}, false), 0) << k;
    EXPECT_EQ(fleet::send_key(OAPI_KEY_M), 0);
    EXPECT_EQ(fleet::send_key(OAPI_KEY_J), 0);
    fleet::step(kDt);
    for (const auto& t : kNeverMoved) EXPECT_EQ(Line(t[0]), t[1]);

    // Taken: each starts its mechanism, and is still taken when pressed again.
    for (int pass = 0; pass < 2; ++pass)
        for (DWORD k : {OAPI_KEY_V, OAPI_KEY_B, OAPI_KEY_N}) EXPECT_EQ(fleet::send_key(k), 1) << k;
    Steps(50);
    for (DWORD k : {OAPI_KEY_V, OAPI_KEY_B, OAPI_KEY_N}) EXPECT_EQ(fleet::send_key(k), 1) << k;
    fleet::step(kDt);
    EXPECT_EQ(Field("HGAT", 0), 1);
    EXPECT_EQ(Field("HGAB", 0), 1);
    EXPECT_EQ(Field("SOLP", 0), 1);
    EXPECT_EQ(Field("BANT", 2), 1);
    EXPECT_NEAR(AnimState(kBoom), 1.02 * 0.05, 1e-9);   // pressing again did not restart it
}

TEST_F(HalyardTest, HudLines) {
    struct Case {
        const char* lines;
        int W, H;
        std::vector<std::string> texts;
        std::vector<int> ys;
        int x;
    };
    const Case cases[] = {
        {"  FAIL 0\n", 1024, 768, {"[V] = Deploy HGAs", "[B] = Open Sol.Panels", "[N] = Deploy Antenna"},
         {167, 183, 199}, 10},
        {"  FAIL 1\n", 1024, 768, {"Systems Failure!! Release -Y HGA by", "moving EVA <1m from HGA base gimbal"},
         {167, 183}, 10},
        {"  FAIL 1\n", 1280, 720, {"Systems Failure!! Release -Y HGA by", "moving EVA <1m from HGA base gimbal"},
         {75, 90}, 210},
        // Deployed: the key help stays.
        {"  BANT 1 0 3 1 2 0.5\n  HGAT 2 1 0 0\n  HGAB 2 1 0 0\n  SOLP 2 1 0 0\n", 1024, 768,
         {"[V] = Deploy HGAs", "[B] = Open Sol.Panels", "[N] = Deploy Antenna"}, {167, 183, 199}, 10},
    };
    for (const Case& c : cases) {
        Fresh();
        LoadText(Scenario(c.lines));
        ASSERT_TRUE(fleet::set_focus(Sat()->iface->GetHandle()));
        fleet::step(kDt);
        const std::vector<fleet::HudText>& hud = fleet::draw_hud(c.W, c.H);
        ASSERT_EQ(hud.size(), c.texts.size()) << c.lines;
        for (size_t i = 0; i < hud.size(); ++i) {
            EXPECT_EQ(hud[i].text, c.texts[i]);
            EXPECT_EQ(hud[i].colour, 0x66FF66u);
            EXPECT_EQ(hud[i].x, c.x);
            EXPECT_EQ(hud[i].y, c.ys[i]);
        }
        // The host's own displays are left as they are.
        EXPECT_EQ(fleet::def_nav_display(), -1);
        EXPECT_EQ(fleet::def_rcs_display(), -1);
    }
}

// ----- scenarios -----------------------------------------------------------------------------

TEST_F(HalyardTest, ScenarioStowed) {
    fleet::set_gravity(true);
    std::string err;
    ASSERT_TRUE(fleet::load_scenario_file(fleet::resolve_scenario("halyard/stowed.scn"), &err)) << err;
    EXPECT_TRUE(fleet::warnings().empty());
    fleet::run(10);
    for (const auto& t : kNeverMoved) EXPECT_EQ(SavedLine("Halyard", t[0]), t[1]);
}

TEST_F(HalyardTest, ScenarioDeploying) {
    fleet::set_gravity(true);
    std::string err;
    ASSERT_TRUE(fleet::load_scenario_file(fleet::resolve_scenario("halyard/deploying.scn"), &err)) << err;
    EXPECT_TRUE(fleet::warnings().empty());
    fleet::run(60);
    auto f = [](const char* tag) { return Fields(SavedLine("Halyard", tag)); };
    EXPECT_EQ(f("BANT")[2], 3);
    EXPECT_GE(f("BANT")[4], 2);
    EXPECT_EQ(f("HGAT")[0], 2);
    EXPECT_EQ(f("HGAB")[0], 2);
    EXPECT_EQ(f("SOLP")[0], 2);
    EXPECT_EQ(f("FAIL")[0], 0);
}

TEST_F(HalyardTest, ScenarioFailure) {
    fleet::set_gravity(true);
    std::string err;
    ASSERT_TRUE(fleet::load_scenario_file(fleet::resolve_scenario("halyard/failure.scn"), &err)) << err;
    fleet::Vessel* v = fleet::vessel("Halyard");
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(ThrustersOn(v, v->tanks[1].get()));
    fleet::run(10);
    EXPECT_EQ(SavedLine("Halyard", "FAIL"), "FAIL 1");
    fleet::run(20);   // the tank item passes the gimbal after about 16 s
    EXPECT_EQ(SavedLine("Halyard", "FAIL"), "FAIL 0");
    EXPECT_TRUE(ThrustersOn(v, v->tanks[0].get()));
    EXPECT_EQ(SavedLine("Halyard", "HGAB").substr(0, 13), "HGAB 2 1.0000");
    EXPECT_EQ(SavedLine("Halyard", "HGAT"), "HGAT 0 0.0000 0.0000 0.0000");
}

}  // namespace
