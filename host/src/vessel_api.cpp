// The VESSEL interface as the host implements it. Every call first finds its own vessel record
// from the handle; a call on a vessel that is gone, or with a handle that is not this vessel's,
// does nothing and returns the "nothing" value.
#include <algorithm>
#include <cstring>

#include "internal.h"

using namespace fleet;
using namespace fleet::detail;

// Carries calls made on a vessel object over to the host's record of it. Setters store finite
// numbers, getters copy out, and creators append a part to a list owned by the record and return
// its handle. Parts point at each other directly, such as thruster to tank or attachment to peer,
// so removal clears those links, then unregisters, then frees. Meshes and animations are only
// marked as gone, which keeps their indices stable. Changes of attitude or attachment geometry are
// passed on to held vessels, and scenario lines run from the load callback to the line parser.
#define SELF_OR(ret)                         \
    Vessel* v = AsVessel(vessel_);           \
    if (!v) return ret
// For void methods. Like SELF_OR it declares v in the caller's scope and may return, so it belongs
// once, as a statement of its own, ahead of any use of v.
#define SELF                                 \
    Vessel* v = AsVessel(vessel_);           \
    if (!v) return

// ----- transforms, lights, sketchpad ---------------------------------------------------------

MGROUP_TRANSFORM::~MGROUP_TRANSFORM() = default;

LightEmitter::LightEmitter()
    : ltype(LT_NONE), visibility(VIS_EXTERNAL), col_diff{1, 1, 1, 0}, col_spec{1, 1, 1, 0}, col_amb{0, 0, 0, 0},
      pos{}, dir(_V(0, 0, 1)), intensity(1), active(true) {}
LightEmitter::~LightEmitter() = default;

PointLight::PointLight(const VECTOR3& p, double r, double att0, double att1, double att2, COLOUR4 diffuse,
                       COLOUR4 specular, COLOUR4 ambient)
    : range(r), att{att0, att1, att2} {
    // The base constructor has already run, so its LT_NONE and colours are replaced by assignment.
    // The direction keeps its +z default.
    ltype = LT_POINT;
    pos = p;
    col_diff = diffuse;
    col_spec = specular;
    col_amb = ambient;
}

SpotLight::SpotLight(const VECTOR3& p, const VECTOR3& d, double r, double att0, double att1, double att2,
                     double u, double pe, COLOUR4 diffuse, COLOUR4 specular, COLOUR4 ambient)
    : PointLight(p, r, att0, att1, att2, diffuse, specular, ambient), umbra(u), penumbra(pe) {
    // Overwrites the LT_POINT that the PointLight constructor has just set; the order of
    // construction makes the last assignment win.
    ltype = LT_SPOT;
    dir = d;
}

namespace oapi {
// The surface is kept, but the drawing calls below do nothing and report 0 or false.
Sketchpad::Sketchpad(SURFHANDLE s) : surf(s) {}
Sketchpad::~Sketchpad() = default;
DWORD Sketchpad::SetTextColor(DWORD) { return 0; }
bool Sketchpad::Text(int, int, const char*, int) { return false; }
}  // namespace oapi

// ----- construction and callbacks ------------------------------------------------------------

VESSEL::VESSEL(OBJHANDLE hVessel, int fmodel) : vessel_(hVessel), flightmodel(static_cast<short>(fmodel)), version(0) {}
VESSEL::~VESSEL() = default;
// Each level raises version after its base has run: VESSEL leaves 0, VESSEL2 leaves 1 and VESSEL3
// leaves 2.
VESSEL2::VESSEL2(OBJHANDLE hVessel, int fmodel) : VESSEL(hVessel, fmodel) { version = 1; }
VESSEL2::~VESSEL2() = default;
VESSEL3::VESSEL3(OBJHANDLE hVessel, int fmodel) : VESSEL2(hVessel, fmodel) { version = 2; }
VESSEL3::~VESSEL3() = default;

// The empty defaults here and below let a derived class override just the callbacks it needs.
void VESSEL2::clbkSetClassCaps(FILEHANDLE) {}
void VESSEL2::clbkSaveState(FILEHANDLE scn) {
    SELF;
    // Only a scenario being written is accepted. The standard lines are appended, so an override
    // can call this and add its own lines before or after.
    ScenarioOut* out = Get<ScenarioOut>(scn, Kind::kScenarioOut);
    if (out) out->text += FormatStandardLines(v);
}
// Feeds the lines one by one to ParseScenarioLineEx until the reader reports no more. The status
// pointer must be passed on unchanged, because that method compares it with the load in progress.
void VESSEL2::clbkLoadStateEx(FILEHANDLE scn, void* status) {
    char* line = nullptr;
    while (oapiReadScenario_nextline(scn, line)) ParseScenarioLineEx(line, status);
}
void VESSEL2::clbkSetStateEx(const void* status) { DefSetStateEx(status); }
void VESSEL2::clbkPostCreation() {}
void VESSEL2::clbkFocusChanged(bool, OBJHANDLE, OBJHANDLE) {}
void VESSEL2::clbkPreStep(double, double, double) {}
void VESSEL2::clbkPostStep(double, double, double) {}
void VESSEL2::clbkVisualCreated(VISHANDLE, int) {}
void VESSEL2::clbkVisualDestroyed(VISHANDLE, int) {}
int VESSEL2::clbkConsumeDirectKey(char*) { return 0; }
int VESSEL2::clbkConsumeBufferedKey(DWORD, bool, char*) { return 0; }
bool VESSEL3::clbkDrawHUD(int, const HUDPAINTSPEC*, oapi::Sketchpad*) { return true; }

// ----- identity and shape --------------------------------------------------------------------

OBJHANDLE VESSEL::GetHandle() const { return AsVessel(vessel_) ? vessel_ : nullptr; }
const char* VESSEL::GetName() const {
    SELF_OR("");
    // Points into the record's own string, so the caller must copy it if it is to outlive the
    // vessel or a change of name.
    return v->name.c_str();
}
const char* VESSEL::GetClassName() const {
    SELF_OR("");
    return v->classname.c_str();
}
void VESSEL::SetSize(double size) const {
    SELF;
    if (Finite(size)) v->size = size;
}
double VESSEL::GetSize() const {
    SELF_OR(0);
    return v->size;
}
void VESSEL::SetEmptyMass(double m) const {
    SELF;
    if (Finite(m)) v->empty_mass = m;
}
double VESSEL::GetEmptyMass() const {
    SELF_OR(0);
    return v->empty_mass;
}
double VESSEL::GetMass() const {
    SELF_OR(0);
    return v->Mass();
}
void VESSEL::SetPMI(const VECTOR3& pmi) const {
    SELF;
    if (Finite(pmi)) v->pmi = pmi;
}
void VESSEL::GetPMI(VECTOR3& pmi) const {
    // When the vessel is gone the caller's variable is left untouched, here and in the other
    // getters that fill a reference. A caller that can't be sure of the vessel should set a value
    // first.
    SELF;
    pmi = v->pmi;
}
void VESSEL::SetCrossSections(const VECTOR3& cs) const {
    SELF;
    if (Finite(cs)) v->cross_sections = cs;
}
void VESSEL::GetCrossSections(VECTOR3& cs) const {
    SELF;
    cs = v->cross_sections;
}
void VESSEL::SetCW(double zp, double zn, double x, double y) const {
    SELF;
    // The four values are taken together or not at all, so a bad one can't leave a mixed set.
    if (!Finite(zp) || !Finite(zn) || !Finite(x) || !Finite(y)) return;
    v->cw = {zp, zn, x, y};
}
void VESSEL::SetRotDrag(const VECTOR3& rd) const {
    SELF;
    if (!Finite(rd)) return;
    v->rot_drag = rd;
}
void VESSEL::SetTouchdownPoints(const VECTOR3& a, const VECTOR3& b, const VECTOR3& c) const {
    SELF;
    if (!Finite(a) || !Finite(b) || !Finite(c)) return;
    v->touchdown = {a, b, c};
}
void VESSEL::SetCameraOffset(const VECTOR3& co) const {
    SELF;
    if (Finite(co)) v->camera_offset = co;
}
void VESSEL::GetCameraOffset(VECTOR3& co) const {
    SELF;
    co = v->camera_offset;
}
// Sets the tilt back to 0; it does not keep an earlier one.
void VESSEL::SetCameraDefaultDirection(const VECTOR3& cd) const { SetCameraDefaultDirection(cd, 0); }
void VESSEL::SetCameraDefaultDirection(const VECTOR3& cd, double tilt) const {
    SELF;
    if (!Finite(cd) || !Finite(tilt)) return;
    v->camera_dir = cd;
    v->camera_tilt = tilt;
}
void VESSEL::SetVisibilityLimit(double vislimit, double spotlimit) const {
    SELF;
    if (!Finite(vislimit) || !Finite(spotlimit)) return;
    v->vis_limit = vislimit;
    v->spot_limit = spotlimit;
}
void VESSEL::SetEnableFocus(bool enable) const {
    SELF;
    v->focus_enabled = enable;
}
bool VESSEL::GetEnableFocus() const {
    SELF_OR(false);
    return v->focus_enabled;
}

// ----- meshes --------------------------------------------------------------------------------

UINT VESSEL::AddMesh(const char* meshname, const VECTOR3* ofs) const {
    // The largest UINT marks failure, since 0 is a valid mesh index.
    SELF_OR(static_cast<UINT>(-1));
    Mesh m;
    m.name = meshname ? meshname : "";
    if (ofs) {
        // Tells an explicit zero offset from no offset at all.
        m.has_offset = true;
        m.offset = *ofs;
    }
    v->meshes.push_back(m);
    // The index is the position just filled: the third mesh added gets 2, whether or not earlier
    // ones have been deleted.
    return static_cast<UINT>(v->meshes.size() - 1);
}
UINT VESSEL::AddMesh(MESHHANDLE hMesh, const VECTOR3* ofs) const {
    // The handle serves only to find the name; the mesh is then added by name, and the other
    // overload checks the vessel.
    const NamedObject* mesh = Get<NamedObject>(hMesh, Kind::kMesh);
    if (!mesh) return static_cast<UINT>(-1);
    return AddMesh(mesh->name.c_str(), ofs);
}
bool VESSEL::DelMesh(UINT idx, bool) const {
    SELF_OR(false);
    if (idx >= v->meshes.size() || !v->meshes[idx].present) return false;
    // Marked instead of erased, so that indices held by callers stay right: after deleting mesh 0
    // of three, the others are still 1 and 2. A second delete of the same index returns false.
    v->meshes[idx].present = false;
    return true;
}
void VESSEL::SetMeshVisibilityMode(UINT idx, WORD mode) const {
    SELF;
    if (idx < v->meshes.size()) v->meshes[idx].visibility = mode;
}
UINT VESSEL::GetMeshCount() const {
    SELF_OR(0);
    // Includes deleted entries, so this is the bound for indices and not the number of meshes
    // still present.
    return static_cast<UINT>(v->meshes.size());
}

// ----- animations ----------------------------------------------------------------------------

UINT VESSEL::CreateAnimation(double initial_state) const {
    SELF_OR(static_cast<UINT>(-1));
    Animation a;
    // A non-finite start does not fail the call; it becomes 0.
    a.initial = Finite(initial_state) ? initial_state : 0;
    a.state = a.initial;
    v->animations.push_back(a);
    return static_cast<UINT>(v->animations.size() - 1);
}

namespace {
// Takes a component and everything below it out of use, deepest first. The record itself stays in
// v->components with alive set to false, holding the last transform of its mesh groups.
void KillComponent(Vessel* v, Component* c) {
    // Walks a copy, because each nested call erases its component from c->children, which would
    // invalidate an iterator over the original.
    for (Component* ch : std::vector<Component*>(c->children)) KillComponent(v, ch);
    if (c->trans && c->trans->mesh != LOCALVERTEXLIST) {
        // Must be taken while trans is still set, as the line after this block clears it.
        // Components that move a local vertex list have no mesh groups to freeze and are skipped.
        c->frozen = v->ComponentTransform(*c);
        c->frozen_mesh = c->trans->mesh;
        // A null group list means the whole mesh. Otherwise the numbers are copied, because the
        // list belongs to the caller's transform, which may go away after this.
        c->frozen_whole_mesh = c->trans->grp == nullptr;
        if (c->trans->grp) c->frozen_groups.assign(c->trans->grp, c->trans->grp + c->trans->ngrp);
    }
    c->trans = nullptr;
    c->alive = false;
    Unregister(c);
    if (c->parent) {
        auto& sib = c->parent->children;
        sib.erase(std::remove(sib.begin(), sib.end(), c), sib.end());
    }
    // This erase is what lets the loop in DelAnimation come to an end.
    if (c->anim < v->animations.size()) {
        auto& comps = v->animations[c->anim].components;
        comps.erase(std::remove(comps.begin(), comps.end(), c), comps.end());
    }
}

// Gives null for an index out of range or a deleted animation. The pointer leads into the list
// itself, so don't keep it across a CreateAnimation call.
Animation* LiveAnimation(Vessel* v, UINT anim) {
    if (anim >= v->animations.size() || v->animations[anim].deleted) return nullptr;
    return &v->animations[anim];
}
}  // namespace

bool VESSEL::DelAnimation(UINT anim) const {
    SELF_OR(false);
    // The loop below takes the front component afresh each time, since one kill may remove several
    // entries. Children go with their parent even when they belong to another animation of this
    // vessel.
    Animation* a = LiveAnimation(v, anim);
    if (!a) return false;
    while (!a->components.empty()) KillComponent(v, a->components.front());
    // The slot stays in the list so that the numbers of later animations do not shift.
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
        // The handle table also knows components of other vessels, so the parent has to be found
        // among this vessel's own. It may belong to a different animation.
        for (auto& c : v->components) mine = mine || c.get() == par;
        if (!par || !mine) return nullptr;
    }
    auto c = std::make_unique<Component>();
    c->anim = anim;
    c->state0 = state0;
    c->state1 = state1;
    // Only the pointer is kept, so the caller's transform must live as long as the component uses
    // it.
    c->trans = trans;
    c->parent = par;
    c->serial = v->next_serial++;
    // For a local vertex list, grp does not hold group numbers but the address of ngrp VECTOR3
    // points. Their values at this moment are copied into captured.
    if (trans->mesh == LOCALVERTEXLIST && trans->grp) {
        const VECTOR3* vecs = reinterpret_cast<const VECTOR3*>(trans->grp);
        c->captured.assign(vecs, vecs + trans->ngrp);
    }
    // Taken before the move below empties c. v->components owns the component; the parent and the
    // animation hold plain pointers to it.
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
    // Comparing anim numbers is not enough: a component of another vessel may carry the same
    // number. Being in this list proves that it belongs here.
    if (std::find(a->components.begin(), a->components.end(), c) == a->components.end()) return false;
    KillComponent(v, c);
    return true;
}

bool VESSEL::SetAnimation(UINT anim, double state) const {
    SELF_OR(false);
    Animation* a = LiveAnimation(v, anim);
    if (!a || !Finite(state)) return false;
    // Setting the same state again skips the vertex update. The value is stored as given, without
    // limiting it to 0..1.
    if (a->state != state) {
        a->state = state;
        RefreshVertexLists(v, anim);
    }
    return true;
}

double VESSEL::GetAnimation(UINT anim) const {
    // -1 stands for no such vessel or animation, though a state that was set to -1 reads the same.
    SELF_OR(-1);
    Animation* a = LiveAnimation(v, anim);
    return a ? a->state : -1;
}

// ----- propellant ----------------------------------------------------------------------------

PROPELLANT_HANDLE VESSEL::CreatePropellantResource(double maxmass, double mass, double efficiency) const {
    SELF_OR(nullptr);
    if (!Finite(maxmass) || !Finite(mass) || !Finite(efficiency)) return nullptr;
    auto t = std::make_unique<Tank>();
    t->owner = v;
    // Settled first, because the line below limits the mass by it; a negative capacity becomes 0.
    t->maxmass = std::max(0.0, maxmass);
    // A negative mass asks for a full tank. With a capacity of 100, -1 gives 100, 40 gives 40 and
    // 150 gives 100.
    t->mass = mass < 0 ? t->maxmass : std::min(mass, t->maxmass);
    t->efficiency = efficiency;
    Tank* raw = t.get();
    v->tanks.push_back(std::move(t));
    return Register(raw, Kind::kTank);
}

void VESSEL::DelPropellantResource(PROPELLANT_HANDLE& ph) const {
    SELF;
    Tank* t = Own<Tank>(v, ph, Kind::kTank);
    if (!t) return;
    // Thrusters fed by this tank are cut off and shut down first; otherwise they would point at
    // freed memory.
    for (auto& th : v->thrusters)
        if (th->tank == t) {
            th->tank = nullptr;
            th->level = 0;
        }
    // Withdrawn before the erase below frees the tank. The caller's handle is then set to null
    // through the reference.
    Unregister(t);
    v->tanks.erase(std::find_if(v->tanks.begin(), v->tanks.end(), [t](const auto& p) { return p.get() == t; }));
    ph = nullptr;
}

void VESSEL::ClearPropellantResources() const {
    SELF;
    while (!v->tanks.empty()) {
        // A copy is needed: DelPropellantResource writes null through its reference after freeing
        // the tank, and must not do that inside the freed record.
        PROPELLANT_HANDLE h = v->tanks.back()->handle;
        DelPropellantResource(h);
    }
}

PROPELLANT_HANDLE VESSEL::GetPropellantHandleByIndex(DWORD idx) const {
    SELF_OR(nullptr);
    // Deleting a tank closes the gap, so an index may name another tank afterwards; the handle
    // does not change.
    return idx < v->tanks.size() ? v->tanks[idx]->handle : nullptr;
}
DWORD VESSEL::GetPropellantCount() const {
    SELF_OR(0);
    return static_cast<DWORD>(v->tanks.size());
}
double VESSEL::GetPropellantMass(PROPELLANT_HANDLE ph) const {
    SELF_OR(0);
    Tank* t = Own<Tank>(v, ph, Kind::kTank);
    return t ? t->mass : 0;
}
void VESSEL::SetPropellantMass(PROPELLANT_HANDLE ph, double mass) const {
    SELF;
    Tank* t = Own<Tank>(v, ph, Kind::kTank);
    if (t && Finite(mass)) t->mass = std::max(0.0, std::min(mass, t->maxmass));
}
double VESSEL::GetPropellantMaxMass(PROPELLANT_HANDLE ph) const {
    SELF_OR(0);
    Tank* t = Own<Tank>(v, ph, Kind::kTank);
    return t ? t->maxmass : 0;
}
void VESSEL::SetPropellantMaxMass(PROPELLANT_HANDLE ph, double maxmass) const {
    SELF;
    Tank* t = Own<Tank>(v, ph, Kind::kTank);
    // A negative capacity is ignored here, whereas CreatePropellantResource turns it into 0.
    if (t && Finite(maxmass) && maxmass >= 0) {
        t->maxmass = maxmass;
        // Lowering the capacity discards the surplus: 80 in a tank cut to 50 leaves 50. Raising it
        // adds nothing.
        t->mass = std::min(t->mass, maxmass);
    }
}
double VESSEL::GetTotalPropellantMass() const {
    SELF_OR(0);
    double m = 0;
    for (auto& t : v->tanks) m += t->mass;
    return m;
}

// ----- thrusters -----------------------------------------------------------------------------

THRUSTER_HANDLE VESSEL::CreateThruster(const VECTOR3& pos, const VECTOR3& dir, double maxth0, PROPELLANT_HANDLE hp,
                                       double isp0, double isp_ref, double p_ref) const {
    SELF_OR(nullptr);
    if (!Finite(pos) || !Finite(dir) || !Finite(maxth0) || !Finite(isp0) || !Finite(isp_ref) || !Finite(p_ref))
        return nullptr;
    auto t = std::make_unique<Thruster>();
    t->owner = v;
    t->pos = pos;
    t->dir = dir;
    t->maxth0 = maxth0;
    // A null, stale or foreign tank does not fail the call; the thruster is created without one.
    t->tank = Own<Tank>(v, hp, Kind::kTank);
    t->isp0 = isp0;
    t->isp_ref = isp_ref;
    t->p_ref = p_ref;
    Thruster* raw = t.get();
    v->thrusters.push_back(std::move(t));
    // Called after each change to the list of thrusters, here and in RemoveThruster.
    Restate(v);
    return Register(raw, Kind::kThruster);
}

namespace {
void RemoveThruster(Vessel* v, Thruster* th) {
    // Groups and exhausts hold plain pointers to the thruster, so both are cleaned before it is
    // freed. It may be in several groups, or more than once in the same one, hence the sweep over
    // all of them.
    for (auto& g : v->groups) g.thrusters.erase(std::remove(g.thrusters.begin(), g.thrusters.end(), th), g.thrusters.end());
    // Exhausts of this thruster vanish with it and later ones move down, which changes their
    // indices.
    v->exhausts.erase(std::remove_if(v->exhausts.begin(), v->exhausts.end(),
                                     [th](const Exhaust& e) { return e.thruster == th; }),
                      v->exhausts.end());
    Unregister(th);
    // Frees the thruster, so th must not be followed after this line.
    v->thrusters.erase(std::find_if(v->thrusters.begin(), v->thrusters.end(), [th](const auto& p) { return p.get() == th; }));
    Restate(v);
}
}  // namespace

bool VESSEL::DelThruster(THRUSTER_HANDLE& th) const {
    SELF_OR(false);
    Thruster* t = Own<Thruster>(v, th, Kind::kThruster);
    if (!t) return false;
    RemoveThruster(v, t);
    th = nullptr;
    return true;
}
DWORD VESSEL::GetThrusterCount() const {
    SELF_OR(0);
    return static_cast<DWORD>(v->thrusters.size());
}
THRUSTER_HANDLE VESSEL::GetThrusterHandleByIndex(DWORD idx) const {
    SELF_OR(nullptr);
    return idx < v->thrusters.size() ? v->thrusters[idx]->handle : nullptr;
}
PROPELLANT_HANDLE VESSEL::GetThrusterResource(THRUSTER_HANDLE th) const {
    SELF_OR(nullptr);
    Thruster* t = Own<Thruster>(v, th, Kind::kThruster);
    // Null both for an unknown thruster and for one without a tank.
    return t && t->tank ? t->tank->handle : nullptr;
}
void VESSEL::SetThrusterResource(THRUSTER_HANDLE th, PROPELLANT_HANDLE ph) const {
    SELF;
    Thruster* t = Own<Thruster>(v, th, Kind::kThruster);
    if (!t) return;
    Tank* tank = Own<Tank>(v, ph, Kind::kTank);
    if (ph && !tank) return;   // a stale or foreign tank changes nothing; null disconnects
    t->tank = tank;
    if (!tank) t->level = 0;
}
double VESSEL::GetThrusterMax0(THRUSTER_HANDLE th) const {
    SELF_OR(0);
    Thruster* t = Own<Thruster>(v, th, Kind::kThruster);
    return t ? t->maxth0 : 0;
}
void VESSEL::SetThrusterLevel(THRUSTER_HANDLE th, double level) const {
    SELF;
    Thruster* t = Own<Thruster>(v, th, Kind::kThruster);
    // Limited to 0..1: 1.4 is stored as 1 and -0.2 as 0. A non-finite level changes nothing.
    if (t && Finite(level)) t->level = std::max(0.0, std::min(1.0, level));
}
double VESSEL::GetThrusterLevel(THRUSTER_HANDLE th) const {
    SELF_OR(0);
    Thruster* t = Own<Thruster>(v, th, Kind::kThruster);
    return t ? t->level : 0;
}
void VESSEL::IncThrusterLevel(THRUSTER_HANDLE th, double dlevel) const {
    SELF;
    Thruster* t = Own<Thruster>(v, th, Kind::kThruster);
    // The limit is applied by SetThrusterLevel, so 0.9 plus 0.3 ends at 1.
    if (t && Finite(dlevel)) SetThrusterLevel(th, t->level + dlevel);
}

namespace {
ThrusterGroup* GroupOf(Vessel* v, THGROUP_TYPE type) {
    // Callers can pass any number as the type, so it is checked as an int before it indexes the
    // fixed set of groups.
    int i = static_cast<int>(type);
    if (i < 0 || i >= kGroupTypes) return nullptr;
    return &v->groups[i];
}
}  // namespace

THGROUP_HANDLE VESSEL::CreateThrusterGroup(THRUSTER_HANDLE* th, int n, THGROUP_TYPE type) const {
    SELF_OR(nullptr);
    ThrusterGroup* g = GroupOf(v, type);
    // n = 0 is allowed, with or without an array, and makes a group that exists but is empty.
    if (!g || n < 0 || (n > 0 && !th)) return nullptr;
    g->thrusters.clear();
    // Handles that are not this vessel's thrusters are skipped, so the group may end up smaller
    // than n. A handle listed twice is added twice.
    for (int i = 0; i < n; ++i)
        if (Thruster* t = Own<Thruster>(v, th[i], Kind::kThruster)) g->thrusters.push_back(t);
    g->exists = true;
    Unregister(g);   // a group made again is a new group
    return Register(g, Kind::kGroup);
}
bool VESSEL::DelThrusterGroup(THGROUP_TYPE type, bool delth) const {
    SELF_OR(false);
    ThrusterGroup* g = GroupOf(v, type);
    if (!g || !g->exists) return false;
    // Handles are gathered instead of pointers, because a thruster listed twice is already freed
    // when its second entry comes up. The fresh lookup below then finds nothing and skips it.
    std::vector<THRUSTER_HANDLE> members;
    for (Thruster* t : g->thrusters) members.push_back(t->handle);
    g->thrusters.clear();
    g->exists = false;
    Unregister(g);
    if (delth)
        for (THRUSTER_HANDLE h : members)
            if (Thruster* t = Own<Thruster>(v, h, Kind::kThruster)) RemoveThruster(v, t);
    return true;
}
THGROUP_HANDLE VESSEL::GetThrusterGroupHandle(THGROUP_TYPE type) const {
    SELF_OR(nullptr);
    ThrusterGroup* g = GroupOf(v, type);
    return g && g->exists ? g->handle : nullptr;
}
DWORD VESSEL::GetGroupThrusterCount(THGROUP_TYPE type) const {
    SELF_OR(0);
    ThrusterGroup* g = GroupOf(v, type);
    return g && g->exists ? static_cast<DWORD>(g->thrusters.size()) : 0;
}
void VESSEL::SetThrusterGroupLevel(THGROUP_TYPE type, double level) const {
    SELF;
    ThrusterGroup* g = GroupOf(v, type);
    if (!g || !g->exists || !Finite(level)) return;
    // Each member gets the same limited level, replacing any it had on its own.
    for (Thruster* t : g->thrusters) t->level = std::max(0.0, std::min(1.0, level));
}
double VESSEL::GetThrusterGroupLevel(THGROUP_TYPE type) const {
    SELF_OR(0);
    ThrusterGroup* g = GroupOf(v, type);
    // An empty group has no average; returning here avoids dividing by zero.
    if (!g || !g->exists || g->thrusters.empty()) return 0;
    double sum = 0;
    for (Thruster* t : g->thrusters) sum += t->level;
    // The plain mean, not weighted by thrust: levels 1 and 0.5 give 0.75.
    return sum / static_cast<double>(g->thrusters.size());
}

namespace {
UINT PushExhaust(Vessel* v, const Exhaust& e) {
    v->exhausts.push_back(e);
    return static_cast<UINT>(v->exhausts.size() - 1);
}
}  // namespace

UINT VESSEL::AddExhaust(THRUSTER_HANDLE th, double lscale, double wscale, SURFHANDLE tex) const {
    return AddExhaust(th, lscale, wscale, 0.0, tex);
}
UINT VESSEL::AddExhaust(THRUSTER_HANDLE th, double lscale, double wscale, double lofs, SURFHANDLE tex) const {
    SELF_OR(static_cast<UINT>(-1));
    Thruster* t = Own<Thruster>(v, th, Kind::kThruster);
    if (!t || !Finite(lscale) || !Finite(wscale) || !Finite(lofs)) return static_cast<UINT>(-1);
    Exhaust e;
    e.thruster = t;
    e.lscale = lscale;
    e.wscale = wscale;
    e.lofs = lofs;
    // Position and direction are copied from the thruster as it is now. The direction is reversed,
    // since the plume leaves against the thrust. has_pos is not set, which marks the position as
    // the thruster's own.
    e.pos = t->pos;
    e.dir = -t->dir;
    e.tex = tex;
    return PushExhaust(v, e);
}
UINT VESSEL::AddExhaust(THRUSTER_HANDLE th, double lscale, double wscale, const VECTOR3& pos, const VECTOR3& dir,
                        SURFHANDLE tex) const {
    SELF_OR(static_cast<UINT>(-1));
    Thruster* t = Own<Thruster>(v, th, Kind::kThruster);
    if (!t || !Finite(lscale) || !Finite(wscale) || !Finite(pos) || !Finite(dir)) return static_cast<UINT>(-1);
    Exhaust e;
    e.thruster = t;
    e.lscale = lscale;
    e.wscale = wscale;
    // Records that the caller chose the position. The direction is used as given, without
    // reversing it.
    e.has_pos = true;
    e.pos = pos;
    e.dir = dir;
    e.tex = tex;
    return PushExhaust(v, e);
}
UINT VESSEL::AddExhaust(EXHAUSTSPEC* es) const {
    SELF_OR(static_cast<UINT>(-1));
    if (!es) return static_cast<UINT>(-1);
    Thruster* t = Own<Thruster>(v, es->th, Kind::kThruster);
    // lpos and ldir are optional, so each is tested for null before its value is checked.
    if (!t || !Finite(es->lsize) || !Finite(es->wsize) || !Finite(es->lofs) || (es->lpos && !Finite(*es->lpos)) ||
        (es->ldir && !Finite(*es->ldir)))
        return static_cast<UINT>(-1);
    Exhaust e;
    e.thruster = t;
    e.lscale = es->lsize;
    e.wscale = es->wsize;
    e.lofs = es->lofs;
    // Follows lpos alone: a given direction without a position still counts as the thruster's
    // place.
    e.has_pos = es->lpos != nullptr;
    e.pos = es->lpos ? *es->lpos : t->pos;
    // A given direction is taken as it is; only the fallback to the thruster's direction is
    // reversed.
    e.dir = es->ldir ? *es->ldir : -t->dir;
    e.tex = es->tex;
    return PushExhaust(v, e);
}

// ----- attachments ---------------------------------------------------------------------------

namespace {
Attachment* OwnPoint(Vessel* v, ATTACHMENTHANDLE h) { return Own<Attachment>(v, h, Kind::kAttachment); }
}  // namespace

ATTACHMENTHANDLE VESSEL::CreateAttachment(bool toparent, const VECTOR3& pos, const VECTOR3& dir, const VECTOR3& rot,
                                          const char* id, bool loose) const {
    SELF_OR(nullptr);
    if (!Finite(pos) || !Finite(dir) || !Finite(rot)) return nullptr;
    auto a = std::make_unique<Attachment>();
    a->owner = v;
    // True for a point by which this vessel hangs on a parent, false for one that holds a child.
    // It also chooses the list, so it must not change later.
    a->toparent = toparent;
    a->pos = pos;
    a->dir = dir;
    a->rot = rot;
    // Null becomes empty, and at most eight characters are kept: "GRAPPLE_01" is stored as
    // "GRAPPLE_".
    a->id = std::string(id ? id : "").substr(0, 8);
    a->loose = loose;
    Attachment* raw = a.get();
    (toparent ? v->parent_points : v->child_points).push_back(std::move(a));
    return Register(raw, Kind::kAttachment);
}

bool VESSEL::DelAttachment(ATTACHMENTHANDLE h) const {
    SELF_OR(false);
    Attachment* a = OwnPoint(v, h);
    if (!a) return false;
    // Detach wants the parent's side of the pair, which is the peer when this point leads to a
    // parent. It must run before the erase, as the other point still refers to this one. The
    // vessels part with zero velocity.
    if (a->peer) Detach(a->toparent ? a->peer : a, 0);
    // Picked while a still exists, since toparent is read from it.
    auto& list = a->toparent ? v->parent_points : v->child_points;
    Unregister(a);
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
        // The parent's point, whichever side was changed. The child is placed first and then the
        // vessels it holds in turn, because their places follow from its own.
        Attachment* pp = a->toparent ? a->peer : a;
        PlaceChild(pp);
        PlaceChildren(pp->peer->owner);
    }
}

void VESSEL::GetAttachmentParams(ATTACHMENTHANDLE h, VECTOR3& pos, VECTOR3& dir, VECTOR3& rot) const {
    SELF;
    Attachment* a = OwnPoint(v, h);
    if (!a) return;
    pos = a->pos;
    dir = a->dir;
    rot = a->rot;
}

const char* VESSEL::GetAttachmentId(ATTACHMENTHANDLE h) const {
    SELF_OR("");
    Attachment* a = OwnPoint(v, h);
    // Points into the attachment's own string, so it ends with the attachment.
    return a ? a->id.c_str() : "";
}

OBJHANDLE VESSEL::GetAttachmentStatus(ATTACHMENTHANDLE h) const {
    SELF_OR(nullptr);
    Attachment* a = OwnPoint(v, h);
    // The vessel on the other side, parent or child alike; null for a free point or an unknown
    // handle.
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
    // The index counts within the point's own list, so a parent point and a child point can both
    // be 0. Deleting an earlier point shifts it down.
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
    // A vessel or point that is not found is not refused here; it goes to Attach as null, and that
    // call's result is returned.
    Vessel* c = AsVessel(child);
    Attachment* pp = OwnPoint(v, attachment);
    Attachment* cp = c ? Own<Attachment>(c, child_attachment, Kind::kAttachment) : nullptr;
    return Attach(v, pp, c, cp);
}

bool VESSEL::DetachChild(ATTACHMENTHANDLE attachment, double vel) const {
    SELF_OR(false);
    Attachment* pp = OwnPoint(v, attachment);
    // Works only from the holding side: a point that leads to a parent is refused, so a held
    // vessel can't release itself this way.
    if (!pp || pp->toparent || !pp->peer || !Finite(vel)) return false;
    Detach(pp, vel);
    return true;
}

// ----- docking ports -------------------------------------------------------------------------

DOCKHANDLE VESSEL::CreateDock(const VECTOR3& pos, const VECTOR3& dir, const VECTOR3& rot) const {
    SELF_OR(nullptr);
    if (!Finite(pos) || !Finite(dir) || !Finite(rot)) return nullptr;
    auto d = std::make_unique<Dock>();
    d->owner = v;
    d->pos = pos;
    d->dir = dir;
    d->rot = rot;
    Dock* raw = d.get();
    v->docks.push_back(std::move(d));
    // The port keeps its address when the list grows, as the list owns it through a unique_ptr,
    // and raw stays good after the move.
    return Register(raw, Kind::kDock);
}
UINT VESSEL::DockCount() const {
    SELF_OR(0);
    return static_cast<UINT>(v->docks.size());
}
DOCKHANDLE VESSEL::GetDockHandle(UINT n) const {
    SELF_OR(nullptr);
    return n < v->docks.size() ? v->docks[n]->handle : nullptr;
}
void VESSEL::GetDockParams(DOCKHANDLE dock, VECTOR3& pos, VECTOR3& dir, VECTOR3& rot) const {
    SELF;
    Dock* d = Own<Dock>(v, dock, Kind::kDock);
    if (!d) return;
    pos = d->pos;
    dir = d->dir;
    rot = d->rot;
}
// Ports are described but never joined through this interface, so the answer is null for every
// port.
OBJHANDLE VESSEL::GetDockStatus(DOCKHANDLE) const { return nullptr; }

// ----- lights --------------------------------------------------------------------------------

void VESSEL::AddBeacon(BEACONLIGHTSPEC* bs) const {
    SELF;
    // The list keeps the caller's pointer and not a copy, so the spec must stay alive until
    // DelBeacon or ClearBeacons, or the vessel's end. Adding the same spec twice has no further
    // effect.
    if (bs && std::find(v->beacons.begin(), v->beacons.end(), bs) == v->beacons.end()) v->beacons.push_back(bs);
}
bool VESSEL::DelBeacon(BEACONLIGHTSPEC* bs) const {
    SELF_OR(false);
    // Compared by address; a different spec with equal contents is not found.
    auto it = std::find(v->beacons.begin(), v->beacons.end(), bs);
    if (it == v->beacons.end()) return false;
    v->beacons.erase(it);
    return true;
}
void VESSEL::ClearBeacons() const {
    SELF;
    v->beacons.clear();
}
LightEmitter* VESSEL::AddPointLight(const VECTOR3& pos, double range, double att0, double att1, double att2,
                                    COLOUR4 diffuse, COLOUR4 specular, COLOUR4 ambient) const {
    SELF_OR(nullptr);
    if (!Finite(pos) || !Finite(range) || !Finite(att0) || !Finite(att1) || !Finite(att2)) return nullptr;
    v->lights.push_back(std::make_unique<PointLight>(pos, range, att0, att1, att2, diffuse, specular, ambient));
    // The vessel owns the light and the caller only borrows it, so it must not be deleted. Its
    // address stays the same as the list grows.
    return v->lights.back().get();
}
LightEmitter* VESSEL::AddSpotLight(const VECTOR3& pos, const VECTOR3& dir, double range, double att0, double att1,
                                   double att2, double umbra, double penumbra, COLOUR4 diffuse, COLOUR4 specular,
                                   COLOUR4 ambient) const {
    SELF_OR(nullptr);
    if (!Finite(pos) || !Finite(dir) || !Finite(range) || !Finite(att0) || !Finite(att1) || !Finite(att2) ||
        !Finite(umbra) || !Finite(penumbra))
        return nullptr;
    v->lights.push_back(
        std::make_unique<SpotLight>(pos, dir, range, att0, att1, att2, umbra, penumbra, diffuse, specular, ambient));
    return v->lights.back().get();
}
DWORD VESSEL::LightEmitterCount() const {
    SELF_OR(0);
    return static_cast<DWORD>(v->lights.size());
}
LightEmitter* VESSEL::GetLightEmitter(DWORD i) const {
    SELF_OR(nullptr);
    return i < v->lights.size() ? v->lights[i].get() : nullptr;
}

// ----- state and frames ----------------------------------------------------------------------

void VESSEL::GetGlobalPos(VECTOR3& pos) const {
    SELF;
    pos = v->pos;
}
void VESSEL::GetGlobalVel(VECTOR3& vel) const {
    SELF;
    vel = v->vel;
}
void VESSEL::GetRelativePos(OBJHANDLE hRef, VECTOR3& pos) const {
    SELF;
    VECTOR3 ref;
    // An unknown reference counts as the origin, so the result is then the global position. The
    // velocity below behaves alike with zero.
    oapiGetGlobalPos(hRef, &ref);
    pos = v->pos - ref;
}
void VESSEL::GetRelativeVel(OBJHANDLE hRef, VECTOR3& vel) const {
    SELF;
    VECTOR3 ref;
    oapiGetGlobalVel(hRef, &ref);
    vel = v->vel - ref;
}
void VESSEL::GetRotationMatrix(MATRIX3& R) const {
    SELF;
    R = v->R;
}
void VESSEL::SetRotationMatrix(const MATRIX3& R) const {
    SELF;
    // All nine elements are checked before the matrix is replaced. Whether it is a proper rotation
    // is not checked, though Global2Local depends on that.
    for (double d : R.data)
        if (!Finite(d)) return;
    v->R = R;
    // Held vessels take their places from this one, so they must be turned with it at once.
    PlaceChildren(v);
}
void VESSEL::GetAngularVel(VECTOR3& avel) const {
    SELF;
    avel = v->avel;
}
void VESSEL::SetAngularVel(const VECTOR3& avel) const {
    SELF;
    if (Finite(avel)) v->avel = avel;
}
void VESSEL::Global2Local(const VECTOR3& glob, VECTOR3& loc) const {
    SELF;
    // The reverse of Local2Global: the offset comes off first, then the transposed matrix, which
    // for a rotation is its inverse. Unturned at (10, 0, 0), the global point (12, 0, 0) becomes
    // (2, 0, 0).
    loc = tmul(v->R, glob - v->pos);
}
void VESSEL::Local2Global(const VECTOR3& loc, VECTOR3& glob) const {
    SELF;
    glob = mul(v->R, loc) + v->pos;
}
void VESSEL::GlobalRot(const VECTOR3& rloc, VECTOR3& rglob) const {
    SELF;
    // For directions: the vessel's position is left out, unlike in Local2Global.
    rglob = mul(v->R, rloc);
}
void VESSEL::Local2Rel(const VECTOR3& loc, VECTOR3& rel) const {
    SELF;
    rel = mul(v->R, loc) + v->pos;   // the Earth, the reference body, is at the global origin
}
OBJHANDLE VESSEL::GetSurfaceRef() const { return AsVessel(vessel_) ? Earth()->handle : nullptr; }
OBJHANDLE VESSEL::GetGravityRef() const { return AsVessel(vessel_) ? Earth()->handle : nullptr; }

void VESSEL::GetStatus(VESSELSTATUS& status) const {
    // Cleared before the vessel is looked up, so the caller gets zeros and not old contents when
    // it is gone.
    std::memset(&status, 0, sizeof status);
    SELF;
    status.rbody = Earth()->handle;
    status.rpos = v->pos;
    status.rvel = v->vel;
    status.vrot = v->avel;
    status.arot = MatrixToEuler(v->R);
    status.status = v->status;
    // Only the first tank counts, as a fraction: 30 of 120 gives 0.25. An absent tank or a zero
    // capacity leaves 0 and avoids the division.
    if (!v->tanks.empty() && v->tanks[0]->maxmass > 0) status.fuel = v->tanks[0]->mass / v->tanks[0]->maxmass;
    // Main and retro share one signed number: main 0.2 and retro 0.7 give -0.5.
    status.eng_main = GetThrusterGroupLevel(THGROUP_MAIN) - GetThrusterGroupLevel(THGROUP_RETRO);
    status.eng_hovr = GetThrusterGroupLevel(THGROUP_HOVER);
}

void VESSEL::GetStatusEx(void* status) const {
    SELF;
    VESSELSTATUS2* vs = static_cast<VESSELSTATUS2*>(status);
    // The caller must set version to 2 before the call, since it tells which layout is to be
    // filled.
    if (!vs || vs->version != 2) return;
    FillStatus2(v, vs);
}

void VESSEL::DefSetState(const VESSELSTATUS* status) const {
    SELF;
    if (!status) return;
    // Lifts the older form into version 2, as ApplyState takes no other. The remaining fields are
    // zero, and the old fuel and engine values are not applied.
    VESSELSTATUS2 vs{};
    vs.version = 2;
    vs.rbody = status->rbody;
    vs.rpos = status->rpos;
    vs.rvel = status->rvel;
    vs.vrot = status->vrot;
    vs.arot = status->arot;
    vs.status = status->status;
    ApplyState(v, &vs);
}

void VESSEL::DefSetStateEx(const void* status) const {
    SELF;
    const VESSELSTATUS2* vs = static_cast<const VESSELSTATUS2*>(status);
    // Null or another version is ignored without a warning.
    if (vs && vs->version == 2) ApplyState(v, vs);
}

void VESSEL::ParseScenarioLine(char* line, VESSELSTATUS*) const {
    SELF;
    // The older form of the parser understands no line; it reports each one and leaves the status
    // alone.
    Warn(v->name, 0, std::string("line not understood: ") + (line ? line : ""));
}

void VESSEL::ParseScenarioLineEx(char* line, void* status) const {
    SELF;
    LoadState* ls = CurrentLoad();
    if (!line) return;
    // The status must be the very load now in progress, and for this vessel. Comparing addresses
    // settles that before anything is read through the caller's untyped pointer.
    if (!ls || ls != status || ls->vessel != v) {
        Warn(v->name, 0, std::string("line outside a scenario load: ") + line);
        return;
    }
    // Passes ls and not status: both are the same address by now, but only ls has the type.
    ParseStandardLine(line, ls);
}
