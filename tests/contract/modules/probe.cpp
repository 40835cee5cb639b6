// The probe vessel class (see probe.h). Built as three modules that differ only in their start
// and end hooks: InitModule and ExitModule (PROBE_MODULE_HOOKS), the older opcDLLInit and
// opcDLLExit (PROBE_DLL_HOOKS), or all four.
#include <array>
#include <cstdio>
#include <cstring>

#include "frame/hud.h"
#include "frame/keys.h"
#include "frame/module.h"
#include "frame/state.h"
#include "probe.h"

namespace {

// One transform shared by every probe vessel, as the real modules share theirs.
UINT g_slide_groups[] = {0};
// The transform refers to g_slide_groups and its address goes to AddAnimationComponent, so both
// have static storage and outlive the vessels that use them.
MGROUP_TRANSLATE g_slide(0, g_slide_groups, 1, _V(0, 0, 2));

// Appends one entry to the link's call log, taking the step lengths from the host at that moment.
// Without a link it does nothing, and once kProbeMaxCalls entries are in, later calls are dropped
// and the earliest stay.
void Record(int kind, OBJHANDLE vessel, double simt = 0, double simdt = 0, int flags = 0, OBJHANDLE other = nullptr) {
    ProbeLink* link = ProbeLinkGet();
    if (!link || link->ncalls >= kProbeMaxCalls) return;
    // ncalls is both the count and the next free index; the check above keeps the last write at
    // index 127.
    ProbeCall& c = link->calls[link->ncalls++];
    c.kind = kind;
    c.vessel = vessel;
    c.simt = simt;
    c.simdt = simdt;
    c.simstep = oapiGetSimStep();
    c.sysstep = oapiGetSysStep();
    c.flags = flags;
    c.other = other;
}

}  // namespace

// Each callback looks the link up afresh and logs itself. Requests in the link (target, creator,
// pauser, port_deleter) are acted on by the vessel whose handle matches, and are cleared before
// the action so that each runs once.
class hosttest_probe : public VESSEL3 {
public:
    hosttest_probe(OBJHANDLE hvessel, int flightmodel) : VESSEL3(hvessel, flightmodel), self_(hvessel) {
        ProbeOrder('C');
    }

    // Every probe adds to exits but overwrites the other exit fields. ProbeOrder looks up the link
    // itself, so it can come before the null check.
    ~hosttest_probe() override {
        ProbeOrder('D');
        ProbeLink* link = ProbeLinkGet();
        if (!link) return;
        ++link->exits;
        const char* name = GetName();
        // Cuts the name to 31 characters plus the terminator, and stands in for a null name, which
        // %s must not be given.
        std::snprintf(link->exit_name, sizeof link->exit_name, "%s", name ? name : "(null)");
        link->exit_handle_ok = GetHandle() == self_ ? 1 : 0;
        link->exit_count = oapiGetVesselCount();
        link->exit_dead_listed = 0;
        for (DWORD i = 0; i < link->exit_count; ++i)
            if (!oapiIsVessel(oapiGetVesselByIndex(static_cast<int>(i)))) ++link->exit_dead_listed;
    }

    void clbkSetClassCaps(FILEHANDLE cfg) override {
        if (ProbeLink* link = ProbeLinkGet()) link->cfg_file = cfg;
        ReadCfg(cfg);
        // The constructor leaves these fields unset, so they get their start values here, before a
        // scenario load may replace them or the HUD reads them.
        lvrs_status = 0;
        lvrs_pos = 0;
        slps_status = 0;
        slps_a = 0;
        slps_b = 0;

        SetSize(2);   // the class cfg overrides both
        SetEmptyMass(500);
        AddMesh("hosttest_probe");
        slide_anim = CreateAnimation(0);
        AddAnimationComponent(slide_anim, 0, 1, &g_slide);
        PROPELLANT_HANDLE tank = CreatePropellantResource(100);
        // At 1000 N and 2000 m/s the engine burns 0.5 kg/s, so the full 100 kg tank lasts 200 s.
        // It sits behind the centre and pushes forward along +z.
        THRUSTER_HANDLE main = CreateThruster(_V(0, 0, -1), _V(0, 0, 1), 1000, tank, 2000);
        CreateThrusterGroup(&main, 1, THGROUP_MAIN);
        // The first argument says whether the point attaches to a parent: holds carries a child at
        // the front, while hangs fixes this vessel to a parent from the back.
        holds = CreateAttachment(false, _V(0, 0, 1.5), _V(0, 0, 1), _V(0, 1, 0), "PC");
        hangs = CreateAttachment(true, _V(0, 0, -1.5), _V(0, 0, -1), _V(0, 1, 0), "PP");
        Record(kProbeSetClassCaps, GetHandle());
    }

    void clbkLoadStateEx(FILEHANDLE scn, void* status) override {
        Record(kProbeLoadState, GetHandle());
        if (ProbeLink* link = ProbeLinkGet()) link->scn_in = scn;
        std::array<frame::StateLine, 2> lines = Lines();
        frame::LoadStateLines(*this, scn, status, lines.data(), lines.size());
    }

    void clbkSaveState(FILEHANDLE scn) override {
        Record(kProbeSaveState, GetHandle());
        if (ProbeLink* link = ProbeLinkGet()) link->scn_out = scn;
        // The base class writes the vessel's standard state; without this call the scenario would
        // hold just the probe's own lines.
        VESSEL2::clbkSaveState(scn);
        std::array<frame::StateLine, 2> lines = Lines();
        frame::SaveStateLines(scn, lines.data(), lines.size());
    }

    void clbkPostCreation() override {
        int flags = 0;
        // Use of either point sets the same bit, so the flags are 3 when a point is in use and the
        // host also resolves the handle to this object.
        if (GetAttachmentStatus(holds) || GetAttachmentStatus(hangs)) flags |= kProbeAttached;
        if (oapiGetVesselInterface(GetHandle()) == this) flags |= kProbeListed;
        Record(kProbePostCreation, GetHandle(), 0, 0, flags);
    }

    void clbkPreStep(double simt, double simdt, double) override {
        Record(kProbePreStep, GetHandle(), simt, simdt);
        ProbeLink* link = ProbeLinkGet();
        // deleter stays set while target is cleared, because the post-step compares its handle
        // with deleter again before it reports on watched.
        if (link && link->target && link->deleter == GetHandle()) {
            OBJHANDLE t = link->target;
            link->target = nullptr;
            link->delete_result = oapiDeleteVessel(t, link->delete_focus_to) ? 1 : 0;
            // Alive means that the host both accepts the handle and still gives an interface for
            // it; the post-step applies the same test.
            link->alive_after_delete = oapiIsVessel(t) && oapiGetVesselInterface(t) != nullptr;
            link->watched = t;
        }
        // Runs after the deletion and before the pause, so one vessel asked for all three does
        // them in that order within a single step.
        if (link && link->creator && link->creator == GetHandle()) {
            link->creator = nullptr;
            Make(link);
        }
        if (link && link->pauser && link->pauser == GetHandle()) {
            link->pauser = nullptr;
            oapiSetPause(true);
        }
    }

    void clbkPostStep(double simt, double simdt, double) override {
        Record(kProbePostStep, GetHandle(), simt, simdt);
        ProbeLink* link = ProbeLinkGet();
        if (link && link->watched && link->deleter == GetHandle()) {
            link->alive_in_poststep = oapiIsVessel(link->watched) && oapiGetVesselInterface(link->watched) != nullptr;
            link->count_in_poststep = oapiGetVesselCount();
            link->watched = nullptr;
        }
    }

    int clbkConsumeDirectKey(char* kstate) override {
        // K is read before the resets below, so the log shows the state as the host passed it in.
        Record(kProbeDirectKey, GetHandle(), 0, 0, KEYDOWN(kstate, OAPI_KEY_K) ? 1 : 0);
        RESETKEY(kstate, OAPI_KEY_J);   // the host must hand on the state as left here
        RESETKEY(kstate, OAPI_KEY_NUMPAD4);   // kept from the host's own RCS keys
        return 0;
    }

    int clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) override {
        Record(kProbeBufferedKey, GetHandle(), 0, 0, KEYDOWN(kstate, OAPI_KEY_K) ? 1 : 0);
        // The call is logged before the filter, so releases and presses with Shift or Ctrl show up
        // in the log too. Returning 0 leaves them to the host.
        if (frame::FilterKey(frame::KeyFilter::ShiftCtrl, down, kstate) == frame::KeyGate::Reject) return 0;
        static const frame::KeyBinding<hosttest_probe> keys[] = {
            {OAPI_KEY_K, &hosttest_probe::CountK},
            {OAPI_KEY_B, &hosttest_probe::Nothing},
            {OAPI_KEY_L, &hosttest_probe::Nothing},   // taken from the host's own keys
            {OAPI_KEY_D, &hosttest_probe::DeleteSelf},
            {OAPI_KEY_C, &hosttest_probe::MakeAndFocus},
        };
        // A bound key gives 1 even when its action is Nothing, which keeps the host from acting on
        // B or L; an unbound key gives 0.
        return frame::Dispatch(*this, key, keys);
    }

    void clbkDockEvent(int dock, OBJHANDLE mate) override {
        Record(kProbeDockEvent, GetHandle(), 0, 0, dock, mate);
        ProbeLink* link = ProbeLinkGet();
        if (!link || !link->port_deleter || link->port_deleter != GetHandle()) return;
        // Cleared before any port goes, so a further dock event raised by the deletions would find
        // no request and stop at the check above.
        link->port_deleter = nullptr;
        DelDock(GetDockHandle(static_cast<UINT>(dock)));
        if (VESSEL* other = mate ? oapiGetVesselInterface(mate) : nullptr) other->ClearDockDefinitions();
    }
    void clbkNavMode(int mode, bool active) override {
        // Packs both arguments into one int: mode 3 switched on gives 7, switched off gives 6.
        // Halving returns the mode and the low bit the switch.
        Record(kProbeNavMode, GetHandle(), 0, 0, mode * 2 + (active ? 1 : 0));
    }
    void clbkRCSMode(int mode) override { Record(kProbeRCSMode, GetHandle(), 0, 0, mode); }

    bool clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, oapi::Sketchpad* skp) override {
        Record(kProbeDrawHud, GetHandle());
        VESSEL3::clbkDrawHUD(mode, hps, skp);
        frame::HudLayout hud(hps, skp);
        hud.Line(168, "PROBE %s", GetName());
        hud.LineColour(216, frame::kHudYellow, "LVRS %d", lvrs_status);
        return true;
    }

private:
    static void ReadCfg(FILEHANDLE cfg) {
        ProbeLink* link = ProbeLinkGet();
        if (!link) return;
        ProbeCfgReads& r = link->cfg;
        // Filling the outputs with 9s lets a test tell a value the reader left alone from one it
        // set to zero.
        r.vec = r.short_vec = r.absent_vec = _V(9, 9, 9);
        r.fval = r.absent_fval = 9;
        r.ival = 9;
        r.bval = false;
        r.vec_ok = oapiReadItem_vec(cfg, "ProbeVec", r.vec);
        r.short_ok = oapiReadItem_vec(cfg, "ProbeShort", r.short_vec);
        r.absent_vec_ok = oapiReadItem_vec(cfg, "ProbeMissing", r.absent_vec);
        r.float_ok = oapiReadItem_float(cfg, "PROBEFLOAT", r.fval);
        r.absent_float_ok = oapiReadItem_float(cfg, "ProbeMissing", r.absent_fval);
        r.int_ok = oapiReadItem_int(cfg, "probeint", r.ival);
        r.bool_ok = oapiReadItem_bool(cfg, "ProbeBool", r.bval);
        // Counts finished passes, one for each probe set up while a link is published; the values
        // are those of the latest pass.
        ++r.done;
    }

    // Loading and saving share this one table, so the tags and the order of the values on a line
    // cannot drift apart. Changing either changes the scenario format.
    std::array<frame::StateLine, 2> Lines() {
        return {{
            {"LVRS", {frame::Int(lvrs_status), frame::Real(lvrs_pos)}},
            {"SLPS", {frame::Int(slps_status), frame::Real(slps_a), frame::Real(slps_b)}},
        }};
    }

    // The vessel the link describes, at this vessel's position plus its offset.
    void Make(ProbeLink* link) {
        VESSELSTATUS2 vs;
        std::memset(&vs, 0, sizeof vs);
        vs.version = 2;
        vs.rbody = oapiGetObjectByName("Earth");
        GetGlobalPos(vs.rpos);
        vs.rpos += link->create_offset;
        vs.rvel = link->create_vel;
        // Declared outside the if because vs keeps a pointer to it, which must stay valid until
        // oapiCreateVesselEx returns.
        VESSELSTATUS2::DOCKINFOSPEC dock = {0, 0, GetHandle()};
        if (link->create_docked) {
            vs.flag |= VS_DOCKINFOLIST;
            vs.ndockinfo = 1;
            vs.dockinfo = &dock;
        }
        link->created = oapiCreateVesselEx(link->create_name, link->create_class, &vs);
    }
    // Makes the link's vessel and gives it the focus.
    void MakeAndFocus() {
        // Unlike the pre-step path, this ignores creator and makes a vessel on each accepted press
        // of C. A failed creation leaves created null and the focus where it was.
        ProbeLink* link = ProbeLinkGet();
        if (!link) return;
        Make(link);
        if (link->created) oapiSetFocusObject(link->created);
    }

    void CountK() {
        if (ProbeLink* link = ProbeLinkGet()) ++link->key_k_actions;
    }
    void Nothing() {}
    // Deletes itself from inside a key callback, then goes on using its own fields.
    void DeleteSelf() {
        ProbeLink* link = ProbeLinkGet();
        const OBJHANDLE self = GetHandle();
        const int result = oapiDeleteVessel(self) ? 1 : 0;
        // Storing the result in a field and reading it back touches the object after the delete
        // request. That holds only while the host puts off the destructor until this callback has
        // returned.
        lvrs_status = result;
        if (link) {
            link->delete_result = lvrs_status;
            link->alive_after_delete = oapiIsVessel(self) && oapiGetVesselInterface(self) == this;
        }
    }

    int lvrs_status;
    double lvrs_pos;
    int slps_status;
    double slps_a, slps_b;
    UINT slide_anim;
    ATTACHMENTHANDLE holds, hangs;
    // The handle given to the constructor, kept so the destructor can check that GetHandle still
    // agrees with it.
    OBJHANDLE self_;
};

#ifdef PROBE_MODULE_HOOKS
DLLCLBK void InitModule(HINSTANCE hModule) {
    ProbeOrder('I');
    if (ProbeLink* link = ProbeLinkGet()) {
        // Each hook has its own counter, but both start hooks share init_instance and the 'I'
        // mark. A build with all four hooks therefore needs the counters to show which ones ran.
        ++link->init_module_calls;
        link->init_instance = hModule;
    }
}

DLLCLBK void ExitModule(HINSTANCE hModule) {
    ProbeOrder('X');
    if (ProbeLink* link = ProbeLinkGet()) {
        ++link->exit_module_calls;
        link->exit_instance = hModule;
    }
}
#endif

#ifdef PROBE_DLL_HOOKS
DLLCLBK void opcDLLInit(HINSTANCE hModule) {
    ProbeOrder('I');
    if (ProbeLink* link = ProbeLinkGet()) {
        ++link->dll_init_calls;
        link->init_instance = hModule;
    }
}

DLLCLBK void opcDLLExit(HINSTANCE hModule) {
    ProbeOrder('X');
    // The link is written while the module is going away, so the test must keep it alive and
    // published until the unload is over.
    if (ProbeLink* link = ProbeLinkGet()) {
        ++link->dll_exit_calls;
        link->exit_instance = hModule;
    }
}
#endif

FRAME_MODULE(hosttest_probe, "Jun 15 2011")
