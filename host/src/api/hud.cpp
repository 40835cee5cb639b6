// The HUD and what is drawn around it: the sketchpad, the default displays, annotations, input
// boxes and the camera.
#include "api/self.h"

#include "world/text.h"
#include "world/vessels.h"

void oapiSetDefNavDisplay(int mode) { W().nav_display = mode; }
void oapiSetDefRCSDisplay(int mode) { W().rcs_display = mode; }

int oapiGetHUDMode() { return W().hud_mode; }

// The focus vessel hears of a change (clbkHUDMode); a mode the host does not have is refused.
bool oapiSetHUDMode(int mode) {
    World& w = W();
    // The range test relies on HUD_NONE and HUD_DOCKING being the lowest and highest modes. Asking
    // for the mode already set also returns false, and the vessel is not called.
    if (mode < HUD_NONE || mode > HUD_DOCKING || mode == w.hud_mode) return false;
    // Stored before the callback, so a vessel that calls oapiGetHUDMode from clbkHUDMode sees the
    // new mode.
    w.hud_mode = mode;
    if (VESSEL2* f = V2(w.focus)) f->clbkHUDMode(mode);
    return true;
}

NOTEHANDLE oapiCreateAnnotation(bool exclusive, double size, const VECTOR3& col) {
    if (!Finite(size) || !Finite(col)) return nullptr;
    auto n = std::make_unique<Annotation>();
    n->exclusive = exclusive;
    n->size = size;
    n->colour = col;
    // The object is registered by its address while n still owns it. Moving the pointer into the
    // list does not move the object, so the handle stays good.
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
            if (!a->text.empty()) Log(Event::kNoteGone, a->text);
            // The text is logged and the handle withdrawn while the annotation still exists,
            // because the erase below destroys it. The erase also spoils the iterator, hence the
            // return straight after.
            Unregister(a);
            notes.erase(it);
            return true;
        }
    }
    return false;
}

void oapiAnnotationSetPos(NOTEHANDLE h, double x1, double y1, double x2, double y2) {
    Annotation* a = Get<Annotation>(h, Kind::kNote);
    // One bad coordinate refuses all four, so the rectangle is never half moved.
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
    // Null clears the text. Clearing is not logged as a note, and an annotation left empty is not
    // logged when it is deleted either.
    a->text = note ? note : "";
    if (!a->text.empty()) Log(Event::kNote, a->text);
}

void oapiOpenInputBox(const char* title, bool (*Clbk)(void*, char*, void*), const char* buf, int vislen,
                      void* usrdata) {
    // There is one box for the whole host: opening another overwrites the title, preset and
    // callback of the one before, whether or not it was still open.
    InputBox& b = W().box;
    // Goes up on each opening, so a box reopened with the same contents still differs from the
    // earlier one.
    ++W().box_serial;
    b.open = true;
    b.title = title ? title : "";
    b.preset = buf ? buf : "";
    b.vislen = vislen;
    // The callback and its usrdata are only stored here; nothing is called during the opening.
    b.callback = Clbk;
    b.usrdata = usrdata;
    Log(Event::kBoxOpened, b.title);
}

int oapiCameraMode() { return W().camera_mode; }
bool oapiCameraInternal() { return W().camera_mode == CAM_COCKPIT; }
// No panels or virtual cockpit here: the cockpit view is always the generic one.
int oapiCockpitMode() { return COCKPIT_GENERIC; }

void oapiCameraSetCockpitDir(double polar, double azimuth, bool) {
    // Both angles are taken or neither. The third argument is ignored.
    if (!Finite(polar) || !Finite(azimuth)) return;
    W().camera_polar = polar;
    W().camera_azimuth = azimuth;
}

// The target is the focus vessel, whatever the camera mode.
OBJHANDLE oapiCameraTarget() { return HandleOf(W().focus); }
