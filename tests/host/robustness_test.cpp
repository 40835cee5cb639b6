// What a module can hand the host: null and stale handles, ids out of range, NaNs, null
// strings. Each call gets the "nothing" answer and changes nothing; the world stays sound.
#include <climits>
#include <cstring>
#include <functional>
#include <limits>

#include "host_util.h"

namespace {

using host_Robustness = FleetTest;

// The vessel must still exist, because the handle is fetched through its interface.
OBJHANDLE H(const fleet::Vessel* v) { return v->iface->GetHandle(); }

// Null and "" both count as no text, so a call may answer with either. Null is tested first
// because the second test dereferences the pointer.
bool Empty(const char* s) { return s == nullptr || *s == '\0'; }

// The test builds one working item of several kinds, makes stale handles, records the state and
// then runs a table of bad calls. The rows share these variables by reference and run in order, so
// a row must leave behind what later rows rely on.
TEST_F(host_Robustness, BadArgumentsGetTheNothingAnswer) {
    fleet::Vessel* v = Spawn("V", "hosttest/holder");
    fleet::Vessel* c = Spawn("C", "hosttest/item", _V(7.0e6, 10, 0));
    fleet::Vessel* gone = Spawn("Gone", "hosttest/plain", _V(7.0e6, 20, 0));
    ASSERT_TRUE(v && c && gone);
    const VESSEL* vi = v->iface;
    const double nan = std::numeric_limits<double>::quiet_NaN();

    vi->AddMesh("hull");
    PROPELLANT_HANDLE tank = vi->CreatePropellantResource(100);
    THRUSTER_HANDLE th = vi->CreateThruster(_V(0, 0, 0), _V(0, 0, 1), 10, tank, 1000);
    vi->CreateThrusterGroup(&th, 1, THGROUP_MAIN);
    // The level 0.25 is neither bound of the range, so a wrong reset to 0 or a clamp to 1 would
    // show in the rows below.
    vi->SetThrusterLevel(th, 0.25);
    // Static storage keeps the group list and the transform alive after the test body ends, since
    // the animation refers to them by pointer.
    static UINT groups[] = {0};
    static MGROUP_TRANSLATE slide(0, groups, 1, _V(0, 0, 1));
    UINT anim = vi->CreateAnimation(0);
    ANIMATIONCOMPONENT_HANDLE comp = vi->AddAnimationComponent(anim, 0, 1, &slide);
    ASSERT_NE(comp, nullptr);
    // Half of a 1 m slide along z puts the mesh group at z = 0.5, which the NaN state row checks
    // again later.
    vi->SetAnimation(anim, 0.5);
    ATTACHMENTHANDLE front = vi->GetAttachmentHandle(false, 0);
    // The child must be attached before its position is recorded below, because that position is
    // later used to show that refused calls did not move it.
    ASSERT_TRUE(vi->AttachChild(H(c), front, c->iface->GetAttachmentHandle(true, 0)));
    // The vessel's beacon list holds the address of this structure, as a later row confirms, so it
    // and the vectors it points to are static.
    static BEACONLIGHTSPEC beacon = {BEACONSHAPE_STAR, nullptr, nullptr, 1, 0.5, 1, 0.1, 0, false};
    static VECTOR3 beacon_pos = _V(0, 1, 0), beacon_col = _V(1, 1, 1);
    beacon.pos = &beacon_pos;
    beacon.col = &beacon_col;
    vi->AddBeacon(&beacon);

    // Handles made stale by deleting what they named.
    THRUSTER_HANDLE stale_th = vi->CreateThruster(_V(0, 0, 0), _V(0, 0, 1), 10, tank, 1000);
    THRUSTER_HANDLE del_th = stale_th;
    ASSERT_TRUE(vi->DelThruster(del_th));
    PROPELLANT_HANDLE stale_tank = vi->CreatePropellantResource(5);
    PROPELLANT_HANDLE del_tank = stale_tank;
    vi->DelPropellantResource(del_tank);
    ATTACHMENTHANDLE stale_att = vi->CreateAttachment(false, _V(0, 0, 0), _V(0, 0, 1), _V(0, 1, 0), "STALE");
    ASSERT_TRUE(vi->DelAttachment(stale_att));
    UINT stale_anim = vi->CreateAnimation(0);
    ASSERT_TRUE(vi->DelAnimation(stale_anim));
    // The handle is taken before the deletion, since it is read through the vessel. After the next
    // line only stale_v may be used, not the pointer gone.
    const OBJHANDLE stale_v = H(gone);
    ASSERT_TRUE(fleet::delete_vessel(stale_v));
    // This is a live handle of something that is not a vessel. It tests the vessel-only calls and
    // also serves as the reference body for the vessel status further down.
    const OBJHANDLE earth = oapiGetObjectByName("Earth");

    // These values are compared with zero tolerance in the last row, so even a rounding change
    // caused by a refused setter would fail.
    const double size = v->size, empty_mass = v->empty_mass;
    const VECTOR3 pmi = v->pmi;
    const MATRIX3 R = v->R;
    const VECTOR3 child_pos = c->pos;
    const THGROUP_TYPE bad_types[] = {static_cast<THGROUP_TYPE>(15), static_cast<THGROUP_TYPE>(99),
                                      static_cast<THGROUP_TYPE>(127)};

    // Each row pairs a label for the failure message with a function that makes the bad calls and
    // returns true if the answers and the state afterwards are right.
    struct Call {
        const char* what;
        std::function<bool()> ok;
    };
    const Call calls[] = {
        // Attachments
        {"attachment index out of range",
         [&] {
             // The largest unsigned index is included because it turns into -1 or wraps round to 0
             // if the host converts it or adds to it before checking the bound. This row must come
             // before the null id row, which may add a parent-side point.
             return !vi->GetAttachmentHandle(false, 2) && !vi->GetAttachmentHandle(true, 1) &&
                    !vi->GetAttachmentHandle(true, 0xFFFFFFFFu);
         }},
        {"attachment status of null and stale",
         [&] { return !vi->GetAttachmentStatus(nullptr) && !vi->GetAttachmentStatus(stale_att); }},
        {"attachment id of null and stale",
         [&] { return Empty(vi->GetAttachmentId(nullptr)) && Empty(vi->GetAttachmentId(stale_att)); }},
        {"attachment params of null",
         [&] {
             // The outputs start with finite values, so the call may leave them alone or overwrite
             // them, as long as no NaN comes out.
             VECTOR3 p = _V(7, 7, 7), d = p, r = p;
             vi->GetAttachmentParams(nullptr, p, d, r);
             vi->GetAttachmentParams(stale_att, p, d, r);
             return Finite(p) && Finite(d) && Finite(r);
         }},
        {"new params for stale and NaN",
         [&] {
             vi->SetAttachmentParams(stale_att, _V(1, 1, 1), _V(0, 0, 1), _V(0, 1, 0));
             vi->SetAttachmentParams(front, _V(nan, 0, 0), _V(0, 0, 1), _V(0, 1, 0));
             vi->SetAttachmentParams(front, _V(0, 0, 2), _V(nan, 0, 1), _V(0, 1, 0));
             VECTOR3 p, d, r;
             vi->GetAttachmentParams(front, p, d, r);
             // After both NaN calls the point must read exactly (0, 0, 2) and (0, 0, 1), and the
             // attached child must not have shifted.
             return VecNear(p, _V(0, 0, 2), 0) && VecNear(d, _V(0, 0, 1), 0) && VecNear(c->pos, child_pos, 0);
         }},
        {"detach null, stale, NaN",
         [&] {
             // A NaN separation speed refuses the whole call: the child stays attached, where a
             // release would have put NaN into its velocity.
             return !vi->DetachChild(nullptr) && !vi->DetachChild(stale_att) && !vi->DetachChild(front, nan) &&
                    vi->GetAttachmentStatus(front) == H(c);
         }},
        {"delete null and stale points", [&] { return !vi->DelAttachment(nullptr) && !vi->DelAttachment(stale_att); }},
        {"null id", [&] {
             // The host may refuse the point or create it with an empty id; both pass.
             ATTACHMENTHANDLE h = vi->CreateAttachment(true, _V(0, 0, 0), _V(0, 0, 1), _V(0, 1, 0), nullptr);
             return !h || Empty(vi->GetAttachmentId(h));
         }},
        // Propellant
        {"propellant of null and stale",
         [&] {
             return vi->GetPropellantMass(nullptr) == 0 && vi->GetPropellantMass(stale_tank) == 0 &&
                    vi->GetPropellantMaxMass(nullptr) == 0 && vi->GetPropellantMaxMass(stale_tank) == 0;
         }},
        {"set propellant of null, stale, NaN",
         [&] {
             vi->SetPropellantMass(nullptr, 5);
             vi->SetPropellantMass(stale_tank, 5);
             vi->SetPropellantMass(tank, nan);
             // The total is checked too, so propellant written to the deleted tank cannot be
             // counted in the vessel's sum.
             return vi->GetPropellantMass(tank) == 100 && vi->GetTotalPropellantMass() == 100;
         }},
        {"propellant index out of range",
         [&] { return !vi->GetPropellantHandleByIndex(1) && !vi->GetPropellantHandleByIndex(0xFFFFFFFFu); }},
        {"delete null and stale tank",
         [&] {
             // Copies are passed because the call takes its argument by reference, and a later row
             // still needs the value in stale_tank.
             PROPELLANT_HANDLE n = nullptr, s = stale_tank;
             vi->DelPropellantResource(n);
             vi->DelPropellantResource(s);
             // Deleting a stale tank must not unlink the thruster from the live one.
             return vi->GetPropellantCount() == 1 && vi->GetThrusterResource(th) == tank;
         }},
        // Thrusters and groups
        {"thruster of null and stale",
         [&] {
             return vi->GetThrusterLevel(nullptr) == 0 && vi->GetThrusterLevel(stale_th) == 0 &&
                    !vi->GetThrusterResource(nullptr) && !vi->GetThrusterResource(stale_th) &&
                    vi->GetThrusterMax0(stale_th) == 0;
         }},
        {"levels for null, stale, NaN",
         [&] {
             vi->SetThrusterLevel(nullptr, 1);
             vi->SetThrusterLevel(stale_th, 1);
             // A NaN compares false with both bounds, so a clamp built from two comparisons would
             // let it through. It has to be refused before clamping, for the direct, incremental
             // and group calls alike.
             vi->SetThrusterLevel(th, nan);
             vi->IncThrusterLevel(th, nan);
             vi->SetThrusterGroupLevel(THGROUP_MAIN, nan);
             return vi->GetThrusterLevel(th) == 0.25 && vi->GetThrusterGroupLevel(THGROUP_MAIN) == 0.25;
         }},
        {"stale tank for a thruster",
         [&] {
             vi->SetThrusterResource(stale_th, tank);
             vi->SetThrusterResource(th, stale_tank);
             // A stale tank is refused, unlike null, which disconnects the thruster and zeroes its
             // level. The result is taken before the restoring calls, which would otherwise hide a
             // failure.
             const bool ok = vi->GetThrusterResource(th) == tank && vi->GetThrusterLevel(th) == 0.25;
             vi->SetThrusterResource(th, tank);   // the later calls start from the same state
             vi->SetThrusterLevel(th, 0.25);
             return ok;
         }},
        {"thruster index out of range", [&] { return !vi->GetThrusterHandleByIndex(1); }},
        {"delete null and stale thruster",
         [&] {
             THRUSTER_HANDLE n = nullptr, s = stale_th;
             return !vi->DelThruster(n) && !vi->DelThruster(s) && vi->GetThrusterCount() == 1;
         }},
        {"group from a null list", [&] { return vi->CreateThrusterGroup(nullptr, 3, THGROUP_RETRO) == nullptr; }},
        {"group with a stale member",
         [&] {
             THRUSTER_HANDLE list[2] = {th, stale_th};
             vi->CreateThrusterGroup(list, 2, THGROUP_HOVER);
             const double level = vi->GetThrusterGroupLevel(THGROUP_HOVER);
             // The host may drop the stale member or refuse the group, so the count may be 1 or 0.
             // The level must be finite in both cases, which rules out averaging over no members.
             return vi->GetGroupThrusterCount(THGROUP_HOVER) <= 1 && std::isfinite(level);
         }},
        {"group types out of range",
         [&] {
             bool ok = true;
             // The delete call asks for the members to go as well, so a bad type mistaken for a
             // real group would take th with it. The main group must still have its one member
             // after the loop.
             for (THGROUP_TYPE t : bad_types) {
                 vi->SetThrusterGroupLevel(t, 1);
                 ok = ok && vi->GetThrusterGroupLevel(t) == 0 && vi->GetGroupThrusterCount(t) == 0 &&
                      !vi->GetThrusterGroupHandle(t) && !vi->DelThrusterGroup(t, true) &&
                      !vi->CreateThrusterGroup(&th, 1, t);
             }
             return ok && vi->GetGroupThrusterCount(THGROUP_MAIN) == 1;
         }},
        // Animations and meshes
        {"animation id out of range",
         [&] {
             // GetAnimation answers -1 for an unknown id, a value outside the 0 to 1 range of
             // states. The component passed to the last call is real but belongs to another
             // animation, and must not be removed through a wrong id.
             return !vi->SetAnimation(99, 0.5) && vi->GetAnimation(99) == -1 && !vi->DelAnimation(99) &&
                    !vi->AddAnimationComponent(99, 0, 1, &slide) && !vi->DelAnimationComponent(99, comp);
         }},
        {"deleted animation",
         [&] {
             vi->SetAnimation(stale_anim, 0.5);
             return !vi->AddAnimationComponent(stale_anim, 0, 1, &slide) && !vi->DelAnimation(stale_anim);
         }},
        {"NaN state",
         [&] {
             vi->SetAnimation(anim, nan);
             // Besides the stored state, the transform must be unchanged: the origin of the group
             // still lands at z = 0.5.
             return vi->GetAnimation(anim) == 0.5 &&
                    VecNear(v->GroupTransform(0, 0).Apply(_V(0, 0, 0)), _V(0, 0, 0.5), 1e-12);
         }},
        {"null transform and null component",
         [&] {
             return !vi->AddAnimationComponent(anim, 0, 1, nullptr) && !vi->DelAnimationComponent(anim, nullptr);
         }},
        {"component whose range is empty",
         [&] {
             // Mesh group 1 is used so that the slide on group 0 stays as it was.
             static UINT g1[] = {1};
             static MGROUP_TRANSLATE t(0, g1, 1, _V(1, 0, 0));
             UINT a2 = vi->CreateAnimation(0);
             // Start and end are both 0.5, so a plain (state - start) / (end - start) would divide
             // by zero: 0/0 at state 0.5 and an infinity at 0.7.
             vi->AddAnimationComponent(a2, 0.5, 0.5, &t);
             bool ok = true;
             // The states lie above, on and below the single point of the range, so it is crossed
             // in passing and also hit exactly.
             for (double s : {0.7, 0.5, 0.2})
                 ok = ok && vi->SetAnimation(a2, s) && Finite(v->GroupTransform(0, 1).Apply(_V(1, 2, 3)));
             return ok;
         }},
        {"mesh index out of range",
         [&] {
             vi->SetMeshVisibilityMode(99, MESHVIS_ALWAYS);
             return !vi->DelMesh(99) && vi->GetMeshCount() == 1;
         }},
        // Docks, lights, beacons
        {"dock index out of range and null",
         [&] {
             VECTOR3 p = _V(7, 7, 7), d = p, r = p;
             vi->GetDockParams(nullptr, p, d, r);
             return !vi->GetDockHandle(1) && !vi->GetDockStatus(nullptr) && Finite(p) && Finite(d) && Finite(r);
         }},
        {"light and beacon",
         [&] {
             vi->AddBeacon(nullptr);
             // The null calls must neither add an entry nor remove the real beacon, which is still
             // recognised by its address.
             return !vi->GetLightEmitter(0) && !vi->DelBeacon(nullptr) && v->beacons.size() == 1 &&
                    v->beacons[0] == &beacon;
         }},
        // Vessels and bodies
        {"vessel index out of range",
         [&] {
             // The vessel count is the first index past the end. The negative values matter
             // because the parameter is signed, and a test against the upper bound alone would let
             // them pass.
             return !oapiGetVesselByIndex(-1) && !oapiGetVesselByIndex(static_cast<int>(oapiGetVesselCount())) &&
                    !oapiGetVesselByIndex(INT_MAX) && !oapiGetVesselByIndex(INT_MIN);
         }},
        {"stale and null vessel handles",
         [&] {
             bool ok = true;
             // A deleted vessel's handle must be treated like null by these calls, although its
             // value once named a real vessel.
             for (OBJHANDLE h : {stale_v, static_cast<OBJHANDLE>(nullptr)}) {
                 VECTOR3 p = _V(7, 7, 7);
                 oapiGetGlobalPos(h, &p);
                 ok = ok && !oapiIsVessel(h) && !oapiGetVesselInterface(h) && oapiGetSize(h) == 0 &&
                      !oapiDeleteVessel(h) && !fleet::vessel(h) && Finite(p);
             }
             return ok;
         }},
        {"a body is not a vessel", [&] { return !oapiDeleteVessel(earth) && !oapiGetVesselInterface(earth); }},
        {"null strings",
         [&] {
             // The status is complete and plausible, so a refusal below can only come from the
             // null name or the null class.
             VESSELSTATUS2 vs{};
             vs.version = 2;
             vs.rbody = earth;
             vs.rpos = _V(7.0e6, 0, 0);
             const DWORD n = oapiGetVesselCount();
             bool ok = !oapiGetObjectByName(nullptr) && !oapiCreateVesselEx(nullptr, "hosttest/plain", &vs) &&
                       !oapiCreateVesselEx("X", nullptr, &vs) && oapiGetVesselCount() == n;
             oapiCreateVesselEx("Y", "hosttest/plain", nullptr);   // no status: either way, no crash
             // The vessel Y may or may not exist now. Either way the host's own list and the count
             // given to modules must agree.
             return ok && fleet::vessels().size() == oapiGetVesselCount();
         }},
        {"notes and files",
         [&] {
             oapiAnnotationSetText(nullptr, "x");
             oapiAnnotationSetPos(nullptr, 0, 0, 1, 1);
             oapiWriteScenario_string(nullptr, "TAG", "text");
             char* line = nullptr;
             double d = 9;
             // The 9 is a marker: a failed read must leave the caller's variable as it was. The
             // operands run left to right, so d is inspected after the read.
             return !oapiDelAnnotation(nullptr) && fleet::annotations().empty() &&
                    !oapiReadScenario_nextline(nullptr, line) && !oapiReadItem_float(nullptr, "Size", d) && d == 9;
         }},
        // Shape and state
        {"NaN shape and state",
         [&] {
             vi->SetSize(nan);
             vi->SetEmptyMass(nan);
             vi->SetPMI(_V(nan, 1, 1));
             vi->SetAngularVel(_V(0, nan, 0));
             vi->SetRotationMatrix(_M(nan, 0, 0, 0, 1, 0, 0, 0, 1));
             // One NaN component is enough to refuse a whole vector or matrix, so the finite
             // components beside it must not be stored either.
             return v->size == size && v->empty_mass == empty_mass && VecNear(v->pmi, pmi, 0) &&
                    VecNear(v->avel, _V(0, 0, 0), 0) && MatNear(v->R, R, 0);
         }},
    };
    // EXPECT lets the loop go on after a failure, so one run reports each bad row by its label.
    for (const Call& call : calls) EXPECT_TRUE(call.ok()) << call.what;

    // The world is intact and still answers.
    EXPECT_EQ(vi->GetAttachmentStatus(front), H(c));
    vi->SetThrusterLevel(th, 0.5);
    EXPECT_EQ(vi->GetThrusterLevel(th), 0.5);
    // A bad value stored earlier may only spread once the state is integrated, so the world runs
    // for ten steps with the thruster on before it is examined.
    for (int i = 0; i < 10; ++i) fleet::step();
    for (fleet::Vessel* w : fleet::vessels())
        EXPECT_TRUE(Finite(w->pos) && Finite(w->vel) && Finite(w->R) && Finite(w->avel)) << w->name;
    // The child must still sit on its attachment point after the vessel has moved under thrust.
    EXPECT_TRUE(Aligned(v, v->child_points[0].get(), c, c->parent_points[0].get()));
    // Saving must still work too, with the vessel written under its name and class.
    EXPECT_NE(fleet::save_scenario_text().find("V:hosttest/holder"), std::string::npos);
}

// A NaN in a definition call creates or stores nothing, and the vessel flies on soundly.
TEST_F(host_Robustness, NaNDefinitionsAreRefused) {
    // The vessel first gets good values, then a table of calls with NaNs, negative or null
    // arguments. Each row checks that nothing was added and that the good values survived, and a
    // final burn shows the thruster still works.
    fleet::Vessel* v = Spawn("V", "hosttest/plain");
    ASSERT_NE(v, nullptr);
    const VESSEL* vi = v->iface;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Only the y component is NaN, so a check that looks at x alone would miss it.
    const VECTOR3 nanv = _V(0, nan, 0);
    const COLOUR4 white = {1, 1, 1, 0};
    PROPELLANT_HANDLE tank = vi->CreatePropellantResource(100);
    THRUSTER_HANDLE th = vi->CreateThruster(_V(0, 0, 0), _V(0, 0, 1), 10, tank, 1000);
    ASSERT_NE(th, nullptr);
    // These values are distinct and not zero, so a refused call can be told apart from one that
    // cleared the setting or stored part of its arguments.
    vi->SetCW(0.1, 0.2, 0.3, 0.4);
    vi->SetRotDrag(_V(1, 2, 3));
    vi->SetTouchdownPoints(_V(0, -1, 1), _V(-1, -1, -1), _V(1, -1, -1));
    vi->SetVisibilityLimit(1e-3, 1e-4);
    NOTEHANDLE note = oapiCreateAnnotation(false, 0.5, _V(1, 1, 0));
    ASSERT_NE(note, nullptr);
    const auto cw = v->cw;
    const VECTOR3 rot_drag = v->rot_drag;
    const auto touchdown = v->touchdown;
    const double vis = v->vis_limit, spot = v->spot_limit;
    EXPECT_EQ(v->thrusters.size(), 1u);

    struct Call {
        const char* what;
        std::function<bool()> ok;
    };
    const Call calls[] = {
        {"thruster with a NaN isp",
         [&] { return !vi->CreateThruster(_V(0, 0, 0), _V(0, 0, 1), 10, tank, nan) && v->thrusters.size() == 1; }},
        {"thruster with a NaN reference pressure",
         [&] { return !vi->CreateThruster(_V(0, 0, 0), _V(0, 0, 1), 10, tank, 1000, nan, nan) && v->thrusters.size() == 1; }},
        {"exhausts with NaN sizes",
         [&] {
             // The specification holds a pointer to the position, so the NaN vector needs a
             // variable of its own here.
             VECTOR3 at = nanv;
             EXHAUSTSPEC es = {th, nullptr, &at, nullptr, 1, 1, 0, 0, nullptr, 0, 0};
             // Failure is the largest UINT and not 0, since 0 is the index of the first exhaust.
             // The four calls use different overloads, so the check is needed in each of them.
             return vi->AddExhaust(th, nan, 1) == static_cast<UINT>(-1) &&
                    vi->AddExhaust(th, 1, 1, nan) == static_cast<UINT>(-1) &&
                    vi->AddExhaust(th, 1, 1, nanv, _V(0, 0, -1)) == static_cast<UINT>(-1) &&
                    vi->AddExhaust(&es) == static_cast<UINT>(-1) && v->exhausts.empty();
         }},
        {"dock at NaN",
         [&] { return !vi->CreateDock(nanv, _V(0, 0, 1), _V(0, 1, 0)) && v->docks.empty() && vi->DockCount() == 0; }},
        {"lights at NaN",
         [&] {
             // The NaN sits in the position, then in the range, then in a cone angle, with the
             // other arguments valid, so each is tested by itself.
             return !vi->AddPointLight(nanv, 10, 1, 0, 0, white, white, white) &&
                    !vi->AddSpotLight(_V(0, 0, 0), _V(0, 0, 1), nan, 1, 0, 0, 0.1, 0.2, white, white, white) &&
                    !vi->AddSpotLight(_V(0, 0, 0), _V(0, 0, 1), 10, 1, 0, 0, nan, 0.2, white, white, white) &&
                    vi->LightEmitterCount() == 0;
         }},
        {"drag, touchdown points and visibility",
         [&] {
             // The other three coefficients are finite zeros. Storing them while skipping the NaN
             // would wipe 0.2, 0.3 and 0.4, so the call has to be taken or refused as a whole.
             vi->SetCW(nan, 0, 0, 0);
             vi->SetRotDrag(nanv);
             // The NaN is in the second point, so the three must be checked before the first is
             // written. Otherwise point 0 would already have become (0, 0, 0).
             vi->SetTouchdownPoints(_V(0, 0, 0), nanv, _V(0, 0, 0));
             vi->SetVisibilityLimit(nan, 1);
             return v->cw == cw && VecNear(v->rot_drag, rot_drag, 0) && VecNear(v->touchdown[0], touchdown[0], 0) &&
                    VecNear(v->touchdown[1], touchdown[1], 0) && VecNear(v->touchdown[2], touchdown[2], 0) &&
                    v->vis_limit == vis && v->spot_limit == spot;
         }},
        {"annotations",
         [&] {
             oapiAnnotationSetSize(note, nan);
             oapiAnnotationSetColour(note, nanv);
             const fleet::Annotation* a = fleet::annotations().at(0);
             // The two refused creations must leave one note in the list, with the size and colour
             // it was created with.
             return !oapiCreateAnnotation(false, nan, _V(1, 1, 1)) && !oapiCreateAnnotation(false, 1, nanv) &&
                    fleet::annotations().size() == 1 && a->size == 0.5 && VecNear(a->colour, _V(1, 1, 0), 0);
         }},
        {"touchdown vertices, friction and the centre of mass",
         [&] {
             // The first vertex is good, the second has a NaN position and the third a negative
             // friction value. One bad entry refuses the list, so the good one is not stored
             // alone.
             const TOUCHDOWNVTX bad[3] = {{_V(0, -1, 1), 1, 1, 3, 0.1}, {nanv, 1, 1, 3, 0.1}, {_V(1, -1, -1), 1, 1, -1, 0.1}};
             vi->SetTouchdownPoints(bad, 3);
             // A null list with a count of 2 must be turned down before an element is read.
             vi->SetTouchdownPoints(nullptr, 2);
             vi->SetSurfaceFrictionCoeff(nan, 1);
             vi->SetSurfaceFrictionCoeff(-1, 1);
             vi->SetCOG_elev(nan);
             // Shifting the centre of mass also moves the vessel's position, so a NaN shift would
             // spread there. The position is recorded just before the call.
             const VECTOR3 pos = v->pos;
             v->iface->ShiftCG(nanv);
             // The first bad vertex carries the same friction values, 3 and 0.1, as expected here,
             // so the position of the second point is compared as well.
             return v->touchdown_points.size() == 3 && v->touchdown_points[0].mu == 3.0 &&
                    v->touchdown_points[0].mu_lng == 0.1 && v->cog_elev == 0 && VecNear(v->pos, pos, 0) &&
                    VecNear(v->touchdown[1], touchdown[1], 0);
         }},
        {"forces, engines and thruster parameters",
         [&] {
             // The NaN is first in the force and then in its point of attack. Neither call may
             // leave a load waiting for the next step, which the loaded flag shows.
             vi->AddForce(nanv, _V(0, 0, 0));
             vi->AddForce(_V(1, 0, 0), nanv);
             vi->SetISP(nan);
             vi->SetThrusterDir(th, nanv);
             vi->SetThrusterRef(th, nanv);
             vi->SetThrusterMax0(th, nan);
             vi->SetThrusterIsp(th, nan);
             vi->SetThrusterLevel_SingleStep(th, nan);
             vi->SetEngineLevel(static_cast<ENGINETYPE>(99), 1);
             // The tank's handle is live but names no group, so the host must recognise the kind
             // of handle. The thruster level of 0 checked below shows that nothing was switched
             // on.
             vi->SetThrusterGroupLevel(static_cast<THGROUP_HANDLE>(tank), 1);   // a handle of another kind
             VECTOR3 dir;
             vi->GetThrusterDir(th, dir);
             // The thruster must keep its direction, 10 N and 1000 m/s from creation, which the
             // burn at the end depends on.
             return !v->loaded && vi->GetISP() == 0 && VecNear(dir, _V(0, 0, 1), 0) && vi->GetThrusterMax0(th) == 10 &&
                    vi->GetThrusterIsp0(th) == 1000 && vi->GetThrusterLevel(th) == 0 &&
                    vi->GetEngineLevel(static_cast<ENGINETYPE>(99)) == 0;
         }},
        {"elements and surface calls with null arguments",
         [&] {
             // Here the tank stands in for an object handle, so the calls must answer false or
             // invalid. The position call gets a real vessel but null outputs, which must not be
             // written to.
             ELEMENTS el{};
             return !vi->GetElements(tank, el) && !oapiGetEquPos(H(v), nullptr, nullptr, nullptr) &&
                    !oapiGetHeading(tank, nullptr) && oapiGetObjectType(tank) == OBJTP_INVALID;
         }},
    };
    for (const Call& call : calls) EXPECT_TRUE(call.ok()) << call.what;

    // The tank feeds the one good thruster as before.
    vi->SetThrusterLevel(th, 1);
    fleet::step(1.0);
    // The flow is 10 N / 1000 m/s = 0.01 kg/s, so one step of 1 s leaves 99.99 kg. A changed
    // thrust, specific impulse or tank link would give another number.
    EXPECT_NEAR(vi->GetPropellantMass(tank), 100 - 10.0 / 1000, 1e-12);
}


}  // namespace
