// The state lines: each vessel's block of the scenario the host would save, and the values of
// the vessel's own lines, read once a frame into the snapshot that the trace and the timeline
// share.
#ifndef FLEET_SCRIPT_STATE_LINES_H
#define FLEET_SCRIPT_STATE_LINES_H

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fleet/model.h"

namespace fleet::script {

// The lines each vessel would save, from the host's scenario text: vessel name -> its lines
// (trimmed, without the name line and END), in file order.
std::vector<std::pair<std::string, std::vector<std::string>>> state_lines_by_vessel(const std::string& scenario_text);
// True for a tag that the host writes itself for every vessel (RPOS, ATTACHED, ...).
bool is_host_tag(std::string_view tag);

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

// Every vessel's own state values at one moment: the lines each module would save now.
struct StateSnapshot {
    std::vector<std::pair<std::string, std::vector<StateValue>>> vessels;   // in the host's vessel order
    const std::vector<StateValue>* of(const std::string& vessel) const;
    // Takes every vessel's values now, in place of what the snapshot held. A snapshot taken
    // once a frame keeps its storage from one frame to the next, and a vessel whose lines are
    // the same bytes as at the last take keeps its values without reading them again.
    void take();

private:
    struct Read {
        OBJHANDLE vessel = nullptr;   // whose values the entry holds
        std::string lines;            // the text they were read from
    };
    std::vector<Read> read_;          // one per entry of vessels
    std::string lines_;               // the lines being taken
    std::vector<Vessel*> list_;
    mutable size_t next_ = 0;   // where the next look starts
};
// A snapshot taken now.
StateSnapshot state_snapshot();

}  // namespace fleet::script

#endif  // FLEET_SCRIPT_STATE_LINES_H
