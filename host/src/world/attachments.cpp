// Attachment points and docking ports: their records, the links between parents and children,
// attaching and releasing, and a child placed on its parent.
#include "world/attachments.h"

#include <cmath>
#include <memory>

#include "world/docks.h"
#include "world/matrices.h"
#include "world/text.h"
#include "world/world.h"

namespace fleet {
namespace detail {

Attachment* AddAttachment(Vessel* v, bool toparent, const VECTOR3& pos, const VECTOR3& dir, const VECTOR3& rot,
                          const char* id, bool loose) {
    if (!Finite(pos) || !Finite(dir) || !Finite(rot)) return nullptr;
    auto a = std::make_unique<Attachment>();
    a->owner = v;
    a->toparent = toparent;
    a->pos = pos;
    a->dir = dir;
    a->rot = rot;
    a->id = std::string(id ? id : "").substr(0, 8);
    a->loose = loose;
    Attachment* raw = a.get();
    (toparent ? v->parent_points : v->child_points).push_back(std::move(a));
    Register(raw, Kind::kAttachment);
    return raw;
}

namespace {

// Joins a parent's point and a child's point, keeping both vessels' link records.
void Link(Attachment* pp, Attachment* cp) {
    pp->peer = cp;
    cp->peer = pp;
    cp->owner->parent_link = cp;
    ++pp->owner->children_held;
    ++W().links;
    Restate(cp->owner);
}

bool IsAncestorOrSelf(const Vessel* candidate, const Vessel* v) {
    for (const Vessel* p = v; p; p = p->Parent())
        if (p == candidate) return true;
    return false;
}

}  // namespace

void Unlink(Attachment* a) {
    if (!a->peer) return;
    Attachment* cp = a->toparent ? a : a->peer;
    Attachment* pp = cp->peer;
    if (cp->owner->parent_link == cp) cp->owner->parent_link = nullptr;
    --pp->owner->children_held;
    --W().links;
    a->peer->peer = nullptr;
    a->peer = nullptr;
    Restate(cp->owner);
}

// The child's orientation and position from its parent: the two points coincide, the child
// point's dir is anti-parallel to the parent point's and the rot vectors parallel; a loose
// point keeps the relative orientation it had when attached.
void PlaceChild(Attachment* pp) {
    Vessel* parent = pp->owner;
    Attachment* cp = pp->peer;
    Vessel* child = cp->owner;
    if (pp->loose) {
        child->R = mul(parent->R, pp->loose_rel);
    } else {
        MATRIX3 G = PointFrame(mul(parent->R, -pp->dir), mul(parent->R, pp->rot));
        MATRIX3 C = PointFrame(cp->dir, cp->rot);
        child->R = mul(G, Transpose(C));
    }
    VECTOR3 anchor = mul(parent->R, pp->pos) + parent->pos;
    child->pos = anchor - mul(child->R, cp->pos);
    VECTOR3 w_global = mul(parent->R, parent->avel);
    child->vel = parent->vel + crossp(w_global, child->pos - parent->pos);
    child->avel = tmul(child->R, w_global);
}

void PlaceChildren(Vessel* parent) {
    for (auto& cp : parent->child_points) {
        if (!cp->peer) continue;
        PlaceChild(cp.get());
        PlaceChildren(cp->peer->owner);
    }
}

bool Attach(Vessel* parent, Attachment* pp, Vessel* child, Attachment* cp) {
    if (!parent || !child || !pp || !cp || parent == child) return false;
    if (parent->destroying || child->destroying) return false;   // a vessel in its destructor
    if (pp->owner != parent || pp->toparent || cp->owner != child || !cp->toparent) return false;
    if (pp->peer) return false;
    if (IsAncestorOrSelf(child, parent)) return false;
    if (Docked(child)) return false;   // a docked vessel moves with its assembly, not on a parent
    if (Attachment* old = child->ParentLink()) Detach(old->peer, 0);
    if (cp->peer) Unlink(cp);
    Link(pp, cp);
    child->status = 0;   // it follows its parent now, no longer held by the ground
    pp->loose_rel = mul(Transpose(parent->R), child->R);
    PlaceChild(pp);
    PlaceChildren(child);
    Log(Event::kAttached, child->name + " to " + parent->name + " at " + pp->id);
    return true;
}

// Releases the child held at a parent point. The child keeps its position; its velocity is the
// parent's, plus the parent's rotation at the child's position, plus vel along the point's dir.
void Detach(Attachment* pp, double vel) {
    if (!pp || !pp->peer) return;
    Vessel* parent = pp->owner;
    Vessel* child = pp->peer->owner;
    PlaceChild(pp);
    VECTOR3 w_global = mul(parent->R, parent->avel);
    VECTOR3 d = length(pp->dir) > 0 ? unit(pp->dir) : _V(0, 0, 0);
    child->vel = parent->vel + crossp(w_global, child->pos - parent->pos) + mul(parent->R, d) * vel;
    Unlink(pp);
    Log(Event::kDetached, child->name + " from " + parent->name);
}

}  // namespace detail
}  // namespace fleet
