// The mq36 imaging satellite: a deployable high-gain antenna that tracks the Earth, two folding
// solar panels on a mount that tracks the Sun, five louvres, four hatches opened from trigger
// points on the hull, and two points "MQ1" and "MQ2" at which it captures tank items that refill
// its propellant.
#ifndef MQ36_MQ36_H
#define MQ36_MQ36_H

#include "Orbitersdk.h"
#include "frame/state.h"

// Hatch numbering: 1 outer +X, 2 inner +X, 3 outer -X, 4 inner -X; arrays hold hatch n at n - 1.
constexpr int kHatchCount = 4;
constexpr int kPointCount = 8;   // 0, 1: MQ1, MQ2; 2 to 7: hatch triggers
constexpr int kRcsCount = 12;

class mq36 : public VESSEL3 {
public:
    mq36(OBJHANDLE hvessel, int fmodel) : VESSEL3(hvessel, fmodel) {}

    void clbkSetClassCaps(FILEHANDLE cfg) override;
    void clbkSaveState(FILEHANDLE scn) override;
    void clbkLoadStateEx(FILEHANDLE scn, void* status) override;
    void clbkPostCreation() override {}
    void clbkPreStep(double simt, double simdt, double mjd) override;
    int clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) override;
    bool clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, oapi::Sketchpad* skp) override;

    // Key actions: each only changes a status or the lock flag.
    void DeployHga();
    void DeploySolar();
    void ToggleLouvres();
    void ToggleLock();

    // Host handles
    ANIMATIONCOMPONENT_HANDLE comp_hga_pivot;
    ANIMATIONCOMPONENT_HANDLE comp_hga_az;
    ANIMATIONCOMPONENT_HANDLE comp_solar_rot;
    THRUSTER_HANDLE th_rcs[kRcsCount];
    THRUSTER_HANDLE th_main;
    THRUSTER_HANDLE th_pair[2];
    PROPELLANT_HANDLE ph_main;
    ATTACHMENTHANDLE att_mq1, att_mq2;

    // Mechanisms: positions in [0, 1]
    UINT anim_louvres, anim_hga_deploy, anim_hga_az, anim_hga_el;
    double louvre_pos, hga_deploy_pos, hga_az_pos, hga_el_pos;
    int louvre_status, hga_status;
    UINT anim_solar_deploy, anim_solar_rot;
    double solar_deploy_pos, solar_rot_pos;
    int solar_status;
    int solar_reserved;
    UINT anim_hatch[kHatchCount];
    double hatch_pos[kHatchCount];
    int hatch_status[kHatchCount];

    double last_dt;
    VECTOR3 points[kPointCount];
    int scan_parity;
    int lock;

private:
    struct StateTable {
        frame::StateLine lines[4];
    };
    StateTable StateLines();

    void ResetState();
    void DefineAnimations();
    void DefinePhysics();
    void DefinePropulsion();
    void DefinePoints();
    void ApplyAnimations() const;

    void TrackSun();
    void TrackEarth();
    void MoveLouvres();
    void MoveSolarPanels();
    void MoveHgaDeployment();
    void MoveHatches();

    void ProximityScan();
    bool ScanVessel(const VESSEL& other, bool toparent, const VECTOR3 (&g)[kPointCount]);
    bool TryCapture(const VESSEL& other, ATTACHMENTHANDLE point, const VECTOR3& p, ATTACHMENTHANDLE att,
                    const VECTOR3& target);
    bool TryTrigger(const VECTOR3& p, const VECTOR3 (&g)[kPointCount]);
    void TopUp();

    THRUSTER_HANDLE Thruster(int index) const { return index < kRcsCount ? th_rcs[index] : th_main; }
};

#endif  // MQ36_MQ36_H
