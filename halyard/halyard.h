// The radar satellite: a large antenna that swings out, unfolds, tilts and then sweeps without
// end; two high-gain antennas (+Y and -Y) whose Earth-side dish tracks the Earth once both are
// out; two ten-panel solar wings that unfold and follow the Sun. A scenario can start it failed,
// with every thruster on an empty tank, until another vessel comes within 1 m of the -Y HGA's
// base gimbal.
#ifndef HALYARD_H
#define HALYARD_H

#include <array>

#include "Orbitersdk.h"
#include "frame/state.h"

class halyard : public VESSEL3 {
public:
    halyard(OBJHANDLE hvessel, int fmodel) : VESSEL3(hvessel, fmodel) {}

    void clbkSetClassCaps(FILEHANDLE cfg) override;
    void clbkSaveState(FILEHANDLE scn) override;
    void clbkLoadStateEx(FILEHANDLE scn, void* status) override;
    void clbkPostCreation() override;
    void clbkPreStep(double simt, double simdt, double mjd) override;
    int clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) override;
    bool clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, oapi::Sketchpad* skp) override;

private:
    static constexpr int kPanelHandles = 9;        // panels 1 to 9 of a wing parent the next one
    static constexpr int kAttitudeThrusters = 12;  // six pairs, one pair per rotation group

    // One high-gain antenna: a boom and an azimuth/elevation gimbal on it.
    struct Hga {
        UINT anim_boom, anim_az, anim_el;
        double boom_pos, az_pos, el_pos;
        int status;   // 0 stowed, 1 boom deploying, 2 deployed
    };

    using StateTable = std::array<frame::StateLine, 5>;

    void DefineAnimations();
    StateTable StateLines();
    void ApplyAnimations();

    // Per-frame steps, in the order clbkPreStep runs them.
    void ReleaseCheck();
    void Release();
    void TrackSun();
    void TrackEarth();
    void AntennaUnfoldStep(double dt);
    void AntennaBoomStep(double dt);
    void ScanStep(double dt);
    void ArrayUnfoldStep(double dt);
    void HgaBoomStep(Hga& hga, double dt);

    void ConnectThrusters(PROPELLANT_HANDLE tank);

    // Key actions.
    void KeyDeployHgas();
    void KeyOpenArray();
    void KeyDeployAntenna();

    // Animation components kept as parents, or replaced while the antenna unfolds.
    ANIMATIONCOMPONENT_HANDLE ac_ant_sweep, ac_ant_boom, ac_sol_rot;
    ANIMATIONCOMPONENT_HANDLE ac_panel_mx[kPanelHandles];
    ANIMATIONCOMPONENT_HANDLE ac_ant_unfold;
    ANIMATIONCOMPONENT_HANDLE ac_panel_px[kPanelHandles];
    ANIMATIONCOMPONENT_HANDLE ac_hgat_boom, ac_hgat_az, ac_hgab_boom, ac_hgab_az;

    THRUSTER_HANDLE th_main;
    THRUSTER_HANDLE th_att[kAttitudeThrusters];
    THRUSTER_HANDLE th_pair[2];   // passes a pair to CreateThrusterGroup

    PROPELLANT_HANDLE ph_main, ph_empty;

    // Antenna: unfold, boom, sweep, tilt.
    UINT anim_ant_unfold, anim_ant_boom, anim_ant_sweep, anim_ant_tilt;
    double ant_unfold_pos, ant_boom_pos, ant_sweep_pos, ant_tilt_pos;
    int ant_status;    // 0 stowed, 1 boom swinging out, 2 reflector unfolding, 3 deployed
    int scan_status;   // 0 idle, 1 tilting out, 2 sweeping up, 3 sweeping down

    Hga hgat;   // +Y
    Hga hgab;   // -Y

    // Solar array: unfold, rotation.
    UINT anim_sol_unfold, anim_sol_rot;
    double sol_unfold_pos, sol_rot_pos;
    int sol_status;     // 0 stowed, 1 unfolding, 2 unfolded and following the Sun
    int sol_reserved;   // only saved and loaded

    int fail_flag;   // 0 none, 1 failed until released; other values block the keys only

    double last_dt;
};

#endif  // HALYARD_H
