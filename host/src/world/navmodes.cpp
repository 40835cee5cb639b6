// Navigation modes, flown as the simulator flies them: by setting the levels of the vessel's
// attitude groups (hover group for hold altitude) every frame. The RCS and aerodynamic control
// modes, and the host's own flight keys.
#include "world/navmodes.h"

#include <algorithm>
#include <cmath>

#include "world/motion.h"
#include "world/vessels.h"
#include "world/world.h"

namespace fleet {
namespace detail {

namespace {

constexpr int Bit(int mode) { return 1 << (mode - 1); }
constexpr int kAttitudeModes =
    NAVBIT_KILLROT | NAVBIT_HLEVEL | NAVBIT_PROGRADE | NAVBIT_RETROGRADE | NAVBIT_NORMAL | NAVBIT_ANTINORMAL;

// The rotation groups about each vessel axis (x pitch, y yaw, z bank), and the translation groups
// along each axis; which of a pair turns or pushes which way is read from its thrusters.
const THGROUP_TYPE kRotation[3][2] = {{THGROUP_ATT_PITCHUP, THGROUP_ATT_PITCHDOWN},
                                      {THGROUP_ATT_YAWLEFT, THGROUP_ATT_YAWRIGHT},
                                      {THGROUP_ATT_BANKLEFT, THGROUP_ATT_BANKRIGHT}};

const ThrusterGroup* GroupOf(const Vessel* v, THGROUP_TYPE t) {
    const ThrusterGroup& g = v->groups[t];
    return g.exists && !g.thrusters.empty() ? &g : nullptr;
}
void SetGroupLevel(Vessel* v, THGROUP_TYPE t, double level) {
    if (const ThrusterGroup* g = GroupOf(v, t))
        for (Thruster* th : g->thrusters) th->level = std::max(0.0, std::min(1.0, level));
}
double GroupLevel(const Vessel* v, THGROUP_TYPE t) {
    const ThrusterGroup* g = GroupOf(v, t);
    if (!g) return 0;
    double sum = 0;
    for (const Thruster* th : g->thrusters) sum += th->level;
    return sum / static_cast<double>(g->thrusters.size());
}
// The group's force and torque at full level (vessel frame), from thrusters that have propellant.
void GroupPush(const ThrusterGroup& g, VECTOR3* force, VECTOR3* torque) {
    *force = *torque = _V(0, 0, 0);
    for (const Thruster* th : g.thrusters) {
        if (!th->tank || !(th->tank->mass > 0) || !(length(th->dir) > 0)) continue;
        VECTOR3 f = unit(th->dir) * th->maxth0;
        *force += f;
        *torque += crossp(th->pos, f);
    }
}
// The angular acceleration (vessel frame) a group gives at full level.
VECTOR3 GroupSpin(const Vessel* v, const ThrusterGroup& g) {
    VECTOR3 f, t;
    GroupPush(g, &f, &t);
    const double m = v->Mass();
    VECTOR3 a{};
    for (int i = 0; i < 3; ++i)
        if (v->pmi.data[i] > 0 && m > 0) a.data[i] = t.data[i] / (v->pmi.data[i] * m);
    return a;
}
bool HasRotationGroups(const Vessel* v) {
    for (const auto& pair : kRotation)
        for (THGROUP_TYPE t : pair)
            if (GroupOf(v, t)) return true;
    return false;
}
void ZeroRotation(Vessel* v) {
    for (const auto& pair : kRotation)
        for (THGROUP_TYPE t : pair) SetGroupLevel(v, t, 0);
}

// Levels of the rotation groups that change the angular velocity by dw (vessel frame) in dt, each
// axis by the group of its pair that turns the right way, as far as full level goes.
void DriveRotation(Vessel* v, const VECTOR3& dw, double dt) {
    for (int k = 0; k < 3; ++k) {
        const double want = dt > 0 ? dw.data[k] / dt : 0;
        double level[2] = {0, 0};
        for (int s = 0; s < 2; ++s) {
            const ThrusterGroup* g = GroupOf(v, kRotation[k][s]);
            if (!g) continue;
            const double a = GroupSpin(v, *g).data[k];
            if (a != 0 && want / a > 0) {
                level[s] = std::min(1.0, want / a);
                break;
            }
        }
        SetGroupLevel(v, kRotation[k][0], level[0]);
        SetGroupLevel(v, kRotation[k][1], level[1]);
    }
}

// The angular velocity (vessel frame) that turns the vessel axis `axis` towards `target` (both
// unit, vessel frame): about their common normal, closing the angle in about kPointTime.
VECTOR3 PointingRate(const VECTOR3& axis, const VECTOR3& target, double dt) {
    VECTOR3 c = crossp(axis, target);
    const double s = length(c), angle = std::atan2(s, dotp(axis, target));
    if (!(s > 1e-12)) {
        if (angle < 1) return _V(0, 0, 0);
        c = crossp(axis, std::fabs(axis.x) < 0.9 ? _V(1, 0, 0) : _V(0, 1, 0));   // turned away: any normal
    }
    return unit(c) * std::min(kPointRate, angle / std::max(kPointTime, 2 * dt));
}

// The direction (global) a pointing mode holds the nose on; false when it has none (no velocity).
bool PointingTarget(const Vessel* v, int mode, VECTOR3* t) {
    VECTOR3 d{};
    switch (mode) {
        case NAVMODE_PROGRADE: d = v->vel; break;
        case NAVMODE_RETROGRADE: d = -v->vel; break;
        // The orbit's normal along its angular momentum (in this left-handed frame, v x r).
        case NAVMODE_NORMAL: d = crossp(v->vel, v->pos); break;
        case NAVMODE_ANTINORMAL: d = crossp(v->pos, v->vel); break;
        default: return false;
    }
    if (!(length(d) > 0)) return false;
    *t = unit(d);
    return true;
}

double Altitude(const Vessel* v) { return length(v->pos) - Earth()->radius; }

void HoldAltitude(Vessel* v, double dt) {
    const ThrusterGroup* g = GroupOf(v, THGROUP_HOVER);
    const double r = length(v->pos);
    if (!g || !(r > 0)) return;
    VECTOR3 f, t;
    GroupPush(*g, &f, &t);
    const VECTOR3 up = v->pos / r;
    const double lift = dotp(mul(v->R, f), up);
    if (!(lift > 0)) {
        SetGroupLevel(v, THGROUP_HOVER, 0);
        return;
    }
    const double vr = dotp(v->vel, up);
    const double vh2 = std::max(0.0, dotp(v->vel, v->vel) - vr * vr);
    const double wn = dt > 0 ? std::min(kHoldAltFrequency, 2 * PI / (5 * dt)) : kHoldAltFrequency;
    const double a = length(Gravity(v->pos)) - vh2 / r - wn * wn * (Altitude(v) - v->hold_altitude) - 2 * wn * vr;
    SetGroupLevel(v, THGROUP_HOVER, v->Mass() * a / lift);
}

void Tell(Vessel* v, int mode, bool active) {
    if (VESSEL2* v2 = V2(v)) v2->clbkNavMode(mode, active);
}

}  // namespace

bool NavmodeOn(const Vessel* v, int mode) {
    return mode >= NAVMODE_KILLROT && mode <= NAVMODE_HOLDALT && (v->navmodes & Bit(mode));
}

bool SetNavmode(Vessel* v, int mode, bool on) {
    if (mode < NAVMODE_KILLROT || mode > NAVMODE_HOLDALT) return false;
    const int bit = Bit(mode);
    if (on == ((v->navmodes & bit) != 0)) return true;
    if (on) {
        const bool flyable = bit & kAttitudeModes ? HasRotationGroups(v) : GroupOf(v, THGROUP_HOVER) != nullptr;
        if (!flyable) return false;
        if (bit & kAttitudeModes)
            for (int m = NAVMODE_KILLROT; m <= NAVMODE_HOLDALT; ++m)
                if (m != mode && (Bit(m) & kAttitudeModes) && (v->navmodes & Bit(m))) SetNavmode(v, m, false);
        if (mode == NAVMODE_HOLDALT) v->hold_altitude = Altitude(v);
        v->navmodes |= bit;
    } else {
        v->navmodes &= ~bit;
        if (bit & kAttitudeModes) ZeroRotation(v);
        else SetGroupLevel(v, THGROUP_HOVER, 0);
    }
    Restate(v);
    Tell(v, mode, on);
    return true;
}

void FlyNavmodes(Vessel* v, double dt) {
    int modes = v->navmodes;
    if (VESSEL4* v4 = V4(v)) modes = v4->clbkNavProcess(modes) & v->navmodes;
    if (modes & NAVBIT_KILLROT) {
        if (std::fabs(v->avel.x) < kKillRotDone && std::fabs(v->avel.y) < kKillRotDone &&
            std::fabs(v->avel.z) < kKillRotDone) {
            SetNavmode(v, NAVMODE_KILLROT, false);
        } else {
            DriveRotation(v, -v->avel, dt);
        }
    }
    VECTOR3 target;
    for (int m = NAVMODE_PROGRADE; m <= NAVMODE_ANTINORMAL; ++m) {
        if (!(modes & Bit(m))) continue;
        VECTOR3 w = PointingTarget(v, m, &target) ? PointingRate(_V(0, 0, 1), tmul(v->R, target), dt) : _V(0, 0, 0);
        DriveRotation(v, w - v->avel, dt);
    }
    if ((modes & NAVBIT_HLEVEL) && length(v->pos) > 0)
        DriveRotation(v, PointingRate(_V(0, 1, 0), tmul(v->R, unit(v->pos)), dt) - v->avel, dt);
    if (modes & NAVBIT_HOLDALT) HoldAltitude(v, dt);
}

bool SetRcsMode(Vessel* v, int mode) {
    if (mode != RCS_NONE && mode != RCS_ROT && mode != RCS_LIN) return false;
    if (mode == v->rcs_mode) return true;
    // What the RCS keys held goes with the old mode.
    for (int t = THGROUP_ATT_PITCHUP; t <= THGROUP_ATT_BACK; ++t)
        if (v->key_groups & (1u << t)) SetGroupLevel(v, static_cast<THGROUP_TYPE>(t), 0);
    v->key_groups = 0;
    v->rcs_mode = mode;
    if (VESSEL2* v2 = V2(v)) v2->clbkRCSMode(mode);
    return true;
}

void SetAdcMode(Vessel* v, DWORD mode) {
    if (mode == v->adc_mode) return;
    v->adc_mode = mode;
    if (VESSEL2* v2 = V2(v)) v2->clbkADCtrlMode(mode);
}

namespace {

struct NavKey {
    DWORD key;
    int mode;
};
const NavKey kNavKeys[] = {
    {OAPI_KEY_NUMPAD5, NAVMODE_KILLROT},      {OAPI_KEY_L, NAVMODE_HLEVEL},
    {OAPI_KEY_LBRACKET, NAVMODE_PROGRADE},    {OAPI_KEY_RBRACKET, NAVMODE_RETROGRADE},
    {OAPI_KEY_SEMICOLON, NAVMODE_NORMAL},     {OAPI_KEY_APOSTROPHE, NAVMODE_ANTINORMAL},
    {OAPI_KEY_A, NAVMODE_HOLDALT},
};

struct RcsKey {
    DWORD key;
    THGROUP_TYPE group;
};
const RcsKey kRotationKeys[] = {
    {OAPI_KEY_NUMPAD2, THGROUP_ATT_PITCHUP}, {OAPI_KEY_NUMPAD8, THGROUP_ATT_PITCHDOWN},
    {OAPI_KEY_NUMPAD1, THGROUP_ATT_YAWLEFT}, {OAPI_KEY_NUMPAD3, THGROUP_ATT_YAWRIGHT},
    {OAPI_KEY_NUMPAD4, THGROUP_ATT_BANKLEFT}, {OAPI_KEY_NUMPAD6, THGROUP_ATT_BANKRIGHT},
};
const RcsKey kTranslationKeys[] = {
    {OAPI_KEY_NUMPAD2, THGROUP_ATT_UP},    {OAPI_KEY_NUMPAD8, THGROUP_ATT_DOWN},
    {OAPI_KEY_NUMPAD1, THGROUP_ATT_LEFT},  {OAPI_KEY_NUMPAD3, THGROUP_ATT_RIGHT},
    {OAPI_KEY_NUMPAD6, THGROUP_ATT_FORWARD}, {OAPI_KEY_NUMPAD9, THGROUP_ATT_BACK},
};

// A throttle moved by `by`; main and retro are one lever from full retro (-1) to full main (+1).
void MoveThrottle(Vessel* v, THGROUP_TYPE up, THGROUP_TYPE down, double by) {
    const double t = std::max(-1.0, std::min(1.0, GroupLevel(v, up) - GroupLevel(v, down) + by));
    SetGroupLevel(v, up, std::max(0.0, t));
    SetGroupLevel(v, down, std::max(0.0, -t));
}

}  // namespace

void HostBufferedKey(Vessel* v, DWORD key, const char* ks) {
    if (!v || KEYMOD_ALT(ks) || KEYMOD_SHIFT(ks)) return;
    if (key == OAPI_KEY_DIVIDE) {
        if (KEYMOD_CONTROL(ks)) SetRcsMode(v, v->rcs_mode == RCS_NONE ? RCS_ROT : RCS_NONE);
        else if (v->rcs_mode != RCS_NONE) SetRcsMode(v, v->rcs_mode == RCS_ROT ? RCS_LIN : RCS_ROT);
        return;
    }
    if (KEYMOD_CONTROL(ks)) return;
    for (const NavKey& k : kNavKeys)
        if (k.key == key) SetNavmode(v, k.mode, !NavmodeOn(v, k.mode));
}

void HostDirectKeys(Vessel* v, const char* ks, double dt) {
    if (!v) return;
    const double step = (KEYMOD_CONTROL(ks) ? kThrottleFastRate : kThrottleRate) * dt;
    if (KEYDOWN(ks, OAPI_KEY_ADD)) MoveThrottle(v, THGROUP_MAIN, THGROUP_RETRO, step);
    if (KEYDOWN(ks, OAPI_KEY_SUBTRACT)) MoveThrottle(v, THGROUP_MAIN, THGROUP_RETRO, -step);
    if (KEYDOWN(ks, OAPI_KEY_MULTIPLY)) {
        SetGroupLevel(v, THGROUP_MAIN, 0);
        SetGroupLevel(v, THGROUP_RETRO, 0);
    }
    if (KEYDOWN(ks, OAPI_KEY_NUMPAD0)) SetGroupLevel(v, THGROUP_HOVER, GroupLevel(v, THGROUP_HOVER) + step);
    if (KEYDOWN(ks, OAPI_KEY_DECIMAL)) SetGroupLevel(v, THGROUP_HOVER, GroupLevel(v, THGROUP_HOVER) - step);
    // RCS keys: a group at full level while its key is held, back to 0 when it is let go; the
    // levels are touched only when a key goes down or up, so the module's own levels stay.
    std::uint32_t held = 0;
    if (v->rcs_mode == RCS_ROT)
        for (const RcsKey& k : kRotationKeys) held |= KEYDOWN(ks, k.key) ? 1u << k.group : 0;
    if (v->rcs_mode == RCS_LIN)
        for (const RcsKey& k : kTranslationKeys) held |= KEYDOWN(ks, k.key) ? 1u << k.group : 0;
    for (int t = THGROUP_ATT_PITCHUP; t <= THGROUP_ATT_BACK; ++t) {
        const std::uint32_t bit = 1u << t;
        if ((held ^ v->key_groups) & bit) SetGroupLevel(v, static_cast<THGROUP_TYPE>(t), held & bit ? 1 : 0);
    }
    v->key_groups = held;
}

}  // namespace detail
}  // namespace fleet
