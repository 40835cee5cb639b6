// Navigation modes, the RCS mode and the aerodynamic control mode.
#include "api/self.h"

#include "world/navmodes.h"

bool VESSEL::ActivateNavmode(int mode) {
    SELF_OR(false);
    return SetNavmode(v, mode, true);
}
bool VESSEL::DeactivateNavmode(int mode) {
    SELF_OR(false);
    return SetNavmode(v, mode, false);
}
bool VESSEL::ToggleNavmode(int mode) {
    SELF_OR(false);
    return SetNavmode(v, mode, !NavmodeOn(v, mode));
}
bool VESSEL::GetNavmodeState(int mode) {
    SELF_OR(false);
    return NavmodeOn(v, mode);
}
bool VESSEL::SetAttitudeMode(int mode) const {
    SELF_OR(false);
    return SetRcsMode(v, mode);
}
int VESSEL::GetAttitudeMode() const {
    SELF_OR(RCS_NONE);
    return v->rcs_mode;
}
// Rotation and translation swap; with the RCS off it stays off.
int VESSEL::ToggleAttitudeMode() const {
    SELF_OR(RCS_NONE);
    if (v->rcs_mode != RCS_NONE) SetRcsMode(v, v->rcs_mode == RCS_ROT ? RCS_LIN : RCS_ROT);
    return v->rcs_mode;
}
void VESSEL::SetADCtrlMode(DWORD mode) const {
    SELF;
    SetAdcMode(v, mode);
}
DWORD VESSEL::GetADCtrlMode() const {
    SELF_OR(0);
    return v->adc_mode;
}
