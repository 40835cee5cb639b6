/*
 * Turns a run, finished or still going, into the JSON text the viewer reads. run_json() first
 * gives the vessels of both recorders one common numbering, then appends part after part to a
 * single string: meta data, vessels, recorded values, events, scene and HUD. On the way the times
 * of samples and events widen one span, which is written last as t0 and t1. compare_json() adds
 * the reference run when there is one, cut down to frames that match this run's samples. Recorded
 * values are written as changes, so a reader has to go through the samples in order.
 */
#include "run_object.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "fleet/driver.h"
#include "state_record.h"
#include "text.h"

namespace fleet::script {

namespace {

// The result brings its own quotes, so callers put none around it. Conversion to UTF-8 comes
// first, because JSON text has to be valid Unicode.
std::string j(const std::string& s) { return json_string(to_utf8(s)); }

// A number as JSON has it: null for none, else with at most `decimals` decimals.
void append_number(std::string& o, double v, int decimals) {
    // JSON has no form for NaN or infinity; writing them as they are would make the whole text
    // unreadable to a parser.
    if (std::isfinite(v)) append_short_number(o, v, decimals);
    else o += "null";
}

std::string number(double v, int decimals) {
    std::string s;
    append_number(s, v, decimals);
    return s;
}

void append_int(std::string& o, long n) {
    // A 64-bit long needs at most 20 characters with its sign, so to_chars cannot run out of room
    // and its error code needs no check.
    char buf[24];
    o.append(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
}

const char* const kColours[] = {"#d62728", "#1f77b4", "#2ca02c", "#ff7f0e", "#9467bd", "#8c564b",
                                "#e377c2", "#17becf", "#bcbd22", "#393b79", "#e7ba52", "#637939"};
// Vessels take colours by index modulo this count: with 12 colours, vessel 12 has the same one as
// vessel 0.
constexpr size_t kColourCount = sizeof kColours / sizeof kColours[0];

// There is no default case, so a compiler can warn when a new kind is added without a name here;
// kValue leaves the switch and gets the last return.
const char* kind_name(StateRecord::Kind k) {
    switch (k) {
        case StateRecord::Kind::kFixed: return "fixed";
        case StateRecord::Kind::kTank: return "tank";
        case StateRecord::Kind::kAnim: return "anim";
        case StateRecord::Kind::kStatus: return "status";
        case StateRecord::Kind::kThrust: return "thrust";
        case StateRecord::Kind::kValue: break;
    }
    return "value";
}

// The decimals a column's values are written with: as many as the trace writes.
int decimals_of(const StateRecord::Column& c) {
    if (c.kind == StateRecord::Kind::kAnim) return 6;
    // Only fixed columns whose name starts with "arot_" get 6 decimals; the other fixed ones fall
    // through to 4, as tanks and thrust do.
    if (c.kind == StateRecord::Kind::kFixed && c.name.rfind("arot_", 0) == 0) return 6;
    if (c.kind == StateRecord::Kind::kStatus) return 0;
    if (c.kind == StateRecord::Kind::kValue) return 9;
    return 4;
}

// The run's vessels, by name: those of the state record first, then any only the scene saw.
struct Vessels {
    std::vector<std::string> names, classes;
    std::vector<double> sizes;
    std::unordered_map<std::string, int> index;
    // Returns the index of the name, adding it when it is new. For a known name the class and size
    // given first stay, so the state record's win over the scene's.
    int add(const std::string& name, const std::string& classname, double size) {
        auto it = index.find(name);
        if (it != index.end()) return it->second;
        const int i = static_cast<int>(names.size());
        names.push_back(name);
        classes.push_back(classname);
        sizes.push_back(size);
        index.emplace(name, i);
        return i;
    }
};

// The reference run's part: its trace by vessel and column (values the page can plot, null
// where a row has no number), the first divergence and the events that differ. Of the
// reference's frames, those at or before each sample the report keeps of this run are kept (so
// both runs are drawn as densely), and the frames around the divergence.
template <class Span>
std::string compare_json(const ReportReference& ref, const StateRecord* states, Span* span) {
    std::string o = "{\"folder\":" + j(ref.folder);
    const auto& h = ref.header;
    // A column that is not in the header gives h.size(), an index that field() below answers with
    // the empty text.
    const auto find = [&h](const char* name) {
        return static_cast<size_t>(std::find(h.begin(), h.end(), name) - h.begin());
    };
    const size_t tc = find("time"), fc = find("frame"), vc = find("vessel");
    // Returns a reference, so the empty text for a short row has to be static to outlive the call.
    const auto field = [](const std::vector<std::string>& row, size_t c) -> const std::string& {
        static const std::string kNone;
        return c < row.size() ? row[c] : kNone;
    };
    // The reference's frames in order: frame number (-1 when unreadable), time, first row.
    struct Frame {
        long number = -1;
        double t = 0;
        size_t first = 0;
    };
    std::vector<Frame> frames;
    for (size_t r = 0; r < ref.rows.size(); ++r) {
        const std::string& text = field(ref.rows[r], fc);
        // Rows following each other with the same frame text belong to one frame, and only the
        // first of them opens it. Texts are compared, not numbers, so unreadable frame cells group
        // as well.
        if (!frames.empty() && r > 0 && text == field(ref.rows[r - 1], fc)) continue;
        Frame f;
        char* end = nullptr;
        const long n = std::strtol(text.c_str(), &end, 10);
        // Accepted only when the whole cell was read: "12" gives 12, while "12a" and an empty cell
        // leave -1.
        if (!text.empty() && !*end) f.number = n;
        f.t = std::strtod(field(ref.rows[r], tc).c_str(), nullptr);
        f.first = r;
        frames.push_back(f);
    }
    // Without a state record there are no samples to match, so every frame of the reference is
    // kept.
    std::vector<bool> keep(frames.size(), states == nullptr);
    if (states) {
        // One pass over both lists: fi only moves forward, which relies on samples and reference
        // frames both being in ascending order. With reference frames 0, 10, 20, 30 and samples at
        // frames 0 and 25, frames 0 and 20 are marked here.
        size_t fi = 0;
        for (const auto& sample : states->samples()) {
            while (fi + 1 < frames.size() && frames[fi + 1].number <= sample.frame) ++fi;
            if (fi < frames.size() && frames[fi].number <= sample.frame) keep[fi] = true;
        }
        for (size_t i = 0; i < frames.size(); ++i) {
            // The frame of the divergence and its direct neighbours on both sides, so the page can
            // show the step into it and out of it.
            const bool by_divergence = ref.first.found && ref.first.frame >= 0 &&
                              (frames[i].number == ref.first.frame ||
                               (i + 1 < frames.size() && frames[i + 1].number == ref.first.frame) ||
                               (i > 0 && frames[i - 1].number == ref.first.frame));
            // A divergence without a frame number is looked up by its time instead, with a small
            // tolerance for rounding.
            if (by_divergence || (ref.first.found && ref.first.frame < 0 && std::fabs(frames[i].t - ref.first.t) < 1e-9))
                keep[i] = true;
        }
        // The last frame stays too, so the reference's curves reach its end even if this run
        // stopped earlier.
        if (!frames.empty()) keep.back() = true;
    }
    std::vector<size_t> kept;
    for (size_t i = 0; i < frames.size(); ++i)
        if (keep[i]) kept.push_back(i);
    o += ",\"t\":[";
    for (size_t k = 0; k < kept.size(); ++k) {
        (*span)(frames[kept[k]].t);
        o += std::string(k ? "," : "") + number(frames[kept[k]].t, 4);
    }
    o += "],\"frame\":[";
    for (size_t k = 0; k < kept.size(); ++k) {
        const long n = frames[kept[k]].number;
        o += std::string(k ? "," : "") + (n < 0 ? std::string("null") : std::to_string(n));
    }
    // Each vessel's row in each kept frame, the vessels in the order the reference has them.
    std::vector<std::string> vessels;
    // The first number is the position in `kept`, which is also the position in the "t" and
    // "frame" arrays; the second is the row in ref.rows.
    std::unordered_map<std::string, std::vector<std::pair<size_t, size_t>>> rows_of;   // vessel -> (kept index, row)
    for (size_t k = 0; k < kept.size(); ++k) {
        // The frame ends where the next one of the full list starts, not the next kept one;
        // otherwise the rows of dropped frames would be counted in.
        const size_t end = kept[k] + 1 < frames.size() ? frames[kept[k] + 1].first : ref.rows.size();
        for (size_t r = frames[kept[k]].first; r < end; ++r) {
            const std::string& vessel = field(ref.rows[r], vc);
            auto [it, fresh] = rows_of.try_emplace(vessel);
            // The map has no order of its own, so this list holds the order of first appearance.
            if (fresh) vessels.push_back(vessel);
            it->second.emplace_back(k, r);
        }
    }
    // Per vessel, per column with a number somewhere: one value per kept frame.
    o += "],\"vessels\":{";
    for (size_t v = 0; v < vessels.size(); ++v) {
        o += std::string(v ? "," : "") + j(vessels[v]) + ":{";
        const auto& rows = rows_of[vessels[v]];
        bool first_column = true;
        for (size_t c = 0; c < h.size(); ++c) {
            if (c == tc || c == fc || c == vc) continue;
            // One slot per kept frame, so each column lines up with "t"; frames in which the
            // vessel or a number is missing stay null.
            std::vector<std::string> values(kept.size(), "null");
            bool any = false;
            for (const auto& [k, r] : rows) {
                const std::string& cell = field(ref.rows[r], c);
                if (cell.empty()) continue;
                char* end = nullptr;
                const double x = std::strtod(cell.c_str(), &end);
                // A cell counts only if all of it is a finite number. Text such as "1.5 m" leaves
                // the slot at null.
                if (!end || *end || !std::isfinite(x)) continue;
                values[k] = number(x, 9);
                any = true;
            }
            // A column with no number for this vessel is left out, so the page gets no empty
            // plots.
            if (!any) continue;
            o += std::string(first_column ? "" : ",") + j(h[c]) + ":[";
            first_column = false;
            for (size_t k = 0; k < values.size(); ++k) o += std::string(k ? "," : "") + values[k];
            o += "]";
        }
        o += "}";
    }
    const auto& d = ref.first;
    o += "},\"divergence\":";
    if (!d.found) {
        o += "null";
    } else {
        (*span)(d.t);
        // A negative frame or tolerance means there is none and is written as null.
        o += "{\"part\":" + j(d.part) + ",\"t\":" + number(d.t, 4) +
             ",\"frame\":" + (d.frame < 0 ? std::string("null") : std::to_string(d.frame)) + ",\"vessel\":" + j(d.vessel) +
             ",\"column\":" + j(d.column) + ",\"reference\":" + j(d.reference) + ",\"value\":" + j(d.value) +
             ",\"tolerance\":" + (d.tolerance < 0 ? std::string("null") : number(d.tolerance, 12)) +
             ",\"message\":" + j(d.message) + ",\"differing\":" + std::to_string(d.differing) + "}";
    }
    o += ",\"events\":[";
    for (size_t i = 0; i < ref.differing_events.size(); ++i)
        o += std::string(i ? "," : "") + "[" + std::to_string(ref.differing_events[i].index) + "," +
             j(ref.differing_events[i].reference) + "]";
    o += "],\"missing\":[";
    for (size_t i = 0; i < ref.missing_events.size(); ++i)
        o += std::string(i ? "," : "") + "[" + number(ref.missing_events[i].first, 4) + "," + j(ref.missing_events[i].second) + "]";
    return o + "]}";
}

}  // namespace

std::string run_json(const ReportInput& in) {
    Vessels vs;
    // The two recorders number vessels independently. These tables map each recorder's index to
    // the common one, and every vessel or parent index below has to go through the right table.
    std::vector<int> state_to_run, scene_to_run;
    if (in.states)
        for (const auto& k : in.states->vessels()) state_to_run.push_back(vs.add(k.name, k.classname, k.size));
    if (in.scene)
        for (const auto& k : in.scene->vessels()) scene_to_run.push_back(vs.add(k.name, k.classname, k.size));

    double t0 = 0, t1 = in.simtime;
    // Widens the time range the page has to cover. It starts as 0 to in.simtime and can only grow.
    auto span = [&](double t) {
        t0 = std::min(t0, t);
        t1 = std::max(t1, t);
    };
    std::string o;
    o.reserve(1 << 16);
    // The seed is written as text: JavaScript reads JSON numbers as doubles, which are exact only
    // up to 2^53, and a 64-bit seed can be larger.
    o += "{\"version\":1,\"meta\":{\"title\":" + j(in.title) + ",\"scenario\":" + j(in.scenario) +
         ",\"script\":" + j(in.script) + ",\"root\":" + j(in.root) + ",\"description\":" + j(in.description) +
         ",\"frames\":" + std::to_string(in.frames) + ",\"simtime\":" + number(in.simtime, 4) +
         ",\"seed\":\"" + std::to_string(in.seed) + "\"" +
         ",\"exit_code\":" + std::to_string(in.exit_code) + ",\"outcome\":" + j(in.outcome) +
         ",\"live\":" + (in.live ? "true" : "false") + ",\"finished\":" + (in.finished ? "true" : "false") + "}";

    o += ",\"vessels\":[";
    for (size_t i = 0; i < vs.names.size(); ++i)
        o += std::string(i ? "," : "") + "{\"name\":" + j(vs.names[i]) + ",\"class\":" + j(vs.classes[i]) +
             ",\"size\":" + number(vs.sizes[i], 3) + ",\"colour\":\"" + kColours[i % kColourCount] + "\"}";
    o += "]";
    // Stays -1 when the scene has no reference vessel or its name is not among the run's vessels.
    int reference = -1;
    if (in.scene && !in.scene->reference().empty()) {
        auto it = vs.index.find(in.scene->reference());
        if (it != vs.index.end()) reference = it->second;
    }
    o += ",\"reference\":" + std::to_string(reference);
    // The Earth, for the scene's view around it and the vessels' altitudes.
    o += ",\"bodies\":[";
    // Position and size are read at the moment the text is written, not at a sample; without an
    // Earth in the world the list is empty.
    if (OBJHANDLE earth = oapiGetObjectByName("Earth")) {
        VECTOR3 p{};
        oapiGetGlobalPos(earth, &p);
        o += "{\"name\":\"Earth\",\"radius\":" + number(oapiGetSize(earth), 1) + ",\"pos\":[" + number(p.x, 3) + "," +
             number(p.y, 3) + "," + number(p.z, 3) + "]}";
    }
    o += "]";

    // The recorded values: each sample lists, per vessel there, the values that changed since
    // that vessel's sample before.
    o += ",\"columns\":[";
    if (in.states) {
        const auto& cols = in.states->columns();
        for (size_t c = 0; c < cols.size(); ++c) {
            o += std::string(c ? "," : "") + "{\"name\":" + j(cols[c].name) + ",\"kind\":\"" + kind_name(cols[c].kind) + "\"";
            if (!cols[c].meanings.empty()) {
                o += ",\"meanings\":{";
                for (size_t m = 0; m < cols[c].meanings.size(); ++m)
                    o += std::string(m ? "," : "") + "\"" + std::to_string(cols[c].meanings[m].first) +
                         "\":" + j(cols[c].meanings[m].second);
                o += "}";
            }
            o += "}";
        }
    }
    o += "],\"samples\":{";
    // The three arrays grow side by side in one pass, one element per sample in each, so index i
    // means the same sample in all of them.
    std::string times = "\"t\":[", frames = "\"frame\":[", rows = "\"rows\":[";
    if (in.states) {
        const auto& cols = in.states->columns();
        // What a reader of the text knows so far: the last value written for each vessel and
        // column, and in `had` whether it holds one at all.
        std::vector<std::vector<double>> last(in.states->vessels().size());
        std::vector<std::vector<char>> had(in.states->vessels().size());
        std::vector<char> seen(last.size()), set(cols.size());   // in the sample, in the row
        std::vector<int> decimals(cols.size());
        for (size_t c = 0; c < cols.size(); ++c) decimals[c] = decimals_of(cols[c]);
        bool first = true;
        for (const auto& s : in.states->samples()) {
            span(s.t);
            const std::string sep = first ? "" : ",";
            first = false;
            times += sep + number(s.t, 4);
            frames += sep + std::to_string(s.frame);
            rows += sep + "[";
            std::fill(seen.begin(), seen.end(), 0);
            for (size_t r = 0; r < s.rows.size(); ++r) {
                const auto& row = s.rows[r];
                const size_t v = static_cast<size_t>(row.vessel);
                seen[v] = 1;
                std::vector<double>& prev = last[v];
                std::vector<char>& has = had[v];
                if (prev.size() < cols.size()) {
                    prev.resize(cols.size(), std::nan(""));
                    has.resize(cols.size(), 0);
                }
                // A row is the vessel, its parent (-1 for none), then pairs of column and value.
                // Vessel 2 without a parent whose column 5 became 1.5 gives [2,-1,5,1.5]. A vessel
                // with no change still gets [2,-1], which shows that it is there.
                rows += r ? ",[" : "[";
                append_int(rows, state_to_run[v]);
                rows += ',';
                append_int(rows, row.parent < 0 ? -1 : state_to_run[static_cast<size_t>(row.parent)]);
                for (const auto& [c, value] : row.values) {
                    const size_t ci = static_cast<size_t>(c);
                    set[ci] = 1;
                    // NaN is unequal to itself, so two NaNs are matched explicitly; otherwise a
                    // value that stays NaN would be written again as null in each sample.
                    const bool same = has[ci] && (prev[ci] == value || (std::isnan(prev[ci]) && std::isnan(value)));
                    if (same) continue;
                    rows += ',';
                    append_int(rows, c);
                    rows += ',';
                    append_number(rows, value, decimals[ci]);
                    prev[ci] = value;
                    has[ci] = 1;
                }
                // A value the vessel no longer has is cleared.
                for (size_t c = 0; c < cols.size(); ++c)
                    if (has[c] && !set[c]) {
                        // Null tells the reader to forget the value. Clearing `has` makes this
                        // happen once, and makes the value be written in full if it returns.
                        rows += ',';
                        append_int(rows, static_cast<long>(c));
                        rows += ",null";
                        has[c] = 0;
                        prev[c] = std::nan("");
                    }
                // Resets just the flags this row set, which leaves `set` all zero for the next
                // row.
                for (const auto& value : row.values) set[static_cast<size_t>(value.first)] = 0;
                rows += "]";
            }
            rows += "]";
            // A vessel that is gone starts again from nothing when it comes back.
            for (size_t v = 0; v < last.size(); ++v)
                if (!seen[v]) std::fill(had[v].begin(), had[v].end(), 0);
        }
    }
    // Joined only here, since each array had to be complete before the next could follow it.
    o += times + "]," + frames + "]," + rows + "]}";

    o += ",\"events\":[";
    for (size_t i = 0; i < in.events.size(); ++i) {
        const RunEvent& e = in.events[i];
        // An event may lie outside the samples' times, so it widens the range as well.
        span(e.t);
        o += std::string(i ? "," : "") + "{\"t\":" + number(e.t, 4) + ",\"kind\":" + j(e.kind) + ",\"text\":" + j(e.text) +
             ",\"ok\":" + (e.ok ? "true" : "false") + ",\"where\":" + j(e.where) + "}";
    }
    o += "]";

    // The scene: positions in the reference vessel's body frame, m.
    o += ",\"scene\":{\"frame\":" +
         j(!in.scene || in.scene->reference().empty()
               ? std::string("no vessel")
               : in.scene->reference() + "'s body frame" + (in.scene->reference_lost() ? " (where it was when it was deleted)" : "")) +
         ",\"samples\":[";
    if (in.scene) {
        bool first = true;
        for (const auto& s : in.scene->samples()) {
            span(s.t);
            o += std::string(first ? "" : ",") + "[" + number(s.t, 4) + ",[";
            first = false;
            for (size_t k = 0; k < s.entries.size(); ++k) {
                const auto& e = s.entries[k];
                // An entry is the vessel, its position x, y, z, its parent (-1 for none) and its
                // forward direction x, y, z: eight numbers in this order.
                o += k ? ",[" : "[";
                append_int(o, scene_to_run[static_cast<size_t>(e.vessel)]);
                for (float x : {e.x, e.y, e.z}) {
                    o += ',';
                    append_number(o, x, 3);
                }
                o += ',';
                append_int(o, e.parent < 0 ? -1 : scene_to_run[static_cast<size_t>(e.parent)]);
                for (float x : {e.fx, e.fy, e.fz}) {
                    o += ',';
                    append_number(o, x, 3);
                }
                o += ']';
            }
            o += "]]";
        }
    }
    o += "]}";

    o += ",\"hud\":{\"shots\":[";
    // A shot refers to its picture by index into "pictures", so the SVG text itself is embedded
    // once however many shots use it.
    if (in.huds)
        for (size_t i = 0; i < in.huds->shots().size(); ++i) {
            const auto& s = in.huds->shots()[i];
            o += std::string(i ? "," : "") + "[" + number(s.t, 4) + "," + std::to_string(s.picture) + "," + j(s.focus) + "]";
        }
    o += "],\"pictures\":[";
    if (in.huds)
        for (size_t i = 0; i < in.huds->pictures().size(); ++i)
            o += std::string(i ? "," : "") + j(inline_svg(in.huds->pictures()[i]));
    o += "]}";
    // Has to come before t0 and t1 are written, because the reference's times go through span too
    // and may widen the range.
    if (in.reference) o += ",\"compare\":" + compare_json(*in.reference, in.states, &span);
    o += ",\"t0\":" + number(t0, 4) + ",\"t1\":" + number(t1, 4) + "}";
    return o;
}

}  // namespace fleet::script
