// Docking: free ports that meet dock by themselves, docked vessels fly as one body, save and
// reload docked, and part again. Probe vessels (750 kg with their propellant, a main thruster of
// 1,000 N) report their dock events; plain vessels (100 kg) have no module.
#include <cstring>

#include "host_util.h"

namespace {

OBJHANDLE H(const fleet::Vessel* v) { return v->iface->GetHandle(); }

VECTOR3 PortPos(const fleet::Vessel* v, const fleet::Dock* d) { return mul(v->R, d->pos) + v->pos; }
VECTOR3 PortDir(const fleet::Vessel* v, const fleet::Dock* d) { return unit(mul(v->R, d->dir)); }

// A turned half a circle about y: its +z port faces a vessel ahead of it along -z.
const MATRIX3 kFacing = _M(-1, 0, 0, 0, 1, 0, 0, 0, -1);

// Two vessels, each with a port 2 m ahead of its centre; B ahead of A along +z, turned to face it,
// its port `gap` m beyond A's and closing at `speed`.
struct Pair {
    fleet::Vessel* a;
    fleet::Vessel* b;
    DOCKHANDLE pa, pb;
};

class host_Dock : public ProbeFixture {
protected:
    static Pair MakePair(const std::string& cls, double gap, double speed, const MATRIX3& b_turn = identity(),
                         VECTOR3 b_offset = _V(0, 0, 0)) {
        Pair p{};
        p.a = Spawn("A", cls, _V(7.0e6, 0, 0));
        p.b = Spawn("B", cls, _V(7.0e6, 0, 4 + gap) + b_offset);
        // The class's own port, or one made here.
        auto port = [](fleet::Vessel* v) {
            return v->iface->DockCount() ? v->iface->GetDockHandle(0)
                                         : v->iface->CreateDock(_V(0, 0, 2), _V(0, 0, 1), _V(0, 1, 0));
        };
        p.pa = port(p.a);
        p.pb = port(p.b);
        fleet::set_attitude(H(p.b), mul(b_turn, kFacing));
        p.b->vel = _V(0, 0, -speed);
        return p;
    }
};

// Angular momentum about the global origin of a set of vessels, from what the host holds.
VECTOR3 AngularMomentum(std::initializer_list<const fleet::Vessel*> set) {
    VECTOR3 L{};
    for (const fleet::Vessel* v : set) {
        const double m = v->Mass();
        VECTOR3 w = v->avel;
        VECTOR3 own = _V(v->pmi.x * m * w.x, v->pmi.y * m * w.y, v->pmi.z * m * w.z);
        L += mul(v->R, own) + crossp(v->pos, v->vel * m);
    }
    return L;
}

TEST_F(host_Dock, PortsClosingSlowlyDockByThemselvesAndKeepTheirMomentum) {
    Pair p = MakePair("hosttest/probe", 1.0, 0.1);
    ASSERT_TRUE(p.pa && p.pb);
    const double ma = p.a->Mass(), mb = p.b->Mass();
    const VECTOR3 momentum = p.b->vel * mb;
    int frame = 0;
    while (!p.a->iface->GetDockStatus(p.pa) && frame < 1000) {
        ClearCalls();
        const double gap = dist(PortPos(p.a, p.a->docks[0].get()), PortPos(p.b, p.b->docks[0].get()));
        ASSERT_GE(gap, 0.5 - 1e-9) << "still free after the ports came within the capture distance";
        fleet::step();
        ++frame;
    }
    ASSERT_EQ(p.a->iface->GetDockStatus(p.pa), H(p.b));
    EXPECT_EQ(p.b->iface->GetDockStatus(p.pb), H(p.a));
    EXPECT_EQ(p.a->iface->DockingStatus(0), 1u);
    EXPECT_EQ(p.a->iface->GetFlightStatus(), 2u) << "docked, not landed";
    EXPECT_EQ(p.b->iface->GetFlightStatus(), 2u);
    // 0.5 m of the 1 m gap closed at 0.1 m/s
    EXPECT_NEAR(frame * 0.02, 5.0, 0.05);

    auto events = Calls({kProbeDockEvent});
    ASSERT_EQ(events.size(), 2u);
    for (const ProbeCall& c : events) {
        EXPECT_EQ(c.flags, 0);
        EXPECT_EQ(c.other, c.vessel == H(p.a) ? H(p.b) : H(p.a));
    }
    // The ports meet, opposed; the pair moves together with the momentum B brought.
    EXPECT_TRUE(VecNear(PortPos(p.a, p.a->docks[0].get()), PortPos(p.b, p.b->docks[0].get()), 1e-9));
    EXPECT_NEAR(dotp(PortDir(p.a, p.a->docks[0].get()), PortDir(p.b, p.b->docks[0].get())), -1, 1e-12);
    EXPECT_TRUE(VecNear(p.a->vel, momentum / (ma + mb), 1e-12));
    EXPECT_TRUE(VecNear(p.b->vel, momentum / (ma + mb), 1e-12));
}

TEST_F(host_Dock, PortsDockOnlyWithinTheCaptureDistanceAndAngle) {
    // B's port direction in its own frame (straight at A's port when (0, 0, 1)), and its side step.
    struct Case {
        const char* what;
        VECTOR3 b_dir;
        double side;
        bool docks;
    };
    const double t8 = std::tan(8 * RAD), t15 = std::tan(15 * RAD);
    const Case cases[] = {
        {"opposed, in line", _V(0, 0, 1), 0, true},
        {"pointing the same way", _V(0, 0, -1), 0, false},
        {"8 degrees off opposed", _V(0, t8, 1), 0, true},
        {"15 degrees off opposed", _V(0, t15, 1), 0, false},
        {"0.4 m to the side", _V(0, 0, 1), 0.4, true},
        {"0.6 m to the side", _V(0, 0, 1), 0.6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fleet::reset();
        fleet::set_gravity(false);
        Pair p = MakePair("hosttest/plain", 1.0, 0.1, identity(), _V(c.side, 0, 0));
        p.b->iface->SetDockParams(p.pb, _V(0, 0, 2), c.b_dir, _V(0, 1, 0));
        // B passes by A's port: 1.2 m at 0.1 m/s.
        for (int i = 0; i < 600 && !p.a->dock_root; ++i) fleet::step();
        EXPECT_EQ(p.a->iface->GetDockStatus(p.pa) == H(p.b), c.docks);
        EXPECT_EQ(p.b->iface->GetDockStatus(p.pb) == H(p.a), c.docks);
        EXPECT_EQ(p.a->dock_root != nullptr, c.docks);
    }
}

TEST_F(host_Dock, ThePairAcceleratesAsOneBodyOfTheSummedMass) {
    Pair p = MakePair("hosttest/probe", 0.0, 0.0);
    ASSERT_EQ(p.a->iface->Dock(H(p.b), 0, 0, 0), 0);
    const double before_mass = p.a->Mass() + p.b->Mass();
    const double d0 = dist(p.a->pos, p.b->pos);
    THRUSTER_HANDLE main = p.a->iface->GetThrusterHandleByIndex(0);
    p.a->iface->SetThrusterLevel(main, 1);
    for (int i = 0; i < 50; ++i) fleet::step();   // 1 s
    // 1,000 N for 1 s: the rocket equation over both masses (0.5 kg of propellant burnt).
    const double after_mass = p.a->Mass() + p.b->Mass();
    EXPECT_NEAR(after_mass, before_mass - 0.5, 1e-9);
    const double dv = 1000.0 / 0.5 * std::log(before_mass / after_mass);
    EXPECT_TRUE(VecNear(p.a->vel, _V(0, 0, dv), 1e-6));
    EXPECT_TRUE(VecNear(p.b->vel, p.a->vel, 1e-9));
    EXPECT_NEAR(dist(p.a->pos, p.b->pos), d0, 1e-9);
    EXPECT_TRUE(VecNear(p.a->avel, _V(0, 0, 0), 1e-12)) << "thrust through the common centre turns nothing";
    // The other vessel's thrust pushes the whole the same way (B faces A: its main pushes -z).
    p.a->iface->SetThrusterLevel(main, 0);
    p.b->iface->SetThrusterLevel(p.b->iface->GetThrusterHandleByIndex(0), 1);
    const VECTOR3 v0 = p.a->vel;
    fleet::step();
    EXPECT_LT(p.a->vel.z, v0.z);
    EXPECT_TRUE(VecNear(p.b->vel, p.a->vel, 1e-9));
}

TEST_F(host_Dock, AMembersAddedForceAndOneFrameLevelsActOnTheAssemblyForOneFrame) {
    Pair p = MakePair("hosttest/probe", 0.0, 0.0);
    ASSERT_EQ(p.a->iface->Dock(H(p.b), 0, 0, 0), 0);
    const double m = p.a->Mass() + p.b->Mass();
    // B faces A: its +z is the global -z.
    p.b->iface->AddForce(_V(0, 0, 150), _V(0, 0, 0));
    fleet::step(1.0);
    EXPECT_TRUE(VecNear(p.a->vel, _V(0, 0, -150 / m), 1e-9));
    EXPECT_TRUE(VecNear(p.b->vel, p.a->vel, 1e-12));
    fleet::step(1.0);
    EXPECT_TRUE(VecNear(p.a->vel, _V(0, 0, -150 / m), 1e-9)) << "the force lasted one frame";
    // A level for one frame on B's main engine: it pushes the whole for that frame, then stops.
    THRUSTER_HANDLE main = p.b->iface->GetThrusterHandleByIndex(0);
    p.b->iface->SetThrusterLevel_SingleStep(main, 1);
    const VECTOR3 v0 = p.a->vel;
    fleet::step(0.1);
    EXPECT_LT(p.a->vel.z, v0.z - 0.1 * 1000 / m * 0.99);
    EXPECT_EQ(p.b->iface->GetThrusterLevel(main), 0);
    const VECTOR3 v1 = p.a->vel;
    fleet::step(0.1);
    EXPECT_TRUE(VecNear(p.a->vel, v1, 1e-12));
}

TEST_F(host_Dock, ASpinningAssemblyStaysRigidAndKeepsItsAngularMomentum) {
    // Ports off the axis: the pair is an asymmetric body, spun about an axis that is not principal.
    // Near the origin (gravity is off), so that places carry no rounding of 1e-9 m as they do
    // 7,000 km out.
    fleet::Vessel* a = Spawn("A", "hosttest/plain", _V(0, 0, 0));
    fleet::Vessel* b = Spawn("B", "hosttest/plain", _V(0, 5, 5));
    a->iface->SetPMI(_V(2, 1, 0.5));
    DOCKHANDLE pa = a->iface->CreateDock(_V(1, 0.5, 2), _V(0, 0, 1), _V(0, 1, 0));
    DOCKHANDLE pb = b->iface->CreateDock(_V(0, -0.3, 1), _V(0, 0, 1), _V(1, 0, 0));
    a->avel = _V(0.3, -0.2, 0.5);
    b->avel = _V(-0.1, 0.2, 0);
    b->vel = _V(0, 0.05, 0);
    ASSERT_EQ(a->iface->Dock(H(b), 0, 0, 0), 0);
    ASSERT_EQ(b->iface->GetDockStatus(pb), H(a));
    ASSERT_EQ(a->iface->GetDockStatus(pa), H(b));
    const VECTOR3 L0 = AngularMomentum({a, b});
    const VECTOR3 rel0 = tmul(a->R, b->pos - a->pos);
    const MATRIX3 relR0 = mul(Transpose(a->R), b->R);
    const VECTOR3 w0 = mul(a->R, a->avel);
    for (int i = 0; i < 5000; ++i) fleet::step(0.02);   // 100 s
    EXPECT_TRUE(VecNear(AngularMomentum({a, b}), L0, 1e-9 * length(L0)));
    EXPECT_TRUE(VecNear(tmul(a->R, b->pos - a->pos), rel0, 1e-9));
    EXPECT_TRUE(MatNear(mul(Transpose(a->R), b->R), relR0, 1e-9));
    EXPECT_TRUE(VecNear(mul(b->R, b->avel), mul(a->R, a->avel), 1e-12)) << "one spin";
    EXPECT_GT(dist(mul(a->R, a->avel), w0), 1e-3) << "the spin axis of an asymmetric body moves";
}

TEST_F(host_Dock, ADockedPairSavesDockInfoAndReloadsDocked) {
    Pair p = MakePair("hosttest/port", 0.0, 0.0);
    ASSERT_EQ(p.a->iface->Dock(H(p.b), 0, 0, 0), 0);
    p.a->vel = _V(1, 2, 3);
    fleet::step(0);
    EXPECT_EQ(SavedLine("A", "DOCKINFO"), "DOCKINFO 0:0,B");
    EXPECT_EQ(SavedLine("B", "DOCKINFO"), "DOCKINFO 0:0,A");
    const VECTOR3 rel = p.b->pos - p.a->pos;
    SaveAndReload();
    fleet::Vessel* a = const_cast<fleet::Vessel*>(fleet::vessel("A"));
    fleet::Vessel* b = const_cast<fleet::Vessel*>(fleet::vessel("B"));
    ASSERT_TRUE(a && b);
    for (const fleet::Warning& w : fleet::warnings()) ADD_FAILURE() << w.file << ":" << w.line << ": " << w.text;
    EXPECT_EQ(a->iface->GetDockStatus(a->iface->GetDockHandle(0)), H(b));
    EXPECT_EQ(b->iface->GetDockStatus(b->iface->GetDockHandle(0)), H(a));
    EXPECT_TRUE(VecNear(b->pos - a->pos, rel, 1e-6));
    fleet::step();
    EXPECT_TRUE(VecNear(b->vel, a->vel, 1e-9));
}

TEST_F(host_Dock, DockInfoLinesAreRestoredOnceAndBadOnesWarned) {
    LoadText(
        "BEGIN_SHIPS\n"
        "Big One:hosttest/port\n  RPOS 7000000 0 0\n  DOCKINFO 0:0,C\nEND\n"
        "C:hosttest/port\n  RPOS 7000000 0 4\n  AROT 0 180 0\n  DOCKINFO 0:0,Big One\nEND\n"
        "D:hosttest/port\n  RPOS 7000100 0 0\n  DOCKINFO 0-0,C\nEND\n"
        "E:hosttest/port\n  RPOS 7000200 0 0\n  DOCKINFO 0:0,Nobody 0:0,\nEND\n"
        "F:hosttest/port\n  RPOS 7000300 0 0\n  DOCKINFO 0:0,C\nEND\n"
        "END_SHIPS\n");
    const fleet::Vessel* big = fleet::vessel("Big One");
    const fleet::Vessel* c = fleet::vessel("C");
    ASSERT_TRUE(big && c);
    EXPECT_EQ(big->iface->GetDockStatus(big->iface->GetDockHandle(0)), H(c));
    EXPECT_EQ(c->iface->GetDockStatus(c->iface->GetDockHandle(0)), H(big));
    // D's line is malformed, E's names no vessel and ends in an entry without a name, F's port is
    // taken: one warning each, at their own lines.
    std::vector<int> lines;
    for (const fleet::Warning& w : fleet::warnings()) lines.push_back(w.line);
    EXPECT_EQ(lines, (std::vector<int>{13, 17, 21}));
    EXPECT_FALSE(fleet::vessel("D")->dock_root || fleet::vessel("E")->dock_root || fleet::vessel("F")->dock_root);
}

TEST_F(host_Dock, UndockPartsThePairWithASmallPushAndNoRecapture) {
    Pair p = MakePair("hosttest/probe", 0.0, 0.0);
    ASSERT_EQ(p.a->iface->Dock(H(p.b), 0, 0, 0), 0);
    ClearCalls();
    ASSERT_TRUE(p.b->iface->Undock(ALLDOCKS));
    EXPECT_EQ(p.a->iface->GetDockStatus(p.pa), nullptr);
    EXPECT_EQ(p.b->iface->GetDockStatus(p.pb), nullptr);
    EXPECT_EQ(p.b->iface->GetFlightStatus(), 0u);
    auto events = Calls({kProbeDockEvent});
    ASSERT_EQ(events.size(), 2u);
    for (const ProbeCall& c : events) EXPECT_EQ(c.other, nullptr);
    // Parting at 0.1 m/s along the ports' axis, the momentum kept.
    EXPECT_NEAR(p.b->vel.z - p.a->vel.z, 0.1, 1e-12);
    EXPECT_TRUE(VecNear(p.a->vel * p.a->Mass() + p.b->vel * p.b->Mass(), _V(0, 0, 0), 1e-12));
    for (int i = 0; i < 100; ++i) fleet::step();   // 2 s: 0.2 m apart, within the capture range
    EXPECT_EQ(p.a->iface->GetDockStatus(p.pa), nullptr);
    EXPECT_FALSE(p.b->iface->Undock(0)) << "nothing docked there";
    // Brought back after they were apart, they dock again.
    for (int i = 0; i < 500; ++i) fleet::step();   // 1.2 m apart
    p.b->vel = _V(0, 0, -0.1) + p.a->vel;
    for (int i = 0; i < 600 && !p.a->iface->GetDockStatus(p.pa); ++i) fleet::step();
    EXPECT_EQ(p.a->iface->GetDockStatus(p.pa), H(p.b));
}

TEST_F(host_Dock, DockOnRequestRefusesWhatCannotDock) {
    Pair p = MakePair("hosttest/plain", 3.0, 0.0);
    fleet::Vessel* c = Spawn("C", "hosttest/plain", _V(7.0e6, 20, 0));
    c->iface->CreateDock(_V(0, 0, 2), _V(0, 0, 1), _V(0, 1, 0));
    EXPECT_EQ(p.a->iface->Dock(H(p.a), 0, 0, 0), 3) << "itself";
    EXPECT_EQ(p.a->iface->Dock(nullptr, 0, 0, 0), 3);
    EXPECT_EQ(p.a->iface->Dock(H(p.b), 1, 0, 0), 1) << "no port 1";
    EXPECT_EQ(p.a->iface->Dock(H(p.b), 0, 7, 0), 2);
    // Mode 2: the target is moved onto the caller and takes its motion.
    p.a->vel = _V(0.5, 0, 0);
    const VECTOR3 a_pos = p.a->pos;
    ASSERT_EQ(p.a->iface->Dock(H(p.b), 0, 0, 2), 0);
    EXPECT_TRUE(VecNear(p.a->pos, a_pos, 0));
    EXPECT_TRUE(VecNear(p.b->vel, _V(0.5, 0, 0), 1e-12));
    EXPECT_TRUE(VecNear(PortPos(p.a, p.a->docks[0].get()), PortPos(p.b, p.b->docks[0].get()), 1e-9));
    EXPECT_EQ(p.a->iface->Dock(H(p.b), 0, 0, 0), 1) << "port in use";
    EXPECT_EQ(c->iface->Dock(H(p.b), 0, 0, 0), 2) << "their port in use";
    // Docked vessels are not attached as children.
    ATTACHMENTHANDLE hold = c->iface->CreateAttachment(false, _V(0, 1, 0), _V(0, 1, 0), _V(0, 0, 1), "H");
    ATTACHMENTHANDLE hang = p.b->iface->CreateAttachment(true, _V(0, -1, 0), _V(0, -1, 0), _V(0, 0, 1), "P");
    EXPECT_FALSE(c->iface->AttachChild(H(p.b), hold, hang));
}

TEST_F(host_Dock, ADockEventThatDeletesThePortsLeavesNothingBehind) {
    Pair p = MakePair("hosttest/probe", 0.2, 0.0);   // within reach: they dock in the next frame
    link_.port_deleter = H(p.a);
    fleet::step();
    EXPECT_EQ(link_.port_deleter, nullptr) << "the event came";
    EXPECT_EQ(p.a->iface->DockCount(), 0u);
    EXPECT_EQ(p.b->iface->DockCount(), 0u);
    EXPECT_FALSE(p.a->dock_root || p.b->dock_root);
    EXPECT_EQ(p.a->iface->GetDockStatus(p.pa), nullptr);
    EXPECT_FALSE(p.a->iface->Undock(ALLDOCKS));
    fleet::step();
    // Parting because a port is deleted, while the event deletes it again.
    DOCKHANDLE pa = p.a->iface->CreateDock(_V(0, 0, 2), _V(0, 0, 1), _V(0, 1, 0));
    p.b->iface->CreateDock(_V(0, 0, 2), _V(0, 0, 1), _V(0, 1, 0));
    ASSERT_EQ(p.a->iface->Dock(H(p.b), 0, 0, 0), 0);
    link_.port_deleter = H(p.a);
    EXPECT_TRUE(p.a->iface->DelDock(pa));
    EXPECT_EQ(link_.port_deleter, nullptr);
    EXPECT_EQ(p.a->iface->DockCount(), 0u);
    ASSERT_EQ(p.b->iface->DockCount(), 1u) << "at parting the event names no mate";
    EXPECT_EQ(p.b->iface->GetDockStatus(p.b->iface->GetDockHandle(0)), nullptr);
    EXPECT_FALSE(p.a->dock_root || p.b->dock_root);
    fleet::step();
}

TEST_F(host_Dock, PortsAndVesselsThatGoUndockFirst) {
    Pair p = MakePair("hosttest/probe", 0.0, 0.0);
    ASSERT_EQ(p.a->iface->Dock(H(p.b), 0, 0, 0), 0);
    // Deleting the port parts the pair; its handle is dead.
    ASSERT_TRUE(p.a->iface->DelDock(p.pa));
    EXPECT_EQ(p.b->iface->GetDockStatus(p.pb), nullptr);
    EXPECT_FALSE(p.a->dock_root || p.b->dock_root);
    EXPECT_EQ(p.a->iface->DockCount(), 0u);
    EXPECT_FALSE(p.a->iface->DelDock(p.pa));
    p.a->iface->SetDockParams(p.pa, _V(1, 1, 1), _V(0, 0, 1), _V(0, 1, 0));   // stale: nothing happens
    EXPECT_EQ(p.a->iface->DockCount(), 0u);
    // The one-port form makes the first port when there is none.
    p.a->iface->SetDockParams(_V(0, 0, 2), _V(0, 0, 1), _V(0, 1, 0));
    ASSERT_EQ(p.a->iface->DockCount(), 1u);
    ASSERT_EQ(p.a->iface->Dock(H(p.b), 0, 0, 0), 0);
    // A vessel that goes undocks its mate first, which hears of it.
    ClearCalls();
    oapiDeleteVessel(H(p.a));
    fleet::step();
    EXPECT_EQ(p.b->iface->GetDockStatus(p.pb), nullptr);
    EXPECT_FALSE(p.b->dock_root);
    bool told = false;
    for (const ProbeCall& c : Calls({kProbeDockEvent})) told = told || (c.vessel == H(p.b) && c.other == nullptr);
    EXPECT_TRUE(told);
    // ClearDockDefinitions removes every port.
    p.b->iface->CreateDock(_V(0, 1, 0), _V(0, 1, 0), _V(1, 0, 0));
    p.b->iface->ClearDockDefinitions();
    EXPECT_EQ(p.b->iface->DockCount(), 0u);
}

// Status records carry the dock list: read with VS_DOCKINFOLIST, a vessel lists each docked port
// (port, mate's port, mate), in a list the host makes (freed by the caller) or in the caller's own
// up to its length; the fuel and thruster lists come the same way.
TEST_F(host_Dock, TheStatusRecordListsTheDockedPorts) {
    // B between A and C: B's port 0 (ahead) on A's port 0, B's second port (behind) on C's port 0.
    Pair p = MakePair("hosttest/probe", 0.0, 0.0);
    fleet::Vessel* c = Spawn("C", "hosttest/port", _V(7.0e6, 0, 12));
    DOCKHANDLE back = p.b->iface->CreateDock(_V(0, 0, -2), _V(0, 0, -1), _V(0, 1, 0));
    fleet::set_attitude(H(c), kFacing);
    ASSERT_EQ(p.a->iface->Dock(H(p.b), 0, 0, 0), 0);
    ASSERT_EQ(c->iface->Dock(H(p.b), 0, 1, 0), 0);
    ASSERT_EQ(p.b->iface->GetDockStatus(back), H(c));

    VESSELSTATUS2 vs{};
    vs.version = 2;
    vs.flag = VS_DOCKINFOLIST | VS_FUELLIST | VS_THRUSTLIST;
    p.b->iface->GetStatusEx(&vs);
    ASSERT_EQ(vs.ndockinfo, 2u);
    ASSERT_NE(vs.dockinfo, nullptr);
    EXPECT_EQ(vs.dockinfo[0].idx, 0u);
    EXPECT_EQ(vs.dockinfo[0].ridx, 0u);
    EXPECT_EQ(vs.dockinfo[0].rvessel, H(p.a));
    EXPECT_EQ(vs.dockinfo[1].idx, 1u);
    EXPECT_EQ(vs.dockinfo[1].ridx, 0u);
    EXPECT_EQ(vs.dockinfo[1].rvessel, H(c));
    ASSERT_EQ(vs.nfuel, p.b->tanks.size());
    ASSERT_GE(vs.nfuel, 1u);
    EXPECT_NEAR(vs.fuel[0].level, p.b->tanks[0]->mass / p.b->tanks[0]->maxmass, 1e-15);
    ASSERT_EQ(vs.nthruster, p.b->thrusters.size());
    delete[] vs.dockinfo;
    delete[] vs.fuel;
    delete[] vs.thruster;

    // The caller's list, one entry long: filled up to that; without the flag, nothing is touched.
    VESSELSTATUS2::DOCKINFOSPEC one[1] = {{9, 9, nullptr}};
    VESSELSTATUS2 mine{};
    mine.version = 2;
    mine.flag = VS_DOCKINFOLIST;
    mine.ndockinfo = 1;
    mine.dockinfo = one;
    p.b->iface->GetStatusEx(&mine);
    EXPECT_EQ(mine.ndockinfo, 1u);
    EXPECT_EQ(mine.dockinfo, one);
    EXPECT_EQ(one[0].rvessel, H(p.a));
    VESSELSTATUS2 plain{};
    plain.version = 2;
    p.b->iface->GetStatusEx(&plain);
    EXPECT_EQ(plain.ndockinfo, 0u);
    EXPECT_EQ(plain.dockinfo, nullptr);
    EXPECT_EQ(plain.fuel, nullptr);
    // A free vessel's list is empty, and none is made.
    VESSELSTATUS2 free_vs{};
    free_vs.version = 2;
    free_vs.flag = VS_DOCKINFOLIST;
    fleet::Vessel* d = Spawn("D", "hosttest/port", _V(7.1e6, 0, 0));
    d->iface->GetStatusEx(&free_vs);
    EXPECT_EQ(free_vs.ndockinfo, 0u);
    EXPECT_EQ(free_vs.dockinfo, nullptr);
}

// A vessel made from a status with the dock list docks to its mate where the record puts it, and
// moves with it from then on; DefSetStateEx docks a vessel that exists the same way.
TEST_F(host_Dock, AVesselMadeFromAStatusWithTheListDocksToItsMate) {
    Pair p = MakePair("hosttest/port", 0.0, 0.0);
    ASSERT_EQ(p.a->iface->Dock(H(p.b), 0, 0, 0), 0);
    p.a->vel = p.b->vel = _V(0.5, 0, 0);
    VESSELSTATUS2 vs{};
    vs.version = 2;
    vs.flag = VS_DOCKINFOLIST;
    p.b->iface->GetStatusEx(&vs);
    ASSERT_EQ(vs.ndockinfo, 1u);
    const VECTOR3 where = p.b->pos;
    oapiDeleteVessel(H(p.b));
    fleet::step();
    ASSERT_EQ(fleet::vessel("B"), nullptr);
    EXPECT_EQ(p.a->iface->GetDockStatus(p.pa), nullptr);

    OBJHANDLE h = oapiCreateVesselEx("B2", "hosttest/port", &vs);
    delete[] vs.dockinfo;
    ASSERT_NE(h, nullptr);
    fleet::Vessel* b2 = fleet::vessel(h);
    for (const fleet::Warning& w : fleet::warnings()) ADD_FAILURE() << w.file << ":" << w.line << ": " << w.text;
    EXPECT_EQ(p.a->iface->GetDockStatus(p.pa), h);
    EXPECT_EQ(b2->iface->GetDockStatus(b2->iface->GetDockHandle(0)), H(p.a));
    EXPECT_EQ(b2->iface->GetFlightStatus(), 2u);
    // Where B was (A moved on for a frame, and B2 is placed on A's port).
    EXPECT_TRUE(VecNear(b2->pos, where + p.a->vel * 0.02, 1e-6));
    p.a->iface->AddForce(_V(0, 0, 20), _V(0, 0, 0));
    fleet::step(1.0);
    EXPECT_TRUE(VecNear(b2->vel, p.a->vel, 1e-9)) << "one body";
    EXPECT_NEAR(p.a->vel.z, 20 / (p.a->Mass() + b2->Mass()), 1e-9);

    // DefSetStateEx on a vessel that is there: undocked, then docked again from its record.
    VESSELSTATUS2 again{};
    again.version = 2;
    again.flag = VS_DOCKINFOLIST;
    b2->iface->GetStatusEx(&again);
    ASSERT_TRUE(b2->iface->Undock(0));
    b2->iface->DefSetStateEx(&again);
    delete[] again.dockinfo;
    EXPECT_EQ(p.a->iface->GetDockStatus(p.pa), h);
}

// A module that makes a vessel during a frame from a status with the dock list gets it docked at
// once, ports meeting; the two fly on as one body.
TEST_F(host_Dock, AVesselMadeInAFrameFromAStatusWithTheListDocksAtOnce) {
    fleet::Vessel* a = Spawn("A", "hosttest/probe");
    ASSERT_NE(a, nullptr);
    a->iface->CreateDock(_V(0, 0, 2), _V(0, 0, 1), _V(0, 1, 0));
    a->vel = _V(0, 0, 1);
    link_.creator = H(a);
    std::strcpy(link_.create_name, "Made");
    std::strcpy(link_.create_class, "hosttest/port");
    link_.create_offset = _V(0, 0, 5);
    link_.create_vel = _V(0, 0, 0);
    link_.create_docked = 1;
    fleet::step();
    for (const fleet::Warning& w : fleet::warnings()) ADD_FAILURE() << w.file << ":" << w.line << ": " << w.text;
    ASSERT_NE(link_.created, nullptr);
    fleet::Vessel* m = fleet::vessel(link_.created);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(a->iface->GetDockStatus(a->iface->GetDockHandle(0)), link_.created);
    EXPECT_TRUE(VecNear(PortPos(a, a->docks[0].get()), PortPos(m, m->docks[0].get()), 1e-9));
    EXPECT_NEAR(dotp(PortDir(a, a->docks[0].get()), PortDir(m, m->docks[0].get())), -1, 1e-12);
    fleet::step();
    EXPECT_TRUE(VecNear(m->vel, a->vel, 1e-9)) << "one body";
    EXPECT_TRUE(VecNear(PortPos(a, a->docks[0].get()), PortPos(m, m->docks[0].get()), 1e-9));
}

// A dock record that cannot be docked is refused with a warning and the rest of the status still
// applies: a port the vessel lacks, one its mate lacks, no mate, a mate that is gone, the vessel
// itself, a port already in use (on either side).
TEST_F(host_Dock, BadDockRecordsAreRefusedWithAWarning) {
    Pair p = MakePair("hosttest/port", 0.0, 0.0);
    ASSERT_EQ(p.a->iface->Dock(H(p.b), 0, 0, 0), 0);
    fleet::Vessel* c = Spawn("C", "hosttest/port", _V(7.0e6, 50, 0));
    fleet::Vessel* gone = Spawn("G", "hosttest/port", _V(7.0e6, 80, 0));
    const OBJHANDLE gone_h = H(gone);
    oapiDeleteVessel(gone_h);
    fleet::step();
    // D: a vessel of the same class with a free port, and a second port that A lacks.
    fleet::Vessel* d = Spawn("D", "hosttest/port", _V(7.0e6, -50, 0));
    d->iface->CreateDock(_V(0, 0, -2), _V(0, 0, -1), _V(0, 1, 0));
    const struct {
        const char* what;
        VESSELSTATUS2::DOCKINFOSPEC rec;
        fleet::Vessel* target;   // whose status is set
    } cases[] = {
        {"a port the vessel lacks", {5, 0, H(d)}, c},
        {"a port its mate lacks", {0, 3, H(d)}, c},
        {"no mate", {0, 0, nullptr}, c},
        {"a mate that is gone", {0, 0, gone_h}, c},
        {"the vessel itself", {0, 1, H(d)}, d},
        {"the mate's port in use", {0, 0, H(p.a)}, c},
        {"its own port in use", {0, 0, H(c)}, p.b},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.what);
        VESSELSTATUS2::DOCKINFOSPEC rec = cs.rec;
        VESSELSTATUS2 vs{};
        vs.version = 2;
        cs.target->iface->GetStatusEx(&vs);
        vs.rvel = _V(0, 0, 0.25);
        vs.flag = VS_DOCKINFOLIST;
        vs.ndockinfo = 1;
        vs.dockinfo = &rec;
        const std::size_t before = fleet::warnings().size();
        cs.target->iface->DefSetStateEx(&vs);
        ASSERT_EQ(fleet::warnings().size(), before + 1);
        EXPECT_TRUE(VecNear(cs.target->vel, _V(0, 0, 0.25), 0)) << "the rest of the status applies";
        EXPECT_EQ(p.a->iface->GetDockStatus(p.pa), H(p.b)) << "the pair stays as it was";
        EXPECT_FALSE(c->dock_root || d->dock_root);
        cs.target->vel = _V(0, 0, 0);
    }
    fleet::step();
}

}  // namespace
