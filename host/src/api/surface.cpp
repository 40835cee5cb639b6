// The vessel and the ground: altitude, surface place and speed, attitude against the local
// horizon, flight status, touchdown points; the oapi forms by handle and for the focus vessel.
#include "api/self.h"

#include <cmath>

#include "world/docks.h"
#include "world/motion.h"
#include "world/surface.h"

namespace {

// The vessel's velocity against the ground (global frame).
VECTOR3 AirVelocity(const Vessel* v) { return v->vel - SurfaceVelocity(v->pos); }

// Splits the velocity against the ground along the local horizon: x is east, y is up and z is
// north.
VECTOR3 HorizonAirspeed(const Vessel* v) {
    const Horizon h = HorizonAt(v->pos);
    const VECTOR3 u = AirVelocity(v);
    return _V(dotp(u, h.east), dotp(u, h.up), dotp(u, h.north));
}

// Replaces the whole set of touchdown points, for both public setters. The full list is stored,
// and its first three positions are also copied for GetTouchdownPoints. Callers check the numbers
// beforehand.
void SetPoints(Vessel* v, const TOUCHDOWNVTX* pts, DWORD n) {
    VesselDetails& d = v->EditDetails();
    d.touchdown_points.assign(pts, pts + n);
    // Missing places are filled with the origin, so two points leave the third at (0, 0, 0) and no
    // position from an earlier set remains.
    for (std::size_t i = 0; i < 3; ++i) d.touchdown[i] = i < n ? pts[i].pos : _V(0, 0, 0);
    Restate(v);
    if (v->status == 1) {
        // It stands on its new points; a landed assembly is let go to settle on them.
        if (v->dock_root) FreeAssembly(v->dock_root);
        else HoldOnGround(v);
    }
}

// Friction must be finite and not negative; stiffness and damping need only be finite.
bool FiniteVertex(const TOUCHDOWNVTX& t) {
    return Finite(t.pos) && Finite(t.stiffness) && Finite(t.damping) && Finite(t.mu) && Finite(t.mu_lng) &&
           t.mu >= 0 && t.mu_lng >= 0;
}

}  // namespace

double VESSEL::GetAltitude(AltitudeMode, int* reslvl) const {
    // Set before the vessel lookup, so the caller gets a value even when the vessel is gone.
    if (reslvl) *reslvl = 0;
    SELF_OR(0);
    return length(v->pos) - Earth()->radius;   // a smooth sphere: the mean radius is the ground
}
OBJHANDLE VESSEL::GetEquPos(double& longitude, double& latitude, double& radius) const {
    SELF_OR(nullptr);
    EquatorialPos(v->pos, &longitude, &latitude, &radius);
    return Earth()->handle;
}
double VESSEL::GetGroundspeed() const {
    SELF_OR(0);
    // This is the length of the whole vector, climb included: a vessel rising straight up at 5
    // reads 5, not 0.
    return length(AirVelocity(v));
}
double VESSEL::GetAirspeed() const { return GetGroundspeed(); }   // no atmosphere and no wind
bool VESSEL::GetHorizonAirspeedVector(VECTOR3& speed) const {
    SELF_OR(false);
    speed = HorizonAirspeed(v);
    return true;
}
bool VESSEL::GetShipAirspeedVector(VECTOR3& speed) const {
    SELF_OR(false);
    // The transpose of R turns the global velocity into the vessel's own axes.
    speed = tmul(v->R, AirVelocity(v));
    return true;
}
double VESSEL::GetPitch() const {
    SELF_OR(0);
    return PitchOf(v->R, HorizonAt(v->pos));
}
double VESSEL::GetBank() const {
    SELF_OR(0);
    return BankOf(v->R, HorizonAt(v->pos));
}
double VESSEL::GetYaw() const {
    SELF_OR(0);
    const double h = HeadingOf(v->R, HorizonAt(v->pos));
    // Headings past half a turn become negative: 350 degrees gives -10, while exactly 180 stays
    // 180. The code works in radians.
    return h > PI ? h - 2 * PI : h;
}
DWORD VESSEL::GetFlightStatus() const {
    SELF_OR(0);
    return (v->status == 1 ? 1u : 0u) | (Docked(v) ? 2u : 0u);   // bit 0 landed, bit 1 docked
}
bool VESSEL::GroundContact() const {
    SELF_OR(false);
    return v->ground_contact;
}

void VESSEL::SetTouchdownPoints(const VECTOR3& a, const VECTOR3& b, const VECTOR3& c) const {
    SELF;
    if (!Finite(a) || !Finite(b) || !Finite(c)) return;
    // Friction as SetSurfaceFrictionCoeff last gave it (or the defaults).
    const double mu = v->surface_mu(), mu_lng = v->surface_mu_lng();
    // The three-point form has no stiffness or damping to give, so both are 0. The last two fields
    // are mu, then mu_lng.
    const TOUCHDOWNVTX pts[3] = {{a, 0, 0, mu, mu_lng}, {b, 0, 0, mu, mu_lng}, {c, 0, 0, mu, mu_lng}};
    SetPoints(v, pts, 3);
}
void VESSEL::SetTouchdownPoints(const TOUCHDOWNVTX* tdvtx, DWORD ntdvtx) const {
    SELF;
    // A null array is accepted only with a count of 0, which clears the points.
    if (!tdvtx && ntdvtx > 0) return;
    // Every point is checked before anything is stored, so one bad vertex leaves the old set
    // whole.
    for (DWORD i = 0; i < ntdvtx; ++i)
        if (!FiniteVertex(tdvtx[i])) return;
    SetPoints(v, tdvtx, ntdvtx);
}
DWORD VESSEL::GetTouchdownPointCount() const {
    SELF_OR(0);
    return static_cast<DWORD>(v->touchdown_points().size());
}
bool VESSEL::GetTouchdownPoint(TOUCHDOWNVTX& tdvtx, DWORD idx) const {
    SELF_OR(false);
    if (idx >= v->touchdown_points().size()) return false;
    tdvtx = v->touchdown_points()[idx];
    return true;
}
void VESSEL::GetTouchdownPoints(VECTOR3& pt1, VECTOR3& pt2, VECTOR3& pt3) const {
    SELF;
    pt1 = v->touchdown()[0];
    pt2 = v->touchdown()[1];
    pt3 = v->touchdown()[2];
}
// Sets the friction of the points already there and remembers it for later three-point calls.
// Points given as full vertices afterwards bring their own values. The longitudinal figure comes
// first in the arguments, and the lateral one is stored as plain mu.
void VESSEL::SetSurfaceFrictionCoeff(double mu_lng, double mu_lat) const {
    SELF;
    if (!Finite(mu_lng) || !Finite(mu_lat) || mu_lng < 0 || mu_lat < 0) return;
    VesselDetails& d = v->EditDetails();
    d.surface_mu = mu_lat;
    d.surface_mu_lng = mu_lng;
    for (auto& t : d.touchdown_points) {
        t.mu = mu_lat;
        t.mu_lng = mu_lng;
    }
}
void VESSEL::SetCOG_elev(double h) const {
    SELF;
    if (!Finite(h)) return;
    v->EditDetails().cog_elev = h;
    if (v->status == 1 && !v->dock_root) HoldOnGround(v);   // an assembly holds its members
}
double VESSEL::GetCOG_elev() const {
    SELF_OR(0);
    return v->cog_elev();
}

// ----- by handle, and for the focus vessel ---------------------------------------------------

namespace {
// Runs f on the vessel's interface object and reports whether it could. A handle that is no
// vessel, or a vessel without an interface, gives false and f is not called, so the caller's
// output stays unchanged.
template <class F>
BOOL ForVessel(OBJHANDLE h, F f) {
    Vessel* v = AsVessel(h);
    if (!v || !v->iface) return false;
    f(v->iface);
    return true;
}
OBJHANDLE FocusHandle() { return HandleOf(W().focus); }
}  // namespace

BOOL oapiGetAltitude(OBJHANDLE h, double* alt) {
    // The output pointer is tested first; with null, the && stops before the vessel is looked up.
    return alt && ForVessel(h, [&](VESSEL* i) { *alt = i->GetAltitude(); });
}
BOOL oapiGetPitch(OBJHANDLE h, double* pitch) {
    return pitch && ForVessel(h, [&](VESSEL* i) { *pitch = i->GetPitch(); });
}
BOOL oapiGetBank(OBJHANDLE h, double* bank) {
    return bank && ForVessel(h, [&](VESSEL* i) { *bank = i->GetBank(); });
}
// Reads the record directly, so unlike its neighbours it also works for a vessel without an
// interface object. The heading is returned as HeadingOf gives it, without the wrap that GetYaw
// applies.
BOOL oapiGetHeading(OBJHANDLE h, double* heading) {
    Vessel* v = AsVessel(h);
    if (!v || !heading) return false;
    *heading = HeadingOf(v->R, HorizonAt(v->pos));
    return true;
}
BOOL oapiGetGroundspeed(OBJHANDLE h, double* speed) {
    return speed && ForVessel(h, [&](VESSEL* i) { *speed = i->GetGroundspeed(); });
}
BOOL oapiGetAirspeed(OBJHANDLE h, double* speed) {
    return speed && ForVessel(h, [&](VESSEL* i) { *speed = i->GetAirspeed(); });
}
BOOL oapiGetAirspeedVector(OBJHANDLE h, VECTOR3* speed) {
    return speed && ForVessel(h, [&](VESSEL* i) { i->GetHorizonAirspeedVector(*speed); });
}
BOOL oapiGetShipAirspeedVector(OBJHANDLE h, VECTOR3* speed) {
    return speed && ForVessel(h, [&](VESSEL* i) { i->GetShipAirspeedVector(*speed); });
}
BOOL oapiGetEquPos(OBJHANDLE h, double* lng, double* lat, double* rad) {
    // All three outputs are required; if one is null, none is written.
    return lng && lat && rad && ForVessel(h, [&](VESSEL* i) { i->GetEquPos(*lng, *lat, *rad); });
}
// The focus forms look the focus vessel up at each call and pass its handle on, so they follow a
// change of focus and share the checks of the forms by handle.
BOOL oapiGetFocusAltitude(double* alt) { return oapiGetAltitude(FocusHandle(), alt); }
BOOL oapiGetFocusPitch(double* pitch) { return oapiGetPitch(FocusHandle(), pitch); }
BOOL oapiGetFocusBank(double* bank) { return oapiGetBank(FocusHandle(), bank); }
BOOL oapiGetFocusHeading(double* heading) { return oapiGetHeading(FocusHandle(), heading); }
BOOL oapiGetFocusGroundspeed(double* speed) { return oapiGetGroundspeed(FocusHandle(), speed); }
BOOL oapiGetFocusAirspeed(double* speed) { return oapiGetAirspeed(FocusHandle(), speed); }
BOOL oapiGetFocusAirspeedVector(VECTOR3* speed) { return oapiGetAirspeedVector(FocusHandle(), speed); }
BOOL oapiGetFocusShipAirspeedVector(VECTOR3* speed) { return oapiGetShipAirspeedVector(FocusHandle(), speed); }
BOOL oapiGetFocusEquPos(double* lng, double* lat, double* rad) { return oapiGetEquPos(FocusHandle(), lng, lat, rad); }
void oapiGetFocusGlobalPos(VECTOR3* pos) { oapiGetGlobalPos(FocusHandle(), pos); }
void oapiGetFocusGlobalVel(VECTOR3* vel) { oapiGetGlobalVel(FocusHandle(), vel); }
void oapiGetFocusRelativePos(OBJHANDLE ref, VECTOR3* pos) { oapiGetRelativePos(FocusHandle(), ref, pos); }
void oapiGetFocusRelativeVel(OBJHANDLE ref, VECTOR3* vel) { oapiGetRelativeVel(FocusHandle(), ref, vel); }
