// Attachment points.
#include "api/self.h"

#include <algorithm>

#include "world/attachments.h"

namespace {
Attachment* OwnPoint(Vessel* v, ATTACHMENTHANDLE h) { return Own<Attachment>(v, h, Kind::kAttachment); }
}  // namespace

ATTACHMENTHANDLE VESSEL::CreateAttachment(bool toparent, const VECTOR3& pos, const VECTOR3& dir, const VECTOR3& rot,
                                          const char* id, bool loose) const {
    SELF_OR(nullptr);
    Attachment* a = AddAttachment(v, toparent, pos, dir, rot, id, loose);
    return a ? a->handle : nullptr;
}

bool VESSEL::DelAttachment(ATTACHMENTHANDLE h) const {
    SELF_OR(false);
    Attachment* a = OwnPoint(v, h);
    if (!a) return false;
    // Detach takes the point on the parent's side: the peer when this point leads to a parent,
    // otherwise this point itself. It runs before the erase so that the other vessel's point is
    // not left tied to a destroyed one. The 0 is the separation velocity.
    if (a->peer) Detach(a->toparent ? a->peer : a, 0);
    auto& list = a->toparent ? v->parent_points : v->child_points;
    Unregister(a);
    // Erasing destroys the point and moves later ones down a place: deleting index 1 of 3 turns
    // index 2 into 1. Handles of the other points remain good, while stored indices may not.
    list.erase(std::find_if(list.begin(), list.end(), [a](const auto& p) { return p.get() == a; }));
    return true;
}

void VESSEL::SetAttachmentParams(ATTACHMENTHANDLE h, const VECTOR3& pos, const VECTOR3& dir, const VECTOR3& rot) const {
    SELF;
    Attachment* a = OwnPoint(v, h);
    if (!a || !Finite(pos) || !Finite(dir) || !Finite(rot)) return;
    a->pos = pos;
    a->dir = dir;
    a->rot = rot;
    // A held child moves and turns with the point at once; so does this vessel on its parent.
    if (a->peer) {
        // Again the parent's side is needed. The held vessel is placed first, then the vessels it
        // holds in turn, since their places follow from its new one.
        Attachment* pp = a->toparent ? a->peer : a;
        PlaceChild(pp);
        PlaceChildren(pp->peer->owner);
    }
}

void VESSEL::GetAttachmentParams(ATTACHMENTHANDLE h, VECTOR3& pos, VECTOR3& dir, VECTOR3& rot) const {
    SELF;
    Attachment* a = OwnPoint(v, h);
    // An unknown handle leaves the caller's three vectors untouched.
    if (!a) return;
    pos = a->pos;
    dir = a->dir;
    rot = a->rot;
}

const char* VESSEL::GetAttachmentId(ATTACHMENTHANDLE h) const {
    SELF_OR("");
    Attachment* a = OwnPoint(v, h);
    // The pointer goes into the point's own string, so it must not be used after the point is
    // deleted.
    return a ? a->id.c_str() : "";
}

OBJHANDLE VESSEL::GetAttachmentStatus(ATTACHMENTHANDLE h) const {
    SELF_OR(nullptr);
    Attachment* a = OwnPoint(v, h);
    // The vessel at the other end, whether that is the child held or the parent; null when the
    // point is free.
    return a && a->peer ? a->peer->owner->handle : nullptr;
}

DWORD VESSEL::AttachmentCount(bool toparent) const {
    SELF_OR(0);
    return static_cast<DWORD>((toparent ? v->parent_points : v->child_points).size());
}

DWORD VESSEL::GetAttachmentIndex(ATTACHMENTHANDLE h) const {
    SELF_OR(static_cast<DWORD>(-1));
    Attachment* a = OwnPoint(v, h);
    if (!a) return static_cast<DWORD>(-1);
    // Points to a parent and points for children are numbered separately, so an index means
    // something only together with its direction.
    auto& list = a->toparent ? v->parent_points : v->child_points;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == a) return static_cast<DWORD>(i);
    return static_cast<DWORD>(-1);
}

ATTACHMENTHANDLE VESSEL::GetAttachmentHandle(bool toparent, DWORD i) const {
    SELF_OR(nullptr);
    auto& list = toparent ? v->parent_points : v->child_points;
    return i < list.size() ? list[i]->handle : nullptr;
}

bool VESSEL::AttachChild(OBJHANDLE child, ATTACHMENTHANDLE attachment, ATTACHMENTHANDLE child_attachment) const {
    SELF_OR(false);
    Vessel* c = AsVessel(child);
    Attachment* pp = OwnPoint(v, attachment);
    // The child's point is looked up on the child, not on this vessel. Points not found go on to
    // Attach as null, and its answer is returned.
    Attachment* cp = c ? Own<Attachment>(c, child_attachment, Kind::kAttachment) : nullptr;
    return Attach(v, pp, c, cp);
}

bool VESSEL::DetachChild(ATTACHMENTHANDLE attachment, double vel) const {
    SELF_OR(false);
    Attachment* pp = OwnPoint(v, attachment);
    // Only the holding side can let go here: a point that leads to a parent is refused, as are a
    // free point and a velocity that is not finite.
    if (!pp || pp->toparent || !pp->peer || !Finite(vel)) return false;
    Detach(pp, vel);
    return true;
}

bool oapiGetShowGrapplePoints() { return W().show_grapple; }
void oapiSetShowGrapplePoints(bool show) { W().show_grapple = show; }

// Every attachment point, to a parent and for children (a child held is released first).
void VESSEL::ClearAttachments() const {
    // Each pass deletes the last point of a list, so the lists shrink to nothing without moving
    // the points that remain.
    SELF;
    while (!v->child_points.empty()) DelAttachment(v->child_points.back()->handle);
    while (!v->parent_points.empty()) DelAttachment(v->parent_points.back()->handle);
}
