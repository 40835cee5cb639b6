#include "run_object.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "fleet/driver.h"
#include "state_record.h"
#include "text.h"

namespace fleet::script {

namespace {

std::string j(const std::string& s) { return json_string(to_utf8(s)); }

// A number as JSON has it: null for none, else with at most `decimals` decimals.
std::string number(double v, int decimals) {
    if (!std::isfinite(v)) return "null";
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    // No trailing zeros: the reader gets the same number in fewer bytes.
    std::string s = buf;
    if (s.find('.') != std::string::npos) {
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
    }
    return s == "-0" ? "0" : s;
}

const char* const kColours[] = {"#d62728", "#1f77b4", "#2ca02c", "#ff7f0e", "#9467bd", "#8c564b",
                                "#e377c2", "#17becf", "#bcbd22", "#393b79", "#e7ba52", "#637939"};
constexpr size_t kColourCount = sizeof kColours / sizeof kColours[0];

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

}  // namespace

std::string run_json(const ReportInput& in) {
    Vessels vs;
    std::vector<int> state_to_run, scene_to_run;
    if (in.states)
        for (const auto& k : in.states->vessels()) state_to_run.push_back(vs.add(k.name, k.classname, k.size));
    if (in.scene)
        for (const auto& k : in.scene->vessels()) scene_to_run.push_back(vs.add(k.name, k.classname, k.size));

    double t0 = 0, t1 = in.simtime;
    auto span = [&](double t) {
        t0 = std::min(t0, t);
        t1 = std::max(t1, t);
    };
    std::string o;
    o.reserve(1 << 16);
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
    int reference = -1;
    if (in.scene && !in.scene->reference().empty()) {
        auto it = vs.index.find(in.scene->reference());
        if (it != vs.index.end()) reference = it->second;
    }
    o += ",\"reference\":" + std::to_string(reference);
    // The Earth, for the scene's view around it and the vessels' altitudes.
    o += ",\"bodies\":[";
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
    std::string times = "\"t\":[", frames = "\"frame\":[", rows = "\"rows\":[";
    if (in.states) {
        const auto& cols = in.states->columns();
        std::vector<std::vector<double>> last(in.states->vessels().size());
        std::vector<std::vector<bool>> had(in.states->vessels().size());
        bool first = true;
        for (const auto& s : in.states->samples()) {
            span(s.t);
            const std::string sep = first ? "" : ",";
            first = false;
            times += sep + number(s.t, 4);
            frames += sep + std::to_string(s.frame);
            rows += sep + "[";
            std::vector<bool> seen(last.size(), false);
            for (size_t r = 0; r < s.rows.size(); ++r) {
                const auto& row = s.rows[r];
                const size_t v = static_cast<size_t>(row.vessel);
                seen[v] = true;
                std::vector<double>& prev = last[v];
                std::vector<bool>& has = had[v];
                if (prev.size() < cols.size()) {
                    prev.resize(cols.size(), std::nan(""));
                    has.resize(cols.size(), false);
                }
                rows += std::string(r ? "," : "") + "[" + std::to_string(state_to_run[v]) + "," +
                        std::to_string(row.parent < 0 ? -1 : state_to_run[static_cast<size_t>(row.parent)]);
                std::vector<bool> set(cols.size(), false);
                for (const auto& [c, value] : row.values) {
                    const size_t ci = static_cast<size_t>(c);
                    set[ci] = true;
                    const bool same = has[ci] && (prev[ci] == value || (std::isnan(prev[ci]) && std::isnan(value)));
                    if (same) continue;
                    rows += "," + std::to_string(c) + "," + number(value, decimals_of(cols[ci]));
                    prev[ci] = value;
                    has[ci] = true;
                }
                // A value the vessel no longer has is cleared.
                for (size_t c = 0; c < cols.size(); ++c)
                    if (has[c] && !set[c]) {
                        rows += "," + std::to_string(c) + ",null";
                        has[c] = false;
                        prev[c] = std::nan("");
                    }
                rows += "]";
            }
            rows += "]";
            // A vessel that is gone starts again from nothing when it comes back.
            for (size_t v = 0; v < last.size(); ++v)
                if (!seen[v]) std::fill(had[v].begin(), had[v].end(), false);
        }
    }
    o += times + "]," + frames + "]," + rows + "]}";

    o += ",\"events\":[";
    for (size_t i = 0; i < in.events.size(); ++i) {
        const RunEvent& e = in.events[i];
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
                o += std::string(k ? "," : "") + "[" + std::to_string(scene_to_run[static_cast<size_t>(e.vessel)]) + "," +
                     number(e.x, 3) + "," + number(e.y, 3) + "," + number(e.z, 3) + "," +
                     std::to_string(e.parent < 0 ? -1 : scene_to_run[static_cast<size_t>(e.parent)]) + "," +
                     number(e.fx, 3) + "," + number(e.fy, 3) + "," + number(e.fz, 3) + "]";
            }
            o += "]]";
        }
    }
    o += "]}";

    o += ",\"hud\":{\"shots\":[";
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
    o += ",\"t0\":" + number(t0, 4) + ",\"t1\":" + number(t1, 4) + "}";
    return o;
}

}  // namespace fleet::script
