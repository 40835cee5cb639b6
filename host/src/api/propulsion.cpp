// Propulsion: propellant resources, thrusters, thruster groups and exhaust flames.
#include "api/self.h"

#include <algorithm>
#include <memory>

#include "world/motion.h"

// ----- propellant ----------------------------------------------------------------------------

PROPELLANT_HANDLE VESSEL::CreatePropellantResource(double maxmass, double mass, double efficiency) const {
    SELF_OR(nullptr);
    // AddTank can refuse with null, and the caller then gets a null handle.
    Tank* t = AddTank(v, maxmass, mass, efficiency);
    return t ? t->handle : nullptr;
}

void VESSEL::DelPropellantResource(PROPELLANT_HANDLE& ph) const {
    SELF;
    Tank* t = Own<Tank>(v, ph, Kind::kTank);
    if (!t) return;
    // Thrusters hold plain pointers to their tank, so each one fed by this tank is cut off and
    // shut down before the record is freed. The default tank pointer below is cleared for the same
    // reason.
    for (auto& th : v->thrusters)
        if (th->tank == t) {
            th->tank = nullptr;
            th->level = 0;
        }
    if (v->default_tank == t) v->default_tank = nullptr;
    Unregister(t);
    v->tanks.erase(std::find_if(v->tanks.begin(), v->tanks.end(), [t](const auto& p) { return p.get() == t; }));
    // The handle came in by reference, so the caller's own variable is cleared too. On an early
    // return it keeps its value.
    ph = nullptr;
}

void VESSEL::ClearPropellantResources() const {
    SELF;
    while (!v->tanks.empty()) {
        // A copy of the handle is needed, since DelPropellantResource takes a reference and nulls
        // it. Each pass removes the last tank, which is what ends the loop.
        PROPELLANT_HANDLE h = v->tanks.back()->handle;
        DelPropellantResource(h);
    }
}

PROPELLANT_HANDLE VESSEL::GetPropellantHandleByIndex(DWORD idx) const {
    SELF_OR(nullptr);
    // The index is a place in the list, so deleting a tank moves each later one down by one. Past
    // the end the answer is null.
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
    // The mass is kept between empty and full: with a maximum of 500, a request for 620 gives 500
    // and one for -5 gives 0. A non-finite mass leaves the tank as it was.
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
    if (t && Finite(maxmass) && maxmass >= 0) {
        t->maxmass = maxmass;
        // Keeps mass within the new maximum. With 400 in the tank, a maximum of 300 cuts the mass
        // to 300, while one of 800 leaves it at 400.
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
    // A thruster only ever draws propellant: a negative maximum thrust (which would fill its
    // tank) is taken as none.
    t->maxth0 = std::max(0.0, maxth0);
    // An hp that names no tank of this vessel does not fail the call: the thruster is made without
    // a tank, and SetThrusterResource can connect one later.
    t->tank = Own<Tank>(v, hp, Kind::kTank);
    t->isp0 = isp0;
    t->isp_ref = isp_ref;
    t->p_ref = p_ref;
    Thruster* raw = t.get();
    v->thrusters.push_back(std::move(t));
    // Restate follows a change to the thruster list, here and in RemoveThruster, just as it
    // follows a change of inertia or spin.
    Restate(v);
    return Register(raw, Kind::kThruster);
}

namespace {
// Takes a thruster out of everything on the vessel that points to it, then frees it. Groups and
// exhausts hold plain pointers, so they must be cleaned before the erase near the end; after that
// th is dangling. A group that loses its last member this way still exists, with a level of 0.
void RemoveThruster(Vessel* v, Thruster* th) {
    for (auto& g : v->groups) g.thrusters.erase(std::remove(g.thrusters.begin(), g.thrusters.end(), th), g.thrusters.end());
    for (auto& g : v->user_groups)
        g->thrusters.erase(std::remove(g->thrusters.begin(), g->thrusters.end(), th), g->thrusters.end());
    // A thruster may carry several exhausts, and all of them go with it. Exhausts later in the
    // list move down to close the gap.
    v->exhausts.erase(std::remove_if(v->exhausts.begin(), v->exhausts.end(),
                                     [th](const Exhaust& e) { return e.thruster == th; }),
                      v->exhausts.end());
    Unregister(th);
    v->thrusters.erase(std::find_if(v->thrusters.begin(), v->thrusters.end(), [th](const auto& p) { return p.get() == th; }));
    Restate(v);
}
}  // namespace

bool VESSEL::DelThruster(THRUSTER_HANDLE& th) const {
    SELF_OR(false);
    Thruster* t = Own<Thruster>(v, th, Kind::kThruster);
    if (!t) return false;
    RemoveThruster(v, t);
    // Clears the caller's variable, which came in by reference. It is touched only when a thruster
    // was really removed.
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
    return t && t->tank ? t->tank->handle : nullptr;
}
void VESSEL::SetThrusterResource(THRUSTER_HANDLE th, PROPELLANT_HANDLE ph) const {
    SELF;
    Thruster* t = Own<Thruster>(v, th, Kind::kThruster);
    if (!t) return;
    Tank* tank = Own<Tank>(v, ph, Kind::kTank);
    if (ph && !tank) return;   // a stale or foreign tank changes nothing; null disconnects
    t->tank = tank;
    // Without a tank the thruster is shut down, as DelPropellantResource does for the thrusters it
    // cuts off.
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
    if (!t || !Finite(level)) return;
    // Levels are fractions of full thrust and stay in 0 to 1, so 1.4 becomes 1 and -0.2 becomes 0.
    t->level = std::max(0.0, std::min(1.0, level));
    t->held_level = -1;   // its own level from now on
}
double VESSEL::GetThrusterLevel(THRUSTER_HANDLE th) const {
    SELF_OR(0);
    Thruster* t = Own<Thruster>(v, th, Kind::kThruster);
    return t ? t->level : 0;
}
void VESSEL::IncThrusterLevel(THRUSTER_HANDLE th, double dlevel) const {
    SELF;
    Thruster* t = Own<Thruster>(v, th, Kind::kThruster);
    // Goes through SetThrusterLevel for the limits and the reset of held_level: from 0.9, a step
    // of 0.3 asks for 1.2 and ends at 1.
    if (t && Finite(dlevel)) SetThrusterLevel(th, t->level + dlevel);
}

namespace {
// Finds the fixed slot of a built-in group type, or null for a type outside the table. The slot is
// there whether or not the group was ever made, so callers must also look at exists, directly or
// through Live.
ThrusterGroup* GroupOf(Vessel* v, THGROUP_TYPE type) {
    int i = static_cast<int>(type);
    if (i < 0 || i >= kGroupTypes) return nullptr;
    return &v->groups[i];
}
}  // namespace

// Makes a group from the caller's array. A built-in type has one slot per vessel, so making it
// again replaces its members; a user group gets a record of its own. With n at 0 the array may be
// null and the group starts empty.
THGROUP_HANDLE VESSEL::CreateThrusterGroup(THRUSTER_HANDLE* th, int n, THGROUP_TYPE type) const {
    SELF_OR(nullptr);
    if (n < 0 || (n > 0 && !th)) return nullptr;
    ThrusterGroup* g = nullptr;
    if (type == THGROUP_USER) {
        // A user group is a new group every time.
        v->user_groups.push_back(std::make_unique<ThrusterGroup>());
        // The list holds unique_ptrs, so this address stays good when the list grows. Register and
        // the handle depend on that.
        g = v->user_groups.back().get();
    } else {
        g = GroupOf(v, type);
    }
    // Only a built-in type outside the table gets here with null.
    if (!g) return nullptr;
    g->owner = v;
    g->type = type;
    g->thrusters.clear();
    // Handles that are not thrusters of this vessel are skipped without failing the call: three
    // handles with one stale give a group of two. Repeated handles are kept as repeated members.
    for (int i = 0; i < n; ++i)
        if (Thruster* t = Own<Thruster>(v, th[i], Kind::kThruster)) g->thrusters.push_back(t);
    g->exists = true;
    Unregister(g);   // a group made again is a new group
    return Register(g, Kind::kGroup);
}
namespace {
// Removes a group (a user group's record goes too) and, with delth, its thrusters.
bool RemoveGroup(Vessel* v, ThrusterGroup* g, bool delth) {
    // Refuses a null group and a built-in slot that holds no group at present, so deleting twice
    // returns false the second time.
    if (!g || !g->exists) return false;
    // The members are copied out as handles first: a user group's own list dies with its record
    // below, and RemoveThruster edits the group lists while it works.
    std::vector<THRUSTER_HANDLE> members;
    for (Thruster* t : g->thrusters) members.push_back(t->handle);
    g->thrusters.clear();
    g->exists = false;
    Unregister(g);
    // Only a user group's record is erased, and g must not be used after that. A built-in slot
    // stays in its table, empty and marked as not existing.
    if (g->type == THGROUP_USER)
        v->user_groups.erase(std::find_if(v->user_groups.begin(), v->user_groups.end(),
                                          [g](const auto& p) { return p.get() == g; }));
    // Each handle is looked up afresh, since a group can list one thruster twice and the first
    // removal has already destroyed the record.
    if (delth)
        for (THRUSTER_HANDLE h : members)
            if (Thruster* t = Own<Thruster>(v, h, Kind::kThruster)) RemoveThruster(v, t);
    return true;
}
}  // namespace

bool VESSEL::DelThrusterGroup(THGROUP_TYPE type, bool delth) const {
    SELF_OR(false);
    return RemoveGroup(v, GroupOf(v, type), delth);
}
bool VESSEL::DelThrusterGroup(THGROUP_HANDLE thg, bool delth) const {
    SELF_OR(false);
    return RemoveGroup(v, Own<ThrusterGroup>(v, thg, Kind::kGroup), delth);
}
THGROUP_HANDLE VESSEL::GetThrusterGroupHandle(THGROUP_TYPE type) const {
    SELF_OR(nullptr);
    ThrusterGroup* g = GroupOf(v, type);
    return g && g->exists ? g->handle : nullptr;
}
namespace {
// Folds "no such group" and "slot without a group" into null, so the helpers below need one test
// for both.
ThrusterGroup* Live(ThrusterGroup* g) { return g && g->exists ? g : nullptr; }
// Gives each member the same level, with the limits and the held_level reset of SetThrusterLevel.
void SetGroupLevel(ThrusterGroup* g, double level) {
    if (!Live(g) || !Finite(level)) return;
    for (Thruster* t : g->thrusters) {
        t->level = std::max(0.0, std::min(1.0, level));
        t->held_level = -1;
    }
}
// The level of a group is the plain mean of its members' levels, whatever their thrust: 1, 0.5 and
// 0 give 0.5. An empty group returns early with 0, which also avoids dividing by zero.
double GroupLevel(ThrusterGroup* g) {
    if (!Live(g) || g->thrusters.empty()) return 0;
    double sum = 0;
    for (Thruster* t : g->thrusters) sum += t->level;
    return sum / static_cast<double>(g->thrusters.size());
}
// Each member is limited on its own, so a step can narrow the gap between them: 0.9 and 0.5 raised
// by 0.2 become 1 and 0.7.
void IncGroupLevel(ThrusterGroup* g, double dlevel) {
    if (!Live(g) || !Finite(dlevel)) return;
    for (Thruster* t : g->thrusters) {
        t->level = std::max(0.0, std::min(1.0, t->level + dlevel));
        t->held_level = -1;
    }
}
// Each member's level raised by dlevel for the coming frame only.
void IncGroupLevelOnce(ThrusterGroup* g, double dlevel) {
    if (!Live(g) || !Finite(dlevel)) return;
    for (Thruster* t : g->thrusters) {
        // A negative held_level means nothing is held. Only the first call stores the level, so
        // repeated calls add up without losing the starting point: from 0.4, steps of 0.3 and 0.2
        // give a level of 0.9 with 0.4 still held.
        if (t->held_level < 0) t->held_level = t->level;
        t->level = std::max(0.0, std::min(1.0, t->level + dlevel));
    }
}
DWORD GroupCount(ThrusterGroup* g) { return Live(g) ? static_cast<DWORD>(g->thrusters.size()) : 0; }
THRUSTER_HANDLE GroupMember(ThrusterGroup* g, DWORD idx) {
    return Live(g) && idx < g->thrusters.size() ? g->thrusters[idx]->handle : nullptr;
}
}  // namespace

DWORD VESSEL::GetGroupThrusterCount(THGROUP_TYPE type) const {
    SELF_OR(0);
    return GroupCount(GroupOf(v, type));
}
DWORD VESSEL::GetGroupThrusterCount(THGROUP_HANDLE thg) const {
    SELF_OR(0);
    return GroupCount(Own<ThrusterGroup>(v, thg, Kind::kGroup));
}
THRUSTER_HANDLE VESSEL::GetGroupThruster(THGROUP_TYPE type, DWORD idx) const {
    SELF_OR(nullptr);
    return GroupMember(GroupOf(v, type), idx);
}
THRUSTER_HANDLE VESSEL::GetGroupThruster(THGROUP_HANDLE thg, DWORD idx) const {
    SELF_OR(nullptr);
    return GroupMember(Own<ThrusterGroup>(v, thg, Kind::kGroup), idx);
}
void VESSEL::SetThrusterGroupLevel(THGROUP_TYPE type, double level) const {
    SELF;
    SetGroupLevel(GroupOf(v, type), level);
}
void VESSEL::SetThrusterGroupLevel(THGROUP_HANDLE thg, double level) const {
    SELF;
    SetGroupLevel(Own<ThrusterGroup>(v, thg, Kind::kGroup), level);
}
double VESSEL::GetThrusterGroupLevel(THGROUP_TYPE type) const {
    SELF_OR(0);
    return GroupLevel(GroupOf(v, type));
}
double VESSEL::GetThrusterGroupLevel(THGROUP_HANDLE thg) const {
    SELF_OR(0);
    return GroupLevel(Own<ThrusterGroup>(v, thg, Kind::kGroup));
}
void VESSEL::IncThrusterGroupLevel(THGROUP_TYPE type, double dlevel) const {
    SELF;
    IncGroupLevel(GroupOf(v, type), dlevel);
}
void VESSEL::IncThrusterGroupLevel(THGROUP_HANDLE thg, double dlevel) const {
    SELF;
    IncGroupLevel(Own<ThrusterGroup>(v, thg, Kind::kGroup), dlevel);
}
void VESSEL::IncThrusterGroupLevel_SingleStep(THGROUP_TYPE type, double dlevel) const {
    SELF;
    IncGroupLevelOnce(GroupOf(v, type), dlevel);
}
void VESSEL::IncThrusterGroupLevel_SingleStep(THGROUP_HANDLE thg, double dlevel) const {
    SELF;
    IncGroupLevelOnce(Own<ThrusterGroup>(v, thg, Kind::kGroup), dlevel);
}
THGROUP_HANDLE VESSEL::GetUserThrusterGroupHandleByIndex(DWORD idx) const {
    SELF_OR(nullptr);
    // This index counts user groups alone; the built-in groups are reached by type.
    return idx < v->user_groups.size() ? v->user_groups[idx]->handle : nullptr;
}
DWORD VESSEL::GetUserThrusterGroupCount() const {
    SELF_OR(0);
    return static_cast<DWORD>(v->user_groups.size());
}

namespace {
// The number returned is the exhaust's place in the list, starting at 0. The AddExhaust forms
// report failure as the largest UINT, since 0 is a valid result.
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
    e.pos = t->pos;
    // The flame points against the thrust direction. Place and direction are copied from the
    // thruster now, and has_pos is left unset because the caller gave no position of its own.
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
    // The optional vectors are checked for finite values only when their pointers are set. One bad
    // value refuses the whole exhaust before anything is stored.
    if (!t || !Finite(es->lsize) || !Finite(es->wsize) || !Finite(es->lofs) || (es->lpos && !Finite(*es->lpos)) ||
        (es->ldir && !Finite(*es->ldir)))
        return static_cast<UINT>(-1);
    Exhaust e;
    e.thruster = t;
    e.lscale = es->lsize;
    e.wscale = es->wsize;
    e.lofs = es->lofs;
    e.has_pos = es->lpos != nullptr;
    // Position and direction fall back separately: a spec with lpos but no ldir gets its own place
    // and the reverse of the thruster's direction.
    e.pos = es->lpos ? *es->lpos : t->pos;
    e.dir = es->ldir ? *es->ldir : -t->dir;
    e.tex = es->tex;
    return PushExhaust(v, e);
}

// Every thruster group, then every thruster.
void VESSEL::ClearThrusterDefinitions() const {
    SELF;
    // Groups go first with delth false, so the thrusters are left to the loop below, which also
    // reaches those in no group. A type that has no group simply returns false.
    for (int g = 0; g < kGroupTypes; ++g) DelThrusterGroup(static_cast<THGROUP_TYPE>(g), false);
    while (!v->thrusters.empty()) {
        THRUSTER_HANDLE h = v->thrusters.back()->handle;
        DelThruster(h);
    }
}
void VESSEL::ClearExhaustRefs() const {
    SELF;
    // Only the flames go; the thrusters that carried them keep their levels and tanks.
    v->exhausts.clear();
}
