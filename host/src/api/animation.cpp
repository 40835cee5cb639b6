// Meshes and animations: a vessel's meshes, its animations and their components; meshes and
// textures handed out by name.
#include "api/self.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "world/animation.h"

MGROUP_TRANSFORM::~MGROUP_TRANSFORM() = default;

UINT VESSEL::AddMesh(const char* meshname, const VECTOR3* ofs) const {
    SELF_OR(static_cast<UINT>(-1));
    return detail::AddMesh(v, meshname, ofs);
}
// The handle only stands for a name: the mesh is added by that name through the other overload. A
// handle that is not a mesh's gives -1 as a UINT.
UINT VESSEL::AddMesh(MESHHANDLE hMesh, const VECTOR3* ofs) const {
    const NamedObject* mesh = Get<NamedObject>(hMesh, Kind::kMesh);
    if (!mesh) return static_cast<UINT>(-1);
    return AddMesh(mesh->name.c_str(), ofs);
}
bool VESSEL::DelMesh(UINT idx, bool) const {
    SELF_OR(false);
    if (idx >= v->meshes.size() || !v->meshes[idx].present) return false;
    // The place is only marked empty, not erased, so the indices of the meshes after it stay
    // valid.
    v->meshes[idx].present = false;
    return true;
}
void VESSEL::SetMeshVisibilityMode(UINT idx, WORD mode) const {
    SELF;
    if (idx < v->meshes.size()) v->meshes[idx].visibility = mode;
}
UINT VESSEL::GetMeshCount() const {
    SELF_OR(0);
    // Counts places, not meshes: deleted ones and the gaps left by InsertMesh are included, so
    // this is the bound for a loop over indices.
    return static_cast<UINT>(v->meshes.size());
}

// ----- animations ----------------------------------------------------------------------------

UINT VESSEL::CreateAnimation(double initial_state) const {
    SELF_OR(static_cast<UINT>(-1));
    Animation a;
    // A NaN or infinite starting state is replaced by 0 instead of failing the call.
    a.initial = Finite(initial_state) ? initial_state : 0;
    a.state = a.initial;
    v->animations.push_back(a);
    // The index is the position in the list. DelAnimation marks entries without erasing them, so
    // an index is not given out twice.
    return static_cast<UINT>(v->animations.size() - 1);
}

namespace {
// Takes a component and everything below it out of use. The children go first, while their parent
// still has its transform and links. The loop runs over a copy of the list because each child
// erases itself from c->children.
void KillComponent(Vessel* v, Component* c) {
    for (Component* ch : std::vector<Component*>(c->children)) KillComponent(v, ch);
    if (c->trans && c->trans->mesh != LOCALVERTEXLIST) {
        // The pose at this moment is kept, with the mesh and groups it applied to. It has to be
        // taken before trans is cleared below. Components on a LOCALVERTEXLIST move no mesh, so
        // they leave nothing frozen.
        c->frozen = v->ComponentTransform(*c);
        c->frozen_mesh = c->trans->mesh;
        // A null grp means the transform covers the whole mesh; otherwise the ngrp group numbers
        // are copied, as trans is let go of afterwards.
        c->frozen_whole_mesh = c->trans->grp == nullptr;
        if (c->trans->grp) c->frozen_groups.assign(c->trans->grp, c->trans->grp + c->trans->ngrp);
    }
    c->trans = nullptr;
    c->alive = false;
    // Only the handle and the links from parent and animation go. The record itself stays in
    // v->components, which still owns it along with its frozen pose.
    Unregister(c);
    if (c->parent) {
        auto& sib = c->parent->children;
        sib.erase(std::remove(sib.begin(), sib.end(), c), sib.end());
    }
    if (c->anim < v->animations.size()) {
        auto& comps = v->animations[c->anim].components;
        comps.erase(std::remove(comps.begin(), comps.end(), c), comps.end());
    }
}

// The common check for an animation index: null when it is past the end or its animation was
// deleted. The pointer goes into the vector, so a later CreateAnimation may invalidate it.
Animation* LiveAnimation(Vessel* v, UINT anim) {
    if (anim >= v->animations.size() || v->animations[anim].deleted) return nullptr;
    return &v->animations[anim];
}
}  // namespace

// Each KillComponent removes its component from this animation's list, which is what ends the
// loop. Children go with their parent even when they belong to another animation of the vessel.
bool VESSEL::DelAnimation(UINT anim) const {
    SELF_OR(false);
    Animation* a = LiveAnimation(v, anim);
    if (!a) return false;
    while (!a->components.empty()) KillComponent(v, a->components.front());
    a->deleted = true;
    return true;
}

ANIMATIONCOMPONENT_HANDLE VESSEL::AddAnimationComponent(UINT anim, double state0, double state1,
                                                        MGROUP_TRANSFORM* trans,
                                                        ANIMATIONCOMPONENT_HANDLE parent) const {
    SELF_OR(nullptr);
    Animation* a = LiveAnimation(v, anim);
    if (!a || !trans || !Finite(state0) || !Finite(state1)) return nullptr;
    Component* par = nullptr;
    if (parent) {
        par = Get<Component>(parent, Kind::kComponent);
        bool mine = false;
        // A parent must be one of this vessel's own components, though it may belong to a
        // different animation.
        for (auto& c : v->components) mine = mine || c.get() == par;
        if (!par || !mine) return nullptr;
    }
    auto c = std::make_unique<Component>();
    c->anim = anim;
    c->state0 = state0;
    c->state1 = state1;
    // The caller's transform is kept by pointer, not copied, so it must outlive the component or
    // the component must be deleted first.
    c->trans = trans;
    c->parent = par;
    c->serial = v->next_serial++;
    // With LOCALVERTEXLIST, grp points to an array of VECTOR3 rather than to group numbers, and
    // ngrp is its length. The starting points are copied here: with ngrp 3, captured holds three
    // vectors.
    if (trans->mesh == LOCALVERTEXLIST && trans->grp) {
        const VECTOR3* vecs = reinterpret_cast<const VECTOR3*>(trans->grp);
        c->captured.assign(vecs, vecs + trans->ngrp);
    }
    // The raw pointer is taken before the unique_ptr is moved. The move does not relocate the
    // component, so the links in the parent and the animation stay valid.
    Component* raw = c.get();
    if (par) par->children.push_back(raw);
    a->components.push_back(raw);
    v->components.push_back(std::move(c));
    return Register(raw, Kind::kComponent);
}

bool VESSEL::DelAnimationComponent(UINT anim, ANIMATIONCOMPONENT_HANDLE hAC) const {
    SELF_OR(false);
    Animation* a = LiveAnimation(v, anim);
    Component* c = Get<Component>(hAC, Kind::kComponent);
    if (!a || !c || c->anim != anim) return false;
    // The animation number alone could match a component of another vessel; finding it in this
    // animation's own list settles that it belongs here. Its children are deleted with it.
    if (std::find(a->components.begin(), a->components.end(), c) == a->components.end()) return false;
    KillComponent(v, c);
    return true;
}

bool VESSEL::SetAnimation(UINT anim, double state) const {
    SELF_OR(false);
    Animation* a = LiveAnimation(v, anim);
    if (!a || !Finite(state)) return false;
    // The vertex lists are refreshed only when the state really changes. Any finite state is taken
    // as given, without clamping to a range.
    if (a->state != state) {
        a->state = state;
        RefreshVertexLists(v, anim);
    }
    return true;
}

double VESSEL::GetAnimation(UINT anim) const {
    SELF_OR(-1);
    Animation* a = LiveAnimation(v, anim);
    return a ? a->state : -1;
}

// ----- meshes and textures -------------------------------------------------------------------

namespace {
// One object per name: the first request makes and registers it, and later requests for the same
// name return the same handle. The kind given at registration is what the lookups by handle ask
// for.
void* NamedHandle(std::map<std::string, std::unique_ptr<NamedObject>>& table, const char* name, Kind k) {
    if (!name) return nullptr;
    auto& slot = table[name];
    if (!slot) {
        slot = std::make_unique<NamedObject>();
        slot->name = name;
        Register(slot.get(), k);
    }
    return slot->handle;
}
}  // namespace

MESHHANDLE oapiLoadMesh(const char* fname) { return NamedHandle(W().mesh_handles, fname, Kind::kMesh); }
MESHHANDLE oapiLoadMeshGlobal(const char* fname) { return oapiLoadMesh(fname); }
SURFHANDLE oapiRegisterExhaustTexture(const char* name) {
    return NamedHandle(W().texture_handles, name, Kind::kTexture);
}

// ----- meshes of ordinary add-ons --------------------------------------------------------------

MESHHANDLE VESSEL::GetMeshTemplate(UINT idx) const {
    SELF_OR(nullptr);
    if (idx >= v->meshes.size() || !v->meshes[idx].present) return nullptr;
    // The handle is the shared one for the mesh's name, not one for this vessel's copy, so two
    // vessels with the same mesh get the same handle.
    return oapiLoadMesh(v->meshes[idx].name.c_str());
}

// A mesh at idx: the one there is replaced; past the end, the list grows to it (the places
// between stay empty).
UINT VESSEL::InsertMesh(const char* meshname, UINT idx, const VECTOR3* ofs) const {
    SELF_OR(static_cast<UINT>(-1));
    if (ofs && !Finite(*ofs)) return static_cast<UINT>(-1);
    // This value is the failure result, so it cannot also serve as an index.
    if (idx == static_cast<UINT>(-1)) return static_cast<UINT>(-1);
    if (idx >= v->meshes.size()) {
        Mesh empty;
        empty.present = false;
        // With 2 meshes and idx 4 the list grows to 5: places 2 and 3 stay empty and place 4 is
        // filled below.
        v->meshes.resize(static_cast<std::size_t>(idx) + 1, empty);
    }
    Mesh m;
    m.name = meshname ? meshname : "";
    if (ofs) {
        m.has_offset = true;
        m.offset = *ofs;
    }
    // The whole record is replaced, so a visibility mode or shift given to the earlier mesh at
    // this place does not carry over.
    v->meshes[idx] = m;
    return idx;
}
UINT VESSEL::InsertMesh(MESHHANDLE hMesh, UINT idx, const VECTOR3* ofs) const {
    const NamedObject* mesh = Get<NamedObject>(hMesh, Kind::kMesh);
    if (!mesh) return static_cast<UINT>(-1);
    return InsertMesh(mesh->name.c_str(), idx, ofs);
}
bool VESSEL::ShiftMesh(UINT idx, const VECTOR3& ofs) const {
    SELF_OR(false);
    if (idx >= v->meshes.size() || !v->meshes[idx].present || !Finite(ofs)) return false;
    // Shifts add up: moving by 1 and then by 2 along an axis leaves the mesh 3 further along it.
    v->meshes[idx].offset += ofs;
    v->meshes[idx].has_offset = true;
    return true;
}
void VESSEL::ShiftMeshes(const VECTOR3& ofs) const {
    SELF;
    if (!Finite(ofs)) return;
    // Empty places are skipped by ShiftMesh itself.
    for (UINT i = 0; i < v->meshes.size(); ++i) ShiftMesh(i, ofs);
}
// The old form of the cockpit bit of the visibility mode.
void VESSEL::SetMeshVisibleInternal(UINT idx, bool visible) const {
    SELF;
    if (idx >= v->meshes.size()) return;
    WORD& mode = v->meshes[idx].visibility;
    // Only the cockpit bit changes; the other visibility bits keep their values.
    mode = static_cast<WORD>(visible ? (mode | MESHVIS_COCKPIT) : (mode & ~MESHVIS_COCKPIT));
}
void VESSEL::ClearMeshes(bool retain_anim) const {
    SELF;
    for (UINT i = 0; i < v->meshes.size(); ++i) DelMesh(i, retain_anim);
}

// The old way of asking for animation callbacks: counted; clbkAnimate is called regardless.
void VESSEL::RegisterAnimation() const {
    SELF;
    ++v->animation_registrations;
}
void VESSEL::UnregisterAnimation() const {
    SELF;
    // Stops at zero, so an unmatched call does not make the count negative.
    if (v->animation_registrations > 0) --v->animation_registrations;
}

// A mesh handed out by name goes; loading the name again gives a new handle.
void oapiDeleteMesh(MESHHANDLE hMesh) {
    NamedObject* mesh = Get<NamedObject>(hMesh, Kind::kMesh);
    if (!mesh) return;
    auto& table = W().mesh_handles;
    for (auto it = table.begin(); it != table.end(); ++it)
        if (it->second.get() == mesh) {
            // Unregistered first, because erasing the entry destroys the object. The erase also
            // invalidates the iterator, hence the return at once.
            Unregister(mesh);
            table.erase(it);
            return;
        }
}
