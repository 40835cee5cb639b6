// The run report: one self-contained HTML file (no network, no files beside it): the run viewer
// (viewer_page.h) with the run object (run_object.h) inside it, and the HUD record it shows.
#ifndef FLEET_SCRIPT_REPORT_H
#define FLEET_SCRIPT_REPORT_H

#include <string>
#include <utility>
#include <vector>

#include "run_event.h"
#include "scene.h"
#include "state_record.h"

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
    std::string title;           // the scenario's name
    std::string root;            // the host root, by its place from the working folder
    std::string scenario;        // the file flown, by its place under the root
    std::string script;          // the script flown ("" without one)
    std::string description;     // the scenario's own description
    long frames = 0;
    double simtime = 0;
    unsigned long long seed = 0;   // oapiRand's seed
    int exit_code = 0;
    std::string outcome;         // what the exit code means
    bool live = false;           // the run is still going (a live page)
    bool finished = true;
    std::vector<RunEvent> events;   // in time order, checks included
    const StateRecord* states = nullptr;
    const SceneRecord* scene = nullptr;
    const HudRecord* huds = nullptr;
};

// An SVG file's text as an element of a page: without its XML declaration.
std::string inline_svg(const std::string& svg);

std::string report_html(const ReportInput& in);

}  // namespace fleet::script

#endif  // FLEET_SCRIPT_REPORT_H
