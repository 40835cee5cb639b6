// Attachments: how a child is placed, follows, and leaves its parent, and which links the host
// refuses. Plain cfg-only vessels; points come from the cfg or from CreateAttachment.
#include "host_util.h"

namespace {

using host_Attachment = FleetTest;

// An orthonormal (dir, rot) pair from two rough directions.
void Frame(VECTOR3 d, VECTOR3 r, VECTOR3* dir, VECTOR3* rot) {
    *dir = unit(d);
    *rot = unit(r - *dir * dotp(r, *dir));
}

// The host's API takes handles while the tests hold fleet::Vessel records. The vessel must still
// exist, since the handle is read through its iface.
OBJHANDLE H(const fleet::Vessel* v) { return v->iface->GetHandle(); }

// Each case makes a fresh pair, turns both vessels, adds one point to each and attaches them. The
// child must be moved and turned to fit, while the parent stays exactly where it was.
TEST_F(host_Attachment, ChildIsPlacedSoThePointsMeetAntiParallel) {
    // Positions and directions are in each vessel's own frame. The directions are rough: (1, 1, 0)
    // is not of unit length, and the third case's prot is not square to its pdir, so Frame turns
    // each pair into an orthonormal one before a point is made from it.
    struct Case {
        VECTOR3 parent_axis;
        double parent_angle;
        VECTOR3 ppos, pdir, prot;
        VECTOR3 child_axis;
        double child_angle;
        VECTOR3 cpos, cdir, crot;
    };
    // In the first case neither vessel is turned: the parent's point lies 2 m ahead of its centre
    // and the child's 1 m behind its own, so the child's centre ends 2 + 1 = 3 m ahead of the
    // parent's, having started 50 m to the side.
    const Case cases[] = {
        {_V(0, 0, 1), 0, _V(0, 0, 2), _V(0, 0, 1), _V(0, 1, 0), _V(0, 0, 1), 0, _V(0, 0, -1), _V(0, 0, -1), _V(0, 1, 0)},
        {_V(0, 1, 0), 0.7, _V(1, 2, 3), _V(1, 1, 0), _V(0, 0, 1), _V(1, 0, 0), 2.0, _V(-0.5, 0.25, 0), _V(0, 1, 1),
         _V(1, 0, 0)},
        {_V(1, -2, 0.5), 2.9, _V(-3, 0, 0.5), _V(-1, 0.2, 0.1), _V(0.3, 1, 0), _V(0, 1, 1), -1.2, _V(0, 0, 0),
         _V(0.4, -1, 0.2), _V(1, 0.5, 0)},
        // The child point's dir equal to the parent's: the child must turn half a circle.
        {_V(0, 0, 1), 0.3, _V(0, 1, 0), _V(0, 1, 0), _V(1, 0, 0), _V(0, 0, 1), 0, _V(0, 2, 0), _V(0, 1, 0),
         _V(1, 0, 0)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("case " + std::to_string(n));
        // Vessels of earlier cases stay in the world, so names carry the case number and each pair
        // starts 10 m further along y.
        fleet::Vessel* p = Spawn("P" + std::to_string(n), "hosttest/plain", _V(7.0e6, 10.0 * n, 0));
        fleet::Vessel* ch = Spawn("C" + std::to_string(n), "hosttest/plain", _V(7.0e6 + 50, 10.0 * n, 3));
        ++n;
        ASSERT_TRUE(p && ch);
        fleet::set_attitude(H(p), AxisRotation(c.parent_axis, c.parent_angle));
        fleet::set_attitude(H(ch), AxisRotation(c.child_axis, c.child_angle));
        VECTOR3 pdir, prot, cdir, crot;
        Frame(c.pdir, c.prot, &pdir, &prot);
        Frame(c.cdir, c.crot, &cdir, &crot);
        ATTACHMENTHANDLE pa = p->iface->CreateAttachment(false, c.ppos, pdir, prot, "HOLD");
        ATTACHMENTHANDLE ca = ch->iface->CreateAttachment(true, c.cpos, cdir, crot, "HANG");
        ASSERT_TRUE(pa && ca);
        // Copies taken before the call, since the checks below compare with a tolerance of 0:
        // attaching must leave the parent's state untouched, not merely close.
        const MATRIX3 parent_R = p->R;
        const VECTOR3 parent_pos = p->pos;

        ASSERT_TRUE(p->iface->AttachChild(H(ch), pa, ca));
        // A point made with false goes to child_points, one made with true to parent_points;
        // back() is therefore the point just added, whatever the class defines.
        EXPECT_TRUE(Aligned(p, p->child_points.back().get(), ch, ch->parent_points.back().get()));
        EXPECT_TRUE(MatNear(p->R, parent_R, 0)) << "the parent does not move";
        EXPECT_TRUE(VecNear(p->pos, parent_pos, 0));
        // Guards the last case above: with equal dirs, a turn built from their cross product would
        // have a zero axis, and normalising that gives NaN.
        EXPECT_TRUE(Finite(ch->R));
        // The link is held at both ends: the status of a point names the other vessel, and peer
        // names the other point.
        EXPECT_EQ(p->iface->GetAttachmentStatus(pa), H(ch));
        EXPECT_EQ(ch->iface->GetAttachmentStatus(ca), H(p));
        EXPECT_EQ(p->child_points.back()->peer, ch->parent_points.back().get());
        EXPECT_EQ(ch->parent_points.back()->peer, p->child_points.back().get());
    }
}

// A landed vessel that is attached leaves the ground: released with a push, it flies off.
TEST_F(host_Attachment, ALandedChildLeavesTheGroundWithItsParent) {
    // The distance measured at the end is that of a straight, unforced flight; a fall would add to
    // the 2 m of the push.
    fleet::set_gravity(false);
    fleet::Vessel* p = Spawn("P", "hosttest/plain");
    fleet::Vessel* ch = Spawn("C", "hosttest/plain", _V(7.0e6 + 50, 0, 0));
    ASSERT_TRUE(p && ch);
    VESSELSTATUS2 vs{};
    vs.version = 2;
    // DefSetStateEx applies a whole record, so the current state is read first and only the status
    // changed. The version is set beforehand because it tells the host which record layout it is
    // given.
    ch->iface->GetStatusEx(&vs);
    vs.status = 1;
    ch->iface->DefSetStateEx(&vs);
    // Without a landed child to begin with, the status of 0 expected after attaching would prove
    // nothing.
    ASSERT_EQ(ch->status, 1);
    ATTACHMENTHANDLE pa = p->iface->CreateAttachment(false, _V(0, 0, 2), _V(0, 0, 1), _V(0, 1, 0), "HOLD");
    ATTACHMENTHANDLE ca = ch->iface->CreateAttachment(true, _V(0, 0, 0), _V(0, 0, -1), _V(0, 1, 0), "HANG");
    ASSERT_TRUE(p->iface->AttachChild(H(ch), pa, ca));
    // The status changes on attaching, not on release, before any frame has run.
    EXPECT_EQ(ch->status, 0);
    fleet::step();
    ASSERT_TRUE(p->iface->DetachChild(pa, 2.0));
    const VECTOR3 at = ch->pos;
    // The default frame is 0.02 s, so 50 frames make the 1 s of the check. A child still held to
    // the ground would not cover the distance.
    for (int i = 0; i < 50; ++i) fleet::step();
    EXPECT_NEAR(length(ch->pos - at), 2.0, 1e-6) << "1 s at the 2 m/s of the push";
    EXPECT_EQ(ch->status, 0);
}

// A loose point brings the two points together but does not turn the child; the orientation at the
// moment of attaching is kept relative to the parent.
TEST_F(host_Attachment, LoosePointKeepsTheRelativeOrientation) {
    fleet::Vessel* p = Spawn("P", "hosttest/plain");
    fleet::Vessel* ch = Spawn("C", "hosttest/plain", _V(7.0e6 + 20, 5, -3));
    ASSERT_TRUE(p && ch);
    fleet::set_attitude(H(p), AxisRotation(_V(1, 1, 0), 0.8));
    fleet::set_attitude(H(ch), AxisRotation(_V(0, -1, 2), 2.2));
    // The child's orientation in the parent's frame, taken before attaching since that is the
    // value the link has to freeze.
    const MATRIX3 rel = mul(Transpose(p->R), ch->R);
    // The last argument makes the point loose. With a rigid one, the opposed dirs (0, 0, 1) and
    // (0, 0, -1) would bring the child's z axis onto the parent's, which the two starting
    // attitudes are far from.
    ATTACHMENTHANDLE pa = p->iface->CreateAttachment(false, _V(0, 0, 2), _V(0, 0, 1), _V(0, 1, 0), "LOOSE", true);
    ATTACHMENTHANDLE ca = ch->iface->CreateAttachment(true, _V(0.5, 0, -1), _V(0, 0, -1), _V(0, 1, 0), "HANG");
    ASSERT_TRUE(p->iface->AttachChild(H(ch), pa, ca));
    const fleet::Attachment* pp = p->child_points[0].get();
    const fleet::Attachment* cp = ch->parent_points[0].get();
    EXPECT_TRUE(MatNear(mul(Transpose(p->R), ch->R), rel, 1e-9)) << "only the position snaps";
    // Near 7,000 km a double resolves only about 1e-9 m, so positions get a wider tolerance than
    // they would near the origin.
    EXPECT_TRUE(VecNear(PointPos(ch, cp), PointPos(p, pp), 1e-6));

    // The frozen orientation holds while the parent turns.
    fleet::set_attitude(H(p), AxisRotation(_V(0, 0, 1), -1.1));
    // The parent first jumps to a new attitude and then turns steadily, so the child must follow
    // both a direct change and the motion of ordinary frames.
    p->iface->SetAngularVel(_V(0.1, -0.05, 0.2));
    for (int i = 0; i < 10; ++i) fleet::step();
    EXPECT_TRUE(MatNear(mul(Transpose(p->R), ch->R), rel, 1e-9));
    EXPECT_TRUE(VecNear(PointPos(ch, cp), PointPos(p, pp), 1e-6));
}

TEST_F(host_Attachment, ChildrenFollowTheirParentsRootFirst) {
    // List order is grandchild, child, parent, so re-deriving in list order would lag a frame.
    fleet::Vessel* g = Spawn("Grandchild", "hosttest/item", _V(7.0e6, 30, 0));
    fleet::Vessel* c = Spawn("Child", "hosttest/item", _V(7.0e6, 20, 0));
    fleet::Vessel* p = Spawn("Parent", "hosttest/holder", _V(7.0e6, 0, 0));
    ASSERT_TRUE(g && c && p);
    // The middle vessel is a child through its parent point and a parent through its child point,
    // which gives a chain of three.
    ASSERT_TRUE(p->iface->AttachChild(H(c), p->iface->GetAttachmentHandle(false, 0), c->iface->GetAttachmentHandle(true, 0)));
    ASSERT_TRUE(c->iface->AttachChild(H(g), c->iface->GetAttachmentHandle(false, 0), g->iface->GetAttachmentHandle(true, 0)));

    // The child pushes hard on its own; attached, that is ignored.
    PROPELLANT_HANDLE tank = c->iface->CreatePropellantResource(10);
    // If this thrust reached the child's motion, it would pull away from the parent's point and
    // the alignment checks in the loop would fail.
    THRUSTER_HANDLE th = c->iface->CreateThruster(_V(0, 0, 0), _V(1, 0, 0), 1e5, tank, 3000);
    c->iface->SetThrusterLevel(th, 1);

    // Only the root is given a motion; the other two must get theirs through the links. At 100 m/s
    // the parent covers 2 m a frame, so a vessel placed from last frame's state would be about 2 m
    // off.
    fleet::place(H(p), p->pos, _V(0, 100, 0));
    p->iface->SetAngularVel(_V(0.05, 0.1, -0.02));
    for (int i = 0; i < 25; ++i) {
        fleet::step();
        ASSERT_TRUE(Aligned(p, p->child_points[0].get(), c, c->parent_points[0].get())) << "frame " << i;
        // The grandchild hangs on the child, so this holds only if the child was placed earlier in
        // the same frame.
        ASSERT_TRUE(Aligned(c, c->child_points[0].get(), g, g->parent_points[0].get())) << "frame " << i;
    }
    // 25 frames of 0.02 s at 100 m/s make 50 m.
    EXPECT_GT(dist(p->pos, _V(7.0e6, 0, 0)), 49.0) << "the parent did move";

    // Same angular velocity in the global frame; velocities are those of the points they hang on.
    const VECTOR3 w = mul(p->R, p->avel);
    // avel is in each vessel's own frame, hence the turn into the global one before comparing. The
    // length, about 0.114 rad/s here, shows that the comparisons are not between zeros.
    EXPECT_GT(length(w), 0.1);
    EXPECT_TRUE(VecNear(mul(c->R, c->avel), w, 1e-9));
    EXPECT_TRUE(VecNear(mul(g->R, g->avel), w, 1e-9));
    const double h = 1e-3;
    // Velocities and positions are noted before a short step: each stored velocity must agree with
    // the distance then covered, divided by h. Rounding of 1e-9 m in a position becomes only 1e-6
    // m/s, well below the 2e-3 allowed.
    const VECTOR3 c0 = c->pos, g0 = g->pos, cv = c->vel, gv = g->vel;
    fleet::step(h);
    EXPECT_TRUE(VecNear(cv, (c->pos - c0) / h, 2e-3));
    EXPECT_TRUE(VecNear(gv, (g->pos - g0) / h, 2e-3));
    // Hanging off the parent's centre, the child also moves by the spin crossed with its offset;
    // copying the parent's velocity would pass for a parent that does not turn, but not here.
    EXPECT_GT(dist(cv, p->vel), 0.01) << "the child's velocity includes the parent's rotation";
}

// No frame is run in this test, so the child has to be placed again by SetAttachmentParams itself.
TEST_F(host_Attachment, NewParamsOfAHoldingPointMoveTheChildAtOnce) {
    fleet::Vessel* p = Spawn("P", "hosttest/holder");
    fleet::Vessel* c = Spawn("C", "hosttest/item", _V(7.0e6, 10, 0));
    ASSERT_TRUE(p && c);
    fleet::set_attitude(H(p), AxisRotation(_V(1, 2, 3), 0.6));
    ATTACHMENTHANDLE front = p->iface->GetAttachmentHandle(false, 0);
    ASSERT_TRUE(p->iface->AttachChild(H(c), front, c->iface->GetAttachmentHandle(true, 0)));
    const VECTOR3 before = c->pos;

    VECTOR3 dir, rot;
    // Here dir becomes (0.707, 0, 0.707); the part of (0, 1, 0.3) along it, (0.15, 0, 0.15), is
    // taken off, leaving (-0.15, 1, 0.15) to be scaled to unit length.
    Frame(_V(1, 0, 1), _V(0, 1, 0.3), &dir, &rot);
    p->iface->SetAttachmentParams(front, _V(0.5, -1, 3), dir, rot);
    EXPECT_TRUE(Aligned(p, p->child_points[0].get(), c, c->parent_points[0].get()));
    // Shows that the child really moved, as points left at their old places would also be aligned.
    EXPECT_GT(dist(c->pos, before), 0.5);
    VECTOR3 gp, gd, gr;
    // The parameters come back in the vessel's frame, unaffected by the parent's turned attitude.
    p->iface->GetAttachmentParams(front, gp, gd, gr);
    EXPECT_TRUE(VecNear(gp, _V(0.5, -1, 3), 1e-12));
    EXPECT_TRUE(VecNear(gd, dir, 1e-12));
    EXPECT_TRUE(VecNear(gr, rot, 1e-12));
}

// On release the child keeps its place and takes the velocity that the parent's motion gives that
// place, plus the push along the point's dir.
TEST_F(host_Attachment, DetachedChildLeavesWithThePointsVelocity) {
    struct Case {
        VECTOR3 avel;   // parent's, vessel frame
        double vel;     // along the parent point's dir
    };
    // At rest relative to the point, push alone, spin alone, then both, so that a fault in one
    // part is not hidden by the other.
    const Case cases[] = {
        {_V(0, 0, 0), 0}, {_V(0, 0, 0), 0.5}, {_V(0.1, 0.2, -0.1), 0}, {_V(-0.15, 0.05, 0.2), 0.3},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE("case " + std::to_string(n));
        fleet::Vessel* p = Spawn("P" + std::to_string(n), "hosttest/holder", _V(7.0e6, 100.0 * n, 0));
        fleet::Vessel* c = Spawn("C" + std::to_string(n), "hosttest/item", _V(7.0e6, 100.0 * n + 10, 0));
        ++n;
        ASSERT_TRUE(p && c);
        fleet::set_attitude(H(p), AxisRotation(_V(0.3, 1, -0.2), 1.3));
        ATTACHMENTHANDLE side = p->iface->GetAttachmentHandle(false, 1);
        ATTACHMENTHANDLE gs = c->iface->GetAttachmentHandle(true, 0);
        ASSERT_TRUE(p->iface->AttachChild(H(c), side, gs));
        // The parent gets its motion after attaching, so the child can have it only through the
        // link.
        fleet::place(H(p), p->pos, _V(3, -2, 1));
        p->iface->SetAngularVel(k.avel);
        // A step of no length brings the child up to date with the parent's new motion without
        // moving time on.
        fleet::step(0);
        const fleet::Attachment* pp = p->child_points[1].get();
        const VECTOR3 child_pos = c->pos;
        // The push acts along the global direction the point has at release, so it is noted before
        // the parent turns any further.
        const VECTOR3 point_dir = PointDir(p, pp);
        // The point of the parent's frame where the child's centre is.
        const VECTOR3 local = tmul(p->R, child_pos - p->pos);

        ASSERT_TRUE(p->iface->DetachChild(side, k.vel));
        EXPECT_TRUE(VecNear(c->pos, child_pos, 1e-9)) << "the child keeps its position";
        EXPECT_EQ(p->iface->GetAttachmentStatus(side), nullptr);
        EXPECT_EQ(c->iface->GetAttachmentStatus(gs), nullptr);
        EXPECT_FALSE(p->iface->DetachChild(side, k.vel)) << "nothing attached any more";
        // Read before the next step, while it is still the velocity given at release.
        const VECTOR3 child_vel = c->vel;

        // That point's velocity, as the parent's motion carries it.
        const double h = 1e-3;
        fleet::step(h);
        // The child is free now, so the place it left is followed instead: local is fixed in the
        // parent's frame, and its shift over h gives its velocity.
        const VECTOR3 point_vel = (mul(p->R, local) + p->pos - child_pos) / h;
        EXPECT_TRUE(VecNear(child_vel, point_vel + point_dir * k.vel, 2e-3));
        // Without spin every place on the parent moves at (3, -2, 1), so the expected value is
        // known directly and the tolerance can be far tighter than for the finite difference.
        if (k.avel.x == 0 && k.avel.y == 0 && k.avel.z == 0) {
            EXPECT_TRUE(VecNear(child_vel, _V(3, -2, 1) + point_dir * k.vel, 1e-9));
        }
    }
}

// One good link, A on P's front point, is made first. Each refused call must then leave that link,
// the free points and B's state as they were.
TEST_F(host_Attachment, RefusedLinksChangeNothing) {
    fleet::Vessel* p = Spawn("P", "hosttest/holder");
    fleet::Vessel* a = Spawn("A", "hosttest/item", _V(7.0e6, 10, 0));
    fleet::Vessel* b = Spawn("B", "hosttest/item", _V(7.0e6, 20, 0));
    fleet::Vessel* gone = Spawn("Gone", "hosttest/item", _V(7.0e6, 30, 0));
    ASSERT_TRUE(p && a && b && gone);
    ATTACHMENTHANDLE front = p->iface->GetAttachmentHandle(false, 0);
    ATTACHMENTHANDLE side = p->iface->GetAttachmentHandle(false, 1);
    ATTACHMENTHANDLE base = p->iface->GetAttachmentHandle(true, 0);
    ATTACHMENTHANDLE a_gs = a->iface->GetAttachmentHandle(true, 0);
    ATTACHMENTHANDLE a_top = a->iface->GetAttachmentHandle(false, 0);
    ATTACHMENTHANDLE b_gs = b->iface->GetAttachmentHandle(true, 0);
    ATTACHMENTHANDLE b_top = b->iface->GetAttachmentHandle(false, 0);
    ASSERT_TRUE(p->iface->AttachChild(H(a), front, a_gs));
    // The handle is taken while the vessel exists; after the deletion its record can no longer be
    // read.
    const OBJHANDLE gone_h = H(gone);
    ASSERT_TRUE(fleet::delete_vessel(gone_h));

    // The parent is part of the case because the ancestor case calls AttachChild on A, not on P.
    struct Case {
        const char* what;
        const VESSEL* parent;
        OBJHANDLE child;
        ATTACHMENTHANDLE parent_point, child_point;
    };
    // In the ancestor case P already carries A, so hanging P on A would close a ring with no root
    // from which to place the vessels.
    const Case cases[] = {
        {"parent point already holds A", p->iface, H(b), front, b_gs},
        {"A would become its own ancestor", a->iface, H(p), a_top, base},
        {"a vessel on itself", p->iface, H(p), side, base},
        {"child point holds children", p->iface, H(b), side, b_top},
        {"parent point of another vessel", p->iface, H(b), b_top, b_gs},
        {"child point of another vessel", p->iface, H(b), side, a_gs},
        {"parent point given as child point", p->iface, H(b), side, side},
        {"null child", p->iface, nullptr, side, b_gs},
        {"null parent point", p->iface, H(b), nullptr, b_gs},
        {"null child point", p->iface, H(b), side, nullptr},
        {"a body as child", p->iface, oapiGetObjectByName("Earth"), side, b_gs},
        {"a deleted vessel as child", p->iface, gone_h, side, b_gs},
    };
    const VECTOR3 b_pos = b->pos;
    const MATRIX3 b_R = b->R;
    for (const Case& c : cases) {
        // The checks do not stop the loop, so every case runs and what names the one that failed.
        EXPECT_FALSE(c.parent->AttachChild(c.child, c.parent_point, c.child_point)) << c.what;
        EXPECT_EQ(p->iface->GetAttachmentStatus(front), H(a)) << c.what;
        // A call may name a point already in use, as the case with a_gs does, and attaching can
        // release an old link. The refusal therefore has to come before anything is released.
        EXPECT_EQ(a->iface->GetAttachmentStatus(a_gs), H(p)) << c.what;
        EXPECT_EQ(p->iface->GetAttachmentStatus(side), nullptr) << c.what;
        EXPECT_EQ(p->iface->GetAttachmentStatus(base), nullptr) << c.what;
        EXPECT_EQ(a->iface->GetAttachmentStatus(a_top), nullptr) << c.what;
        EXPECT_EQ(b->iface->GetAttachmentStatus(b_gs), nullptr) << c.what;
        EXPECT_TRUE(VecNear(b->pos, b_pos, 0)) << c.what;
        EXPECT_TRUE(MatNear(b->R, b_R, 0)) << c.what;
    }
    // The fixture itself allows the plain link.
    EXPECT_TRUE(p->iface->AttachChild(H(b), side, b_gs));
}

// A child's point that is in use does not block a new link: the old one is let go, on the same
// parent or another. A parent's point in use is refused instead, as the test above shows.
TEST_F(host_Attachment, AttachingElsewhereReleasesTheOldLink) {
    fleet::Vessel* p = Spawn("P", "hosttest/holder");
    fleet::Vessel* q = Spawn("Q", "hosttest/holder", _V(7.0e6, 50, 0));
    fleet::Vessel* c = Spawn("C", "hosttest/item", _V(7.0e6, 10, 0));
    ASSERT_TRUE(p && q && c);
    ATTACHMENTHANDLE gs = c->iface->GetAttachmentHandle(true, 0);
    ATTACHMENTHANDLE p_front = p->iface->GetAttachmentHandle(false, 0);
    ATTACHMENTHANDLE p_side = p->iface->GetAttachmentHandle(false, 1);
    ATTACHMENTHANDLE q_front = q->iface->GetAttachmentHandle(false, 0);
    ASSERT_TRUE(p->iface->AttachChild(H(c), p_front, gs));
    // Same parent, other point: the child moves from front to side with no DetachChild in between.
    ASSERT_TRUE(p->iface->AttachChild(H(c), p_side, gs));
    EXPECT_EQ(p->iface->GetAttachmentStatus(p_front), nullptr);
    EXPECT_EQ(p->iface->GetAttachmentStatus(p_side), H(c));
    EXPECT_TRUE(Aligned(p, p->child_points[1].get(), c, c->parent_points[0].get()));

    ASSERT_TRUE(q->iface->AttachChild(H(c), q_front, gs));
    EXPECT_EQ(p->iface->GetAttachmentStatus(p_side), nullptr);
    // The old parent's point must forget its peer, or both parents would claim the one child
    // point.
    EXPECT_EQ(p->child_points[1]->peer, nullptr);
    EXPECT_EQ(q->iface->GetAttachmentStatus(q_front), H(c));
    EXPECT_EQ(c->iface->GetAttachmentStatus(gs), H(q));
    EXPECT_TRUE(Aligned(q, q->child_points[0].get(), c, c->parent_points[0].get()));
}

// Reads the holder class back through the API: its points in two separate lists, then its dock.
TEST_F(host_Attachment, PointsAndDocksAreListedAsDefined) {
    fleet::Vessel* p = Spawn("P", "hosttest/holder");
    ASSERT_NE(p, nullptr);
    const VESSEL* v = p->iface;
    EXPECT_EQ(v->AttachmentCount(false), 2u);
    EXPECT_EQ(v->AttachmentCount(true), 1u);
    struct Point {
        bool toparent;
        DWORD index;
        const char* id;
        VECTOR3 pos, dir, rot;
    };
    // Indices count within one list, which is why BASE is 0 like FRONT; toparent chooses the list.
    const Point points[] = {
        {false, 0, "FRONT", _V(0, 0, 2), _V(0, 0, 1), _V(0, 1, 0)},
        {false, 1, "SIDE", _V(1.5, 0, 0), _V(1, 0, 0), _V(0, 0, 1)},
        {true, 0, "BASE", _V(0, -1, 0), _V(0, -1, 0), _V(0, 0, 1)},
    };
    for (const Point& pt : points) {
        ATTACHMENTHANDLE h = v->GetAttachmentHandle(pt.toparent, pt.index);
        ASSERT_NE(h, nullptr) << pt.id;
        EXPECT_STREQ(v->GetAttachmentId(h), pt.id);
        EXPECT_EQ(v->GetAttachmentIndex(h), pt.index) << pt.id;
        VECTOR3 pos, dir, rot;
        v->GetAttachmentParams(h, pos, dir, rot);
        EXPECT_TRUE(VecNear(pos, pt.pos, 1e-12)) << pt.id;
        EXPECT_TRUE(VecNear(dir, pt.dir, 1e-12)) << pt.id;
        EXPECT_TRUE(VecNear(rot, pt.rot, 1e-12)) << pt.id;
        // A point that holds nothing has a null status.
        EXPECT_EQ(v->GetAttachmentStatus(h), nullptr) << pt.id;
    }
    // An index equal to the list's length is already outside it and gives null.
    EXPECT_EQ(v->GetAttachmentHandle(false, 2), nullptr);
    EXPECT_EQ(v->GetAttachmentHandle(true, 1), nullptr);

    // A new point goes to the end of its own list; ids keep eight characters.
    ATTACHMENTHANDLE extra = v->CreateAttachment(true, _V(0, 0, 0), _V(0, 0, 1), _V(0, 1, 0), "ABCDEFGHIJK");
    // The parent list held only BASE, so the new point is number 1 there and the child list keeps
    // its two.
    EXPECT_EQ(v->GetAttachmentHandle(true, 1), extra);
    EXPECT_EQ(v->GetAttachmentIndex(extra), 1u);
    EXPECT_EQ(v->AttachmentCount(false), 2u);
    EXPECT_STREQ(v->GetAttachmentId(extra), "ABCDEFGH");

    // The port read below exists only if this holds, so the test stops here otherwise.
    ASSERT_EQ(v->DockCount(), 1u);
    DOCKHANDLE d = v->GetDockHandle(0);
    ASSERT_NE(d, nullptr);
    VECTOR3 pos, dir, rot;
    v->GetDockParams(d, pos, dir, rot);
    EXPECT_TRUE(VecNear(pos, _V(0, 1.25, -0.5), 1e-12));
    EXPECT_TRUE(VecNear(dir, _V(0, 1, 0), 1e-12));
    EXPECT_TRUE(VecNear(rot, _V(0, 0, -1), 1e-12));
    EXPECT_EQ(v->GetDockHandle(1), nullptr);

    // This switch belongs to the host and not to a vessel. It starts off, and the API's getter and
    // fleet's own must both show the change.
    EXPECT_FALSE(oapiGetShowGrapplePoints());
    oapiSetShowGrapplePoints(true);
    EXPECT_TRUE(oapiGetShowGrapplePoints());
    EXPECT_TRUE(fleet::show_grapple_points());
}

}  // namespace
