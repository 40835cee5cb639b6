// Objects and vessels: lookup by name and index, creation and deletion, the focus, sizes, masses
// and places.
#include "api/self.h"

#include <cstring>

#include "world/text.h"
#include "world/vessels.h"

// Through the name index; the two bodies after the vessels, as a vessel may bear a body's name.
OBJHANDLE oapiGetObjectByName(const char* name) {
    if (!name) return nullptr;
    // Vessels come first, so a vessel named like a body hides that body from this lookup.
    if (Vessel* v = FindVessel(name)) return v->handle;
    for (auto& b : W().bodies)
        if (_stricmp(b->name.c_str(), name) == 0) return b->handle;
    return nullptr;
}

OBJHANDLE oapiGetVesselByName(const char* name) { return HandleOf(FindVessel(name)); }

OBJHANDLE oapiGetVesselByIndex(int index) {
    auto& order = W().order;
    // The sign is tested before the cast, as a negative index would turn into a huge unsigned one.
    if (index < 0 || static_cast<std::size_t>(index) >= order.size()) return nullptr;
    return order[static_cast<std::size_t>(index)];
}

// The count comes from W().vessels while oapiGetVesselByIndex reads W().order, so the two must
// stay equal in length for a loop over the count to reach each vessel.
DWORD oapiGetVesselCount() { return static_cast<DWORD>(W().vessels.size()); }

bool oapiIsVessel(OBJHANDLE h) { return AsVessel(h) != nullptr; }

VESSEL* oapiGetVesselInterface(OBJHANDLE h) {
    Vessel* v = AsVessel(h);
    return v ? v->iface : nullptr;
}

OBJHANDLE oapiGetFocusObject() { return HandleOf(W().focus); }
VESSEL* oapiGetFocusInterface() { return W().focus ? W().focus->iface : nullptr; }

OBJHANDLE oapiSetFocusObject(OBJHANDLE h) {
    // Read before SetFocus, which changes W().focus; afterwards the previous focus could no longer
    // be returned.
    OBJHANDLE old = HandleOf(W().focus);
    if (!SetFocus(AsVessel(h))) return nullptr;
    return old;
}

OBJHANDLE oapiCreateVessel(const char* name, const char* classname, const VESSELSTATUS& status) {
    if (!name || !classname) return nullptr;
    // The braces zero the whole record, so fields that the older VESSELSTATUS does not fill here
    // reach CreateVessel as 0.
    VESSELSTATUS2 vs{};
    vs.version = 2;
    vs.rbody = status.rbody;
    vs.rpos = status.rpos;
    vs.rvel = status.rvel;
    vs.vrot = status.vrot;
    vs.arot = status.arot;
    vs.status = status.status;
    // For any other status vdata is not read and the surface fields stay 0.
    if (status.status == 1) {   // a landed record gives longitude, latitude and heading here
        vs.surf_lng = status.vdata[0].x;
        vs.surf_lat = status.vdata[0].y;
        vs.surf_hdg = status.vdata[0].z;
    }
    std::string err;
    Vessel* v = CreateVessel(name, classname, &vs, &err);
    // CreateVessel puts its reason in err. It goes out as a warning under the class name, since
    // the caller sees only the returned handle.
    if (!v) Warn(classname, 0, err);
    return HandleOf(v);
}

OBJHANDLE oapiCreateVesselEx(const char* name, const char* classname, const void* status) {
    if (!name || !classname) return nullptr;
    const VESSELSTATUS2* vs = static_cast<const VESSELSTATUS2*>(status);
    // The argument is untyped, so the version field is all there is to tell the record by. With
    // another version the vessel is still created, but as if no status had been given.
    if (vs && vs->version != 2) vs = nullptr;
    std::string err;
    Vessel* v = CreateVessel(name, classname, vs, &err);
    if (!v) Warn(classname, 0, err);
    return HandleOf(v);
}

bool oapiDeleteVessel(OBJHANDLE h, OBJHANDLE hAlternativeCameraTarget) {
    Vessel* v = AsVessel(h);
    if (!v) return false;
    // Set before the vessel is marked, so the successor is already in place whenever the deletion
    // is carried out.
    v->focus_after = hAlternativeCameraTarget;   // takes the focus if v has it when it goes
    MarkForDeletion(v);   // destroyed at the end of the (next) frame
    return true;
}

void oapiGetObjectName(OBJHANDLE h, char* name, int n) {
    // Without this test a size of 0 would make n - 1 negative, and the cast below would turn it
    // into a huge length.
    if (!name || n <= 0) return;
    std::string s;
    if (Vessel* v = AsVessel(h)) s = v->name;
    else if (Body* b = Get<Body>(h, Kind::kBody)) s = b->name;
    // One place is kept for the terminator: with n = 8 the name "Explorer" is cut to "Explore". An
    // unknown handle leaves s empty and gives an empty string.
    std::size_t len = std::min<std::size_t>(s.size(), static_cast<std::size_t>(n - 1));
    std::memcpy(name, s.data(), len);
    name[len] = '\0';
}

double oapiGetSize(OBJHANDLE h) {
    if (Vessel* v = AsVessel(h)) return v->size;
    // For a body the size is its radius.
    if (Body* b = Get<Body>(h, Kind::kBody)) return b->radius;
    return 0;
}

double oapiGetMass(OBJHANDLE h) {
    if (Vessel* v = AsVessel(h)) return v->Mass();
    if (Body* b = Get<Body>(h, Kind::kBody)) return b->mass;
    return 0;
}
double oapiGetEmptyMass(OBJHANDLE h) {
    Vessel* v = AsVessel(h);
    // Bodies have no empty mass and give 0, as does an unknown handle.
    return v ? v->empty_mass : 0;
}
// A vessel's fuel is its default propellant resource, as VESSEL::GetFuelMass has it.
double oapiGetFuelMass(OBJHANDLE h) {
    Vessel* v = AsVessel(h);
    // Asking through the interface keeps the choice of default tank in one place. A vessel without
    // an interface reads as 0.
    return v && v->iface ? v->iface->GetFuelMass() : 0;
}
double oapiGetMaxFuelMass(OBJHANDLE h) {
    Vessel* v = AsVessel(h);
    return v && v->iface ? v->iface->GetMaxFuelMass() : 0;
}
double oapiGetPropellantMass(PROPELLANT_HANDLE ph) {
    // The tank is found from its handle alone, whichever vessel it belongs to; the VESSEL methods
    // look it up through their own vessel instead.
    Tank* t = Get<Tank>(ph, Kind::kTank);
    return t ? t->mass : 0;
}
double oapiGetPropellantMaxMass(PROPELLANT_HANDLE ph) {
    Tank* t = Get<Tank>(ph, Kind::kTank);
    return t ? t->maxmass : 0;
}

void oapiGetGlobalPos(OBJHANDLE h, VECTOR3* pos) {
    if (pos) GlobalPos(h, pos);
}

void oapiGetGlobalVel(OBJHANDLE h, VECTOR3* vel) {
    if (!vel) return;
    // Only a handle that FindReady accepts as a vessel has its velocity read, from the slot the
    // handle names; anything else, a body included, gives zero.
    World& w = W();
    *vel = w.handles.FindReady(h, Kind::kVessel) ? w.states.Vel(HandleTable::SlotOf(h)) : _V(0, 0, 0);
}

void oapiGetRelativePos(OBJHANDLE h, OBJHANDLE ref, VECTOR3* pos) {
    if (!pos) return;
    // Both places are taken in the global frame, so the result points from ref to h along the
    // global axes and is not turned into ref's own frame.
    VECTOR3 a, b;
    oapiGetGlobalPos(h, &a);
    oapiGetGlobalPos(ref, &b);
    *pos = a - b;
}
