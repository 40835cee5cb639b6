// Pictures of a run: the HUD as an SVG of a W×H screen, and a timeline SVG of every animation
// state and every mechanism status that a vessel writes into its state lines.
#ifndef FLEET_SCRIPT_PICTURES_H
#define FLEET_SCRIPT_PICTURES_H

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fleet/model.h"
#include "run_event.h"

namespace fleet::script {

// ----- HUD -----------------------------------------------------------------------------------

constexpr const char* kHudBackground = "#0a0f14";
// The font of the timeline and the scene.
constexpr const char* kPictureFont = "DejaVu Sans, sans-serif";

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

// The start of an SVG picture of width × height: the XML declaration, the <svg> element (with a
// font-family when one is given), the title when there is one, and a background rectangle.
std::string svg_open(int width, int height, const std::string& title, const char* background,
                     const char* font_family = nullptr);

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

// ----- What happened -------------------------------------------------------------------------

// The host's event kinds by name, as the runner's live log writes them.
const char* event_kind_name(int kind);

// ----- State lines ---------------------------------------------------------------------------

// The lines each vessel would save, from the host's scenario text: vessel name -> its lines
// (trimmed, without the name line and END), in file order.
std::vector<std::pair<std::string, std::vector<std::string>>> state_lines_by_vessel(const std::string& scenario_text);
// True for a tag that the host writes itself for every vessel (RPOS, ATTACHED, ...).
bool is_host_tag(const std::string& tag);

// One value of a vessel's own state line: its tag, its place in the line (from 1) and its text.
struct StateValue {
    std::string tag;
    int k = 0;
    std::string text;
    bool integer = false;   // written as an integer (a status or a flag)
    double value = 0;
};
// The values of the vessel's own lines (the host's lines left out).
std::vector<StateValue> state_values(const std::vector<std::string>& lines);

// Every vessel's own state values at one moment, read from the scenario the host would save.
struct StateSnapshot {
    std::vector<std::pair<std::string, std::vector<StateValue>>> vessels;
    const std::vector<StateValue>* of(const std::string& vessel) const;
};
StateSnapshot state_snapshot();

// ----- Timeline ------------------------------------------------------------------------------

struct Series {
    std::string label;   // the key: "anim 3", or "HGAS.1" for the first value of the HGAS line
    std::string name;    // what the picture calls it ("HGA elevation"); the key when unnamed
    bool step = false;   // a status: drawn as steps with its values written at each change
    std::vector<std::pair<long, std::string>> meanings;   // a status's values and what they mean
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
    // Samples every vessel now: animation states, and with `states` the integer values of the
    // vessels' own state lines (statuses and flags). Names and meanings come from each class's
    // lane table. A long run is thinned: past kMaxSamples samples every other one is dropped
    // and only every second call samples.
    void sample(double simt, const StateSnapshot* states);
    void sample(double simt, bool with_status = true);
    static constexpr long kMaxSamples = 20000;
    // Adds one value by hand (tests, and the sampling itself). `name` and `meanings` describe
    // the series the first time it is seen.
    void add(const std::string& vessel, const std::string& classname, bool status, const std::string& label,
             double t, double v, long sample_index, const std::string& name = "",
             const std::vector<std::pair<long, std::string>>* meanings = nullptr);
    const std::vector<Track>& tracks() const { return tracks_; }
    double t0() const { return t0_; }
    double t1() const { return t1_; }
    long samples() const { return samples_; }
    bool empty() const { return !any_; }   // no value added yet
    bool due() const { return calls_ % stride_ == 0; }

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
    std::string vessel, label, name;
    bool step = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;   // pixel box: t0 at x0, t1 at x1; vmax at y0, vmin at y1
    double vmin = 0, vmax = 1;
    double label_x = 0, label_y = 0;         // right end and baseline of the lane's name
    std::vector<std::pair<double, double>> values;   // a status lane's value texts: where each runs
    std::string colour;                      // "#rrggbb"
};
struct EventMark {
    double t = 0;
    double x = 0;              // the mark's column
    double y0 = 0, y1 = 0;     // drawn from y0 (the label strip) down to y1 (the time axis)
    bool labelled = false;     // its text fitted in the label strip
    int row = -1;              // the strip's row it is written in
    double label_x0 = 0, label_x1 = 0;   // where its text runs
    std::string colour;
};
struct TimelineLayout {
    int width = 0, height = 0;
    double t0 = 0, t1 = 1;
    double plot_x0 = 0, plot_x1 = 0;   // the time axis' pixel range
    std::vector<PlotArea> areas;
    std::vector<EventMark> marks;
    double x_of(double t, const PlotArea& a) const { return a.x0 + (t - t0) / (t1 - t0) * (a.x1 - a.x0); }
    double x_at(double t) const { return plot_x0 + (t - t0) / (t1 - t0) * (plot_x1 - plot_x0); }
    double y_of(double v, const PlotArea& a) const {
        return a.vmax > a.vmin ? a.y1 - (v - a.vmin) / (a.vmax - a.vmin) * (a.y1 - a.y0) : (a.y0 + a.y1) / 2;
    }
};

constexpr const char* kTimelineBackground = "#ffffff";
// The colour the timeline marks an event of this kind with.
std::string event_colour(const std::string& kind);
// True for the events that the timeline marks (checks and script output are left to the report).
bool marked_on_timeline(const RunEvent& e);
std::string timeline_svg(const Timeline& timeline, const std::string& title, TimelineLayout* layout = nullptr,
                         const std::vector<RunEvent>& events = {});

// ----- Trace ---------------------------------------------------------------------------------

// The CSV trace: one row per vessel per sampled frame, with the columns of docs/runner.md:
//   frame,time,vessel,class,parent,x,y,z,vx,vy,vz,arot_x,arot_y,arot_z,mass,propellant,
// then one column per tank ("tank 0", ...), per animation and per state-line value, named from
// the vessel's lane table ("HGA azimuth", "hatch 1 status") or by key ("anim 3", "HTCH.1").
// Columns are made as vessels bring them; a vessel leaves the columns of other classes empty.
// The rows are kept in a scratch file until close(), which writes the header and the rows as
// one output file.
class Trace {
public:
    ~Trace();
    bool open(const std::string& path, std::string* error);
    void sample(long frame, double simt, const StateSnapshot* states);
    // Writes the file; false with *error when it could not be written whole.
    bool close(std::string* error = nullptr);
    bool is_open() const { return open_; }
    const std::string& path() const { return path_; }
    const std::vector<std::string>& columns() const { return columns_; }
    static const char* const kFixedColumns[];
    static const int kFixedCount;

private:
    int column(const std::string& name);
    void put(const std::string& s);
    bool open_ = false;
    std::string path_;
    std::FILE* body_ = nullptr;    // scratch file of the rows
    std::string memory_;           // the rows, where no scratch file could be made
    bool body_failed_ = false;
    std::vector<std::string> columns_;
    std::map<std::string, int> index_;
    std::vector<std::string> row_;
};

// Creates a folder and its parents; false when it cannot.
bool make_folders(const std::string& folder);

}  // namespace fleet::script

#endif  // FLEET_SCRIPT_PICTURES_H
