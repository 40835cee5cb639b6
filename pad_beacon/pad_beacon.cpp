// pad_beacon: the spotlight utility vessel, class spot_light.
//
// A small lamp with one spot light and up to nine star-shaped beacon flares. Mesh, mass, size
// and the attachment point come from the class configuration file, which also gives the light
// colour ("SpotColour") and the flare positions ("FlarePos1" to "FlarePos9"). The user attaches
// the lamp to any vessel by typing the vessel's name and a child attachment point index, detaches
// it with Shift+V, switches it with B, types range and spread angle into input boxes (N, M) and
// dims or brightens it while J or K is held.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Orbitersdk.h"
#include "frame/angles.h"
#include "frame/hud.h"
#include "frame/keys.h"
#include "frame/lights.h"
#include "frame/module.h"
#include "frame/state.h"

namespace {

constexpr int kMaxBeacons = 9;
constexpr int kNameBufferSize = 256;   // a vessel name of at most 255 characters

// Settings as the keys and input boxes can set them.
constexpr double kDefaultRange = 200.0;   // metres
constexpr double kMinRange = 1.0;
constexpr double kMaxRange = 100000.0;
constexpr double kDefaultSpreadDeg = 20.0;
constexpr double kMinSpreadDeg = 10.0;
constexpr double kMaxSpreadDeg = 120.0;
constexpr double kUmbraShare = 0.75;         // umbra angle as a share of the spread (penumbra) angle
constexpr double kIntensityRate = 0.2;       // per second of simulation time while J or K is held
constexpr double kBeaconSizePerRootM = 0.02; // beacon size = this x sqrt(range) x intensity
constexpr double kDegPerRad = 57.29577951308232;

// The light and its flares as the class defines them, before the settings are first applied.
const VECTOR3 kLightPos = {{0, 0, 0.1}};
const VECTOR3 kLightDir = {{0, 0, 1}};
const VECTOR3 kDefaultFlarePos = {{0, 0, 0.01}};   // beacon 1 when "FlarePos1" is absent
constexpr double kDefaultUmbraDeg = 15.0;
constexpr double kDefaultQuadAttenuation = 0.00005;  // 2 / range^2 at the default range
constexpr double kBeaconStartSize = 0.28;
constexpr double kBeaconFalloff = 0.3;
constexpr double kVisibilityLimit = 0.0001;          // smallest apparent size at which the lamp is drawn

double Clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A configured colour component held to [0, 1].
double ColourComponent(double v) { return v > 1.0 ? 1.0 : (v < 0.0 ? 0.0 : v); }

// Parses an input-box number as typed: text that is no number reads as 0. False for a value
// that is not a number (NaN), which the boxes refuse.
bool ParseBoxValue(const char* text, double& value) {
    double v = 0.0;
    std::sscanf(text, "%lf", &v);
    if (std::isnan(v)) return false;
    value = v;
    return true;
}

}  // namespace

class spot_light : public VESSEL3 {
public:
    spot_light(OBJHANDLE hvessel, int fmodel) : VESSEL3(hvessel, fmodel) {}

    void clbkSetClassCaps(FILEHANDLE cfg) override;
    void clbkSaveState(FILEHANDLE scn) override;
    void clbkLoadStateEx(FILEHANDLE scn, void* status) override;
    void clbkPostCreation() override;
    void clbkPreStep(double, double, double) override {}
    void clbkPostStep(double, double, double) override {}
    int clbkConsumeDirectKey(char* kstate) override;
    int clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) override;
    bool clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, oapi::Sketchpad* skp) override;

    // What the three input boxes do with the typed text; true when the text is accepted.
    bool AttachToNamedParent(const char* text);
    bool EnterRange(const char* text);
    bool EnterSpreadAngle(const char* text);

private:
    frame::StateLine SpotStateLine();
    void MendLoadedSettings();
    void ApplyLightSettings();
    void UpdateBeaconSize();
    void SetLightActive(bool on);

    // Key actions.
    void SwitchLight();
    void OpenAttachBox();
    void OpenRangeBox();
    void OpenSpreadAngleBox();
    void DetachFromParent();

    int light_on;                           // 0 off, 1 on; any other loaded value: off, B inert
    int beacon_count;                       // 1 to 9
    double range;                           // metres
    double spread_angle;                    // penumbra aperture, radians
    LightEmitter* light;                    // owned by the host
    BEACONLIGHTSPEC beacon[kMaxBeacons];    // the host reads these in place
    VECTOR3 colour_read;                    // receives "SpotColour"
    VECTOR3 beacon_col;                     // every beacon's colour, read in place by the host
    VECTOR3 flare_pos[kMaxBeacons];         // beacon positions, read in place by the host
    double light_red, light_green, light_blue;
    double intensity;                       // [0, 1]
};

namespace {

// Input-box callbacks: the user data is the vessel that opened the box.
bool AttachBoxInput(void*, char* text, void* usrdata) {
    return static_cast<spot_light*>(usrdata)->AttachToNamedParent(text);
}
bool RangeBoxInput(void*, char* text, void* usrdata) {
    return static_cast<spot_light*>(usrdata)->EnterRange(text);
}
bool SpreadAngleBoxInput(void*, char* text, void* usrdata) {
    return static_cast<spot_light*>(usrdata)->EnterSpreadAngle(text);
}

}  // namespace

void spot_light::clbkSetClassCaps(FILEHANDLE cfg) {
    intensity = 1.0;
    range = kDefaultRange;
    spread_angle = kDefaultSpreadDeg * frame::kRadPerDeg;
    light_on = 0;
    beacon_count = 1;
    light_red = light_green = light_blue = 1.0;
    light = nullptr;
    for (VECTOR3& p : flare_pos) p = _V(0, 0, 0);

    colour_read = _V(0, 0, 0);
    if (oapiReadItem_vec(cfg, "SpotColour", colour_read)) {
        light_red = ColourComponent(colour_read.x);
        light_green = ColourComponent(colour_read.y);
        light_blue = ColourComponent(colour_read.z);
    }

    // Beacon 1 always exists. The further flare items fill the next beacons in the order found,
    // so a gap in the numbering ("FlarePos3" without "FlarePos2") leaves no beacon without a
    // position read from the file.
    if (!oapiReadItem_vec(cfg, "FlarePos1", flare_pos[0])) flare_pos[0] = kDefaultFlarePos;
    for (int k = 2; k <= kMaxBeacons; ++k) {
        char item[16];
        std::snprintf(item, sizeof item, "FlarePos%d", k);
        VECTOR3 pos;
        if (oapiReadItem_vec(cfg, item, pos)) flare_pos[beacon_count++] = pos;
    }

    beacon_col = _V(light_red, light_green, light_blue);
    for (int k = 0; k < kMaxBeacons; ++k) {
        BEACONLIGHTSPEC& b = beacon[k];
        b.shape = BEACONSHAPE_STAR;
        b.pos = &flare_pos[k];
        b.col = &beacon_col;
        b.size = kBeaconStartSize;
        b.falloff = kBeaconFalloff;
        b.period = 0;
        b.duration = 0;
        b.tofs = 0;
        b.active = false;
        if (k < beacon_count) AddBeacon(&b);
    }

    const COLOUR4 col = _COLOUR4(static_cast<float>(light_red), static_cast<float>(light_green),
                                 static_cast<float>(light_blue), 0.0f);
    const COLOUR4 dark = _COLOUR4(0, 0, 0, 0);
    light = AddSpotLight(kLightPos, kLightDir, kDefaultRange, 1, 0, kDefaultQuadAttenuation,
                         kDefaultUmbraDeg * frame::kRadPerDeg, kDefaultSpreadDeg * frame::kRadPerDeg, col, col, dark);
    if (light) light->Activate(false);

    SetVisibilityLimit(kVisibilityLimit, -1);
}

// The one scenario line: on flag, range (m), spread angle (rad), intensity.
frame::StateLine spot_light::SpotStateLine() {
    return frame::StateLine("SPT", {frame::Int(light_on), frame::Real(range), frame::Real(spread_angle),
                                    frame::Real(intensity)});
}

void spot_light::clbkSaveState(FILEHANDLE scn) {
    VESSEL2::clbkSaveState(scn);
    const frame::StateLine lines[] = {SpotStateLine()};
    frame::SaveStateLines(scn, lines);
}

void spot_light::clbkLoadStateEx(FILEHANDLE scn, void* status) {
    const frame::StateLine lines[] = {SpotStateLine()};
    frame::LoadStateLines(*this, scn, status, lines);
    MendLoadedSettings();
}

// Loaded values are taken as they stand, also where the keys and boxes would never go (a range
// of 500 km, a spread of 5 degrees, an intensity of 1.5). Only what the light cannot work with
// takes the field's reset value: a value that is no finite number, a range that is not positive
// or so small that 2 / range^2 overflows, and an intensity so large that the flare size
// (0.02 x sqrt(range) x intensity) overflows.
void spot_light::MendLoadedSettings() {
    if (!std::isfinite(range) || !(range > 0.0) || !std::isfinite(2.0 / (range * range))) range = kDefaultRange;
    if (!std::isfinite(spread_angle)) spread_angle = kDefaultSpreadDeg * frame::kRadPerDeg;
    if (!std::isfinite(intensity) || !std::isfinite(kBeaconSizePerRootM * std::sqrt(range) * intensity))
        intensity = 1.0;
}

void spot_light::clbkPostCreation() {
    ApplyLightSettings();
    if (light_on == 1) SetLightActive(true);
}

void spot_light::ApplyLightSettings() {
    if (light) {
        SpotLight* spot = static_cast<SpotLight*>(light);
        spot->SetRange(range);
        spot->SetAperture(kUmbraShare * spread_angle, spread_angle);
        spot->SetAttenuation(1, 0, 2.0 / (range * range));
        light->SetIntensity(intensity);
    }
    UpdateBeaconSize();
}

void spot_light::UpdateBeaconSize() {
    const double size = kBeaconSizePerRootM * std::sqrt(range) * intensity;
    for (int k = 0; k < beacon_count; ++k) beacon[k].size = size;
}

void spot_light::SetLightActive(bool on) {
    for (int k = 0; k < beacon_count; ++k) beacon[k].active = on;
    if (light) light->Activate(on);
}

int spot_light::clbkConsumeDirectKey(char* kstate) {
    const double change = kIntensityRate * oapiGetSimStep();
    bool changed = true;
    if (KEYDOWN(kstate, OAPI_KEY_J)) {
        intensity -= change;
        if (intensity < 0.0) intensity = 0.0;
    } else if (KEYDOWN(kstate, OAPI_KEY_K)) {
        intensity += change;
        if (intensity > 1.0) intensity = 1.0;
    } else {
        changed = false;
    }
    if (changed) {
        if (light) light->SetIntensity(intensity);
        UpdateBeaconSize();
    }
    return 0;
}

int spot_light::clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) {
    static const frame::KeyBinding<spot_light> plain[] = {
        {OAPI_KEY_V, &spot_light::OpenAttachBox},
        {OAPI_KEY_B, &spot_light::SwitchLight},
        {OAPI_KEY_N, &spot_light::OpenRangeBox},
        {OAPI_KEY_M, &spot_light::OpenSpreadAngleBox},
    };
    static const frame::KeyBinding<spot_light> shifted[] = {
        {OAPI_KEY_V, &spot_light::DetachFromParent},
    };
    switch (frame::FilterKey(frame::KeyFilter::ShiftedV, down, kstate)) {
        case frame::KeyGate::Plain: return frame::Dispatch(*this, key, plain);
        case frame::KeyGate::Shifted: return frame::Dispatch(*this, key, shifted);
        case frame::KeyGate::Reject: break;
    }
    return 0;
}

void spot_light::SwitchLight() {
    if (frame::ToggleOnOff(light_on)) SetLightActive(light_on == 1);
}

void spot_light::OpenAttachBox() {
    oapiOpenInputBox("Enter Parent Name & Att.Point Index", AttachBoxInput, 0, 40, this);
}

void spot_light::OpenRangeBox() { oapiOpenInputBox("Enter Range(m)", RangeBoxInput, 0, 30, this); }

void spot_light::OpenSpreadAngleBox() {
    oapiOpenInputBox("Enter Spread Angle(deg)", SpreadAngleBoxInput, 0, 30, this);
}

// "NAME [INDEX]": attach to the named vessel's child point INDEX (0 when no number is given).
bool spot_light::AttachToNamedParent(const char* text) {
    if (!text || !*text) return false;

    char name[kNameBufferSize] = "";
    int name_end = 0;
    if (std::sscanf(text, " %255s%n", name, &name_end) != 1) return false;
    // A word longer than the buffer is no name this box can look up; refuse it rather than
    // attach to whatever vessel its first 255 characters happen to name.
    const unsigned char after = static_cast<unsigned char>(text[name_end]);
    if (after != '\0' && !std::isspace(after)) return false;

    // The index as "%d" reads it, but with a defined result for numbers too large for an int.
    const char* rest = text + name_end;
    char* end = nullptr;
    long index = std::strtol(rest, &end, 10);
    if (end == rest) index = 0;

    OBJHANDLE hparent = oapiGetObjectByName(name);
    if (!hparent) return false;
    VESSEL* parent = oapiGetVesselInterface(hparent);
    if (!parent) return false;   // a celestial body, not a vessel

    const long points = static_cast<long>(parent->AttachmentCount(false));
    if (index < 0 || index >= points) return false;
    ATTACHMENTHANDLE point = parent->GetAttachmentHandle(false, static_cast<DWORD>(index));
    if (parent->GetAttachmentStatus(point)) return false;   // occupied

    return parent->AttachChild(GetHandle(), point, GetAttachmentHandle(true, 0));
}

void spot_light::DetachFromParent() {
    ATTACHMENTHANDLE own = GetAttachmentHandle(true, 0);
    if (!own) return;
    OBJHANDLE hparent = GetAttachmentStatus(own);
    if (!hparent) return;
    VESSEL* parent = oapiGetVesselInterface(hparent);
    if (!parent) return;
    const DWORD points = parent->AttachmentCount(false);
    for (DWORD i = 0; i < points; ++i) {
        ATTACHMENTHANDLE point = parent->GetAttachmentHandle(false, i);
        if (parent->GetAttachmentStatus(point) == GetHandle()) parent->DetachChild(point, 0.0);
    }
}

bool spot_light::EnterRange(const char* text) {
    if (!text || !*text) return false;
    double value = 0.0;
    if (!ParseBoxValue(text, value)) return false;
    range = Clamp(value, kMinRange, kMaxRange);
    ApplyLightSettings();
    return true;
}

bool spot_light::EnterSpreadAngle(const char* text) {
    if (!text || !*text) return false;
    double value = 0.0;
    if (!ParseBoxValue(text, value)) return false;
    spread_angle = Clamp(value, kMinSpreadDeg, kMaxSpreadDeg) * frame::kRadPerDeg;
    ApplyLightSettings();
    return true;
}

bool spot_light::clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, oapi::Sketchpad* skp) {
    VESSEL3::clbkDrawHUD(mode, hps, skp);
    frame::HideDefaultHudDisplays();
    frame::HudLayout hud(hps, skp);
    hud.Line(168, "[B] = Spotlight On/Off");
    hud.Line(184, "[N] = Enter Range %0.1fm", range);
    hud.Line(200, "[M] = Enter Spread Angle %0.1f\xB0", spread_angle * kDegPerRad);
    hud.Line(216, "[J]/[K] = -/+ Intensity %d%%", frame::TruncInt(intensity * 100.0));
    hud.Line(232, "[V]/[Shift+V] = Easy Attach/Detach");
    return true;
}

FRAME_MODULE(spot_light, "Oct 31 2011")
