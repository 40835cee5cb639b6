// The timeline: every animation state and every mechanism status that a vessel writes into its
// state lines, sampled over a run (timeline.cpp), and its SVG with the run's events marked
// (timeline_svg.cpp).
#ifndef FLEET_SCRIPT_TIMELINE_H
#define FLEET_SCRIPT_TIMELINE_H

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "run_event.h"
#include "state_lines.h"

namespace fleet::script {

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
    std::unordered_map<std::string, size_t> track_index_;   // vessel name -> its track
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

}  // namespace fleet::script

#endif  // FLEET_SCRIPT_TIMELINE_H
