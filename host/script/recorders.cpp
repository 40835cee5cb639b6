/*
 * Feeds whichever recorders are set: a forced sample before the first frame, one per frame that is
 * forced when something happened, and a forced one at the end.
 */
#include "recorders.h"

#include "fleet/driver.h"

namespace fleet::script {

void RunRecorders::start() const {
    if (scene) scene->sample(fleet::simtime(), true);
    if (huds) huds->sample(fleet::simtime(), true);
}

void RunRecorders::after_frame(long frame, const StateSnapshot* states, std::size_t notes) {
    const std::size_t events = fleet::events().size();
    // Both remembered counts start at 0, so a first frame without events or notes is quiet.
    const bool happened = events != seen_events_ || notes != seen_notes_;
    seen_events_ = events;
    seen_notes_ = notes;
    if (values) values->sample(frame, fleet::simtime(), states, happened);
    if (scene) scene->sample(fleet::simtime(), happened);
    if (huds) huds->sample(fleet::simtime(), happened);
}

void RunRecorders::finish() const {
    if (scene) scene->sample(fleet::simtime(), true);
    if (huds) huds->sample(fleet::simtime(), true);
    if (values) values->finish();
}

}  // namespace fleet::script
