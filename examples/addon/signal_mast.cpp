// signal_mast: a telescopic mast with a turning lamp head, written as any add-on for the
// simulator is written. K raises or lowers the mast (4 s end to end); while it is fully up the
// head turns, one turn every 8 s. A child attachment point "TOP" rides on the mast's tip, the HUD
// shows the mast's status and the scenario keeps it as "MAST status position".
//
// Each mast signals with a code of its own, drawn at random when it is made (oapiRand) and shown
// in a box on its HUD in the module's own font. The module makes its font and pen when it is
// loaded (InitModule) and releases them when it is unloaded (ExitModule); it reads the codes'
// prefix from its own file, Config/signal_mast/lamp.cfg ("CodePrefix = ...").
#define ORBITER_MODULE
#include <cctype>
#include <cstdio>

#include "Orbitersdk.h"

namespace {

const double kRaiseRate = 0.25;        // mast position per second
const double kTurnRate = 0.125;        // head turns per second
const double kMastLength = 4.0;        // metres of travel
const double kTipDown = 1.0;           // height of the tip with the mast down

enum Status { DOWN, RAISING, UP, LOWERING };
const char* const kStatusText[] = {"DOWN", "RAISING", "UP", "LOWERING"};

// True when the scenario line begins with the tag as a whole word, in any case.
bool IsTag(const char* line, const char* tag) {
    for (; *tag; ++line, ++tag)
        if (std::toupper(static_cast<unsigned char>(*line)) != *tag) return false;
    return *line == '\0' || std::isspace(static_cast<unsigned char>(*line));
}

// Mesh groups: 0 base, 1 mast, 2 lamp head.
UINT g_mast_groups[] = {1};
UINT g_head_groups[] = {2};
MGROUP_TRANSLATE g_mast_slide(0, g_mast_groups, 1, _V(0, kMastLength, 0));
MGROUP_ROTATE g_head_turn(0, g_head_groups, 1, _V(0, 1.5, 0), _V(0, 1, 0), float(2 * PI));

// What the module holds while it is loaded.
const int kCodeFontHeight = 20;
const int kFirstCode = 100, kCodes = 900;   // three-digit codes
oapi::Font* g_code_font = nullptr;
oapi::Pen* g_box_pen = nullptr;
char g_code_prefix[64] = "MAST";

}  // namespace

DLLCLBK void InitModule(HINSTANCE) {
    g_code_font = oapiCreateFont(kCodeFontHeight, true, "Arial", FONT_BOLD);
    g_box_pen = oapiCreatePen(1, 1, _RGB(0, 255, 0));
    if (FILEHANDLE f = oapiOpenFile("signal_mast/lamp.cfg", FILE_IN_ZEROONFAIL, CONFIG)) {
        oapiReadItem_string(f, "CodePrefix", g_code_prefix);
        oapiCloseFile(f, FILE_IN_ZEROONFAIL);
    }
}

DLLCLBK void ExitModule(HINSTANCE) {
    oapiReleaseFont(g_code_font);
    oapiReleasePen(g_box_pen);
    g_code_font = nullptr;
    g_box_pen = nullptr;
}

class SignalMast : public VESSEL3 {
public:
    SignalMast(OBJHANDLE hvessel, int fmodel)
        : VESSEL3(hvessel, fmodel), code(kFirstCode + static_cast<int>(oapiRand() * kCodes)) {}

    void clbkSetClassCaps(FILEHANDLE) override {
        SetSize(3);
        SetEmptyMass(120);
        AddMesh("signal_mast");
        anim_mast = CreateAnimation(0);
        ANIMATIONCOMPONENT_HANDLE mast = AddAnimationComponent(anim_mast, 0, 1, &g_mast_slide);
        anim_head = CreateAnimation(0);
        AddAnimationComponent(anim_head, 0, 1, &g_head_turn, mast);
        top = CreateAttachment(false, _V(0, kTipDown, 0), _V(0, 1, 0), _V(0, 0, 1), "TOP");
    }

    int clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) override {
        if (!down || KEYMOD_SHIFT(kstate) || KEYMOD_CONTROL(kstate) || KEYMOD_ALT(kstate)) return 0;
        if (key != OAPI_KEY_K) return 0;
        status = (status == DOWN || status == LOWERING) ? RAISING : LOWERING;
        return 1;
    }

    void clbkPostStep(double, double simdt, double) override {
        if (status == RAISING) {
            position += kRaiseRate * simdt;
            if (position >= 1) position = 1, status = UP;
        } else if (status == LOWERING) {
            position -= kRaiseRate * simdt;
            if (position <= 0) position = 0, status = DOWN;
        }
        if (status == UP) {
            head += kTurnRate * simdt;
            head -= static_cast<int>(head);
        }
        ApplyPose();
    }

    bool clbkDrawHUD(int, const HUDPAINTSPEC* hps, oapi::Sketchpad* skp) override {
        char line[64];
        int n = std::snprintf(line, sizeof line, "Mast: %s %.0f%%  [K]", kStatusText[status], position * 100);
        skp->Text(hps->W / 20, hps->H / 4, line, n);
        // The signal code, boxed, in the module's font, below the status line.
        n = std::snprintf(line, sizeof line, "%s-%03d", g_code_prefix, code);
        oapi::Font* old_font = skp->SetFont(g_code_font);
        oapi::Pen* old_pen = skp->SetPen(g_box_pen);
        const int pad = 4, x = hps->W / 20, y = hps->H / 4 + 2 * kCodeFontHeight;
        const int w = static_cast<int>(skp->GetTextWidth(line, n));
        skp->Rectangle(x - pad, y - pad, x + w + pad, y + kCodeFontHeight + pad);
        skp->Text(x, y, line, n);
        skp->SetFont(old_font);
        skp->SetPen(old_pen);
        return true;
    }

    void clbkSaveState(FILEHANDLE scn) override {
        VESSEL3::clbkSaveState(scn);
        char value[64];
        std::snprintf(value, sizeof value, "%d %0.4f", status, position);
        oapiWriteScenario_string(scn, "MAST", value);
    }

    void clbkLoadStateEx(FILEHANDLE scn, void* vs) override {
        char* line;
        while (oapiReadScenario_nextline(scn, line)) {
            int s = 0;
            double p = 0;
            if (IsTag(line, "MAST") && std::sscanf(line + 4, "%d %lf", &s, &p) == 2 && s >= DOWN &&
                s <= LOWERING && p >= 0 && p <= 1) {
                status = static_cast<Status>(s);
                position = p;
            } else {
                ParseScenarioLineEx(line, vs);
            }
        }
        ApplyPose();
    }

private:
    void ApplyPose() {
        SetAnimation(anim_mast, position);
        SetAnimation(anim_head, head);
        SetAttachmentParams(top, _V(0, kTipDown + kMastLength * position, 0), _V(0, 1, 0), _V(0, 0, 1));
    }

    const int code;   // the mast's signal code
    UINT anim_mast = 0, anim_head = 0;
    ATTACHMENTHANDLE top = nullptr;
    Status status = DOWN;
    double position = 0;   // 0 down, 1 up
    double head = 0;       // the head's turn, 0..1
};

DLLCLBK VESSEL* ovcInit(OBJHANDLE hvessel, int flightmodel) { return new SignalMast(hvessel, flightmodel); }

DLLCLBK void ovcExit(VESSEL* vessel) { delete static_cast<SignalMast*>(vessel); }
