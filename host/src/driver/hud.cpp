// The driver API: the HUD drawn through a recording sketchpad, annotations, input boxes, camera.
#include "fleet/driver.h"

#include <cstring>
#include <string>
#include <vector>

#include "world/text.h"
#include "world/vessels.h"
#include "world/world.h"

namespace fleet {

using namespace detail;

namespace {

// Records what a vessel draws on the HUD.
class RecordingSketchpad : public oapi::Sketchpad {
public:
    explicit RecordingSketchpad(std::vector<HudText>* out) : oapi::Sketchpad(nullptr), out_(out) {}
    DWORD SetTextColor(DWORD col) override {
        DWORD old = colour_;
        colour_ = col;
        return old;
    }
    bool Text(int x, int y, const char* str, int len) override {
        if (!str || len < 0) return false;
        // At most len bytes, and never past the end of the string.
        out_->push_back({colour_, x, y, std::string(str, strnlen(str, static_cast<std::size_t>(len)))});
        return true;
    }

private:
    std::vector<HudText>* out_;
    DWORD colour_ = 0x00FFFFFF;
};

}  // namespace

const std::vector<HudText>& draw_hud(int width, int height, int mode) {
    World& w = W();
    w.hud.clear();
    if (VESSEL3* f = V3(w.focus)) {
        HUDPAINTSPEC hps{};
        hps.W = width;
        hps.H = height;
        hps.CX = width / 2;
        hps.CY = height / 2;
        hps.Scale = height / 40.0;
        hps.Markersize = height / 30;
        RecordingSketchpad skp(&w.hud);
        f->clbkDrawHUD(mode, &hps, &skp);
    }
    return w.hud;
}

const std::vector<HudText>& last_hud() { return W().hud; }
int def_nav_display() { return W().nav_display; }
int def_rcs_display() { return W().rcs_display; }

std::vector<const Annotation*> annotations() {
    std::vector<const Annotation*> out;
    for (auto& n : W().notes) out.push_back(n.get());
    return out;
}

const InputBox& input_box() { return W().box; }

bool answer_input_box(const std::string& text) {
    World& w = W();
    if (!w.box.open || !w.box.callback) return false;
    InputBox box = w.box;
    const long serial = w.box_serial;
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    Log(Event::kBoxAnswered, box.title + ": " + text);
    bool close = box.callback(&w.box, buf.data(), box.usrdata);
    // The callback may have opened another box, even one just like it; only the one answered
    // is closed.
    if (close && w.box_serial == serial) w.box.open = false;
    return close;
}

void cancel_input_box() {
    World& w = W();
    if (w.box.open) Log(Event::kBoxCancelled, w.box.title);
    w.box.open = false;
}

void set_camera_mode(int mode) { W().camera_mode = mode; }
double camera_polar() { return W().camera_polar; }
double camera_azimuth() { return W().camera_azimuth; }
bool show_grapple_points() { return W().show_grapple; }

}  // namespace fleet
