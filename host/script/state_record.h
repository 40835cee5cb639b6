// The report's record of every vessel's trace values: what the state table and the plots show.
// A frame is kept when something happened in it or just before it, when a status changed, for
// a while after an event, and every `interval` seconds in between; a long run is thinned among
// the frames kept for the interval first, so its action stays sharp.
#ifndef FLEET_SCRIPT_STATE_RECORD_H
#define FLEET_SCRIPT_STATE_RECORD_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fleet/model.h"
#include "lanes.h"
#include "state_lines.h"
#include "trace_values.h"

namespace fleet::script {

class StateRecord {
public:
    // kThrust: a thruster group's level, which the report shows and the trace does not write.
    enum class Kind { kFixed, kTank, kAnim, kStatus, kValue, kThrust };
    struct Column {
        std::string name;   // the trace's column name
        Kind kind = Kind::kValue;
        std::vector<std::pair<long, std::string>> meanings;   // a status's values, from its lane table
    };
    struct Row {
        int vessel = 0;   // index into vessels()
        int parent = -1;  // index of the vessel it is attached to
        std::vector<std::pair<int, double>> values;   // column, value
    };
    struct Sample {
        long frame = 0;
        double t = 0;
        bool marked = false;   // kept for what happened, not for the interval
        std::vector<Row> rows;
    };
    struct Known {
        std::string name, classname;
        double size = 1;
    };

    // Looks at every vessel after a frame. `happened`: the frame had an event (a host event or
    // a script's note). `states` are the vessels' state values (taken when null).
    void sample(long frame, double simt, const StateSnapshot* states, bool happened);
    // The run is over: its last frame is kept whatever the interval said.
    void finish();

    static constexpr size_t kMaxSamples = 3000;
    static constexpr size_t kMaxValues = 4000000;   // values kept in all (about 64 MB)
    size_t max_values = kMaxValues;
    static constexpr double kDenseAfter = 1.0;   // s after an event in which every frame is kept
    double interval = 0.1;                       // s between the frames kept in between

    const std::vector<Column>& columns() const { return columns_; }
    const std::vector<Known>& vessels() const { return known_; }
    const std::vector<Sample>& samples() const { return samples_; }
    size_t values() const { return values_; }   // kept in all, each row's vessel and parent counted
    int index_of(const std::string& vessel) const;

private:
    int vessel_index(const Vessel& v);
    int column(const std::string& name, Kind kind, const LaneField* field);
    // Every vessel's row now into `s`, whose rows' room is reused.
    void take(long frame, double simt, const StateSnapshot* states, Sample& s);
    static bool statuses_differ(const Sample& a, const Sample& b, const std::vector<Column>& columns);
    void keep(const Sample& s);
    bool thin();   // false when nothing could go
    static size_t values_in(const Sample& s);
    size_t values_ = 0;   // in samples_

    std::vector<Column> columns_;
    std::unordered_map<std::string, int> column_index_;
    std::vector<Known> known_;
    std::unordered_map<std::string, int> known_index_;
    std::vector<Sample> samples_;
    Sample previous_;          // the frame before, for keeping it when the next one is marked
    Sample now_;               // the frame being looked at (its room kept from frame to frame)
    bool have_previous_ = false, previous_kept_ = false;
    double last_kept_ = -1e300, last_event_ = -1e300;
    // The columns set in the row being made (the trace's rule for names): a column is set when
    // its entry holds the row's number.
    std::vector<std::uint64_t> set_in_row_;
    std::uint64_t row_number_ = 0;
    std::vector<Vessel*> list_;

    // The columns of each value of a vessel's row, as its last row had them: a row laid out as
    // the one before (the usual case) needs no name made or looked up.
    struct Slot {
        TraceSlot::Source source = TraceSlot::Source::kTank;
        int index = 0;          // tank or animation
        std::string tag;        // state value
        int k = 0;
        bool integer = false;
        int name_column = 0, key_column = -1;   // the key's made when first needed
        Kind kind = Kind::kValue;
        const LaneField* field = nullptr;
        bool matches(const TraceSlot& s) const;
    };
    std::vector<std::vector<Slot>> slots_;   // per vessel of vessels()
    int fixed_columns_[kTraceFixedValues] = {};
    int thrust_columns_[kGroupTypes] = {};
    bool have_fixed_ = false;
};

}  // namespace fleet::script

#endif  // FLEET_SCRIPT_STATE_RECORD_H
