// The host at scale. Handles that stay dead: once its object is gone a handle names nothing,
// even when the next object of its kind takes the old one's place, and every call that takes
// it gives its "nothing" answer. The name index, class cfgs read once per run, deletion in one
// pass, and the short way a coasting vessel is flown.
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "host_util.h"

namespace {

namespace fs = std::filesystem;

class host_Handles : public ProbeFixture {};

OBJHANDLE H(const fleet::Vessel* v) { return v->iface->GetHandle(); }

// One kind of handle: how to make one, how to end it, and whether every call that takes it
// answers "nothing". `Dead` is asked while a newer object of the same kind is alive.
struct HandleKind {
    const char* what;
    std::function<void*()> make;
    std::function<void(void*)> end;
    std::function<bool(void*)> dead;
};

TEST_F(host_Handles, AHandleNeverNamesTheObjectMadeAfterItsOwnWent) {
    fleet::Vessel* v = Spawn("V", "hosttest/holder");
    fleet::Vessel* c = Spawn("C", "hosttest/item", _V(7.0e6, 10, 0));
    ASSERT_TRUE(v && c);
    const VESSEL* vi = v->iface;
    PROPELLANT_HANDLE tank = vi->CreatePropellantResource(100);
    THRUSTER_HANDLE th = vi->CreateThruster(_V(0, 0, 0), _V(0, 0, 1), 10, tank, 1000);
    vi->SetThrusterLevel(th, 0.25);
    const ATTACHMENTHANDLE front = vi->GetAttachmentHandle(false, 0);
    const ATTACHMENTHANDLE c_top = c->iface->GetAttachmentHandle(true, 0);
    ASSERT_TRUE(front && c_top);
    static UINT groups[] = {0};
    static MGROUP_TRANSLATE slide(0, groups, 1, _V(0, 0, 1));
    vi->AddMesh("hull");
    const UINT anim = vi->CreateAnimation(0);
    int made = 0;
    auto name = [&](const char* prefix) { return std::string(prefix) + std::to_string(made++); };

    const HandleKind kinds[] = {
        {"vessel", [&]() -> void* { return fleet::create_vessel(name("N"), "hosttest/item"); },
         [&](void* h) { ASSERT_TRUE(fleet::delete_vessel(h)); },
         [&](void* h) {
             char buf[32] = "x";
             oapiGetObjectName(h, buf, sizeof buf);
             VECTOR3 p = _V(7, 7, 7), u = _V(7, 7, 7), r = _V(7, 7, 7);
             oapiGetGlobalPos(h, &p);
             oapiGetGlobalVel(h, &u);
             oapiGetRelativePos(h, oapiGetObjectByName("Earth"), &r);
             const OBJHANDLE newest = oapiGetVesselByIndex(static_cast<int>(oapiGetVesselCount()) - 1);
             const VECTOR3 before = fleet::vessel(newest)->pos;
             const MATRIX3 turned = fleet::vessel(newest)->R;
             fleet::place(h, _V(1, 2, 3));
             fleet::set_attitude(h, _M(0, 1, 0, -1, 0, 0, 0, 0, 1));
             return !oapiIsVessel(h) && !oapiGetVesselInterface(h) && buf[0] == '\0' && oapiGetSize(h) == 0 &&
                    oapiGetMass(h) == 0 && VecNear(p, _V(0, 0, 0), 0) && VecNear(u, _V(0, 0, 0), 0) &&
                    VecNear(r, _V(0, 0, 0), 0) && !oapiDeleteVessel(h) && !oapiSetFocusObject(h) &&
                    !fleet::vessel(h) && !fleet::set_focus(h) && !fleet::delete_vessel(h) &&
                    !vi->AttachChild(h, front, c_top) && VecNear(fleet::vessel(newest)->pos, before, 0) &&
                    MatNear(fleet::vessel(newest)->R, turned, 0);
         }},
        {"tank", [&]() -> void* { return vi->CreatePropellantResource(50); },
         [&](void* h) {
             PROPELLANT_HANDLE d = h;
             vi->DelPropellantResource(d);
         },
         [&](void* h) {
             const DWORD n = vi->GetPropellantCount();
             PROPELLANT_HANDLE newest = vi->GetPropellantHandleByIndex(n - 1);
             vi->SetPropellantMass(h, 1);
             vi->SetPropellantMaxMass(h, 2);
             PROPELLANT_HANDLE d = h;
             vi->DelPropellantResource(d);
             vi->SetThrusterResource(th, h);
             THRUSTER_HANDLE t2 = vi->CreateThruster(_V(0, 0, 0), _V(0, 0, 1), 10, h, 1000);
             const bool unfed = t2 && !vi->GetThrusterResource(t2);
             vi->DelThruster(t2);
             return vi->GetPropellantMass(h) == 0 && vi->GetPropellantMaxMass(h) == 0 &&
                    vi->GetPropellantMass(newest) == 50 && vi->GetPropellantMaxMass(newest) == 50 &&
                    vi->GetPropellantCount() == n && vi->GetThrusterResource(th) == tank && unfed;
         }},
        {"thruster", [&]() -> void* { return vi->CreateThruster(_V(0, 0, 0), _V(0, 0, 1), 20, tank, 1000); },
         [&](void* h) {
             THRUSTER_HANDLE d = h;
             ASSERT_TRUE(vi->DelThruster(d));
         },
         [&](void* h) {
             const DWORD n = vi->GetThrusterCount();
             THRUSTER_HANDLE newest = vi->GetThrusterHandleByIndex(n - 1);
             vi->SetThrusterLevel(h, 1);
             vi->IncThrusterLevel(h, 1);
             vi->SetThrusterResource(h, nullptr);
             THRUSTER_HANDLE d = h;
             THRUSTER_HANDLE list[1] = {h};
             vi->CreateThrusterGroup(list, 1, THGROUP_RETRO);
             return vi->GetThrusterLevel(h) == 0 && vi->GetThrusterMax0(h) == 0 && !vi->GetThrusterResource(h) &&
                    !vi->DelThruster(d) && vi->AddExhaust(h, 1, 1) == static_cast<UINT>(-1) &&
                    vi->GetGroupThrusterCount(THGROUP_RETRO) == 0 && vi->GetThrusterCount() == n &&
                    vi->GetThrusterLevel(newest) == 0 && vi->GetThrusterResource(newest) == tank;
         }},
        {"attachment point",
         [&]() -> void* { return vi->CreateAttachment(false, _V(0, 3, 0), _V(0, 1, 0), _V(1, 0, 0), "NEW"); },
         [&](void* h) { ASSERT_TRUE(vi->DelAttachment(h)); },
         [&](void* h) {
             const DWORD n = vi->AttachmentCount(false);
             ATTACHMENTHANDLE newest = vi->GetAttachmentHandle(false, n - 1);
             VECTOR3 p = _V(7, 7, 7), d = p, r = p;
             vi->GetAttachmentParams(h, p, d, r);
             vi->SetAttachmentParams(h, _V(9, 9, 9), _V(0, 0, 1), _V(0, 1, 0));
             VECTOR3 np, nd, nr;
             vi->GetAttachmentParams(newest, np, nd, nr);
             const bool refused = !vi->AttachChild(H(c), h, c_top) && !vi->DetachChild(h) &&
                                  !v->iface->AttachChild(H(c), front, h);
             return !vi->GetAttachmentStatus(h) && *vi->GetAttachmentId(h) == '\0' &&
                    vi->GetAttachmentIndex(h) == static_cast<DWORD>(-1) && VecNear(p, _V(7, 7, 7), 0) &&
                    VecNear(np, _V(0, 3, 0), 0) && refused && !vi->DelAttachment(h) &&
                    vi->AttachmentCount(false) == n && !vi->GetAttachmentStatus(newest);
         }},
        {"animation component", [&]() -> void* { return vi->AddAnimationComponent(anim, 0, 1, &slide); },
         [&](void* h) { ASSERT_TRUE(vi->DelAnimationComponent(anim, h)); },
         [&](void* h) {
             return !vi->DelAnimationComponent(anim, h) && !vi->AddAnimationComponent(anim, 0, 1, &slide, h) &&
                    v->animations[anim].components.size() == 1;
         }},
        {"thruster group", [&]() -> void* { return vi->CreateThrusterGroup(&th, 1, THGROUP_MAIN); },
         [&](void*) { ASSERT_TRUE(vi->DelThrusterGroup(THGROUP_MAIN, false)); },
         [&](void* h) { return vi->GetThrusterGroupHandle(THGROUP_MAIN) != h; }},
        {"docking port",
         [&]() -> void* {
             OBJHANDLE hv = fleet::create_vessel(name("D"), "hosttest/holder");
             return hv ? oapiGetVesselInterface(hv)->GetDockHandle(0) : nullptr;
         },
         [&](void*) { ASSERT_TRUE(fleet::delete_vessel(oapiGetVesselByIndex(static_cast<int>(oapiGetVesselCount()) - 1))); },
         [&](void* h) {
             const VESSEL* newest = oapiGetVesselInterface(oapiGetVesselByIndex(static_cast<int>(oapiGetVesselCount()) - 1));
             VECTOR3 p = _V(7, 7, 7), d = p, r = p;
             newest->GetDockParams(h, p, d, r);
             return VecNear(p, _V(7, 7, 7), 0) && !newest->GetDockStatus(h) && newest->GetDockHandle(0) != h;
         }},
        {"note", [&]() -> void* { return oapiCreateAnnotation(false, 1, _V(1, 1, 1)); },
         [&](void* h) { ASSERT_TRUE(oapiDelAnnotation(h)); },
         [&](void* h) {
             oapiAnnotationSetText(h, "stale");
             oapiAnnotationSetPos(h, 0.5, 0.5, 0.6, 0.6);
             oapiAnnotationSetSize(h, 3);
             oapiAnnotationSetColour(h, _V(0, 0, 0));
             const auto notes = fleet::annotations();
             const fleet::Annotation* n = notes.empty() ? nullptr : notes.back();
             return !oapiDelAnnotation(h) && notes.size() == 1 && n && n->text.empty() && n->size == 1 && n->x1 == 0;
         }},
        {"class cfg",
         [&]() -> void* {
             fleet::create_vessel(name("P"), "hosttest/probe");
             return link_.cfg_file;
         },
         [&](void*) {},   // dead once clbkSetClassCaps has returned
         [&](void* h) {
             char s[256] = "x";
             double d = 9;
             int i = 9;
             bool b = false;
             VECTOR3 x = _V(9, 9, 9);
             return !oapiReadItem_string(h, "ProbeFloat", s) && !oapiReadItem_float(h, "ProbeFloat", d) &&
                    !oapiReadItem_int(h, "ProbeInt", i) && !oapiReadItem_bool(h, "ProbeBool", b) &&
                    !oapiReadItem_vec(h, "ProbeVec", x) && d == 9 && i == 9 && !b && s[0] == 'x';
         }},
        {"scenario being read",
         [&]() -> void* {
             const std::string n = name("S");
             std::string err;
             fleet::load_scenario_text("BEGIN_SHIPS\n" + n + ":hosttest/probe\n  LVRS 1 0.5\n  RPOS 7000000 0 0\nEND\nEND_SHIPS\n",
                                       "<t>", &err);
             return link_.scn_in;
         },
         [&](void*) {},   // dead once clbkLoadStateEx has returned
         [&](void* h) {
             char* line = nullptr;
             return !oapiReadScenario_nextline(h, line) && line == nullptr;
         }},
        {"scenario being written",
         [&]() -> void* {
             fleet::save_scenario_text();
             return link_.scn_out;
         },
         [&](void*) {},   // dead once clbkSaveState has returned
         [&](void* h) {
             oapiWriteScenario_string(h, "STALE", "1");
             oapiWriteScenario_int(h, "STALE", 1);
             oapiWriteScenario_float(h, "STALE", 1);
             oapiWriteScenario_vec(h, "STALE", _V(1, 1, 1));
             oapiWriteLine(h, "STALE");
             return fleet::save_scenario_text().find("STALE") == std::string::npos;
         }},
    };

    for (const HandleKind& k : kinds) {
        std::set<void*> seen;
        std::vector<void*> stale;
        for (int round = 0; round < 25; ++round) {
            void* h = k.make();
            ASSERT_NE(h, nullptr) << k.what;
            EXPECT_TRUE(seen.insert(h).second) << k.what << ": round " << round << " got an earlier handle again";
            k.end(h);
            stale.push_back(h);
        }
        // A live object of the kind, made last, where the stale ones' objects were.
        void* live = k.make();
        ASSERT_NE(live, nullptr) << k.what;
        EXPECT_EQ(seen.count(live), 0u) << k.what;
        for (void* h : stale) EXPECT_TRUE(k.dead(h)) << k.what;
    }

    // The world is still sound: the thruster burns, the child is held.
    EXPECT_EQ(vi->GetThrusterLevel(th), 0.25);
    EXPECT_TRUE(vi->AttachChild(H(c), front, c_top));
    fleet::step();
    EXPECT_EQ(vi->GetAttachmentStatus(front), H(c));
    EXPECT_LT(vi->GetPropellantMass(tank), 100);
}

// A reset starts a new world; the old world's handles stay dead in it.
TEST_F(host_Handles, HandlesStayDeadAcrossAReset) {
    fleet::Vessel* a = Spawn("A", "hosttest/holder");
    ASSERT_NE(a, nullptr);
    const OBJHANDLE old_vessel = H(a);
    const ATTACHMENTHANDLE old_point = a->iface->GetAttachmentHandle(false, 0);
    const PROPELLANT_HANDLE old_tank = a->iface->CreatePropellantResource(10);
    fleet::reset();
    fleet::set_root(FLEET_TEST_ROOT);
    fleet::Vessel* b = Spawn("A", "hosttest/holder");
    ASSERT_NE(b, nullptr);
    b->iface->CreatePropellantResource(10);
    EXPECT_NE(H(b), old_vessel);
    EXPECT_FALSE(oapiIsVessel(old_vessel));
    EXPECT_EQ(oapiGetVesselInterface(old_vessel), nullptr);
    EXPECT_EQ(b->iface->GetAttachmentIndex(old_point), static_cast<DWORD>(-1));
    EXPECT_EQ(b->iface->GetPropellantMass(old_tank), 0);
    EXPECT_EQ(oapiGetObjectByName("a"), H(b));
}

// A vessel made where a deleted one was starts from rest, whatever the other did.
TEST_F(host_Handles, ANewVesselStartsFromItsOwnState) {
    fleet::Vessel* a = Spawn("A", "hosttest/plain", _V(7.0e6, 5, 0));
    ASSERT_NE(a, nullptr);
    a->iface->SetAngularVel(_V(0.1, 0.2, 0.3));
    fleet::place(H(a), _V(7.0e6, 5, 0), _V(10, 0, 0));
    fleet::step();
    ASSERT_TRUE(fleet::delete_vessel(H(a)));
    OBJHANDLE hb = fleet::create_vessel("B", "hosttest/plain");
    ASSERT_NE(hb, nullptr);
    const fleet::Vessel* b = fleet::vessel(hb);
    EXPECT_TRUE(VecNear(b->pos, _V(0, 0, 0), 0));
    EXPECT_TRUE(VecNear(b->vel, _V(0, 0, 0), 0));
    EXPECT_TRUE(VecNear(b->avel, _V(0, 0, 0), 0));
    EXPECT_TRUE(MatNear(b->R, identity(), 0));
}

// Names are found without regard to case by every lookup, and a name is free again once its
// vessel is gone.
TEST_F(host_Handles, TheNameIndexFollowsCreationAndDeletion) {
    std::vector<OBJHANDLE> made;
    for (int i = 0; i < 300; ++i) {
        made.push_back(fleet::create_vessel("Ship" + std::to_string(i), "hosttest/plain"));
        ASSERT_NE(made.back(), nullptr);
    }
    EXPECT_EQ(fleet::create_vessel("SHIP7", "hosttest/plain"), nullptr) << "taken, whatever the case";
    for (int i = 0; i < 300; i += 37) {
        const std::string upper = "SHIP" + std::to_string(i), lower = "ship" + std::to_string(i);
        EXPECT_EQ(oapiGetObjectByName(upper.c_str()), made[i]);
        EXPECT_EQ(oapiGetVesselByName(lower.c_str()), made[i]);
        EXPECT_EQ(H(fleet::vessel(lower)), made[i]);
    }
    // Every other one goes, in one frame.
    for (int i = 0; i < 300; i += 2) ASSERT_TRUE(oapiDeleteVessel(made[i]));
    fleet::step();
    ASSERT_EQ(oapiGetVesselCount(), 150u);
    const std::vector<fleet::Vessel*> list = fleet::vessels();
    for (int i = 0; i < 150; ++i) {
        EXPECT_EQ(list[i]->name, "Ship" + std::to_string(2 * i + 1)) << "list order kept";
        EXPECT_EQ(oapiGetVesselByIndex(i), H(list[i]));
    }
    EXPECT_EQ(oapiGetObjectByName("ship4"), nullptr);
    EXPECT_EQ(oapiGetObjectByName("ship5"), made[5]);
    const OBJHANDLE again = fleet::create_vessel("SHIP4", "hosttest/plain");
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, made[4]);
    EXPECT_EQ(oapiGetObjectByName("Ship4"), again);
    // The bodies, and a vessel that bears a body's name until it goes.
    const OBJHANDLE earth = oapiGetObjectByName("Earth");
    ASSERT_NE(earth, nullptr);
    EXPECT_FALSE(oapiIsVessel(earth));
    const OBJHANDLE fake = fleet::create_vessel("EARTH", "hosttest/plain");
    ASSERT_NE(fake, nullptr);
    EXPECT_EQ(oapiGetObjectByName("earth"), fake);
    ASSERT_TRUE(fleet::delete_vessel(fake));
    EXPECT_EQ(oapiGetObjectByName("earth"), earth);
}

// A saved attachment is restored by the parent's name, whatever its case in the file.
TEST_F(host_Handles, AttachedIsRestoredThroughTheIndex) {
    LoadText(
        "BEGIN_SHIPS\n"
        "Holder:hosttest/holder\n  RPOS 7000000 0 0\nEND\n"
        "Item:hosttest/item\n  RPOS 7000000 5 0\n  ATTACHED 0:1,HOLDER\nEND\n"
        "END_SHIPS\n");
    const fleet::Vessel* holder = fleet::vessel("Holder");
    const fleet::Vessel* item = fleet::vessel("Item");
    ASSERT_TRUE(holder && item);
    EXPECT_EQ(holder->iface->GetAttachmentStatus(holder->iface->GetAttachmentHandle(false, 1)), H(item));
}

// A class cfg is found and read once in a run; the next run reads it again.
TEST_F(host_Handles, AClassCfgIsReadOncePerRun) {
    const fs::path root = fs::temp_directory_path() / ("fleet_cfg_once_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::remove_all(root);
    fs::create_directories(root / "Config" / "Vessels" / "once");
    auto write = [&](double mass) {
        std::ofstream(root / "Config" / "Vessels" / "once" / "box.cfg") << "Mass = " << mass << "\nSize = 2\n";
    };
    write(100);
    fleet::set_root(root.string());
    OBJHANDLE a = fleet::create_vessel("A", "once/box");
    ASSERT_NE(a, nullptr);
    write(200);   // edited while the run goes on: this run keeps what it read
    OBJHANDLE b = fleet::create_vessel("B", "ONCE/BOX");
    OBJHANDLE c = fleet::create_vessel("C", "once/box");
    ASSERT_TRUE(b && c);
    for (OBJHANDLE h : {a, b, c}) EXPECT_EQ(fleet::vessel(h)->empty_mass, 100) << fleet::vessel(h)->classname;
    fleet::reset();   // the next run
    fleet::set_root(root.string());
    OBJHANDLE d = fleet::create_vessel("D", "once/box");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(fleet::vessel(d)->empty_mass, 200);
    // A class that was missing is looked for again when it is asked for again.
    EXPECT_EQ(fleet::create_vessel("E", "once/later"), nullptr);
    std::ofstream(root / "Config" / "Vessels" / "once" / "later.cfg") << "Mass = 7\n";
    OBJHANDLE e = fleet::create_vessel("E", "once/later");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(fleet::vessel(e)->empty_mass, 7);
    fleet::reset();
    fs::remove_all(root);
}

// A vessel that only coasts is flown by a shorter way than one with thrusters; both give the
// same state to the last bit, and a coasting frame that overflows is refused as any other.
TEST_F(host_Handles, ACoastingVesselFliesAsAnyOther) {
    fleet::set_gravity(true);
    fleet::Vessel* coasting = Spawn("Coast", "hosttest/plain");
    fleet::Vessel* idle = Spawn("Idle", "hosttest/plain");   // a thruster at level 0
    ASSERT_TRUE(coasting && idle);
    idle->iface->CreateThruster(_V(0, 0, 0), _V(0, 0, 1), 10, nullptr, 1000);
    for (fleet::Vessel* v : {coasting, idle}) {
        fleet::place(H(v), _V(7.0e6, 1.0e5, 0), _V(10, 20, 7500));
        v->iface->SetAngularVel(_V(0.05, -0.2, 0.1));
    }
    for (int i = 0; i < 200; ++i) fleet::step(i % 2 ? 1.0 : 0.02);
    EXPECT_TRUE(VecNear(coasting->pos, idle->pos, 0));
    EXPECT_TRUE(VecNear(coasting->vel, idle->vel, 0));
    EXPECT_TRUE(VecNear(coasting->avel, idle->avel, 0));
    EXPECT_TRUE(MatNear(coasting->R, idle->R, 0));
    EXPECT_GT(dist(coasting->pos, _V(7.0e6, 1.0e5, 0)), 1000) << "it flew";

    ASSERT_TRUE(fleet::delete_vessel(H(idle)));
    const VECTOR3 pos = coasting->pos, vel = coasting->vel;
    const MATRIX3 R = coasting->R;
    fleet::clear_warnings();
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(fleet::step(1e305));
    EXPECT_TRUE(VecNear(coasting->pos, pos, 0));
    EXPECT_TRUE(VecNear(coasting->vel, vel, 0));
    EXPECT_TRUE(MatNear(coasting->R, R, 0));
    EXPECT_EQ(fleet::warnings().size(), 1u) << "warned once";
    fleet::step(0.02);
    EXPECT_GT(dist(coasting->pos, pos), 100) << "it coasts on";
}

// A coasting vessel that starts and stops turning between frames (its angular velocity set
// through the simulator's API) flies as one flown from its record, turn by turn.
TEST_F(host_Handles, ACoastingVesselThatStartsOrStopsTurningFliesAsAnyOther) {
    fleet::set_gravity(true);
    fleet::Vessel* coasting = Spawn("Coast", "hosttest/plain");
    fleet::Vessel* idle = Spawn("Idle", "hosttest/plain");   // a thruster at level 0
    ASSERT_TRUE(coasting && idle);
    idle->iface->CreateThruster(_V(0, 0, 0), _V(0, 0, 1), 10, nullptr, 1000);
    for (fleet::Vessel* v : {coasting, idle}) fleet::place(H(v), _V(7.0e6, 0, 0), _V(0, 7500, 0));
    const VECTOR3 spins[] = {_V(0, 0, 0), _V(0.05, -0.2, 0.1), _V(0, 0, 0), _V(0, 0.3, 0)};
    for (const VECTOR3& w : spins) {
        SCOPED_TRACE(Str(w));
        for (fleet::Vessel* v : {coasting, idle}) v->iface->SetAngularVel(w);
        const MATRIX3 R0 = coasting->R;
        for (int i = 0; i < 60; ++i) fleet::step(i % 2 ? 1.0 : 0.02);
        EXPECT_TRUE(VecNear(coasting->pos, idle->pos, 0));
        EXPECT_TRUE(VecNear(coasting->vel, idle->vel, 0));
        EXPECT_TRUE(VecNear(coasting->avel, idle->avel, 0));
        EXPECT_TRUE(MatNear(coasting->R, idle->R, 0));
        EXPECT_EQ(MatNear(coasting->R, R0, 0), length(w) == 0) << "it turns while it spins, and only then";
    }
}

// Coasting vessels are stepped in a pass of their own, the rest from their records; a frame
// refused to both kinds is warned about in list order all the same, and the vessels whose frames
// were refused fly on from where they were as soon as a frame can be flown.
TEST_F(host_Handles, RefusedFramesAreWarnedInListOrder) {
    fleet::set_gravity(true);
    const struct {
        const char* name;
        bool thruster;   // flown from its record
        bool turns;
    } kinds[] = {{"Thrust1", true, false}, {"Coast1", false, false}, {"Turn1", false, true},
                 {"Thrust2", true, true}, {"Coast2", false, false}};
    for (const auto& k : kinds) {
        fleet::Vessel* v = Spawn(k.name, "hosttest/plain");
        ASSERT_NE(v, nullptr);
        if (k.thruster) v->iface->CreateThruster(_V(0, 0, 0), _V(0, 0, 1), 10, nullptr, 1000);
        fleet::place(H(v), _V(7.0e6, 0, 0), _V(0, 7500, 0));
        if (k.turns) v->iface->SetAngularVel(_V(0, 0.1, 0));
    }
    fleet::step();
    fleet::clear_warnings();
    ASSERT_TRUE(fleet::step(1e305));
    std::vector<std::string> warned;
    for (const fleet::Warning& w : fleet::warnings()) warned.push_back(w.file);
    EXPECT_EQ(warned, (std::vector<std::string>{"Thrust1", "Coast1", "Turn1", "Thrust2", "Coast2"}));
    std::vector<VECTOR3> before;
    for (const auto& k : kinds) before.push_back(fleet::vessel(k.name)->pos);
    ASSERT_TRUE(fleet::step());
    for (std::size_t i = 0; i < before.size(); ++i) {
        const fleet::Vessel* v = fleet::vessel(kinds[i].name);
        EXPECT_GT(dist(v->pos, before[i]), 100) << kinds[i].name << " flies on";
        EXPECT_LT(dist(v->pos, before[i]), 200) << kinds[i].name << " from where it was";
    }
}

}  // namespace
