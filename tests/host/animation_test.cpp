// Animations: component progress, composition along parent chains and across a group, local
// vertex lists, transforms shared between vessels, and removing components. Rotations here
// are by half a turn, which is the same in either sense.
#include <memory>

#include "host_util.h"

namespace {

// The tests read poses without drawing: GroupTransform(mesh, group) gives the current map for one
// mesh group, and applying it to a stored point shows where that point has moved. Transforms made
// here are kept by the fixture, because components hold a pointer to the caller's transform.
class host_Animation : public FleetTest {
protected:
    // Transforms live as long as the fixture, past the vessels that point at them.
    template <class T, class... Args>
    T* Make(Args&&... args) {
        // Each object is allocated on its own, so pointers handed out earlier stay valid when the
        // vector grows.
        owned_.push_back(std::make_unique<T>(std::forward<Args>(args)...));
        return static_cast<T*>(owned_.back().get());
    }
    // Adds one mesh to a fresh vessel, which becomes mesh 0, the index used by the group
    // transforms below. Returns null if the spawn fails, so callers assert on the result before
    // using it.
    fleet::Vessel* Plain(const std::string& name = "V") {
        fleet::Vessel* v = Spawn(name, "hosttest/plain");
        if (v) v->iface->AddMesh("hosttest_mesh");
        return v;
    }
    std::vector<std::unique_ptr<MGROUP_TRANSFORM>> owned_;
};

const float kHalfTurn = static_cast<float>(PI);

// Transforms keep the pointer to their group list rather than a copy, so these arrays have to
// outlive them. One group per array lets a test move groups 0 to 3 independently.
UINT g0[] = {0}, g1[] = {1}, g2[] = {2}, g3[] = {3};

// Builds the chain turn, flip, push in a single animation, with a different group on each link. A
// child's own motion applies first and its parent's after it, so a group carries the motion of its
// link and of the links above it, but not of those below.
TEST_F(host_Animation, ChildComponentsMoveWithTheirParents) {
    fleet::Vessel* v = Plain();
    ASSERT_NE(v, nullptr);
    const VESSEL* vi = v->iface;
    UINT anim = vi->CreateAnimation(0);
    auto* turn = Make<MGROUP_ROTATE>(0, g0, 1, _V(0, 0, 0), _V(0, 1, 0), kHalfTurn);
    auto* flip = Make<MGROUP_ROTATE>(0, g1, 1, _V(0, 0, 1), _V(1, 0, 0), kHalfTurn);
    auto* push = Make<MGROUP_TRANSLATE>(0, g2, 1, _V(0, 0, 3));
    ANIMATIONCOMPONENT_HANDLE c_turn = vi->AddAnimationComponent(anim, 0, 1, turn);
    ANIMATIONCOMPONENT_HANDLE c_flip = vi->AddAnimationComponent(anim, 0, 1, flip, c_turn);
    ASSERT_NE(vi->AddAnimationComponent(anim, 0, 1, push, c_flip), nullptr);
    ASSERT_TRUE(vi->SetAnimation(anim, 1));

    // turn: (x, y, z) -> (-x, y, -z); flip about x through (0,0,1): (x, -y, 2 - z); push: z + 3.
    struct Case {
        UINT group;
        VECTOR3 q, want;
    };
    // For group 2, (1,2,3) is pushed to (1,2,6), flipped to (1,-2,-4) and turned to (-1,-2,4).
    // Group 0 belongs to the root, so it sees the turn alone.
    const Case cases[] = {
        {0, _V(1, 2, 3), _V(-1, 2, -3)},
        {1, _V(1, 2, 3), _V(-1, -2, 1)},     // turn(flip(q)), not flip(turn(q)) = (-1, -2, 5)
        {2, _V(1, 2, 3), _V(-1, -2, 4)},     // turn(flip(push(q)))
        {2, _V(0.5, -1, 0.25), _V(-0.5, 1, 1.25)},
        {3, _V(1, 2, 3), _V(1, 2, 3)},       // no component lists it
    };
    for (const Case& c : cases)
        EXPECT_TRUE(VecNear(v->GroupTransform(0, c.group).Apply(c.q), c.want, 1e-6)) << "group " << c.group;

    // Back at the initial state the mesh is as stored.
    ASSERT_TRUE(vi->SetAnimation(anim, 0));
    for (UINT g = 0; g < 4; ++g) EXPECT_TRUE(VecNear(v->GroupTransform(0, g).Apply(_V(1, 2, 3)), _V(1, 2, 3), 1e-9));
}

// Two unrelated components, in separate animations and without a parent link, act on the same
// group. The older one applies first; the reverse order would give (1,2,3) -> (1,2,6) ->
// (-1,2,-6).
TEST_F(host_Animation, ComponentsOfOneGroupComposeInCreationOrder) {
    fleet::Vessel* v = Plain();
    ASSERT_NE(v, nullptr);
    UINT a = v->iface->CreateAnimation(0);
    UINT b = v->iface->CreateAnimation(0);
    v->iface->AddAnimationComponent(a, 0, 1, Make<MGROUP_ROTATE>(0, g3, 1, _V(0, 0, 0), _V(0, 1, 0), kHalfTurn));
    v->iface->AddAnimationComponent(b, 0, 1, Make<MGROUP_TRANSLATE>(0, g3, 1, _V(0, 0, 3)));
    v->iface->SetAnimation(a, 1);
    v->iface->SetAnimation(b, 1);
    // First the half turn, then the shift: (1,2,3) -> (-1,2,-3) -> (-1,2,0).
    EXPECT_TRUE(VecNear(v->GroupTransform(0, 3).Apply(_V(1, 2, 3)), _V(-1, 2, 0), 1e-6));
}

// The stored mesh shows the pose at the initial state, not at progress 0. Progress is (s - state0)
// / (state1 - state0), clamped to 0..1, and a shift is scaled by its change since the initial
// state. With range 0.2 to 0.6 and initial 0.4, the start is 0.5, so s = 0.5 gives 0.75 - 0.5 =
// 0.25 of the shift.
TEST_F(host_Animation, ProgressIsTakenRelativeToTheInitialState) {
    struct Case {
        const char* what;
        // state0 may be greater than state1. With 1 to 0 and initial 0, progress starts at 1 and
        // falls to 0.75 at s = 0.25, hence the shift of -0.25.
        double initial, state0, state1;
        int kind;   // 0 translate (1,2,3); 1 scale (3,1,0.5) about (1,0,0); 2 half turn about y through (1,0,0)
        double s;
        VECTOR3 q, want;
    };
    const VECTOR3 q = _V(4, 2, 2);
    // Scales combine as a ratio, not a difference. Stored at full size, the x factor at s = 0.5 is
    // (1 + 0.5 * 2) / 3 = 2/3, so x goes from 4 to 1 + 3 * 2/3 = 3. For z it is 0.75 / 0.5 = 1.5,
    // taking 2 to 3.
    const Case cases[] = {
        {"at the initial state", 0.4, 0.2, 0.6, 0, 0.4, q, q},
        {"before the range", 0.4, 0.2, 0.6, 0, 0.0, q, q + _V(1, 2, 3) * -0.5},
        {"at its start", 0.4, 0.2, 0.6, 0, 0.2, q, q + _V(1, 2, 3) * -0.5},
        {"inside", 0.4, 0.2, 0.6, 0, 0.5, q, q + _V(1, 2, 3) * 0.25},
        {"at its end", 0.4, 0.2, 0.6, 0, 0.6, q, q + _V(1, 2, 3) * 0.5},
        {"past its end", 0.4, 0.2, 0.6, 0, 1.0, q, q + _V(1, 2, 3) * 0.5},
        {"reversed range", 0.0, 1.0, 0.0, 0, 0.25, q, q + _V(1, 2, 3) * -0.25},
        {"scale from stored full size", 1.0, 0, 1, 1, 0.0, q, _V(2, 2, 4)},
        {"scale halfway", 1.0, 0, 1, 1, 0.5, q, _V(3, 2, 3)},
        {"scale from stored start", 0.0, 0, 1, 1, 1.0, q, _V(10, 2, 1)},
        {"turn back from stored end", 1.0, 0, 1, 2, 0.0, q, _V(-2, 2, -2)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new vessel with its own name for each row, so no component or state carries over from
        // the row before.
        fleet::Vessel* v = Plain("V" + std::to_string(n++));
        ASSERT_NE(v, nullptr);
        UINT anim = v->iface->CreateAnimation(c.initial);
        EXPECT_EQ(v->iface->GetAnimation(anim), c.initial);
        MGROUP_TRANSFORM* t = nullptr;
        if (c.kind == 0) t = Make<MGROUP_TRANSLATE>(0, g0, 1, _V(1, 2, 3));
        if (c.kind == 1) t = Make<MGROUP_SCALE>(0, g0, 1, _V(1, 0, 0), _V(3, 1, 0.5));
        if (c.kind == 2) t = Make<MGROUP_ROTATE>(0, g0, 1, _V(1, 0, 0), _V(0, 1, 0), kHalfTurn);
        ASSERT_NE(v->iface->AddAnimationComponent(anim, c.state0, c.state1, t), nullptr);
        // Has to come before SetAnimation: adding a component must not move the mesh, even when
        // the initial state lies inside or at the end of its range.
        EXPECT_TRUE(VecNear(v->GroupTransform(0, 0).Apply(c.q), c.q, 1e-9)) << "stored pose at the initial state";
        ASSERT_TRUE(v->iface->SetAnimation(anim, c.s));
        EXPECT_EQ(v->iface->GetAnimation(anim), c.s);
        EXPECT_TRUE(VecNear(v->GroupTransform(0, 0).Apply(c.q), c.want, 1e-6));
    }
}

// With LOCALVERTEXLIST the transform points at the caller's own vertices instead of mesh groups,
// and SetAnimation rewrites them before it returns. That is why the values are checked here
// without a simulation step.
TEST_F(host_Animation, LocalVertexListsMoveAtOnceAlongTheirChain) {
    fleet::Vessel* v = Plain();
    ASSERT_NE(v, nullptr);
    const VESSEL* vi = v->iface;
    VECTOR3 tips[2] = {_V(1, 0, 0), _V(0, 2, 0)};
    UINT arm = vi->CreateAnimation(0);
    UINT slide = vi->CreateAnimation(0);
    ANIMATIONCOMPONENT_HANDLE c_arm =
        vi->AddAnimationComponent(arm, 0, 1, Make<MGROUP_ROTATE>(0, g0, 1, _V(0, 0, 0), _V(0, 1, 0), kHalfTurn));
    // The count of 2 is the number of vertices in tips, not of groups. Making c_arm the parent
    // puts the slide inside the arm's motion.
    ASSERT_NE(vi->AddAnimationComponent(slide, 0, 1,
                                        Make<MGROUP_TRANSLATE>(LOCALVERTEXLIST, MAKEGROUPARRAY(tips), 2, _V(0, 0, 5)),
                                        c_arm),
              nullptr);

    vi->SetAnimation(slide, 1);
    EXPECT_TRUE(VecNear(tips[0], _V(1, 0, 5), 1e-9));
    EXPECT_TRUE(VecNear(tips[1], _V(0, 2, 5), 1e-9));
    vi->SetAnimation(slide, 1);
    EXPECT_TRUE(VecNear(tips[0], _V(1, 0, 5), 1e-9)) << "rewritten from the captured values, not moved again";
    // Half of the shift is added to the captured (0,2,0), giving z = 2.5. Working from the current
    // z = 5 would give another result.
    vi->SetAnimation(slide, 0.5);
    EXPECT_TRUE(VecNear(tips[1], _V(0, 2, 2.5), 1e-9));

    // A state change higher up the chain moves them too.
    vi->SetAnimation(slide, 1);
    // The arm's own component lists only group 0, yet its change has to reach the vertices of its
    // child. The slide applies first, (1,0,0) -> (1,0,5), then the half turn gives (-1,0,-5).
    vi->SetAnimation(arm, 1);
    EXPECT_TRUE(VecNear(tips[0], _V(-1, 0, -5), 1e-6));
    EXPECT_TRUE(VecNear(tips[1], _V(0, 2, -5), 1e-6));

    vi->SetAnimation(arm, 0);
    vi->SetAnimation(slide, 0);
    EXPECT_TRUE(VecNear(tips[0], _V(1, 0, 0), 1e-9));
    EXPECT_TRUE(VecNear(tips[1], _V(0, 2, 0), 1e-9));
}

// Progress is held per vessel and the transform is only read, so one object can serve two vessels
// at different states, and deleting one vessel must leave the other's pose alone.
TEST_F(host_Animation, VesselsSharingATransformKeepTheirOwnStates) {
    static UINT shared_groups[] = {0};
    static MGROUP_TRANSLATE shared(0, shared_groups, 1, _V(0, 0, 2));
    fleet::Vessel* a = Plain("A");
    fleet::Vessel* b = Plain("B");
    ASSERT_TRUE(a && b);
    const OBJHANDLE ha = a->iface->GetHandle();
    UINT anim_a = a->iface->CreateAnimation(0);
    UINT anim_b = b->iface->CreateAnimation(0);
    a->iface->AddAnimationComponent(anim_a, 0, 1, &shared);
    b->iface->AddAnimationComponent(anim_b, 0, 1, &shared);
    a->iface->SetAnimation(anim_a, 1);
    b->iface->SetAnimation(anim_b, 0.5);
    EXPECT_TRUE(VecNear(a->GroupTransform(0, 0).Apply(_V(0, 0, 0)), _V(0, 0, 2), 1e-9));
    EXPECT_TRUE(VecNear(b->GroupTransform(0, 0).Apply(_V(0, 0, 0)), _V(0, 0, 1), 1e-9));

    // From here on only b is used. Its pose is checked both as it stood and after a new state,
    // which needs the shared transform to be still usable.
    ASSERT_TRUE(fleet::delete_vessel(ha));
    fleet::step();
    EXPECT_TRUE(VecNear(b->GroupTransform(0, 0).Apply(_V(0, 0, 0)), _V(0, 0, 1), 1e-9));
    b->iface->SetAnimation(anim_b, 1);
    EXPECT_TRUE(VecNear(b->GroupTransform(0, 0).Apply(_V(0, 0, 0)), _V(0, 0, 2), 1e-9));

    // The host never wrote into the transform.
    EXPECT_TRUE(VecNear(shared.shift, _V(0, 0, 2), 0));
    EXPECT_EQ(shared.mesh, 0u);
    // Compares pointers: the transform must still refer to the caller's array, not to a copy with
    // equal contents.
    EXPECT_EQ(shared.grp, shared_groups);
    EXPECT_EQ(shared.ngrp, 1u);
    EXPECT_EQ(shared_groups[0], 0u);
}

// The same sharing as in the previous test, but with the transform owned by the vessel module and
// the deletion made through the API call.
TEST_F(host_Animation, ModuleVesselsSharingStaticTransformsOutliveEachOther) {
    // The probe slides group 0 of its mesh by (0,0,2) over animation 0, with one static transform.
    fleet::Vessel* a = Spawn("ProbeA", "hosttest/probe");
    fleet::Vessel* b = Spawn("ProbeB", "hosttest/probe", _V(7.0e6, 50, 0));
    ASSERT_TRUE(a && b);
    ASSERT_FALSE(b->components.empty());
    const MGROUP_TRANSFORM* t = b->components[0]->trans;
    ASSERT_EQ(t, a->components[0]->trans) << "one transform for both";
    a->iface->SetAnimation(0, 1);
    b->iface->SetAnimation(0, 0.25);
    ASSERT_TRUE(oapiDeleteVessel(a->iface->GetHandle()));
    fleet::step();
    EXPECT_TRUE(VecNear(b->GroupTransform(0, 0).Apply(_V(0, 0, 0)), _V(0, 0, 0.5), 1e-9));
    b->iface->SetAnimation(0, 1);
    EXPECT_TRUE(VecNear(b->GroupTransform(0, 0).Apply(_V(0, 0, 0)), _V(0, 0, 2), 1e-9));
    // The type is checked first because the cast below is unchecked and is valid only for a
    // translation.
    ASSERT_EQ(t->Type(), MGROUP_TRANSFORM::TRANSLATE);
    EXPECT_TRUE(VecNear(static_cast<const MGROUP_TRANSLATE*>(t)->shift, _V(0, 0, 2), 0));

    // A later vessel of the class starts from the stored pose.
    fleet::Vessel* c = Spawn("ProbeC", "hosttest/probe", _V(7.0e6, 90, 0));
    ASSERT_NE(c, nullptr);
    // ProbeB is at state 1 at this point, so a shift here would mean that state had leaked through
    // the shared transform.
    EXPECT_TRUE(VecNear(c->GroupTransform(0, 0).Apply(_V(0, 0, 0)), _V(0, 0, 0), 1e-9));
}

// Groups 0, 1 and 2 hang on the chain root, mid and leaf, and group 3 on a component with no
// parent. The separate one shows that a removal spreads down the chain only.
TEST_F(host_Animation, DeletingAComponentTakesItsChildrenAndKeepsThePose) {
    fleet::Vessel* v = Plain();
    ASSERT_NE(v, nullptr);
    const VESSEL* vi = v->iface;
    UINT anim = vi->CreateAnimation(0);
    ANIMATIONCOMPONENT_HANDLE root = vi->AddAnimationComponent(anim, 0, 1, Make<MGROUP_TRANSLATE>(0, g0, 1, _V(1, 0, 0)));
    ANIMATIONCOMPONENT_HANDLE mid =
        vi->AddAnimationComponent(anim, 0, 1, Make<MGROUP_TRANSLATE>(0, g1, 1, _V(0, 1, 0)), root);
    ASSERT_NE(vi->AddAnimationComponent(anim, 0, 1, Make<MGROUP_TRANSLATE>(0, g2, 1, _V(0, 0, 1)), mid), nullptr);
    ASSERT_NE(vi->AddAnimationComponent(anim, 0, 1, Make<MGROUP_TRANSLATE>(0, g3, 1, _V(0, 0, -1))), nullptr);
    vi->SetAnimation(anim, 1);
    const VECTOR3 o = _V(0, 0, 0);
    EXPECT_TRUE(VecNear(v->GroupTransform(0, 2).Apply(o), _V(1, 1, 1), 1e-9));

    ASSERT_TRUE(vi->DelAnimationComponent(anim, mid));
    EXPECT_TRUE(VecNear(v->GroupTransform(0, 1).Apply(o), _V(1, 1, 0), 1e-9)) << "pose kept at removal";
    EXPECT_TRUE(VecNear(v->GroupTransform(0, 2).Apply(o), _V(1, 1, 1), 1e-9)) << "pose kept at removal";
    ASSERT_EQ(v->animations.size(), 1u);
    // Removed components keep their slots and are merely marked as not alive, so the indices of
    // the others do not shift.
    ASSERT_EQ(v->components.size(), 4u);
    EXPECT_TRUE(v->components[0]->alive);
    EXPECT_FALSE(v->components[1]->alive);
    EXPECT_FALSE(v->components[2]->alive) << "the child of the deleted component";
    EXPECT_TRUE(v->components[3]->alive);
    EXPECT_FALSE(vi->DelAnimationComponent(anim, mid)) << "already gone";

    // The groups of the removed components stay where they were; the rest still move.
    vi->SetAnimation(anim, 0);
    EXPECT_TRUE(VecNear(v->GroupTransform(0, 0).Apply(o), o, 1e-9));
    // The frozen pose includes the root's share. Group 1 stays at (1,1,0) although the root has
    // gone back to 0, since it no longer follows its former parent.
    EXPECT_TRUE(VecNear(v->GroupTransform(0, 1).Apply(o), _V(1, 1, 0), 1e-9));
    EXPECT_TRUE(VecNear(v->GroupTransform(0, 2).Apply(o), _V(1, 1, 1), 1e-9));
    EXPECT_TRUE(VecNear(v->GroupTransform(0, 3).Apply(o), o, 1e-9));

    // Deleting the animation keeps its pose too, and its id is never handed out again.
    vi->SetAnimation(anim, 1);
    ASSERT_TRUE(vi->DelAnimation(anim));
    // The id is already deleted, so this call must have no effect on the poses checked next.
    vi->SetAnimation(anim, 0);
    EXPECT_TRUE(VecNear(v->GroupTransform(0, 0).Apply(o), _V(1, 0, 0), 1e-9));
    EXPECT_TRUE(VecNear(v->GroupTransform(0, 3).Apply(o), _V(0, 0, -1), 1e-9));
    EXPECT_FALSE(vi->DelAnimation(anim));
    EXPECT_EQ(vi->CreateAnimation(0), anim + 1);
}

// A mesh index is a lasting name for the mesh. Removal leaves an empty slot, and a new mesh goes
// to the end instead of filling it, so indices held elsewhere stay correct.
TEST_F(host_Animation, MeshesKeepTheirIndicesWhenOneIsRemoved) {
    fleet::Vessel* v = Spawn("V", "hosttest/plain");
    ASSERT_NE(v, nullptr);
    const VESSEL* vi = v->iface;
    const VECTOR3 ofs = _V(0, 1, 2);
    EXPECT_EQ(vi->AddMesh("hull"), 0u);
    EXPECT_EQ(vi->AddMesh("mast", &ofs), 1u);
    EXPECT_EQ(vi->AddMesh(oapiLoadMesh("dish")), 2u);
    ASSERT_TRUE(vi->DelMesh(1));
    EXPECT_FALSE(vi->DelMesh(1));
    // Index 3, not the freed 1.
    EXPECT_EQ(vi->AddMesh("boom"), 3u);
    ASSERT_EQ(v->meshes.size(), 4u);
    EXPECT_EQ(v->meshes[0].name, "hull");
    EXPECT_FALSE(v->meshes[1].present);
    EXPECT_EQ(v->meshes[2].name, "dish");
    EXPECT_TRUE(v->meshes[2].present);
    EXPECT_EQ(v->meshes[3].name, "boom");
    // Index 2 must still reach the dish after the removal of mesh 1.
    vi->SetMeshVisibilityMode(2, MESHVIS_ALWAYS);
    EXPECT_EQ(v->meshes[2].visibility, MESHVIS_ALWAYS);
}

}  // namespace
