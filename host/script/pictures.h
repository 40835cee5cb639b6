// Pictures of a run: the HUD as an SVG of a W×H screen, and a timeline SVG of every animation
// state and every mechanism status that a vessel writes into its state lines.
#ifndef FLEET_SCRIPT_PICTURES_H
#define FLEET_SCRIPT_PICTURES_H

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "fleet/model.h"
#include "fleet/output.h"

namespace fleet::script {

// ----- HUD -----------------------------------------------------------------------------------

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

private:
    std::string folder_;
    int count_ = 0;
};

// ----- Timeline ------------------------------------------------------------------------------

struct Series {
    std::string label;   // "anim 3", or "HGAS.1" for the first value of the HGAS line
    bool step = false;   // a status: drawn as steps with its values written at each change
    // Runs of consecutive samples; a vessel that is gone for a while leaves a gap.
    struct Run {
        std::vector<float> t, v;
    };
    std::vector<Run> runs;
    long last_sample = -2;
};

struct Track {
    std::string name, classname;
    std::vector<Series> anims;
    std::vector<Series> statuses;
};

class Timeline {
public:
    // Samples every vessel now. `with_status` also parses the state lines that the vessels would
    // save (statuses are the integer values of their own tags). A long run is thinned: past
    // kMaxSamples samples every other one is dropped and only every second call samples.
    void sample(double simt, bool with_status = true);
    static constexpr long kMaxSamples = 20000;
    // Adds one value by hand (tests, and the sampling itself).
    void add(const std::string& vessel, const std::string& classname, bool status, const std::string& label,
             double t, double v, long sample_index);
    const std::vector<Track>& tracks() const { return tracks_; }
    double t0() const { return t0_; }
    double t1() const { return t1_; }
    long samples() const { return samples_; }

private:
    Series& series(const std::string& vessel, const std::string& classname, bool status, const std::string& label);
    void thin();
    std::vector<Track> tracks_;
    long calls_ = 0, stride_ = 1;
    double t0_ = 0, t1_ = 0;
    bool any_ = false;
    long samples_ = 0;
};

// Where the timeline puts each series, so that a reader (and the tests) can find its pixels.
struct PlotArea {
    std::string vessel, label;
    bool step = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;   // pixel box: t0 at x0, t1 at x1; vmax at y0, vmin at y1
    double vmin = 0, vmax = 1;
    std::string colour;                      // "#rrggbb"
};
struct TimelineLayout {
    int width = 0, height = 0;
    double t0 = 0, t1 = 1;
    std::vector<PlotArea> areas;
    double x_of(double t, const PlotArea& a) const { return a.x0 + (t - t0) / (t1 - t0) * (a.x1 - a.x0); }
    double y_of(double v, const PlotArea& a) const {
        return a.vmax > a.vmin ? a.y1 - (v - a.vmin) / (a.vmax - a.vmin) * (a.y1 - a.y0) : (a.y0 + a.y1) / 2;
    }
};

constexpr const char* kTimelineBackground = "#ffffff";
std::string timeline_svg(const Timeline& timeline, const std::string& title, TimelineLayout* layout = nullptr);

// ----- State lines ---------------------------------------------------------------------------

// The lines each vessel would save, from the host's scenario text: vessel name -> its lines
// (trimmed, without the name line and END), in file order.
std::vector<std::pair<std::string, std::vector<std::string>>> state_lines_by_vessel(const std::string& scenario_text);
// True for a tag that the host writes itself for every vessel (RPOS, ATTACHED, ...).
bool is_host_tag(const std::string& tag);

// ----- Trace ---------------------------------------------------------------------------------

// The per-frame CSV trace: one row per vessel per frame.
//   frame,time,vessel,class,x,y,z,mass,propellant,tanks,animations
// x, y, z: global position (m); mass and propellant (total) in kg; tanks: each tank's mass by
// index, separated by ';'; animations: each animation's state by id, ';'-separated, empty for a
// deleted one.
// Written whole or not at all: close() checks every write and puts the file in place; a trace
// that is never closed leaves nothing.
class Trace {
public:
    bool open(const std::string& path, std::string* error);
    void sample(long frame, double simt);
    // False with the reason in *error when any write failed; true when nothing was open.
    bool close(std::string* error = nullptr);
    bool is_open() const { return f_ != nullptr; }

private:
    OutputFile out_;
    std::FILE* f_ = nullptr;   // out_'s stream while open
};

// Creates a folder and its parents; false when it cannot.
bool make_folders(const std::string& folder);

}  // namespace fleet::script

#endif  // FLEET_SCRIPT_PICTURES_H
