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

// One value of a row after the fixed ones. Its names are made only when asked for, so that a
// reader that knows the slot from the frame before need not make them again.
struct TraceSlot {
    enum class Source { kTank, kAnim, kState };
    Source source = Source::kTank;
    int index = 0;                       // the tank's or animation's index
    const StateValue* state = nullptr;   // the state value (source kState)
    double value = 0;

    // The lane table's name ("HGA azimuth", "hatch 1 status", "tank 0").
    std::string name(const LaneTable& lanes) const {
        switch (source) {
            case Source::kTank: return "tank " + std::to_string(index);
            case Source::kAnim: return lanes.anim_name(index);
            case Source::kState: break;
        }
        return lanes.field_name(state->tag, state->k);
    }
    // The name used where a row already has `name` ("anim 3", "HTCH.1").
    std::string key() const {
        switch (source) {
            case Source::kTank: return "tank " + std::to_string(index);
            case Source::kAnim: return "anim " + std::to_string(index);
            case Source::kState: break;
        }
        return state->tag + "." + std::to_string(state->k);
    }
    TraceKind kind(const LaneTable& lanes) const {
        if (source == Source::kTank) return TraceKind::kTank;
        if (source == Source::kAnim) return TraceKind::kAnim;
        const LaneField* f = lanes.field(state->tag, state->k);
        return state->integer && !(f && f->hidden) ? TraceKind::kStatus : TraceKind::kValue;
    }
    // The value as the module wrote it (state values only), else null.
    const std::string* text() const { return state ? &state->text : nullptr; }
    // True for the same value of the same vessel's row as `other` was (its names and kind too).
    bool same_place(const TraceSlot& other) const {
        if (source != other.source) return false;
        if (source != Source::kState) return index == other.index;
        return state->k == other.state->k && state->integer == other.state->integer && state->tag == other.state->tag;
    }
};

// Calls fn(slot) for each tank, animation and value of the vessel's own state lines, in the
// trace's order.
template <class Fn>
void for_each_trace_value(const Vessel& v, const StateSnapshot* states, Fn&& fn) {
    TraceSlot slot;
    slot.source = TraceSlot::Source::kTank;
    for (size_t i = 0; i < v.tanks.size(); ++i) {
        slot.index = static_cast<int>(i);
        slot.value = v.tanks[i] ? v.tanks[i]->mass : std::nan("");
        fn(static_cast<const TraceSlot&>(slot));
    }
    slot.source = TraceSlot::Source::kAnim;
    for (size_t i = 0; i < v.animations.size(); ++i) {
        if (v.animations[i].deleted) continue;
        slot.index = static_cast<int>(i);
        slot.value = v.animations[i].state;
        fn(static_cast<const TraceSlot&>(slot));
    }
    const std::vector<StateValue>* values = states ? states->of(v.name) : nullptr;
    if (!values) return;
    slot.source = TraceSlot::Source::kState;
    for (const StateValue& sv : *values) {
        slot.state = &sv;
        slot.value = sv.value;
        fn(static_cast<const TraceSlot&>(slot));
    }
}

}  // namespace fleet::script

#endif  // FLEET_SCRIPT_TRACE_VALUES_H
