// Identity, shape and mass, camera and focus of a vessel.
#include "api/self.h"

// Reads and writes the plain descriptive fields of a vessel's record: its names, size, masses,
// inertia, drag figures, camera and focus flag. Each setter that takes numbers checks them for
// being finite and otherwise keeps the old value; where several belong together, one bad number
// refuses them all. Getters that fill a reference leave it untouched when the vessel is gone,
// while the others return a fixed fallback.
OBJHANDLE VESSEL::GetHandle() const { return AsVessel(vessel_) ? vessel_ : nullptr; }
const char* VESSEL::GetName() const {
    SELF_OR("");
    // The text belongs to the vessel's record, so the pointer must not be used once the vessel is
    // gone.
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
    // The total comes from the record's Mass(), whereas the getter above returns just the stored
    // empty mass.
    return v->Mass();
}
void VESSEL::SetPMI(const VECTOR3& pmi) const {
    SELF;
    if (!Finite(pmi)) return;
    v->pmi = pmi;
    Restate(v);   // it may tumble now
}
void VESSEL::GetPMI(VECTOR3& pmi) const {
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
    if (!Finite(zp) || !Finite(zn) || !Finite(x) || !Finite(y)) return;
    v->cw = {zp, zn, x, y};
}
void VESSEL::SetRotDrag(const VECTOR3& rd) const {
    SELF;
    if (!Finite(rd)) return;
    v->rot_drag = rd;
}
void VESSEL::SetCameraOffset(const VECTOR3& co) const {
    SELF;
    if (Finite(co)) v->camera_offset = co;
}
void VESSEL::GetCameraOffset(VECTOR3& co) const {
    SELF;
    co = v->camera_offset;
}
// Leaving out the tilt sets it to 0; a tilt given earlier is not kept.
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
