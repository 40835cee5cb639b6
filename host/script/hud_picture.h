// The HUD picture: the focus vessel's HUD as the host last drew it, with the open notes, as an
// SVG of a W×H screen; and the numbered HUD pictures a run writes into one folder.
#ifndef FLEET_SCRIPT_HUD_PICTURE_H
#define FLEET_SCRIPT_HUD_PICTURE_H

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fleet/model.h"

namespace fleet::script {

constexpr const char* kHudBackground = "#0a0f14";

struct HudNote {
    double x1 = 0, y1 = 0, x2 = 1, y2 = 1;   // fractions of the screen
    double r = 1, g = 1, b = 1;              // 0..1
    double size = 1;
    std::string text;                        // UTF-8
};

struct HudScene {
    int W = 1280, H = 720;
    std::vector<HudText> lines;   // as drawn: colour 0x00BBGGRR, pixel position, Windows-1252
    // Everything drawn, in order (fleet::last_hud_items); when there is none, the lines alone.
    std::vector<HudItem> items;
    std::vector<HudNote> notes;
    std::string title;            // shown as the SVG's <title>
};

// Font size of HUD text on a screen of height H, pixels. A line drawn at (x, y) fills the
// band y .. y + font size, starting at x.
double hud_font_px(int H);
// Font size of a note of this size on a screen of height H.
double note_font_px(int H, double size);

std::string hud_svg(const HudScene& scene);
// The host's last HUD drawing and its open notes.
HudScene hud_scene_now(int W, int H, const std::string& title);

// Writes numbered HUD pictures into one folder.
class HudShots {
public:
    explicit HudShots(std::string folder) : folder_(std::move(folder)) {}
    // Draws the focus vessel's HUD at W×H and writes <folder>/<name>.svg (hud_NNN when name is
    // empty). Returns the file's path, or "" with *error on failure.
    std::string shoot(const std::string& name, int W, int H, std::string* error);
    const std::string& folder() const { return folder_; }
    int count() const { return count_; }
    // Told each picture's name (its file's stem) and what it shows, as it is taken.
    using Observer = std::function<void(const std::string& name, const HudScene& scene)>;
    void observe(Observer observer) { observer_ = std::move(observer); }

private:
    std::string folder_;
    int count_ = 0;
    Observer observer_;
};

// Creates a folder and its parents; false when it cannot.
bool make_folders(const std::string& folder);

}  // namespace fleet::script

#endif  // FLEET_SCRIPT_HUD_PICTURE_H
