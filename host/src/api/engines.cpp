// Engines: the main, retro and hover engines as their thruster groups, the default tank and
// isp, and the thrusters' own parameters.
#include "api/self.h"

#include <algorithm>

#include "world/motion.h"

namespace {

// ENGINE_MAIN, ENGINE_RETRO and ENGINE_HOVER are the groups THGROUP_MAIN, _RETRO and _HOVER;
// ENGINE_ATTITUDE has no group of its own and gives null.
ThrusterGroup* EngineGroup(Vessel* v, ENGINETYPE eng) {
    switch (eng) {
        case ENGINE_MAIN: return &v->groups[THGROUP_MAIN];
        case ENGINE_RETRO: return &v->groups[THGROUP_RETRO];
        case ENGINE_HOVER: return &v->groups[THGROUP_HOVER];
        default: return nullptr;
    }
}
// Every value other than retro and hover comes out as THGROUP_MAIN, ENGINE_ATTITUDE included, so
// callers must test IsEngine first or they would drive the main engine by mistake.
THGROUP_TYPE EngineGroupType(ENGINETYPE eng) {
    return eng == ENGINE_RETRO ? THGROUP_RETRO : eng == ENGINE_HOVER ? THGROUP_HOVER : THGROUP_MAIN;
}
bool IsEngine(ENGINETYPE eng) { return eng == ENGINE_MAIN || eng == ENGINE_RETRO || eng == ENGINE_HOVER; }

// The tank chosen with SetDefaultPropellantResource wins; without one the first tank in v->tanks
// serves. A vessel with no tanks gives null, which each caller has to allow for.
Tank* DefaultTank(const Vessel* v) {
    if (v->default_tank) return v->default_tank;
    return v->tanks.empty() ? nullptr : v->tanks.front().get();
}

// The propellant a tank gives its thrusters now (kg/s).
double Flow(const Vessel* v, const Tank* tank) {
    // Thrusters may keep a level above zero after their tank has run dry, so an empty tank must
    // report no flow whatever the levels say. A null tank gives 0 too, which lets callers pass on
    // a failed lookup unchecked.
    if (!tank || !(tank->mass > 0)) return 0;
    double flow = 0;
    // Thrusters do not all draw on one tank: those fed by another tank, or by none, are left out
    // of the sum.
    for (const auto& t : v->thrusters)
        if (t->tank == tank && t->level > 0) flow += FlowOf(*t);
    return flow;
}

}  // namespace

void VESSEL::SetEngineLevel(ENGINETYPE eng, double level) const {
    if (IsEngine(eng)) SetThrusterGroupLevel(EngineGroupType(eng), level);
}
// An engine without a group reads as level 0, and setting its level does nothing.
double VESSEL::GetEngineLevel(ENGINETYPE eng) const {
    return IsEngine(eng) ? GetThrusterGroupLevel(EngineGroupType(eng)) : 0;
}
void VESSEL::IncEngineLevel(ENGINETYPE eng, double dlevel) const {
    if (IsEngine(eng)) IncThrusterGroupLevel(EngineGroupType(eng), dlevel);
}
// The engine's maximum thrust is its thrusters' summed; setting it shares it out evenly.
void VESSEL::SetMaxThrust(ENGINETYPE eng, double th) const {
    SELF;
    ThrusterGroup* g = EngineGroup(v, eng);
    // An empty group would make the division below divide by zero. A negative or non-finite thrust
    // leaves all the ratings as they were.
    if (!g || !g->exists || g->thrusters.empty() || !Finite(th) || th < 0) return;
    // Earlier differences between the thrusters are lost: 3000 over four thrusters rates each at
    // 750, and GetMaxThrust then sums them back to 3000.
    for (Thruster* t : g->thrusters) t->maxth0 = th / static_cast<double>(g->thrusters.size());
}
double VESSEL::GetMaxThrust(ENGINETYPE eng) const {
    SELF_OR(0);
    ThrusterGroup* g = EngineGroup(v, eng);
    if (!g || !g->exists) return 0;
    double sum = 0;
    // Ratings are summed, not current output, so the result does not depend on the engine's level.
    for (Thruster* t : g->thrusters) sum += t->maxth0;
    return sum;
}
void VESSEL::SetISP(double isp) const {
    SELF;
    // This value stands in for any thruster whose own isp0 is 0, so changing it changes what
    // GetThrusterIsp reports for those thrusters at once.
    if (Finite(isp) && isp >= 0) v->default_isp = isp;
}
double VESSEL::GetISP() const {
    SELF_OR(0);
    return v->default_isp;
}

void VESSEL::SetDefaultPropellantResource(PROPELLANT_HANDLE ph) const {
    SELF;
    Tank* t = Own<Tank>(v, ph, Kind::kTank);
    // A handle that is not null but finds no tank leaves the present default alone; otherwise a
    // stale handle would silently switch the vessel to its first tank.
    if (t || !ph) v->default_tank = t;   // null goes back to the first tank
}
double VESSEL::GetFuelMass() const {
    SELF_OR(0);
    Tank* t = DefaultTank(v);
    return t ? t->mass : 0;
}
void VESSEL::SetFuelMass(double m) const {
    SELF;
    // The change goes through SetPropellantMass by handle, so the default tank follows the same
    // path as any other and m is not checked here.
    if (Tank* t = DefaultTank(v)) SetPropellantMass(t->handle, m);
}
double VESSEL::GetMaxFuelMass() const {
    SELF_OR(0);
    Tank* t = DefaultTank(v);
    return t ? t->maxmass : 0;
}
void VESSEL::SetMaxFuelMass(double m) const {
    SELF;
    if (Tank* t = DefaultTank(v)) SetPropellantMaxMass(t->handle, m);
}
double VESSEL::GetFuelRate() const {
    SELF_OR(0);
    return Flow(v, DefaultTank(v));
}
double VESSEL::GetPropellantFlowrate(PROPELLANT_HANDLE ph) const {
    SELF_OR(0);
    // An unknown handle gives a null tank, for which Flow returns 0.
    return Flow(v, Own<Tank>(v, ph, Kind::kTank));
}
double VESSEL::GetPropellantEfficiency(PROPELLANT_HANDLE ph) const {
    SELF_OR(0);
    Tank* t = Own<Tank>(v, ph, Kind::kTank);
    return t ? t->efficiency : 0;
}
void VESSEL::SetPropellantEfficiency(PROPELLANT_HANDLE ph, double efficiency) const {
    SELF;
    Tank* t = Own<Tank>(v, ph, Kind::kTank);
    // Zero is refused here, unlike for an isp, where 0 has a meaning of its own.
    if (t && Finite(efficiency) && efficiency > 0) t->efficiency = efficiency;
}

// ----- a thruster's parameters ---------------------------------------------------------------

#define THRUSTER_OR(ret)                                 \
    SELF_OR(ret);                                        \
    Thruster* t = Own<Thruster>(v, th, Kind::kThruster); \
    if (!t) return ret
// Both macros expect a handle parameter named th and leave v and t declared for the body. They
// expand to several statements and end in an open return, so they belong at the top of a function
// with a semicolon after them, never under an if.
#define THRUSTER                                         \
    SELF;                                                \
    Thruster* t = Own<Thruster>(v, th, Kind::kThruster); \
    if (!t) return

void VESSEL::SetThrusterMax0(THRUSTER_HANDLE th, double maxth0) const {
    THRUSTER;
    if (Finite(maxth0) && maxth0 >= 0) t->maxth0 = maxth0;
}
// In vacuum, as everywhere here, the thrust is the vacuum rating.
double VESSEL::GetThrusterMax(THRUSTER_HANDLE th) const {
    THRUSTER_OR(0);
    return t->maxth0;
}
void VESSEL::SetThrusterIsp(THRUSTER_HANDLE th, double isp) const {
    THRUSTER;
    // An isp of 0 is accepted and hands the thruster back to the vessel's default. The reference
    // values isp_ref and p_ref stay as they were.
    if (Finite(isp) && isp >= 0) t->isp0 = isp;
}
void VESSEL::SetThrusterIsp(THRUSTER_HANDLE th, double isp0, double isp_ref, double p_ref) const {
    THRUSTER;
    // The three values are taken together or not at all, so a bad one cannot leave a half-changed
    // set.
    if (!Finite(isp0) || !Finite(isp_ref) || !Finite(p_ref) || isp0 < 0) return;
    t->isp0 = isp0;
    t->isp_ref = isp_ref;
    t->p_ref = p_ref;
}
double VESSEL::GetThrusterIsp(THRUSTER_HANDLE th) const {
    THRUSTER_OR(0);
    // With isp0 at 0 and a default_isp of 3000 this returns 3000; with isp0 at 4000 it returns
    // 4000.
    return t->isp0 > 0 ? t->isp0 : v->default_isp;
}
double VESSEL::GetThrusterIsp0(THRUSTER_HANDLE th) const {
    THRUSTER_OR(0);
    return t->isp0 > 0 ? t->isp0 : v->default_isp;
}
void VESSEL::SetThrusterDir(THRUSTER_HANDLE th, const VECTOR3& dir) const {
    THRUSTER;
    // The direction is kept at the length given. GetThrusterMoment scales it to a unit vector when
    // it is used, so the length does not affect the force.
    if (Finite(dir)) t->dir = dir;
}
void VESSEL::GetThrusterDir(THRUSTER_HANDLE th, VECTOR3& dir) const {
    THRUSTER;
    dir = t->dir;
}
void VESSEL::SetThrusterRef(THRUSTER_HANDLE th, const VECTOR3& pos) const {
    THRUSTER;
    if (Finite(pos)) t->pos = pos;
}
void VESSEL::GetThrusterRef(THRUSTER_HANDLE th, VECTOR3& pos) const {
    THRUSTER;
    pos = t->pos;
}
// The force and torque the thruster gives at its level now (vessel frame).
void VESSEL::GetThrusterMoment(THRUSTER_HANDLE th, VECTOR3& F, VECTOR3& T) const {
    THRUSTER;
    const bool burns = t->level > 0 && t->tank && t->tank->mass > 0;
    // A zero direction cannot be normalised; it is kept as zero and so gives no force.
    const VECTOR3 d = length(t->dir) > 0 ? unit(t->dir) : t->dir;
    // A rating of 2000 at level 0.5 along (0, 0, 2) gives the force (0, 0, 1000).
    F = burns ? d * (t->maxth0 * t->level) : _V(0, 0, 0);
    T = crossp(t->pos, F);
}
// A level for the coming frame only: afterwards the thruster goes back to its own level.
void VESSEL::SetThrusterLevel_SingleStep(THRUSTER_HANDLE th, double level) const {
    THRUSTER;
    if (!Finite(level)) return;
    // A negative held_level means that nothing is held. Only the first call saves the thruster's
    // own level: after 0.2 is overridden with 0.8 and then with 1, the held value is still 0.2,
    // not 0.8.
    if (t->held_level < 0) t->held_level = t->level;
    t->level = std::max(0.0, std::min(1.0, level));
}
void VESSEL::IncThrusterLevel_SingleStep(THRUSTER_HANDLE th, double dlevel) const {
    THRUSTER;
    // The step is added to the level in force now, which may itself be a single-step one, so calls
    // add up: from 0.2, two steps of 0.3 reach 0.8. The sum is clamped to 0..1 by the call.
    if (Finite(dlevel)) SetThrusterLevel_SingleStep(th, t->level + dlevel);
}
