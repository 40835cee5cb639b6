// mq36_sm1: the servicing carrier.
//
// A carrier without engines whose cargo bay holds two tank items, one payload item and the two
// EVA astronauts. Every step it latches a free item that has been brought to one of its free
// item points; J and K send out the astronauts, B switches the bay light.

#include <cstring>

#include "Orbitersdk.h"
#include "frame/hud.h"
#include "frame/keys.h"
#include "frame/points.h"
#include "frame/lights.h"
#include "frame/module.h"
#include "frame/state.h"

namespace {

// Bay point geometry in the carrier's frame, in creation order.
struct BayPoint {
    VECTOR3 pos, dir, rot;
    const char* id;
};
enum BayIndex { kTank1, kTank2, kPayload, kEv1Point, kEv2Point, kBayPoints };
const BayPoint kBay[kBayPoints] = {
    {{{0.48, 0.835, 3.978}}, {{0, 1, 0}}, {{0, 0, 1}}, "TNK"},
    {{{-0.48, 0.835, 3.978}}, {{0, 1, 0}}, {{0, 0, 1}}, "TNK"},
    {{{0, 1.966, -3.741}}, {{0, 1, 0}}, {{0, 0, 1}}, "MQ"},
    {{{-1.1, 0.7, 8.5}}, {{0, 1, 0}}, {{0, 0, -1}}, "FPD"},
    {{{-0.2, 0.9, 8.6}}, {{0, -1, 0}}, {{0, 0, -1}}, "FPD"},
};

// The host keeps pointers to these for the life of the module.
VECTOR3 bay_light_pos = {{0.06, 3.4, 12.3}};
VECTOR3 bay_beacon_col = {{1, 1, 1}};
// The bay lamp: beacon size 0.75, spotlight down the bay, 200 m, umbra 70 and penumbra 90 degrees.
const frame::Lamp kBayLamp = {0.75, {{0, -0.259, -0.966}}, 200, 70, 90};

constexpr double kLatchRange = 20.0;   // vessel centres, inclusive
constexpr double kLatchReach = 0.3;    // item point to bay point, exclusive
constexpr double kNoteTime = 2.0;      // seconds of system time the message stays

const char* const kTankPrefix = "MQT";
const char* const kPayloadPrefix = "SM";

// The latch message: an exclusive amber note near the top of the screen, in fractions of it.
const char* const kNoteText = "SECURED";
const VECTOR3 kNoteColour = {{0.8, 0.7, 0.1}};
constexpr double kNoteSize = 1.0;
constexpr double kNoteX1 = 0.468, kNoteY1 = 0, kNoteX2 = 0.66, kNoteY2 = 0.05;

}  // namespace

class mq36_sm1 : public VESSEL3 {
public:
    mq36_sm1(OBJHANDLE hvessel, int fmodel) : VESSEL3(hvessel, fmodel) {}

    void clbkSetClassCaps(FILEHANDLE cfg) override;
    void clbkSaveState(FILEHANDLE scn) override;
    void clbkLoadStateEx(FILEHANDLE scn, void* status) override;
    void clbkPostCreation() override {}
    void clbkPreStep(double simt, double simdt, double mjd) override;
    int clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) override;
    bool clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, oapi::Sketchpad* skp) override;

    // One astronaut the carrier can send out, and the bay point it stands on.
    struct Astronaut {
        const char* name;
        const char* classname;
        ATTACHMENTHANDLE mq36_sm1::*point;
        BayIndex bay;
    };

    void ScanForLatch();
    void StepLatchMessage();
    void SpawnAstronaut(const Astronaut& astronaut);
    void SpawnEv1();
    void SpawnEv2();
    void SwitchBayLight();
    void ApplyBayLight();
    template <class F>
    void WithStateLines(F&& use);

    ATTACHMENTHANDLE att_payload;
    ATTACHMENTHANDLE att_tank2;
    ATTACHMENTHANDLE att_tank1;
    ATTACHMENTHANDLE att_ev1;
    ATTACHMENTHANDLE att_ev2;
    VECTOR3 bay_points[kBayPoints];   // positions, in the order of kBay
    int light_status;                 // 0 off, 1 on
    LightEmitter* bay_light;
    BEACONLIGHTSPEC bay_beacon;
    NOTEHANDLE latch_note;            // the message now shown, null when none
    int latch_status;                 // 0 idle, 1 to show, 2 shown and timing, 3 to remove
    double latch_timer;               // system seconds since the message was shown
};

namespace {
const mq36_sm1::Astronaut kAstronauts[] = {
    {"EV1", "mq36/ev1", &mq36_sm1::att_ev1, kEv1Point},
    {"EV2", "mq36/ev2", &mq36_sm1::att_ev2, kEv2Point},
};
}  // namespace

void mq36_sm1::clbkSetClassCaps(FILEHANDLE) {
    latch_timer = 0;
    light_status = 0;
    latch_status = 0;
    latch_note = nullptr;

    SetSize(10);
    SetEmptyMass(5000);
    SetPMI(_V(13, 13, 3));
    SetCrossSections(_V(40, 40, 20));
    SetRotDrag(_V(1, 1, 1));
    SetTouchdownPoints(_V(0, -2, 5), _V(-2, -2, -5), _V(2, -2, -5));
    SetCameraOffset(_V(0, 0, 2));

    for (int i = 0; i < kBayPoints; ++i) bay_points[i] = kBay[i].pos;
    ATTACHMENTHANDLE* handles[kBayPoints] = {&att_tank1, &att_tank2, &att_payload, &att_ev1, &att_ev2};
    for (int i = 0; i < kBayPoints; ++i) {
        *handles[i] = CreateAttachment(false, kBay[i].pos, kBay[i].dir, kBay[i].rot, kBay[i].id, false);
    }

    UINT mesh = AddMesh("mq36\\mq36_sm1");
    SetMeshVisibilityMode(mesh, MESHVIS_EXTERNAL);

    bay_light = frame::AddLamp(*this, bay_beacon, &bay_light_pos, &bay_beacon_col, kBayLamp);
}

template <class F>
void mq36_sm1::WithStateLines(F&& use) {
    frame::StateLine lines[] = {
        {"LHT", {frame::Int(light_status)}},
    };
    use(lines);
}

void mq36_sm1::clbkSaveState(FILEHANDLE scn) {
    VESSEL2::clbkSaveState(scn);
    WithStateLines([&](auto& lines) { frame::SaveStateLines(scn, lines); });
}

void mq36_sm1::clbkLoadStateEx(FILEHANDLE scn, void* status) {
    WithStateLines([&](auto& lines) { frame::LoadStateLines(*this, scn, status, lines); });
    ApplyBayLight();
}

void mq36_sm1::clbkPreStep(double, double, double) {
    ScanForLatch();
    StepLatchMessage();
}

// Attaches the first free item found within reach of a free bay point: "MQT" items at the tank
// points, "SM" items at the payload point. At most one latch per step.
void mq36_sm1::ScanForLatch() {
    struct Target {
        ATTACHMENTHANDLE point;
        BayIndex bay;
        const char* prefix;
        bool open;
        VECTOR3 g;
    };
    Target targets[] = {
        {att_tank1, kTank1, kTankPrefix, false, {}},
        {att_tank2, kTank2, kTankPrefix, false, {}},
        {att_payload, kPayload, kPayloadPrefix, false, {}},
    };
    bool any_open = false;
    for (Target& t : targets) {
        // Nothing but a latch below changes who holds a bay point during the scan, and a latch
        // ends it, so each point's occupancy is read once.
        t.open = t.point && !GetAttachmentStatus(t.point);
        any_open = any_open || t.open;
        Local2Global(bay_points[t.bay], t.g);
    }
    if (!any_open) return;

    const OBJHANDLE self = GetHandle();
    VECTOR3 here;
    GetGlobalPos(here);
    const int count = static_cast<int>(oapiGetVesselCount());
    for (int i = 0; i < count; ++i) {
        OBJHANDLE h = oapiGetVesselByIndex(i);
        if (!h || h == self) continue;
        VECTOR3 there;
        oapiGetGlobalPos(h, &there);
        if (dist(here, there) > kLatchRange) continue;
        VESSEL* v = oapiGetVesselInterface(h);
        if (!v) continue;
        const DWORD points = v->AttachmentCount(true);
        for (DWORD j = 0; j < points; ++j) {
            ATTACHMENTHANDLE a = v->GetAttachmentHandle(true, j);
            if (!a) continue;
            const VECTOR3 g = frame::PointGlobalPos(*v, a);
            for (Target& t : targets) {
                if (!t.open || dist(g, t.g) >= kLatchReach) continue;
                if (!frame::HasIdPrefix(v->GetAttachmentId(a), t.prefix) || !frame::IsFree(*v)) continue;
                // Only an attachment the host accepted counts as a latch.
                if (AttachChild(h, t.point, a)) {
                    latch_status = 1;
                    return;
                }
            }
        }
    }
}

// Shows "SECURED" from the step of a latch until more than two seconds of system time have
// passed, whatever the time acceleration.
void mq36_sm1::StepLatchMessage() {
    if (latch_status == 1) {
        // A latch while the message is still shown replaces it rather than leaving it behind.
        if (latch_note) oapiDelAnnotation(latch_note);
        latch_note = oapiCreateAnnotation(true, kNoteSize, kNoteColour);
        if (latch_note) {
            oapiAnnotationSetPos(latch_note, kNoteX1, kNoteY1, kNoteX2, kNoteY2);
            oapiAnnotationSetText(latch_note, kNoteText);
        }
        latch_status = 2;
    }
    if (latch_status == 2) {
        latch_timer += oapiGetSysStep();
        if (latch_timer > kNoteTime) {
            latch_status = 3;
            latch_timer = 0;
        }
    }
    if (latch_status == 3) {
        latch_status = 0;
        if (latch_note) oapiDelAnnotation(latch_note);
        latch_note = nullptr;
    }
}

// Creates an astronaut with the carrier's state and stands it on its bay point, which is first
// set back to its configured place (a previous astronaut may have moved it).
void mq36_sm1::SpawnAstronaut(const Astronaut& astronaut) {
    ATTACHMENTHANDLE bay = this->*astronaut.point;
    if (!bay || GetAttachmentStatus(bay)) return;
    const BayPoint& home = kBay[astronaut.bay];
    SetAttachmentParams(bay, home.pos, home.dir, home.rot);

    VESSELSTATUS2 vs;
    std::memset(&vs, 0, sizeof vs);
    vs.version = 2;
    GetStatusEx(&vs);
    OBJHANDLE h = oapiCreateVesselEx(astronaut.name, astronaut.classname, &vs);
    if (!h) return;   // e.g. a vessel of that name is still out there
    VESSEL* v = oapiGetVesselInterface(h);
    if (!v) return;
    ATTACHMENTHANDLE hold = v->GetAttachmentHandle(true, 0);
    if (!hold) return;
    AttachChild(h, bay, hold);
}

void mq36_sm1::SpawnEv1() { SpawnAstronaut(kAstronauts[0]); }
void mq36_sm1::SpawnEv2() { SpawnAstronaut(kAstronauts[1]); }

void mq36_sm1::SwitchBayLight() {
    if (frame::ToggleOnOff(light_status)) ApplyBayLight();
}

void mq36_sm1::ApplyBayLight() { frame::ApplyLight(light_status, bay_beacon, bay_light); }

int mq36_sm1::clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) {
    if (frame::FilterKey(frame::KeyFilter::ShiftCtrl, down, kstate) == frame::KeyGate::Reject) return 0;
    static const frame::KeyBinding<mq36_sm1> kKeys[] = {
        {OAPI_KEY_J, &mq36_sm1::SpawnEv1},
        {OAPI_KEY_K, &mq36_sm1::SpawnEv2},
        {OAPI_KEY_B, &mq36_sm1::SwitchBayLight},
    };
    return frame::Dispatch(*this, key, kKeys);
}

bool mq36_sm1::clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, oapi::Sketchpad* skp) {
    VESSEL3::clbkDrawHUD(mode, hps, skp);
    frame::HideDefaultHudDisplays();
    frame::HudLayout hud(hps, skp);
    hud.LineColour(216, light_status == 1 ? frame::kHudYellow : frame::kHudGreen, "[B] = Cargobay Light On/Off");
    if (!GetAttachmentStatus(att_ev1)) hud.Line(232, "[J] = Spawn EV1 Astronaut");
    if (!GetAttachmentStatus(att_ev2)) hud.Line(248, "[K] = Spawn EV2 Astronaut");
    return true;
}

FRAME_MODULE(mq36_sm1, "Jan 23 2012")
