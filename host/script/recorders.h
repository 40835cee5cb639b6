// The report's recorders of one run, sampled together as every frame loop takes them (the
// runner, the live server, the benchmarks): each is optional (null: not recorded).
#ifndef FLEET_SCRIPT_RECORDERS_H
#define FLEET_SCRIPT_RECORDERS_H

#include <cstddef>

#include "report.h"
#include "scene.h"
#include "state_lines.h"
#include "state_record.h"

namespace fleet::script {

class RunRecorders {
public:
    RunRecorders() = default;
    RunRecorders(StateRecord* state_values, SceneRecord* scene_record, HudRecord* hud_record)
        : values(state_values), scene(scene_record), huds(hud_record) {}

    StateRecord* values = nullptr;   // the state table, plots and timeline lanes
    SceneRecord* scene = nullptr;
    HudRecord* huds = nullptr;

    // The world as it is before the first frame.
    void start() const;
    // After a frame: `states` are the vessels' values taken after it (read only by `values`),
    // `notes` the script's notes so far. A frame in which something happened (a host event or a
    // note) is recorded at once by the scene and the HUD, and densely by the values.
    void after_frame(long frame, const StateSnapshot* states, std::size_t notes);
    // The end as the run left it: its last frame kept whatever the intervals said.
    void finish() const;

private:
    std::size_t seen_events_ = 0, seen_notes_ = 0;
};

}  // namespace fleet::script

#endif  // FLEET_SCRIPT_RECORDERS_H
