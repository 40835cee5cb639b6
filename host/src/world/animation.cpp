// Animation components: their transforms at the current states, composed along parent chains,
// the resulting mesh-group transforms, and the local vertex lists moved with them.
#include "world/animation.h"

#include <algorithm>

#include "world/matrices.h"
#include "world/world.h"

namespace fleet {

Affine Compose(const Affine& a, const Affine& b) {
    Affine r;
    r.R = mul(a.R, b.R);
    r.t = mul(a.R, b.t) + a.t;
    return r;
}

namespace detail {

UINT AddMesh(Vessel* v, const char* name, const VECTOR3* ofs) {
    Mesh m;
    m.name = name ? name : "";
    if (ofs) {
        m.has_offset = true;
        m.offset = *ofs;
    }
    v->meshes.push_back(m);
    return static_cast<UINT>(v->meshes.size() - 1);
}

double Progress(const Component& c, double s) {
    double span = c.state1 - c.state0;
    if (span == 0) return s >= c.state0 ? 1.0 : 0.0;
    return std::max(0.0, std::min(1.0, (s - c.state0) / span));
}

namespace {

// One component's own transform, relative to the stored mesh: its motion from the progress
// at the animation's initial state to the progress at its current state.
Affine OwnTransform(const Vessel& v, const Component& c) {
    Affine a;
    if (c.anim >= v.animations.size() || !c.trans) return a;
    const Animation& an = v.animations[c.anim];
    double p = Progress(c, an.state), p0 = Progress(c, an.initial);
    switch (c.trans->Type()) {
        case MGROUP_TRANSFORM::ROTATE: {
            const auto* r = static_cast<const MGROUP_ROTATE*>(c.trans);
            a.R = AxisRotation(r->axis, static_cast<double>(r->angle) * (p - p0));
            a.t = r->ref - mul(a.R, r->ref);
            break;
        }
        case MGROUP_TRANSFORM::TRANSLATE: {
            const auto* t = static_cast<const MGROUP_TRANSLATE*>(c.trans);
            a.t = t->shift * (p - p0);
            break;
        }
        case MGROUP_TRANSFORM::SCALE: {
            const auto* sc = static_cast<const MGROUP_SCALE*>(c.trans);
            VECTOR3 f{};
            for (int i = 0; i < 3; ++i) {
                double f1 = 1 + (sc->scale.data[i] - 1) * p;
                double f0 = 1 + (sc->scale.data[i] - 1) * p0;
                f.data[i] = f0 != 0 ? f1 / f0 : 1;
            }
            a.R = _M(f.x, 0, 0, 0, f.y, 0, 0, 0, f.z);
            a.t = sc->ref - mul(a.R, sc->ref);
            break;
        }
        default:
            break;
    }
    return a;
}

bool ListsGroup(const MGROUP_TRANSFORM* t, UINT mesh, UINT group) {
    if (!t || t->mesh != mesh) return false;
    if (!t->grp) return true;   // a null group list: the whole mesh
    for (UINT i = 0; i < t->ngrp; ++i)
        if (t->grp[i] == group) return true;
    return false;
}

bool ChainHasAnimation(const Component* c, UINT anim) {
    for (; c; c = c->parent)
        if (c->anim == anim) return true;
    return false;
}

}  // namespace

void RefreshVertexLists(Vessel* v, UINT anim) {
    for (auto& up : v->components) {
        Component* c = up.get();
        if (!c->alive || !c->trans || c->trans->mesh != LOCALVERTEXLIST || !c->trans->grp) continue;
        if (!ChainHasAnimation(c, anim)) continue;
        Affine t = v->ComponentTransform(*c);
        VECTOR3* vecs = reinterpret_cast<VECTOR3*>(c->trans->grp);
        std::size_t n = std::min<std::size_t>(c->trans->ngrp, c->captured.size());
        for (std::size_t i = 0; i < n; ++i) vecs[i] = t.Apply(c->captured[i]);
    }
}

}  // namespace detail

// The root's transform outermost: T = T_root ∘ … ∘ T_parent ∘ T_own.
Affine Vessel::ComponentTransform(const Component& c) const {
    Affine t = detail::OwnTransform(*this, c);
    for (const Component* p = c.parent; p; p = p->parent) t = Compose(detail::OwnTransform(*this, *p), t);
    return t;
}

// Every component that lists the group, in creation order, the later ones outermost; a deleted
// one with the pose it left behind.
Affine Vessel::GroupTransform(UINT mesh, UINT group) const {
    Affine t;
    for (const auto& up : components) {
        const Component& c = *up;
        if (c.alive) {
            if (detail::ListsGroup(c.trans, mesh, group)) t = Compose(ComponentTransform(c), t);
        } else if (c.frozen_mesh == mesh && (c.frozen_whole_mesh || std::find(c.frozen_groups.begin(),
                                                                               c.frozen_groups.end(), group) !=
                                                                         c.frozen_groups.end())) {
            t = Compose(c.frozen, t);
        }
    }
    return t;
}

}  // namespace fleet
