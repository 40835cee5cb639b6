// The telescope satellite in its two launch configurations, built from one source:
//
//   tz49_east (TZ49_EAST): two solid stages beneath the satellite, SRB1 (lower) burning first,
//                          then SRB2; each burns at full thrust once lit and is thrown off when
//                          its tank is found empty.
//   tz49_west (TZ49_WEST): one booster that burns at the commanded level and is thrown off when
//                          its tank reads empty, or at once on J.
//
// Both carry the same satellite: a lid (the west calls it the cover) that leaves as a vessel on
// V, a fold-out panel, a telescope that is raised and then sweeps, a solar array that unfolds
// and follows the Sun, two ion engines switched on N and M, and eighteen attitude thrusters.
#ifndef TZ49_H
#define TZ49_H

#include <array>

#include "Orbitersdk.h"
#include "frame/state.h"

#if defined(TZ49_EAST) == defined(TZ49_WEST)
#error "build tz49 with exactly one of TZ49_EAST or TZ49_WEST defined"
#endif

class tz49 : public VESSEL3 {
public:
    tz49(OBJHANDLE hvessel, int fmodel) : VESSEL3(hvessel, fmodel) {}

    void clbkSetClassCaps(FILEHANDLE cfg) override;
    void clbkSaveState(FILEHANDLE scn) override;
    void clbkLoadStateEx(FILEHANDLE scn, void* status) override;
    void clbkPostCreation() override;
    void clbkPreStep(double simt, double simdt, double mjd) override;
#ifdef TZ49_EAST
    int clbkConsumeDirectKey(char* kstate) override;
#endif
    int clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) override;
    bool clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, oapi::Sketchpad* skp) override;

    void BuildAnimations();
    void TrackSun();

    // Each throws one part off as a vessel of its own. JettisonLid also removes the lid's mesh;
    // for a stage the caller removes what the satellite loses with it.
    void JettisonLid();
#ifdef TZ49_EAST
    void JettisonSrb1();
    void JettisonSrb2();
#else
    void JettisonBooster();
#endif

    // Key actions.
    void KeyDeployTelescope();
    void KeyOpenArray();
    void KeySwitchIonPz();
    void KeySwitchIonMy();
#ifdef TZ49_WEST
    void KeyJettisonBooster();
#endif

    using StateTable = std::array<frame::StateLine, 3>;
    StateTable StateLines();

    // Launch stages, in burn order (east: SRB1, SRB2; west: the booster).
    void StageStep();
    void DropStage(int k);
    void RebuildStages();
    void SwitchIon(THRUSTER_HANDLE th);

    // Fields. Starting values are assigned at the top of clbkSetClassCaps.
    ANIMATIONCOMPONENT_HANDLE comp_sun;        // Sun rotation of the array, parent of hinge 1
    ANIMATIONCOMPONENT_HANDLE comp_array[4];   // array hinges 1 to 4, each the next one's parent
    ANIMATIONCOMPONENT_HANDLE comp_scope;      // telescope raising, parent of the scan
    ANIMATIONCOMPONENT_HANDLE comp_panel;      // panel's inner hinge, parent of the outer leaf
#ifdef TZ49_EAST
    THRUSTER_HANDLE th_srb1, th_srb2;
#else
    THRUSTER_HANDLE th_booster;
#endif
    THRUSTER_HANDLE th_rcs[18];
    THRUSTER_HANDLE th_pair[2];   // passes a pair to CreateThrusterGroup
    THRUSTER_HANDLE th_ion_pz;    // on the +Z face, pushes toward -Z
    THRUSTER_HANDLE th_ion_my;    // on the -Y face, pushes toward +Y
    PROPELLANT_HANDLE ph_rcs;
    PROPELLANT_HANDLE ph_ion;
#ifdef TZ49_EAST
    PROPELLANT_HANDLE ph_srb1, ph_srb2;
#else
    PROPELLANT_HANDLE ph_booster;
#endif
    UINT anim_scope;
    UINT anim_scan;
    UINT anim_array;
    UINT anim_sun;
    double scope_pos;     // 0 stowed .. 1 raised
    double scan_pos;      // sweep position, 0.5 the middle
    double array_pos;     // 0 stowed .. 1 deployed
    double sun_pos;       // fraction of a full turn
    int scope_status;     // 0 stowed, 1 raising, 2 raised and scanning
    int scan_dir;         // 0 rising, 1 falling
    int array_status;     // 0 stowed, 1 deploying, 2 deployed and following the Sun
    int array_reserved;   // carried on the SLPS line only
    UINT anim_panel;
    double panel_pos;     // 1 folded .. 0 open
    int panel_status;     // 2 folded, 1 opening, 0 open
    int lid_gone;         // 0 lid on, 1 thrown off
    int stage;            // 2k: stage k (burn order) not yet lit, 2k + 1: lit; 2 x stages: all gone
    double last_dt;       // length of the latest step, s
};

#endif  // TZ49_H
