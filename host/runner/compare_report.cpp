// The reference's part of a compared run's report (docs/runner.md, "Golden runs").
#include "compare_report.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace fleet::runner {

namespace {

// A line of an event log as events_text writes it: time, then kind and text.
struct Line {
    double t = 0;
    std::string what;
};

std::vector<Line> lines_of(const std::string& text) {
    std::vector<Line> out;
    size_t a = 0;
    while (a < text.size()) {
        size_t eol = text.find('\n', a);
        if (eol == std::string::npos) eol = text.size();
        std::string line = text.substr(a, eol - a);
        a = eol + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const size_t tab = line.find('\t');
        Line l;
        if (tab != std::string::npos) {
            l.t = std::strtod(line.c_str(), nullptr);
            l.what = line.substr(tab + 1);
        } else {
            l.what = line;
        }
        out.push_back(l);
    }
    return out;
}

// An event line as the page shows it: kind and text with a blank between.
std::string shown(const std::string& what) {
    std::string s = what;
    const size_t tab = s.find('\t');
    if (tab != std::string::npos) s[tab] = ' ';
    return s;
}

}  // namespace

fleet::script::ReportReference report_reference(const std::string& folder, const Table& trace,
                                                const std::string& reference_events, const Tolerances& tol,
                                                const Divergence& first, const char* first_part,
                                                const std::vector<fleet::script::RunEvent>& events) {
    fleet::script::ReportReference ref;
    ref.folder = folder;
    ref.header = trace.header;
    ref.rows = trace.rows;
    auto& d = ref.first;
    d.found = first.found;
    if (first.found) {
        d.part = first_part;
        d.t = first.t;
        d.frame = first.frame;
        d.vessel = first.vessel;
        d.column = first.column;
        d.reference = first.reference;
        d.value = first.value;
        d.tolerance = first.tolerance;
        d.message = first.message;
        d.differing = first.differing;
    }
    // This run's compared events, one by one against the reference's in the same place.
    const std::vector<Line> theirs = lines_of(reference_events);
    const Tolerance k = tol.of("time");
    size_t n = 0;
    for (size_t i = 0; i < events.size(); ++i) {
        const std::vector<Line> mine = lines_of(events_text({events[i]}));
        if (mine.empty()) continue;   // a kind the comparison leaves out
        const Line& m = mine.front();
        const Line* r = n < theirs.size() ? &theirs[n] : nullptr;
        ++n;
        if (r && r->what == m.what && std::fabs(r->t - m.t) <= k.abs + k.rel * std::fabs(r->t)) continue;
        std::string was;
        if (r) {
            char t[32];
            std::snprintf(t, sizeof t, "%.4f s ", r->t);
            was = t + shown(r->what);
        }
        ref.differing_events.push_back({i, was});
    }
    for (; n < theirs.size(); ++n) ref.missing_events.emplace_back(theirs[n].t, shown(theirs[n].what));
    return ref;
}

}  // namespace fleet::runner
