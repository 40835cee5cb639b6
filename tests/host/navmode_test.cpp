// Navigation modes flown through the attitude and hover groups, the RCS and aerodynamic control
// modes, and the host's own flight keys. Probe vessels (a main engine) get a set of attitude
// thrusters and a hover engine here, as a module would make them: 950 kg with their propellant.
#include "host_util.h"

namespace {

OBJHANDLE H(const fleet::Vessel* v) { return v->iface->GetHandle(); }

constexpr double kMu = 3.986004418e14;
constexpr double kEarthRadius = 6.371e6;

// Attitude thrusters of 20 N at 2 m from the centre: a pair per rotation group (each a pure
// torque) and one per translation group; and a hover engine of 15 kN.
void AddRcs(VESSEL* v) {
    PROPELLANT_HANDLE tank = v->CreatePropellantResource(200);
    struct Pair {
        VECTOR3 pos, dir;
        THGROUP_TYPE group;
    };
    const double f = 20;
    const Pair rotation[] = {
        {_V(0, 0, 2), _V(0, 1, 0), THGROUP_ATT_PITCHUP},  {_V(0, 0, 2), _V(0, -1, 0), THGROUP_ATT_PITCHDOWN},
        {_V(0, 0, 2), _V(-1, 0, 0), THGROUP_ATT_YAWLEFT}, {_V(0, 0, 2), _V(1, 0, 0), THGROUP_ATT_YAWRIGHT},
        {_V(2, 0, 0), _V(0, 1, 0), THGROUP_ATT_BANKLEFT}, {_V(2, 0, 0), _V(0, -1, 0), THGROUP_ATT_BANKRIGHT},
    };
    for (const Pair& p : rotation) {
        THRUSTER_HANDLE th[2] = {v->CreateThruster(p.pos, p.dir, f, tank, 3000),
                                 v->CreateThruster(-p.pos, -p.dir, f, tank, 3000)};
        v->CreateThrusterGroup(th, 2, p.group);
    }
    const Pair translation[] = {
        {_V(0, 0, 0), _V(1, 0, 0), THGROUP_ATT_RIGHT},   {_V(0, 0, 0), _V(-1, 0, 0), THGROUP_ATT_LEFT},
        {_V(0, 0, 0), _V(0, 1, 0), THGROUP_ATT_UP},      {_V(0, 0, 0), _V(0, -1, 0), THGROUP_ATT_DOWN},
        {_V(0, 0, 0), _V(0, 0, 1), THGROUP_ATT_FORWARD}, {_V(0, 0, 0), _V(0, 0, -1), THGROUP_ATT_BACK},
    };
    for (const Pair& p : translation) {
        THRUSTER_HANDLE th = v->CreateThruster(p.pos, p.dir, f, tank, 3000);
        v->CreateThrusterGroup(&th, 1, p.group);
    }
    THRUSTER_HANDLE hover = v->CreateThruster(_V(0, 0, 0), _V(0, 1, 0), 15000, tank, 30000);
    v->CreateThrusterGroup(&hover, 1, THGROUP_HOVER);
}

class host_Navmode : public ProbeFixture {
protected:
    fleet::Vessel* Craft(const std::string& name, const VECTOR3& pos = _V(7.0e6, 0, 0)) {
        fleet::Vessel* v = Spawn(name, "hosttest/probe", pos);
        AddRcs(v->iface);
        return v;
    }
    std::vector<int> NavEvents() const {
        std::vector<int> out;
        for (const ProbeCall& c : Calls({kProbeNavMode})) out.push_back(c.flags);
        return out;
    }
    static double RotationLevels(const fleet::Vessel* v) {
        double sum = 0;
        for (int g = THGROUP_ATT_PITCHUP; g <= THGROUP_ATT_BANKRIGHT; ++g)
            sum += v->iface->GetThrusterGroupLevel(static_cast<THGROUP_TYPE>(g));
        return sum;
    }
};

// The callback's flags: mode * 2 + active.
int On(int mode) { return mode * 2 + 1; }
int Off(int mode) { return mode * 2; }

TEST_F(host_Navmode, KillRotationStopsASpinAndTurnsItselfOff) {
    for (double dt : {0.02, 0.1, 1.0}) {
        SCOPED_TRACE("dt " + std::to_string(dt));
        fleet::reset();
        fleet::set_gravity(false);
        fleet::Vessel* v = Craft("K");
        v->avel = _V(0.1, -0.05, 0.2);
        const double fuel = v->iface->GetTotalPropellantMass();
        ClearCalls();
        ASSERT_TRUE(v->iface->ActivateNavmode(NAVMODE_KILLROT));
        EXPECT_TRUE(v->iface->GetNavmodeState(NAVMODE_KILLROT));
        std::vector<int> events = NavEvents();
        double t = 0;
        while (v->iface->GetNavmodeState(NAVMODE_KILLROT) && t < 300) {
            ClearCalls();   // the probe's record holds only so many calls
            fleet::step(dt);
            for (int e : NavEvents()) events.push_back(e);
            t += dt;
        }
        EXPECT_FALSE(v->iface->GetNavmodeState(NAVMODE_KILLROT)) << "still on after " << t << " s";
        // 2 x 20 N at 2 m on 950 kg with unit PMI: 0.084 rad/s^2; the largest rate stops in 2.4 s.
        EXPECT_LT(t, 5.0);
        EXPECT_LT(length(v->avel), 2e-4);
        EXPECT_EQ(RotationLevels(v), 0) << "the groups are let go";
        EXPECT_LT(v->iface->GetTotalPropellantMass(), fuel) << "stopped by its thrusters";
        EXPECT_EQ(events, (std::vector<int>{On(NAVMODE_KILLROT), Off(NAVMODE_KILLROT)}));
        // Stays still afterwards.
        fleet::step(dt);
        EXPECT_LT(length(v->avel), 2e-4);
    }
}

TEST_F(host_Navmode, PointingModesHoldTheNoseOnTheirDirectionWithinADegree) {
    struct Case {
        int mode;
        double sign;   // along the velocity (+1), against it (-1); 0: along the orbit normal (+-)
        double normal;
    };
    const Case cases[] = {
        {NAVMODE_PROGRADE, 1, 0},
        {NAVMODE_RETROGRADE, -1, 0},
        {NAVMODE_NORMAL, 0, 1},
        {NAVMODE_ANTINORMAL, 0, -1},
    };
    const double r = 7.0e6, speed = std::sqrt(kMu / r);
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        fleet::reset();
        fleet::set_gravity(true);
        fleet::Vessel* v = Craft("P", _V(r, 0, 0));
        v->vel = _V(0, 0.3 * speed, speed * std::sqrt(1 - 0.09));   // an inclined circular orbit
        fleet::set_attitude(H(v), AxisRotation(_V(1, 2, 3), 2.0));
        ASSERT_TRUE(v->iface->ActivateNavmode(c.mode));
        auto want = [&] {
            return unit(v->vel * c.sign + crossp(v->vel, v->pos) * c.normal);
        };
        for (int i = 0; i < 1200; ++i) fleet::step(0.1);   // 120 s to turn to it
        double worst = 0;
        for (int i = 0; i < 1000; ++i) {   // then 100 s held (the direction turns with the orbit)
            fleet::step(0.1);
            worst = std::max(worst, std::acos(std::min(1.0, dotp(mul(v->R, _V(0, 0, 1)), want()))));
        }
        EXPECT_LT(worst, 1 * RAD);
        EXPECT_TRUE(v->iface->GetNavmodeState(c.mode)) << "a pointing mode stays on";
    }
}

TEST_F(host_Navmode, LevelHorizonAndHoldAltitudeKeepAHoverer) {
    fleet::set_gravity(true);
    const double alt = 1000;
    fleet::Vessel* v = Craft("L", _V(kEarthRadius + alt, 0, 0));
    // Tilted 20 degrees off level, rising at 5 m/s.
    fleet::set_attitude(H(v), mul(AxisRotation(_V(0, 0, 1), -PI / 2), AxisRotation(_V(1, 0, 0), 20 * RAD)));
    v->vel = _V(5, 0, 0);
    ASSERT_TRUE(v->iface->ActivateNavmode(NAVMODE_HLEVEL));
    ASSERT_TRUE(v->iface->ActivateNavmode(NAVMODE_HOLDALT));
    EXPECT_TRUE(v->iface->GetNavmodeState(NAVMODE_HLEVEL)) << "hold altitude leaves level horizon on";
    for (int i = 0; i < 3000; ++i) fleet::step(0.02);   // 60 s
    const VECTOR3 up = unit(v->pos);
    EXPECT_LT(std::acos(std::min(1.0, dotp(mul(v->R, _V(0, 1, 0)), up))), 1 * RAD);
    EXPECT_NEAR(length(v->pos) - kEarthRadius, alt, 1.0) << "back at the altitude it had when switched on";
    EXPECT_NEAR(dotp(v->vel, up), 0, 0.05);
    ASSERT_TRUE(v->iface->DeactivateNavmode(NAVMODE_HOLDALT));
    EXPECT_EQ(v->iface->GetThrusterGroupLevel(THGROUP_HOVER), 0);
}

TEST_F(host_Navmode, AVessel4TakesTheModesItFliesItselfAndLeavesTheRest) {
    fleet::set_gravity(true);
    fleet::Vessel* v = Spawn("Pilot", "hosttest/pilot", _V(kEarthRadius + 500, 0, 0));
    AddRcs(v->iface);
    fleet::set_attitude(H(v), AxisRotation(_V(0, 0, 1), -PI / 2));   // +y up
    v->avel = _V(0.2, 0, 0);
    const double fuel = v->iface->GetTotalPropellantMass();
    ASSERT_TRUE(v->iface->ActivateNavmode(NAVMODE_KILLROT));
    ASSERT_TRUE(v->iface->ActivateNavmode(NAVMODE_HOLDALT));
    fleet::step(0.1);
    // The module stopped the turn itself; the host left the rotation groups alone, and kill
    // rotation stays on, as only the host's flight of it switches it off.
    EXPECT_EQ(RotationLevels(v), 0);
    EXPECT_TRUE(v->iface->GetNavmodeState(NAVMODE_KILLROT));
    // Hold altitude it left to the host, which holds the hover engine against gravity.
    EXPECT_GT(v->iface->GetThrusterGroupLevel(THGROUP_HOVER), 0);
    EXPECT_LT(v->iface->GetTotalPropellantMass(), fuel);
    EXPECT_TRUE(VecNear(v->avel, _V(0, 0, 0), 1e-12));
}

TEST_F(host_Navmode, ModesExcludeEachOtherAndReportEveryChange) {
    fleet::Vessel* v = Craft("X");
    ClearCalls();
    ASSERT_TRUE(v->iface->ActivateNavmode(NAVMODE_KILLROT));
    ASSERT_TRUE(v->iface->ActivateNavmode(NAVMODE_PROGRADE));
    EXPECT_FALSE(v->iface->GetNavmodeState(NAVMODE_KILLROT));
    ASSERT_TRUE(v->iface->ToggleNavmode(NAVMODE_HOLDALT));
    EXPECT_TRUE(v->iface->GetNavmodeState(NAVMODE_PROGRADE));
    EXPECT_TRUE(v->iface->GetNavmodeState(NAVMODE_HOLDALT));
    ASSERT_TRUE(v->iface->ToggleNavmode(NAVMODE_PROGRADE));
    EXPECT_EQ(NavEvents(), (std::vector<int>{On(NAVMODE_KILLROT), Off(NAVMODE_KILLROT), On(NAVMODE_PROGRADE),
                                             On(NAVMODE_HOLDALT), Off(NAVMODE_PROGRADE)}));
    // No such mode; a vessel with no attitude thrusters flies none.
    for (int bad : {0, 8, -1}) {
        EXPECT_FALSE(v->iface->ActivateNavmode(bad));
        EXPECT_FALSE(v->iface->GetNavmodeState(bad));
    }
    fleet::Vessel* plain = Spawn("Plain", "hosttest/plain", _V(7.0e6, 50, 0));
    EXPECT_FALSE(plain->iface->ActivateNavmode(NAVMODE_KILLROT));
    EXPECT_FALSE(plain->iface->ActivateNavmode(NAVMODE_HOLDALT));
    EXPECT_FALSE(plain->iface->GetNavmodeState(NAVMODE_KILLROT));
}

TEST_F(host_Navmode, RcsAndAerodynamicControlModesAreStoredWithTheirCallback) {
    fleet::Vessel* v = Craft("R");
    EXPECT_EQ(v->iface->GetAttitudeMode(), RCS_ROT);
    EXPECT_EQ(v->iface->GetADCtrlMode(), 7u);
    ClearCalls();
    EXPECT_TRUE(v->iface->SetAttitudeMode(RCS_LIN));
    EXPECT_FALSE(v->iface->SetAttitudeMode(3));
    EXPECT_EQ(v->iface->ToggleAttitudeMode(), RCS_ROT);
    EXPECT_TRUE(v->iface->SetAttitudeMode(RCS_NONE));
    EXPECT_EQ(v->iface->ToggleAttitudeMode(), RCS_NONE) << "off stays off";
    std::vector<int> modes;
    for (const ProbeCall& c : Calls({kProbeRCSMode})) modes.push_back(c.flags);
    EXPECT_EQ(modes, (std::vector<int>{RCS_LIN, RCS_ROT, RCS_NONE}));
    v->iface->SetADCtrlMode(2);
    EXPECT_EQ(v->iface->GetADCtrlMode(), 2u);
}

TEST_F(host_Navmode, TheHostsKeysFlyWhatTheModuleLeaves) {
    fleet::Vessel* v = Craft("F");
    ASSERT_TRUE(fleet::set_focus(H(v)));
    // Keypad +: the main engine's level rises 0.2 a second (1 with Ctrl); keypad * cuts it.
    fleet::hold_key(OAPI_KEY_ADD);
    for (int i = 0; i < 50; ++i) fleet::step(0.02);
    fleet::release_key(OAPI_KEY_ADD);
    EXPECT_NEAR(v->iface->GetThrusterGroupLevel(THGROUP_MAIN), 0.2, 1e-9);
    fleet::hold_key(OAPI_KEY_MULTIPLY);
    fleet::step(0.02);
    fleet::release_key(OAPI_KEY_MULTIPLY);
    EXPECT_EQ(v->iface->GetThrusterGroupLevel(THGROUP_MAIN), 0);
    fleet::hold_key(OAPI_KEY_NUMPAD0);
    fleet::hold_key(OAPI_KEY_LCONTROL);
    for (int i = 0; i < 25; ++i) fleet::step(0.02);
    fleet::release_all_keys();
    EXPECT_NEAR(v->iface->GetThrusterGroupLevel(THGROUP_HOVER), 0.5, 1e-9);

    // RCS keys by the RCS mode: full level while held, 0 once let go; keypad 4 the probe resets.
    struct Case {
        DWORD key;
        THGROUP_TYPE group;   // THGROUP_MAIN: none
    };
    const Case rotation[] = {{OAPI_KEY_NUMPAD2, THGROUP_ATT_PITCHUP}, {OAPI_KEY_NUMPAD3, THGROUP_ATT_YAWRIGHT},
                             {OAPI_KEY_NUMPAD6, THGROUP_ATT_BANKRIGHT}, {OAPI_KEY_NUMPAD4, THGROUP_MAIN}};
    const Case translation[] = {{OAPI_KEY_NUMPAD2, THGROUP_ATT_UP}, {OAPI_KEY_NUMPAD9, THGROUP_ATT_BACK}};
    auto levels = [&](THGROUP_TYPE on) {
        for (int g = THGROUP_ATT_PITCHUP; g <= THGROUP_ATT_BACK; ++g)
            EXPECT_EQ(v->iface->GetThrusterGroupLevel(static_cast<THGROUP_TYPE>(g)), g == on ? 1 : 0) << "group " << g;
    };
    auto check = [&](const Case& c) {
        SCOPED_TRACE("key " + std::to_string(c.key));
        fleet::hold_key(c.key);
        fleet::step(0.02);
        levels(c.group);
        fleet::release_key(c.key);
        fleet::step(0.02);
        levels(THGROUP_MAIN);
    };
    for (const Case& c : rotation) check(c);
    ClearCalls();
    EXPECT_EQ(fleet::send_key(OAPI_KEY_DIVIDE), 0);
    EXPECT_EQ(v->iface->GetAttitudeMode(), RCS_LIN);
    for (const Case& c : translation) check(c);

    // Navigation mode keys the module does not take; L it takes.
    EXPECT_EQ(fleet::send_key(OAPI_KEY_LBRACKET), 0);
    EXPECT_TRUE(v->iface->GetNavmodeState(NAVMODE_PROGRADE));
    fleet::queue_key(OAPI_KEY_NUMPAD5);
    fleet::step(0.02);
    EXPECT_TRUE(v->iface->GetNavmodeState(NAVMODE_KILLROT));
    EXPECT_FALSE(v->iface->GetNavmodeState(NAVMODE_PROGRADE));
    EXPECT_EQ(fleet::send_key(OAPI_KEY_L), 1);
    EXPECT_FALSE(v->iface->GetNavmodeState(NAVMODE_HLEVEL));
    EXPECT_EQ(fleet::send_key(OAPI_KEY_A, {OAPI_KEY_LCONTROL}), 0);
    EXPECT_FALSE(v->iface->GetNavmodeState(NAVMODE_HOLDALT)) << "Ctrl+A is not the hold altitude key";
    // Ctrl + keypad / switches the RCS off and on.
    fleet::send_key(OAPI_KEY_DIVIDE, {OAPI_KEY_RCONTROL});
    EXPECT_EQ(v->iface->GetAttitudeMode(), RCS_NONE);
    fleet::hold_key(OAPI_KEY_NUMPAD2);
    fleet::step(0.02);
    EXPECT_EQ(v->iface->GetThrusterGroupLevel(THGROUP_ATT_UP), 0);
    EXPECT_EQ(v->iface->GetThrusterGroupLevel(THGROUP_ATT_PITCHUP), 0);
}

}  // namespace
