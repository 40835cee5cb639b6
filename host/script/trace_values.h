// The values of one vessel's trace row, for the trace file and for the report's record of the
// same values: one place decides what a row holds and what each value is called.
#ifndef FLEET_SCRIPT_TRACE_VALUES_H
#define FLEET_SCRIPT_TRACE_VALUES_H

#include <cmath>
#include <string>

#include "fleet/model.h"
#include "lanes.h"
#include "state_lines.h"

namespace fleet::script {

// The fixed columns after frame, time, vessel, class and parent: x y z vx vy vz (global frame),
// arot_x arot_y arot_z (degrees, as the scenario's AROT line), mass, propellant.
constexpr int kTraceFixedValues = 11;
struct TraceFixed {
    double values[kTraceFixedValues];
    bool attitude = false;   // the arot values are known (the vessel has a module interface)
};
TraceFixed trace_fixed(Vessel& v);

// What a value after the fixed ones is: a tank's mass, an animation's state, an integer of the
// vessel's own state lines that the timeline draws (a status or a flag), or any other value.
enum class TraceKind { kTank, kAnim, kStatus, kValue };

// Calls fn(name, key, kind, value, text, field) for each tank, animation and value of the
// vessel's own state lines, in the trace's order. `name` is the lane table's name, `key` the
// name to use where a row already has `name` ("anim 3", "HTCH.1"), `text` the value as the
// module wrote it (state values only), `field` the lane table's entry (or null).
template <class Fn>
void for_each_trace_value(const Vessel& v, const LaneTable& lanes, const StateSnapshot* states, Fn&& fn) {
    for (size_t i = 0; i < v.tanks.size(); ++i) {
        const std::string name = "tank " + std::to_string(i);
        fn(name, name, TraceKind::kTank, v.tanks[i] ? v.tanks[i]->mass : std::nan(""), nullptr,
           static_cast<const LaneField*>(nullptr));
    }
    for (size_t i = 0; i < v.animations.size(); ++i) {
        if (v.animations[i].deleted) continue;
        fn(lanes.anim_name(static_cast<int>(i)), "anim " + std::to_string(i), TraceKind::kAnim,
           v.animations[i].state, nullptr, static_cast<const LaneField*>(nullptr));
    }
    const std::vector<StateValue>* values = states ? states->of(v.name) : nullptr;
    if (!values) return;
    for (const StateValue& sv : *values) {
        const LaneField* f = lanes.field(sv.tag, sv.k);
        const TraceKind kind = sv.integer && !(f && f->hidden) ? TraceKind::kStatus : TraceKind::kValue;
        fn(lanes.field_name(sv.tag, sv.k), sv.tag + "." + std::to_string(sv.k), kind, sv.value, &sv.text, f);
    }
}

}  // namespace fleet::script

#endif  // FLEET_SCRIPT_TRACE_VALUES_H
