// The run report: one self-contained HTML file (no network, no files beside it) with what was
// flown, the checks the script made, the event log, the timeline, the scene with a time slider
// and the focus vessel's HUD at the slider's time.
#ifndef FLEET_SCRIPT_REPORT_H
#define FLEET_SCRIPT_REPORT_H

#include <string>
#include <utility>
#include <vector>

#include "run_event.h"
#include "scene.h"
#include "timeline.h"

namespace fleet::script {

// The focus vessel's HUD recorded during a run: at every event, and every `interval` seconds
// of simulation time in between. A picture that is the same as the one before it is kept once.
// A long run is thinned: past kMaxShots the pictures taken for the interval (never those taken
// at events) are halved and the interval doubled.
class HudRecord {
public:
    HudRecord(int W, int H) : W_(W), H_(H) {}
    void sample(double simt, bool at_event);
    double interval = 1.0;
    static constexpr size_t kMaxShots = 600;

    struct Shot {
        double t = 0;
        size_t picture = 0;   // index into pictures()
        bool at_event = false;
        std::string focus;    // whose HUD it is
    };
    const std::vector<Shot>& shots() const { return shots_; }
    const std::vector<std::string>& pictures() const { return pictures_; }   // SVG texts

private:
    void thin();
    int W_, H_;
    std::vector<Shot> shots_;
    std::vector<std::string> pictures_;
    double last_ = -1e300;
};

struct ReportInput {
    std::string root;            // the host root
    std::string scenario;        // the file flown
    std::string script;          // the script flown ("" without one)
    long frames = 0;
    double simtime = 0;
    unsigned long long seed = 0;   // oapiRand's seed
    int exit_code = 0;
    std::string outcome;         // what the exit code means
    std::vector<RunEvent> events;   // in time order, checks included
    std::string timeline;        // timeline SVG
    TimelineLayout timeline_layout;
    const SceneRecord* scene = nullptr;
    const HudRecord* huds = nullptr;
};

std::string report_html(const ReportInput& in);

}  // namespace fleet::script

#endif  // FLEET_SCRIPT_REPORT_H
