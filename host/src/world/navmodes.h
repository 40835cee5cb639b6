// Navigation modes, flown by the host through a vessel's attitude and hover groups; the RCS and
// aerodynamic control modes; the host's own flight keys for keys the focus vessel leaves.
#ifndef FLEET_HOST_WORLD_NAVMODES_H
#define FLEET_HOST_WORLD_NAVMODES_H

#include "fleet/model.h"

namespace fleet {
namespace detail {

// Kill rotation ends once every component of the angular velocity is below this (rad/s).
constexpr double kKillRotDone = 1e-4;
// The pointing modes turn the vessel at most this fast (rad/s), and close an angle in about
// kPointTime seconds (never faster than two frames).
constexpr double kPointRate = 5 * RAD;
constexpr double kPointTime = 2.0;
// Hold altitude: the altitude error closes like a spring of this natural frequency (rad/s),
// critically damped (slowed so that one frame is never more than a fifth of its period).
constexpr double kHoldAltFrequency = 0.5;
// The host's throttle keys move a level by this much a second (with Ctrl, kThrottleFastRate).
constexpr double kThrottleRate = 0.2;
constexpr double kThrottleFastRate = 1.0;

// Switches a mode on or off, switching off what it excludes, with clbkNavMode for every change.
// False for a mode that does not exist, or one the vessel has no thrusters to fly (switching on).
bool SetNavmode(Vessel* v, int mode, bool on);
bool NavmodeOn(const Vessel* v, int mode);
// The frame's thruster levels of the active modes (before the burn).
void FlyNavmodes(Vessel* v, double dt);

// RCS_NONE, RCS_ROT or RCS_LIN, with clbkRCSMode on a change; false for another value.
bool SetRcsMode(Vessel* v, int mode);
void SetAdcMode(Vessel* v, DWORD mode);

// The host's default bindings: a buffered key (pressed) the focus vessel did not consume, and
// the held keys when its clbkConsumeDirectKey returned 0 (with what it reset left out).
void HostBufferedKey(Vessel* v, DWORD key, const char* kstate);
void HostDirectKeys(Vessel* v, const char* kstate, double dt);

}  // namespace detail
}  // namespace fleet

#endif  // FLEET_HOST_WORLD_NAVMODES_H
