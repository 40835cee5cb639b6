// The add-on probe (addon_link.h): every callback of VESSEL2 and VESSEL3 overridden, as a module
// written for the simulator may do, and the simulator's usual ways of matching scenario lines.
#define ORBITER_MODULE
#include "Orbitersdk.h"
#include "addon_link.h"

namespace {

// Does nothing when no link is published, so the module also runs without a test listening.
void NeverCalled() {
    if (AddonLink* l = AddonLinkGet()) ++l->never_called;
}

}  // namespace

// Keeps no results itself: each reporting callback looks the link up afresh, so a test may publish
// or withdraw it while the vessel exists. A published link must outlive the calls that write to
// it.
class HosttestAddon : public VESSEL3 {
public:
    HosttestAddon(OBJHANDLE hvessel, int flightmodel) : VESSEL3(hvessel, flightmodel) {}

    void clbkSetClassCaps(FILEHANDLE cfg) override {
        SetSize(2);
        SetEmptyMass(100);
        oapiReadItem_bool(cfg, "RandomSpin", random_spin);
    }
    // A class with RandomSpin turns at a random rate each frame, from oapiRand.
    void clbkPreStep(double, double, double) override {
        if (!random_spin) return;
        const double kMaxRate = 0.1;   // rad/s
        // oapiRand gives 0 to 1, so each component lies within ±0.05 rad/s and the whole rate
        // stays below about 0.087 rad/s. The new rate replaces the last one; it does not add to
        // it.
        SetAngularVel(_V(oapiRand() - 0.5, oapiRand() - 0.5, oapiRand() - 0.5) * kMaxRate);
    }
    // The old form only: the host's own clbkLoadStateEx asks it.
    void clbkLoadState(FILEHANDLE scn, VESSELSTATUS* vs) override {
        AddonLink* l = AddonLinkGet();
        if (l) ++l->old_load_calls;
        char* line;
        // Runs with or without a link, since the vessel's state must be read either way; only the
        // counting depends on the link.
        while (oapiReadScenario_nextline(scn, line)) {
            // Compares five characters without regard to case, so "addon 7" and "ADDONS" both
            // count as own lines and are kept from the default parser.
            if (!strnicmp(line, "ADDON", 5)) {
                if (l) ++l->own_lines;
            } else {
                // The default parser puts the standard entries into vs; without this call they
                // would be lost.
                ParseScenarioLine(line, vs);
            }
        }
    }
    void clbkPostStep(double, double, double) override {
        if (AddonLink* l = AddonLinkGet()) ++l->poststeps;
    }
    void clbkAnimate(double simt) override {
        if (AddonLink* l = AddonLinkGet()) {
            // Compared before the increment: in the third frame, 3 post-steps against 2 animations
            // is in order, while 2 against 2 means this call came first. This relies on one call
            // of each per frame and on both counters starting equal.
            if (l->animates >= l->poststeps) ++l->animates_early;
            ++l->animates;
            l->last_animate_simt = simt;
        }
    }
    void clbkFocusChanged(bool, OBJHANDLE, OBJHANDLE) override {
        if (AddonLink* l = AddonLinkGet()) ++l->focus_calls;
    }
    void clbkHUDMode(int mode) override {
        if (AddonLink* l = AddonLinkGet()) ++l->hud_mode_calls, l->last_hud_mode = mode;
    }
    bool clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, oapi::Sketchpad* skp) override {
        AddonLink* l = AddonLinkGet();
        if (!l) return true;
        ++l->draw_calls;
        l->last_draw_mode = mode;
        // Runs after the counters are updated, so the test's drawing already sees this call in
        // them.
        if (l->draw) l->draw(skp, hps, l->draw_ctx);
        return true;
    }
    int clbkGeneric(int msgid, int prm, void* context) override {
        if (AddonLink* l = AddonLinkGet()) {
            ++l->generic_calls;
            l->last_msgid = msgid;
            l->last_prm = prm;
            l->last_context = context;
        }
        // The answer depends on prm, so a caller can tell it came from here: VMSG_USER with 21
        // gives 42, any other message 0.
        return msgid == VMSG_USER ? prm * 2 : 0;
    }

    // What the host never calls.
    bool clbkPlaybackEvent(double, double, const char*, const char*) override { return NeverCalled(), false; }
    void clbkVisualCreated(VISHANDLE, int) override { NeverCalled(); }
    void clbkVisualDestroyed(VISHANDLE, int) override { NeverCalled(); }
    void clbkMFDMode(int, int) override { NeverCalled(); }
    bool clbkLoadGenericCockpit() override { return NeverCalled(), false; }
    bool clbkLoadPanel(int) override { return NeverCalled(), false; }
    bool clbkPanelMouseEvent(int, int, int, int) override { return NeverCalled(), false; }
    bool clbkPanelRedrawEvent(int, int, SURFHANDLE) override { return NeverCalled(), false; }
    // An overload is a separate virtual function, so the form with a context pointer needs its own
    // override to be counted.
    bool clbkPanelMouseEvent(int, int, int, int, void*) override { return NeverCalled(), false; }
    bool clbkPanelRedrawEvent(int, int, SURFHANDLE, void*) override { return NeverCalled(), false; }
    bool clbkLoadPanel2D(int, PANELHANDLE, DWORD, DWORD) override { return NeverCalled(), false; }
    bool clbkLoadVC(int) override { return NeverCalled(), false; }
    bool clbkVCMouseEvent(int, int, VECTOR3&) override { return NeverCalled(), false; }
    bool clbkVCRedrawEvent(int, int, SURFHANDLE) override { return NeverCalled(), false; }
    void clbkRenderHUD(int, const HUDPAINTSPEC*, SURFHANDLE) override { NeverCalled(); }

    // Called by the host's flight modes and docking, which this probe does not use.
    void clbkRCSMode(int) override {}
    void clbkADCtrlMode(DWORD) override {}
    void clbkNavMode(int, bool) override {}
    void clbkDockEvent(int, OBJHANDLE) override {}
    void clbkGetRadiationForce(const VECTOR3&, VECTOR3& F, VECTOR3& pos) override {
        // Both outputs are written, so the caller gets zero force at the centre and not whatever
        // its variables held.
        F = _V(0, 0, 0);
        pos = _V(0, 0, 0);
    }

private:
    bool random_spin = false;
};

DLLCLBK VESSEL* ovcInit(OBJHANDLE hvessel, int flightmodel) { return new HosttestAddon(hvessel, flightmodel); }
// Deletes through the type ovcInit created, in the same module that allocated it.
DLLCLBK void ovcExit(VESSEL* vessel) { delete static_cast<HosttestAddon*>(vessel); }
