#include "state_record.h"

#include <algorithm>
#include <cmath>

#include "fleet/driver.h"

namespace fleet::script {

namespace {

// The thruster groups by the simulator's group types, in their order.
const char* const kThrustNames[kGroupTypes] = {
    "main thrust",    "retro thrust",    "hover thrust",   "pitch up thrust", "pitch down thrust",
    "yaw left thrust", "yaw right thrust", "bank left thrust", "bank right thrust", "right thrust",
    "left thrust",    "up thrust",       "down thrust",    "forward thrust",  "back thrust"};

const char* const kFixedNames[kTraceFixedValues] = {"x",      "y",      "z",      "vx",   "vy",        "vz",
                                                    "arot_x", "arot_y", "arot_z", "mass", "propellant"};

StateRecord::Kind kind_of(TraceKind k) {
    switch (k) {
        case TraceKind::kTank: return StateRecord::Kind::kTank;
        case TraceKind::kAnim: return StateRecord::Kind::kAnim;
        case TraceKind::kStatus: return StateRecord::Kind::kStatus;
        case TraceKind::kValue: break;
    }
    return StateRecord::Kind::kValue;
}

}  // namespace

int StateRecord::index_of(const std::string& vessel) const {
    auto it = known_index_.find(vessel);
    return it == known_index_.end() ? -1 : it->second;
}

int StateRecord::vessel_index(const Vessel& v) {
    auto it = known_index_.find(v.name);
    if (it != known_index_.end()) {
        known_[static_cast<size_t>(it->second)].size = v.size;
        return it->second;
    }
    const int i = static_cast<int>(known_.size());
    known_.push_back({v.name, v.classname, v.size});
    known_index_.emplace(v.name, i);
    return i;
}

int StateRecord::column(const std::string& name, Kind kind, const LaneField* field) {
    auto it = column_index_.find(name);
    if (it != column_index_.end()) return it->second;
    const int i = static_cast<int>(columns_.size());
    Column c;
    c.name = name;
    c.kind = kind;
    if (field) c.meanings = field->meanings;
    columns_.push_back(std::move(c));
    column_index_.emplace(name, i);
    set_in_row_.push_back(0);
    return i;
}

bool StateRecord::Slot::matches(const TraceSlot& s) const {
    if (source != s.source) return false;
    if (source != TraceSlot::Source::kState) return index == s.index;
    return k == s.state->k && integer == s.state->integer && tag == s.state->tag;
}

void StateRecord::take(long frame, double simt, const StateSnapshot* states, Sample& s) {
    if (!have_fixed_) {
        for (int i = 0; i < kTraceFixedValues; ++i) fixed_columns_[i] = column(kFixedNames[i], Kind::kFixed, nullptr);
        have_fixed_ = true;
        for (int& c : thrust_columns_) c = -1;
    }
    s.frame = frame;
    s.t = simt;
    s.marked = false;
    size_t rows = 0;
    fleet::vessels(&list_);
    for (Vessel* v : list_) {
        if (!v) continue;
        if (rows == s.rows.size()) s.rows.emplace_back();
        Row& row = s.rows[rows++];
        row.vessel = vessel_index(*v);
        row.parent = -1;
        if (Vessel* p = v->Parent()) row.parent = vessel_index(*p);
        const TraceFixed fixed = trace_fixed(*v);
        row.values.clear();
        for (int i = 0; i < kTraceFixedValues; ++i) {
            if (!fixed.attitude && i >= 6 && i < 9) continue;
            row.values.emplace_back(fixed_columns_[i], fixed.values[i]);
        }
        // The levels of the thruster groups the vessel has, as the simulator's API gives them.
        const ThrusterGroup* groups = v->groups.begin();   // null while the vessel has none
        if (v->iface && groups)
            for (int g = 0; g < kGroupTypes; ++g) {
                if (!groups[g].exists || groups[g].thrusters.empty()) continue;
                if (thrust_columns_[g] < 0) thrust_columns_[g] = column(kThrustNames[g], Kind::kThrust, nullptr);
                row.values.emplace_back(thrust_columns_[g], v->iface->GetThrusterGroupLevel(static_cast<THGROUP_TYPE>(g)));
            }
        if (slots_.size() <= static_cast<size_t>(row.vessel)) slots_.resize(static_cast<size_t>(row.vessel) + 1);
        std::vector<Slot>& slots = slots_[static_cast<size_t>(row.vessel)];
        const LaneTable* lanes = nullptr;
        size_t n = 0;
        ++row_number_;
        for_each_trace_value(*v, states, [&](const TraceSlot& slot) {
            if (n >= slots.size() || !slots[n].matches(slot)) {
                // A value the row had not there before: its names and columns, once.
                if (!lanes) lanes = &lanes_of(*v);
                Slot made;
                made.source = slot.source;
                made.index = slot.index;
                if (slot.state) {
                    made.tag = slot.state->tag;
                    made.k = slot.state->k;
                    made.integer = slot.state->integer;
                }
                made.kind = kind_of(slot.kind(*lanes));
                made.field = slot.state ? lanes->field(slot.state->tag, slot.state->k) : nullptr;
                made.name_column = column(slot.name(*lanes), made.kind, made.field);
                if (n < slots.size()) slots.resize(n);
                slots.push_back(std::move(made));
            }
            Slot& at = slots[n++];
            // A name that the row already has goes to its key, as in the trace; a cell the trace
            // leaves empty is free for a later value of the name.
            const bool taken = set_in_row_[static_cast<size_t>(at.name_column)] == row_number_;
            if (taken && at.key_column < 0) at.key_column = column(slot.key(), at.kind, at.field);
            const int c = taken ? at.key_column : at.name_column;
            if (slot.text() || std::isfinite(slot.value)) set_in_row_[static_cast<size_t>(c)] = row_number_;
            row.values.emplace_back(c, slot.value);
        });
        if (n < slots.size()) slots.resize(n);
    }
    s.rows.resize(rows);
}

bool StateRecord::statuses_differ(const Sample& a, const Sample& b, const std::vector<Column>& columns) {
    if (a.rows.size() != b.rows.size()) return true;
    for (size_t r = 0; r < a.rows.size(); ++r) {
        const Row& x = a.rows[r];
        const Row& y = b.rows[r];
        if (x.vessel != y.vessel || x.parent != y.parent || x.values.size() != y.values.size()) return true;
        for (size_t k = 0; k < x.values.size(); ++k) {
            if (x.values[k].first != y.values[k].first) return true;
            if (columns[static_cast<size_t>(x.values[k].first)].kind == Kind::kStatus &&
                x.values[k].second != y.values[k].second)
                return true;
        }
    }
    return false;
}

void StateRecord::sample(long frame, double simt, const StateSnapshot* states, bool happened) {
    StateSnapshot own;
    if (!states) {
        own.take();
        states = &own;
    }
    // The frame is read into storage kept from frame to frame; only the frames kept are copied.
    Sample& s = now_;
    take(frame, simt, states, s);
    const bool changed = !have_previous_ || statuses_differ(s, previous_, columns_);
    if (happened) last_event_ = simt;
    s.marked = happened || changed || simt - last_event_ <= kDenseAfter;
    const bool due = s.marked || simt - last_kept_ >= interval - 1e-9;
    // What happened is seen against the frame before it.
    if ((happened || changed) && have_previous_ && !previous_kept_) {
        previous_.marked = true;
        keep(previous_);
    }
    if (due) {
        last_kept_ = simt;
        keep(s);
    }
    previous_kept_ = due;
    std::swap(previous_, now_);
    have_previous_ = true;
}

void StateRecord::finish() {
    if (have_previous_ && !previous_kept_) {
        previous_.marked = true;
        keep(previous_);
        previous_kept_ = true;
    }
}

size_t StateRecord::values_in(const Sample& s) {
    size_t n = 0;
    for (const Row& r : s.rows) n += r.values.size() + 2;   // and its vessel and parent
    return n;
}

void StateRecord::keep(const Sample& s) {
    values_ += values_in(s);
    samples_.push_back(s);
    // A run of many vessels is thinned by its values too, so that the record stays bounded.
    while (samples_.size() > kMaxSamples || values_ > max_values)
        if (!thin()) break;
}

bool StateRecord::thin() {
    // Every other sample kept for the interval goes, and the interval doubles; where the marked
    // ones alone are too many (or the values are), every other one of theirs goes too. The first
    // and the last stay.
    const size_t marked = static_cast<size_t>(
        std::count_if(samples_.begin(), samples_.end(), [](const Sample& s) { return s.marked; }));
    const bool marked_too = marked > kMaxSamples / 2 || values_ > max_values;
    const size_t before = samples_.size();
    std::vector<Sample> kept;
    bool next_plain_goes = true, next_marked_goes = true;   // of the two kinds, every other one goes
    for (size_t i = 0; i < samples_.size(); ++i) {
        Sample& s = samples_[i];
        if (i > 0 && i + 1 < samples_.size() && (!s.marked || marked_too)) {
            bool& next_goes = s.marked ? next_marked_goes : next_plain_goes;
            const bool goes = next_goes;
            next_goes = !next_goes;
            if (goes) continue;
        }
        kept.push_back(std::move(s));
    }
    samples_.swap(kept);
    values_ = 0;
    for (const Sample& s : samples_) values_ += values_in(s);
    interval *= 2;
    return samples_.size() < before;
}

}  // namespace fleet::script
