// A vessel's state: position, velocity and attitude, its frames, the status records, and the
// scenario lines it hands the host.
#include "api/self.h"

#include <cstring>

#include "world/attachments.h"
#include "world/matrices.h"
#include "world/scenario_lines.h"
#include "world/text.h"
#include "world/vessels.h"

// Moves a vessel's state in and out: vectors and frames directly from the record, whole status
// records through FillStatus2 and ApplyState, and scenario lines through the load in progress.
// Rotation matrix R turns vessel axes into global ones, and its transpose turns them back. The old
// status form is translated into the newer one before it is applied, so both take the same path.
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
    SetAttitude(v, R);
}
void VESSEL::GetAngularVel(VECTOR3& avel) const {
    SELF;
    avel = v->avel;
}
void VESSEL::SetAngularVel(const VECTOR3& avel) const {
    SELF;
    if (!Finite(avel)) return;
    v->avel = avel;
    Restate(v);   // it may tumble now
}
void VESSEL::Global2Local(const VECTOR3& glob, VECTOR3& loc) const {
    SELF;
    // Shift first, then turn by the transpose: the offset from the vessel is still in global axes.
    // Local2Global undoes this in reverse order, turning first and shifting last.
    loc = tmul(v->R, glob - v->pos);
}
void VESSEL::Local2Global(const VECTOR3& loc, VECTOR3& glob) const {
    SELF;
    glob = mul(v->R, loc) + v->pos;
}
void VESSEL::GlobalRot(const VECTOR3& rloc, VECTOR3& rglob) const {
    SELF;
    // Directions only turn; adding the position here would make them points.
    rglob = mul(v->R, rloc);
}
void VESSEL::Local2Rel(const VECTOR3& loc, VECTOR3& rel) const {
    SELF;
    rel = mul(v->R, loc) + v->pos;   // the Earth, the reference body, is at the global origin
}
OBJHANDLE VESSEL::GetSurfaceRef() const { return AsVessel(vessel_) ? Earth()->handle : nullptr; }
OBJHANDLE VESSEL::GetGravityRef() const { return AsVessel(vessel_) ? Earth()->handle : nullptr; }

void VESSEL::GetStatus(VESSELSTATUS& status) const {
    // Cleared before the vessel lookup, so a vessel that is gone yields an all-zero record.
    std::memset(&status, 0, sizeof status);
    SELF;
    status.rbody = Earth()->handle;
    status.rpos = v->pos;
    status.rvel = v->vel;
    status.vrot = v->avel;
    status.arot = MatrixToEuler(v->R);
    status.status = v->status;
    if (v->status == 1) status.vdata[0] = _V(v->surf_lng, v->surf_lat, v->surf_hdg);
    // Fuel is the filled fraction of the first tank alone: 120 of 480 gives 0.25. An empty list or
    // a maximum of 0 leaves it at 0 and avoids the division.
    if (!v->tanks.empty() && v->tanks[0]->maxmass > 0) status.fuel = v->tanks[0]->mass / v->tanks[0]->maxmass;
    // One signed figure for both directions: main at 0.2 and retro at 0.7 give -0.5.
    status.eng_main = GetThrusterGroupLevel(THGROUP_MAIN) - GetThrusterGroupLevel(THGROUP_RETRO);
    status.eng_hovr = GetThrusterGroupLevel(THGROUP_HOVER);
}

void VESSEL::GetStatusEx(void* status) const {
    SELF;
    VESSELSTATUS2* vs = static_cast<VESSELSTATUS2*>(status);
    // The caller must set version before the call, since it tells which layout the pointer leads
    // to.
    if (!vs || vs->version != 2) return;
    FillStatus2(v, vs);
}

void VESSEL::DefSetState(const VESSELSTATUS* status) const {
    SELF;
    if (!status) return;
    // Zeroed so that the fields the old record lacks reach ApplyState as 0.
    VESSELSTATUS2 vs{};
    vs.version = 2;
    vs.rbody = status->rbody;
    vs.rpos = status->rpos;
    vs.rvel = status->rvel;
    vs.vrot = status->vrot;
    vs.arot = status->arot;
    vs.status = status->status;
    if (status->status == 1) {   // a landed record gives longitude, latitude and heading here
        vs.surf_lng = status->vdata[0].x;
        vs.surf_lat = status->vdata[0].y;
        vs.surf_hdg = status->vdata[0].z;
    }
    ApplyState(v, &vs);
}

void VESSEL::DefSetStateEx(const void* status) const {
    SELF;
    const VESSELSTATUS2* vs = static_cast<const VESSELSTATUS2*>(status);
    if (vs && vs->version == 2) ApplyState(v, vs);
}

// The old form reads the standard lines into the load in progress, as the new one does.
void VESSEL::ParseScenarioLine(char* line, VESSELSTATUS*) const {
    SELF;
    if (!line) return;
    LoadState* ls = CurrentLoad();
    // The load must belong to this very vessel, or the line would be read into another one's
    // state.
    if (ls && ls->vessel == v) {
        ParseStandardLine(line, ls);
        return;
    }
    Warn(v->name, 0, std::string("line not understood: ") + line);
}

void VESSEL::ParseScenarioLineEx(char* line, void* status) const {
    SELF;
    LoadState* ls = CurrentLoad();
    if (!line) return;
    // The status pointer is only compared: it must be the current load itself, and that load must
    // be for this vessel. Otherwise the line is reported and dropped.
    if (!ls || ls != status || ls->vessel != v) {
        Warn(v->name, 0, std::string("line outside a scenario load: ") + line);
        return;
    }
    ParseStandardLine(line, ls);
}
