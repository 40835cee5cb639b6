// The CSV trace (docs/runner.md, "The trace").
#include <cmath>
#include <cstdio>
#include <cstring>

#include "fleet/driver.h"
#include "fleet/output.h"
#include "lanes.h"
#include "text.h"
#include "trace.h"
#include "trace_values.h"

namespace fleet::script {

// Writes one CSV row per vessel and sample, with columns that may still be added during the run.
// Since the header is complete only at the end, sample() sends its rows through put() to a scratch
// file, or to memory when there is none, and close() then writes the header and copies the rows
// after it, padded to its width. The calls go open(), sample() as often as needed, close(). Column
// numbers are shared by all rows, so a column keeps its place once it has been given out.
const char* const Trace::kFixedColumns[] = {"frame",  "time",   "vessel", "class",  "parent", "x",
                                            "y",      "z",      "vx",     "vy",     "vz",     "arot_x",
                                            "arot_y", "arot_z", "mass",   "propellant"};
// sample() fills these columns by number, so a change to the names or their order has to be
// matched there.
const int Trace::kFixedCount = static_cast<int>(sizeof kFixedColumns / sizeof kFixedColumns[0]);

namespace {

// Quotes a field only when it needs it, doubling the quotes inside: a"b,c becomes "a""b,c".
std::string csv_field(const std::string& s) {
    if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string fmt(const char* format, double v) {
    // A value that is not finite leaves its field empty.
    if (!std::isfinite(v)) return "";
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

}  // namespace

// Only the scratch file is released here; rows reach the output path through close() alone.
Trace::~Trace() {
    if (body_) std::fclose(body_);
}

bool Trace::open(const std::string& path, std::string* error) {
    // The file itself is written by close(); check now that it can be, so a bad path is an
    // error before the flight rather than after it.
    OutputFile probe;
    if (!probe.open(path, error)) return false;
    probe.discard();
    path_ = path;
    columns_.assign(kFixedColumns, kFixedColumns + kFixedCount);
    index_.clear();
    for (int i = 0; i < kFixedCount; ++i) index_[columns_[static_cast<size_t>(i)]] = i;
    // A null result is not an error: put() and close() then use memory_ instead.
    body_ = std::tmpfile();
    memory_.clear();
    body_failed_ = false;
    open_ = true;
    return true;
}

// New names go at the end, so rows written earlier stay right and merely come out shorter.
int Trace::column(const std::string& name) {
    auto it = index_.find(name);
    if (it != index_.end()) return it->second;
    const int i = static_cast<int>(columns_.size());
    columns_.push_back(name);
    index_.emplace(name, i);
    return i;
}

void Trace::put(const std::string& s) {
    if (body_) {
        // A failed write is only remembered here and makes close() fail, so sampling goes on
        // undisturbed.
        if (std::fwrite(s.data(), 1, s.size(), body_) != s.size()) body_failed_ = true;
    } else {
        memory_ += s;
    }
}

TraceFixed trace_fixed(Vessel& v) {
    // The order is that of the fixed columns from "x" on: position 0 to 2, velocity 3 to 5,
    // attitude 6 to 8, mass 9, propellant 10.
    TraceFixed f{};
    const double motion[] = {v.pos.x, v.pos.y, v.pos.z, v.vel.x, v.vel.y, v.vel.z};
    for (int i = 0; i < 6; ++i) f.values[i] = motion[i];
    // The attitude stays NaN for a vessel without an interface, and the attitude flag tells
    // readers so.
    for (int i = 6; i < 9; ++i) f.values[i] = std::nan("");
    if (v.iface) {
        VESSELSTATUS vs;
        v.iface->GetStatus(vs);   // the attitude as the scenario's AROT line has it
        for (int i = 0; i < 3; ++i) f.values[6 + i] = vs.arot.data[i] * DEG;
        f.attitude = true;
    }
    double prop = 0;
    for (const auto& t : v.tanks) prop += t ? t->mass : 0;
    f.values[9] = v.Mass();
    f.values[10] = prop;
    return f;
}

void Trace::sample(long frame, double simt, const StateSnapshot* states) {
    if (!open_) return;
    for (Vessel* v : fleet::vessels()) {
        if (!v) continue;
        // Cleared for every vessel, so nothing carries over from the one before and a vessel
        // without a parent has that field empty.
        row_.assign(static_cast<size_t>(kFixedCount), std::string());
        row_[0] = std::to_string(frame);
        row_[1] = fmt("%.4f", simt);
        // Names and texts in UTF-8, as in every picture and the report.
        row_[2] = csv_field(to_utf8(v->name));
        row_[3] = csv_field(to_utf8(v->classname));
        if (Vessel* p = v->Parent()) row_[4] = csv_field(to_utf8(p->name));
        const TraceFixed fixed = trace_fixed(*v);
        for (int i = 0; i < kTraceFixedValues; ++i) {
            if (!fixed.attitude && i >= 6 && i < 9) continue;
            // The five columns before "x" shift the index: value 0 goes to column 5 and value 10
            // to column 15, "propellant".
            row_[static_cast<size_t>(5 + i)] = fmt(i >= 6 && i < 9 ? "%.6f" : "%.4f", fixed.values[i]);
        }
        // A name that the row already has goes to its key.
        const LaneTable& lanes = lanes_of(*v);
        for_each_trace_value(*v, states, [&](const TraceSlot& slot) {
            int c = column(slot.name(lanes));
            // If two values of a vessel share a name, the first takes the named column and the
            // second the column of its key. A field that is still empty counts as free.
            if (static_cast<size_t>(c) < row_.size() && !row_[static_cast<size_t>(c)].empty()) c = column(slot.key());
            // The row grows only as far as its last used column; close() adds the rest.
            if (static_cast<size_t>(c) >= row_.size()) row_.resize(static_cast<size_t>(c) + 1);
            row_[static_cast<size_t>(c)] = slot.text() ? csv_field(to_utf8(*slot.text()))
                                                       : fmt(slot.source == TraceSlot::Source::kAnim ? "%.6f" : "%.4f",
                                                             slot.value);
        });
        std::string line;
        for (size_t i = 0; i < row_.size(); ++i) {
            if (i) line += ',';
            line += row_[i];
        }
        line += '\n';
        put(line);
    }
}

bool Trace::close(std::string* error) {
    if (!open_) return true;
    // Cleared before any work, so a second close() returns true without writing again.
    open_ = false;
    OutputFile out;
    bool ok = out.open(path_, error);
    if (ok) {
        std::string header;
        for (size_t i = 0; i < columns_.size(); ++i) header += (i ? "," : "") + csv_field(to_utf8(columns_[i]));
        out.write(header + "\n");
        // Every row gets as many fields as the header, the columns it does not have left empty.
        const size_t want = columns_.size();
        std::string pending;
        // The field count and quote state live outside the lambda because a chunk may end in the
        // middle of a row or a quoted text.
        size_t fields = 1;
        bool quoted = false;
        auto copy = [&](const char* data, size_t n) {
            for (size_t i = 0; i < n; ++i) {
                const char c = data[i];
                // A doubled quote flips the state twice and so leaves it unchanged; commas and
                // line ends inside quotes are then not taken for separators.
                if (c == '"') quoted = !quoted;
                if (!quoted && c == ',') ++fields;
                if (!quoted && c == '\n') {
                    // With a header of 20 fields, a row of 17 gets three commas before its line
                    // end.
                    if (fields < want) pending.append(want - fields, ',');
                    fields = 1;
                }
                pending += c;
            }
            out.write(pending);
            pending.clear();
        };
        if (body_) {
            // Flushing brings out write errors that buffering had held back, before the rows are
            // read again.
            if (std::fflush(body_) != 0 || body_failed_) {
                ok = false;
                if (error) *error = "cannot keep the rows of " + path_ + " in a scratch file";
            } else {
                std::rewind(body_);
                char buf[1 << 16];
                size_t n;
                while ((n = std::fread(buf, 1, sizeof buf, body_)) > 0) copy(buf, n);
                // fread() returns 0 both at the end and on an error, so the two are told apart
                // here.
                if (std::ferror(body_)) {
                    ok = false;
                    if (error) *error = "cannot read back the rows of " + path_ + " from a scratch file";
                }
            }
        } else {
            copy(memory_.data(), memory_.size());
        }
        // The output is committed only when all rows were copied; otherwise it is discarded, and
        // the error set above stands.
        if (ok) ok = out.commit(error);
        else out.discard();
    }
    if (body_) std::fclose(body_);
    body_ = nullptr;
    memory_.clear();
    return ok;
}

}  // namespace fleet::script
