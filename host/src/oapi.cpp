// The global oapi functions.
#include <cctype>
#include <cstring>
#include <strings.h>

#include "internal.h"

using namespace fleet;
using namespace fleet::detail;

// Free functions through which add-on code reaches the one world that W() returns. Names and
// opaque handles are resolved to records first, and what does not resolve yields null, zero, false
// or no action. Vessel creation, deletion, focus changes and time acceleration are handed to
// helpers shared with the rest of the host, while notes, the input box and display settings are
// changed here directly. All calls share that world without locking here, so an answer reflects
// whatever earlier calls left behind.
void InitLib(HINSTANCE hModule) { W().initlib.push_back(hModule); }

// "Mmm dd yyyy" -> (year % 100)·10000 + month·100 + day; 0 when the text is not a date.
int Date2Int(const char* date) {
    // Counted before the null check, so calls that fail are included.
    ++W().date2int_calls;
    if (!date) return 0;
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char mon[4] = {0};
    int day = 0, year = 0;
    // The width 3 leaves the fourth byte of mon for the terminator, and all three fields must
    // convert.
    if (std::sscanf(date, "%3s %d %d", mon, &day, &year) != 3) return 0;
    // "Mar 5 2024" gives 24 * 10000 + 3 * 100 + 5 = 240305. The day is not range-checked, and the
    // century is lost, so 1999 sorts after 2000.
    for (int m = 0; m < 12; ++m)
        if (strcasecmp(mon, kMonths[m]) == 0) return (year % 100) * 10000 + (m + 1) * 100 + day;
    return 0;
}

// ----- objects and vessels ---------------------------------------------------------------------

// Through the name index; the two bodies after the vessels, as a vessel may bear a body's name.
OBJHANDLE oapiGetObjectByName(const char* name) {
    if (!name) return nullptr;
    if (Vessel* v = FindVessel(name)) return v->handle;
    for (auto& b : W().bodies)
        if (strcasecmp(b->name.c_str(), name) == 0) return b->handle;
    return nullptr;
}

OBJHANDLE oapiGetVesselByName(const char* name) { return HandleOf(FindVessel(name)); }

OBJHANDLE oapiGetVesselByIndex(int index) {
    auto& order = W().order;
    // With three vessels in order, 0 to 2 are answered; 3 and -1 give null.
    if (index < 0 || static_cast<std::size_t>(index) >= order.size()) return nullptr;
    return order[static_cast<std::size_t>(index)];
}

DWORD oapiGetVesselCount() { return static_cast<DWORD>(W().vessels.size()); }

bool oapiIsVessel(OBJHANDLE h) { return AsVessel(h) != nullptr; }

VESSEL* oapiGetVesselInterface(OBJHANDLE h) {
    Vessel* v = AsVessel(h);
    return v ? v->iface : nullptr;
}

OBJHANDLE oapiGetFocusObject() { return HandleOf(W().focus); }
VESSEL* oapiGetFocusInterface() { return W().focus ? W().focus->iface : nullptr; }

OBJHANDLE oapiSetFocusObject(OBJHANDLE h) {
    // Read before set_focus replaces it. A null result can mean a refused change, but also that
    // nothing had the focus before.
    OBJHANDLE old = HandleOf(W().focus);
    if (!set_focus(h)) return nullptr;
    return old;
}

OBJHANDLE oapiCreateVessel(const char* name, const char* classname, const VESSELSTATUS& status) {
    if (!name || !classname) return nullptr;
    // The older status is lifted into a version 2 record. Fields not copied below stay zero, so
    // fuel and engine levels in the old form are not carried over.
    VESSELSTATUS2 vs{};
    vs.version = 2;
    vs.rbody = status.rbody;
    vs.rpos = status.rpos;
    vs.rvel = status.rvel;
    vs.vrot = status.vrot;
    vs.arot = status.arot;
    vs.status = status.status;
    std::string err;
    Vessel* v = CreateVessel(name, classname, &vs, &err);
    if (!v) Warn(classname, 0, err);
    return HandleOf(v);
}

OBJHANDLE oapiCreateVesselEx(const char* name, const char* classname, const void* status) {
    if (!name || !classname) return nullptr;
    const VESSELSTATUS2* vs = static_cast<const VESSELSTATUS2*>(status);
    // The version field tells the layout, so it is read before anything else. Another version is
    // dropped and the vessel is created as if no status had been given.
    if (vs && vs->version != 2) vs = nullptr;
    std::string err;
    Vessel* v = CreateVessel(name, classname, vs, &err);
    if (!v) Warn(classname, 0, err);
    return HandleOf(v);
}

bool oapiDeleteVessel(OBJHANDLE h, OBJHANDLE) {
    Vessel* v = AsVessel(h);
    if (!v) return false;
    MarkForDeletion(v);   // destroyed at the end of the (next) frame
    return true;
}

void oapiGetObjectName(OBJHANDLE h, char* name, int n) {
    if (!name || n <= 0) return;
    std::string s;
    if (Vessel* v = AsVessel(h)) s = v->name;
    else if (Body* b = Get<Body>(h, Kind::kBody)) s = b->name;
    // At most n - 1 bytes are copied so that the terminator fits: with n = 5, "Shuttle" becomes
    // "Shut". An unknown handle leaves s empty and the caller gets an empty string.
    std::size_t len = std::min<std::size_t>(s.size(), static_cast<std::size_t>(n - 1));
    std::memcpy(name, s.data(), len);
    name[len] = '\0';
}

double oapiGetSize(OBJHANDLE h) {
    if (Vessel* v = AsVessel(h)) return v->size;
    if (Body* b = Get<Body>(h, Kind::kBody)) return b->radius;
    return 0;
}

double oapiGetMass(OBJHANDLE h) {
    if (Vessel* v = AsVessel(h)) return v->Mass();
    if (Body* b = Get<Body>(h, Kind::kBody)) return b->mass;
    return 0;
}

namespace {
// A body's place, or the origin for anything that is not a live object.
__attribute__((noinline)) void OtherGlobalPos(OBJHANDLE h, VECTOR3* pos) {
    // Kept out of line so that the vessel path in oapiGetGlobalPos stays small. Every body other
    // than the Earth gets the sun's position for the current date; a further body would need its
    // own case.
    if (Body* b = Get<Body>(h, Kind::kBody)) {
        *pos = b == Earth() ? _V(0, 0, 0) : SunPosition(W().mjd);
    } else {
        *pos = _V(0, 0, 0);
    }
}
}  // namespace

// A vessel's is read from the state column by the handle's slot: a scan over many vessels
// touches no record, and the common case needs no stack frame.
void oapiGetGlobalPos(OBJHANDLE h, VECTOR3* pos) {
    if (!pos) return;
    World& w = W();
    // The check must come before SlotOf: the slot names a row of the state columns only for a live
    // vessel handle.
    if (w.handles.IsReady(h, Kind::kVessel)) {
        *pos = w.states.Pos(HandleTable::SlotOf(h));
        return;
    }
    OtherGlobalPos(h, pos);
}

void oapiGetGlobalVel(OBJHANDLE h, VECTOR3* vel) {
    if (!vel) return;
    // Whatever is not a vessel, bodies included, reports zero velocity.
    World& w = W();
    *vel = w.handles.FindReady(h, Kind::kVessel) ? w.states.Vel(HandleTable::SlotOf(h)) : _V(0, 0, 0);
}

void oapiGetRelativePos(OBJHANDLE h, OBJHANDLE ref, VECTOR3* pos) {
    if (!pos) return;
    // Left unset because oapiGetGlobalPos writes its result on every path. An unknown ref counts
    // as the origin, so the result is then the global position of h.
    VECTOR3 a, b;
    oapiGetGlobalPos(h, &a);
    oapiGetGlobalPos(ref, &b);
    *pos = a - b;
}

// ----- time ----------------------------------------------------------------------------------

double oapiGetSimTime() { return W().simt; }
double oapiGetSimStep() { return W().simstep; }
double oapiGetSysTime() { return W().systime; }
double oapiGetSysStep() { return W().sysstep; }
double oapiGetSimMJD() { return W().mjd; }
double oapiGetTimeAcceleration() { return W().tacc; }
void oapiSetTimeAcceleration(double warp) { set_time_accel(warp); }
bool oapiGetPause() { return W().paused; }
void oapiSetPause(bool pause) { W().paused = pause; }

// ----- meshes and textures -------------------------------------------------------------------

namespace {
// Hands out one record per distinct name, so loading the same name twice returns the same handle.
// The key is compared exactly, so a different letter case makes a second record. Nothing checks
// here that a file of that name exists.
void* NamedHandle(std::map<std::string, std::unique_ptr<NamedObject>>& table, const char* name, Kind k) {
    if (!name) return nullptr;
    auto& slot = table[name];
    // Empty only when the lookup above has just inserted the name.
    if (!slot) {
        slot = std::make_unique<NamedObject>();
        slot->name = name;
        Register(slot.get(), k);
    }
    return slot->handle;
}
}  // namespace

MESHHANDLE oapiLoadMesh(const char* fname) { return NamedHandle(W().mesh_handles, fname, Kind::kMesh); }
MESHHANDLE oapiLoadMeshGlobal(const char* fname) { return oapiLoadMesh(fname); }
SURFHANDLE oapiRegisterExhaustTexture(const char* name) {
    return NamedHandle(W().texture_handles, name, Kind::kTexture);
}

// ----- HUD, notes, input boxes, camera -------------------------------------------------------

void oapiSetDefNavDisplay(int mode) { W().nav_display = mode; }
void oapiSetDefRCSDisplay(int mode) { W().rcs_display = mode; }

NOTEHANDLE oapiCreateAnnotation(bool exclusive, double size, const VECTOR3& col) {
    if (!Finite(size) || !Finite(col)) return nullptr;
    auto n = std::make_unique<Annotation>();
    n->exclusive = exclusive;
    n->size = size;
    n->colour = col;
    // Registered by address before the move below; moving the unique_ptr does not move the note,
    // so the handle stays good.
    NOTEHANDLE h = Register(n.get(), Kind::kNote);
    W().notes.push_back(std::move(n));
    return h;
}

bool oapiDelAnnotation(NOTEHANDLE h) {
    Annotation* a = Get<Annotation>(h, Kind::kNote);
    if (!a) return false;
    auto& notes = W().notes;
    for (auto it = notes.begin(); it != notes.end(); ++it) {
        if (it->get() == a) {
            // Logged while the text still exists; a note without text goes silently.
            if (!a->text.empty()) Log(Event::kNoteGone, a->text);
            // The handle is withdrawn before erase frees the note, so it can't lead to freed
            // memory.
            Unregister(a);
            notes.erase(it);
            return true;
        }
    }
    return false;
}

void oapiAnnotationSetPos(NOTEHANDLE h, double x1, double y1, double x2, double y2) {
    Annotation* a = Get<Annotation>(h, Kind::kNote);
    // All four are checked before any is stored, so one bad coordinate leaves the old rectangle
    // whole.
    if (!a || !Finite(x1) || !Finite(y1) || !Finite(x2) || !Finite(y2)) return;
    a->x1 = x1;
    a->y1 = y1;
    a->x2 = x2;
    a->y2 = y2;
}

void oapiAnnotationSetSize(NOTEHANDLE h, double size) {
    Annotation* a = Get<Annotation>(h, Kind::kNote);
    if (a && Finite(size)) a->size = size;
}

void oapiAnnotationSetColour(NOTEHANDLE h, const VECTOR3& col) {
    Annotation* a = Get<Annotation>(h, Kind::kNote);
    if (a && Finite(col)) a->colour = col;
}

void oapiAnnotationSetText(NOTEHANDLE h, const char* note) {
    Annotation* a = Get<Annotation>(h, Kind::kNote);
    if (!a) return;
    // Null clears the text, and clearing is not logged.
    a->text = note ? note : "";
    if (!a->text.empty()) Log(Event::kNote, a->text);
}

void oapiOpenInputBox(const char* title, bool (*Clbk)(void*, char*, void*), const char* buf, int vislen,
                      void* usrdata) {
    InputBox& b = W().box;
    // There is a single box, so opening one replaces whatever was open. The serial changes even
    // when open was already true, which tells the new box from the old.
    ++W().box_serial;
    b.open = true;
    b.title = title ? title : "";
    b.preset = buf ? buf : "";
    b.vislen = vislen;
    // Only stored here, along with usrdata; nothing is called yet.
    b.callback = Clbk;
    b.usrdata = usrdata;
    Log(Event::kBoxOpened, b.title);
}

int oapiCameraMode() { return W().camera_mode; }

void oapiCameraSetCockpitDir(double polar, double azimuth, bool) {
    // The third argument is ignored, and both angles must be finite before either changes.
    if (!Finite(polar) || !Finite(azimuth)) return;
    W().camera_polar = polar;
    W().camera_azimuth = azimuth;
}

// The camera has no target of its own; it reports the vessel in focus.
OBJHANDLE oapiCameraTarget() { return HandleOf(W().focus); }

bool oapiGetShowGrapplePoints() { return W().show_grapple; }
void oapiSetShowGrapplePoints(bool show) { W().show_grapple = show; }

void oapiWriteLog(const char* line) {
    if (line) Log(Event::kLog, line);
}
