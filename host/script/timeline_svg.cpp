// The timeline picture: a lane per animation (a line) and per status (steps with their values'
// meanings), under a strip of the run's events, over a time axis.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "svg.h"
#include "text.h"
#include "timeline.h"

namespace fleet::script {

namespace {

// Draws the timeline top to bottom as one SVG string. The time range is settled first, from the
// samples and the marked events, because every x position depends on it. Event labels are then
// packed into rows, which fixes the strip's height and so where the lanes begin; y moves down from
// there through each vessel's lanes to the axis. Lanes, marks and axis are collected in separate
// streams and joined at the end, since the marks need the axis position, known only after the last
// lane. The same TimelineLayout that places the drawing is handed to the caller.
std::string num(double v) { return short_number(v, 2); }

const char* const kPalette[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd", "#8c564b",
                                "#e377c2", "#17becf", "#bcbd22", "#7f7f7f", "#393b79", "#e7ba52"};
constexpr int kPaletteSize = sizeof kPalette / sizeof kPalette[0];
constexpr const char* kStatusColour = "#1f4e9c";

// Rounds the larger of min_step and a twelfth of the span up to 1, 2, 5 or 10 times a power of
// ten. A span of 100 with a min_step of 3 gives 8.33, so p is 1 and the step is 10.
double nice_step(double span, double min_step) {
    if (span <= 0) return 1;
    const double raw = std::max(min_step, span / 12);
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= raw) return m * p;
    return 10 * p;
}

// Polyline points of one run: at most a handful per pixel column, and a stretch where the
// value stays the same is one segment (its inner points are left out).
std::string line_points(const Series::Run& run, const TimelineLayout& L, const PlotArea& a) {
    // Points are held as the text that will be written, so the flatness test below compares y
    // values as rounded to two decimals.
    std::vector<std::pair<std::string, std::string>> pts;
    const size_t n = run.t.size();
    size_t i = 0;
    while (i < n) {
        const long col = static_cast<long>(std::floor(L.x_of(run.t[i], a)));
        // Samples whose x falls in the same whole pixel are handled as one group, i to j - 1.
        size_t j = i, imin = i, imax = i;
        while (j < n && static_cast<long>(std::floor(L.x_of(run.t[j], a))) == col) {
            if (run.v[j] < run.v[imin]) imin = j;
            if (run.v[j] > run.v[imax]) imax = j;
            ++j;
        }
        // First, lowest, highest and last sample of the column, in time order, so a short spike
        // still shows. For the values 0, 0.9, 0.1, 0.5 the list is 0, 0, 1, 3; repeats are
        // neighbours, so comparing with the last index is enough to write each once.
        size_t keep[4] = {i, std::min(imin, imax), std::max(imin, imax), j - 1};
        size_t last = static_cast<size_t>(-1);
        for (size_t k : keep) {
            if (k == last) continue;
            last = k;
            pts.emplace_back(num(L.x_of(run.t[k], a)), num(L.y_of(run.v[k], a)));
        }
        i = j;
    }
    std::ostringstream o;
    for (size_t k = 0; k < pts.size(); ++k) {
        // The first and last points are kept whatever their value. For heights 10, 10, 10, 5 only
        // the second point goes; the third stays because the line bends there.
        const bool inner = k > 0 && k + 1 < pts.size() && pts[k].second == pts[k - 1].second &&
                           pts[k].second == pts[k + 1].second;
        if (!inner) o << pts[k].first << ',' << pts[k].second << ' ';
    }
    return o.str();
}

// A value without a listed meaning is shown as its number.
std::string value_text(const Series& s, float v) {
    for (const auto& [value, meaning] : s.meanings)
        if (static_cast<double>(value) == static_cast<double>(v)) return meaning;
    return num(v);
}

}  // namespace

// The order of the tests does not matter, and a kind not listed gets the grey at the end.
std::string event_colour(const std::string& kind) {
    if (kind == "key") return "#7a3db8";
    if (kind == "created" || kind == "deleted") return "#2a8c3c";
    if (kind == "attached" || kind == "released") return "#c05a00";
    if (kind == "message" || kind == "message gone") return "#b8860b";
    if (kind == "input box" || kind == "answered" || kind == "cancelled") return "#00838f";
    if (kind == "check") return "#444444";
    return "#6b6b6b";
}

// Both the time range and the list of marks go through this test, so an event that is not drawn
// does not stretch the axis either.
bool marked_on_timeline(const RunEvent& e) { return e.kind != "check" && e.kind != "say"; }

std::string timeline_svg(const Timeline& tl, const std::string& title, TimelineLayout* layout_out,
                         const std::vector<RunEvent>& events) {
    TimelineLayout L;
    const int width = 1200, left = 190, right = 30, top = 50;
    const int lane_h = 22, header_h = 24, gap = 14, axis_h = 44;
    const double label_font = 10, row_h = 13;
    const int max_rows = 6;
    L.width = width;
    L.t0 = tl.t0();
    L.t1 = tl.t1();
    bool any = !tl.empty();
    for (const RunEvent& e : events) {
        if (!marked_on_timeline(e) || !std::isfinite(e.t)) continue;
        // Without samples the first marked event sets the range, so the picture does not reach
        // back to time 0 for nothing.
        if (!any) L.t0 = L.t1 = e.t;
        any = true;
        L.t0 = std::min(L.t0, e.t);
        L.t1 = std::max(L.t1, e.t);
    }
    // A range of no length is widened to one second, 5 to 5 becoming 5 to 6, because x_of() and
    // x_at() divide by it.
    if (!(L.t1 > L.t0)) L.t1 = L.t0 + 1;
    L.plot_x0 = left;
    L.plot_x1 = width - right;

    // The events' labels: each in the first row of the strip where it keeps clear of the labels
    // before it; one that fits in no row is marked without its text.
    std::vector<const RunEvent*> marked;
    for (const RunEvent& e : events)
        if (marked_on_timeline(e) && std::isfinite(e.t)) marked.push_back(&e);
    // The row packing expects marks from left to right; the stable sort leaves events of the same
    // time in the order they were given.
    std::stable_sort(marked.begin(), marked.end(), [](const RunEvent* a, const RunEvent* b) { return a->t < b->t; });
    // A label that would run off the right edge is written to the left of its mark.
    std::vector<double> row_end(max_rows, -1e9);
    std::vector<int> row_of(marked.size(), -1);
    std::vector<std::string> label_of(marked.size());
    std::vector<bool> leftward(marked.size(), false);
    int rows_used = 0;
    for (size_t i = 0; i < marked.size(); ++i) {
        const double x = L.x_at(marked[i]->t);
        label_of[i] = shorten(marked[i]->text, 40);
        const double w = text_px(label_of[i], label_font);
        // With a width of 1200, a 120 px label at x 1100 would end at 1222, past the limit of
        // 1198, so it is written from 978 to 1098 instead.
        leftward[i] = x + 2 + w > width - 2;
        const double from = leftward[i] ? x - 2 - w : x;
        for (int r = 0; r < max_rows; ++r) {
            // Six pixels are kept free between neighbours in a row. A label that finds no room
            // keeps row -1, which later means a line without text.
            if (from >= row_end[r] + 6) {
                row_of[i] = r;
                row_end[r] = leftward[i] ? x : x + 2 + w;
                rows_used = std::max(rows_used, r + 1);
                break;
            }
        }
    }
    const double strip_y = top + 4;
    // Two used rows give 2 * 13 + 8 = 34 px; a run without marked events gets no strip at all.
    const double strip_h = marked.empty() ? 0 : rows_used * row_h + 8;

    std::ostringstream body;
    double y = strip_y + strip_h;
    const double lanes_top = y;
    for (const Track& tr : tl.tracks()) {
        body << "<text x=\"8\" y=\"" << num(y + 16) << "\" font-weight=\"bold\" font-size=\"14\">"
             << svg_text(tr.name + " (" + tr.classname + ")") << "</text>\n";
        y += header_h;
        int k = 0;
        for (const Series& s : tr.anims) {
            PlotArea a;
            a.vessel = tr.name;
            a.label = s.label;
            a.name = s.name;
            // The colours start over with each vessel and repeat after the palette's last entry.
            a.colour = kPalette[k++ % kPaletteSize];
            a.x0 = left;
            a.x1 = width - right;
            a.y0 = y + 4;
            a.y1 = y + lane_h - 4;
            // The scale starts as 0 to 1 and can only widen, so an animation that moves between 0
            // and 0.3 is not blown up to the full lane, while an overshoot to 1.2 still fits.
            a.vmin = 0;
            a.vmax = 1;
            for (const auto& r : s.runs)
                for (float v : r.v) {
                    a.vmin = std::min(a.vmin, static_cast<double>(v));
                    a.vmax = std::max(a.vmax, static_cast<double>(v));
                }
            a.label_x = left - 6;
            a.label_y = y + 15;
            body << "<rect x=\"" << left << "\" y=\"" << num(y) << "\" width=\"" << (width - right - left)
                 << "\" height=\"" << lane_h << "\" fill=\"#f6f7f9\" stroke=\"#e0e3e8\"/>\n";
            body << "<text x=\"" << num(a.label_x) << "\" y=\"" << num(a.label_y)
                 << "\" font-size=\"11\" text-anchor=\"end\" fill=\"" << a.colour << "\">"
                 << svg_text(shorten(s.name, 28)) << "</text>\n";
            for (const auto& r : s.runs)
                body << "<polyline fill=\"none\" stroke=\"" << a.colour << "\" stroke-width=\"2\" points=\""
                     << line_points(r, L, a) << "\"/>\n";
            L.areas.push_back(a);
            y += lane_h;
        }
        for (const Series& s : tr.statuses) {
            PlotArea a;
            a.vessel = tr.name;
            a.label = s.label;
            a.name = s.name;
            a.step = true;
            a.colour = kStatusColour;
            a.x0 = left;
            a.x1 = width - right;
            // The top 12 px of the lane are left to the value texts, whose baseline is at y + 9.
            a.y0 = y + 12;
            a.y1 = y + lane_h - 3;
            bool first = true;
            for (const auto& r : s.runs)
                for (float v : r.v) {
                    // Unlike an animation, a status is scaled to its own values alone. If it has
                    // just one value, vmin equals vmax and y_of() puts the line at mid-height.
                    a.vmin = first ? v : std::min(a.vmin, static_cast<double>(v));
                    a.vmax = first ? v : std::max(a.vmax, static_cast<double>(v));
                    first = false;
                }
            a.label_x = left - 6;
            a.label_y = y + 15;
            body << "<rect x=\"" << left << "\" y=\"" << num(y) << "\" width=\"" << (width - right - left)
                 << "\" height=\"" << lane_h << "\" fill=\"#fbfbfc\" stroke=\"#e0e3e8\"/>\n";
            body << "<text x=\"" << num(a.label_x) << "\" y=\"" << num(a.label_y)
                 << "\" font-size=\"11\" text-anchor=\"end\">" << svg_text(shorten(s.name, 28)) << "</text>\n";
            // Declared outside the loop over runs, so a text after a gap also keeps clear of the
            // one before the gap.
            double label_end = -1e9;
            for (const auto& r : s.runs) {
                std::ostringstream pts;
                for (size_t i = 0; i < r.t.size(); ++i) {
                    const bool change = i == 0 || r.v[i] != r.v[i - 1];
                    const bool end = i + 1 == r.t.size();
                    // Unchanged samples add nothing to the line, except the last, which carries it
                    // to the end of the run.
                    if (!change && !end) continue;
                    const double x = L.x_of(r.t[i], a);
                    // The old value is repeated at the new x to make the step's corner: a change
                    // from 1 to 2 at x 300 goes to 300 at the height of 1, then straight to the
                    // height of 2.
                    if (i > 0 && change) pts << num(x) << ',' << num(L.y_of(r.v[i - 1], a)) << ' ';
                    pts << num(x) << ',' << num(L.y_of(r.v[i], a)) << ' ';
                    if (!change) continue;
                    // A value's text where it begins, if it keeps clear of the one before it;
                    // near the right edge it ends at the change instead.
                    const std::string label = value_text(s, r.v[i]);
                    const double w = text_px(label, 9);
                    const bool ends_here = x + 2 + w > width - 2;
                    const double from = ends_here ? x - 2 - w : x + 2;
                    // The test against left keeps a text out of the column with the lane names. A
                    // text that does not fit is left out, but its step is still drawn.
                    if (from >= label_end + 4 && from >= left) {
                        body << "<text x=\"" << num(ends_here ? x - 2 : x + 2) << "\" y=\"" << num(y + 9) << "\""
                             << (ends_here ? " text-anchor=\"end\"" : "") << " font-size=\"9\" fill=\"#555\">"
                             << svg_text(label) << "</text>\n";
                        label_end = from + w;
                        a.values.emplace_back(from, label_end);
                    }
                }
                body << "<polyline fill=\"none\" stroke=\"" << a.colour << "\" stroke-width=\"2\" points=\"" << pts.str()
                     << "\"/>\n";
            }
            // Added only now because the area is copied, and its values were still being filled in
            // above.
            L.areas.push_back(a);
            y += lane_h;
        }
        y += gap;
    }
    const double axis_y = y;

    // Event marks: a line from the label strip down to the time axis, the label in its row.
    std::ostringstream marks;
    for (size_t i = 0; i < marked.size(); ++i) {
        EventMark m;
        m.t = marked[i]->t;
        m.x = std::floor(L.x_at(m.t)) + 0.5;   // a one-pixel line on one pixel column
        // A mark without a label starts below the strip, so its line does not cross the labels of
        // others.
        m.y0 = row_of[i] >= 0 ? strip_y + row_of[i] * row_h + 2 : lanes_top;
        m.y1 = axis_y;
        m.labelled = row_of[i] >= 0;
        m.row = row_of[i];
        const double w = text_px(label_of[i], label_font);
        m.label_x0 = leftward[i] ? m.x - 2 - w : m.x + 2;
        m.label_x1 = m.label_x0 + w;
        m.colour = event_colour(marked[i]->kind);
        // The title element carries the full text, so what was shortened or left out of the strip
        // can still be read by hovering in a viewer that shows titles.
        marks << "<g><title>" << svg_text(num(m.t) + " s, " + marked[i]->kind + ": " + marked[i]->text) << "</title>"
              << "<line x1=\"" << num(m.x) << "\" y1=\"" << num(m.y0) << "\" x2=\"" << num(m.x) << "\" y2=\""
              << num(m.y1) << "\" stroke=\"" << m.colour << "\" stroke-opacity=\"0.55\" stroke-width=\"1\"/>";
        if (m.labelled)
            marks << "<text x=\"" << num(leftward[i] ? m.x - 2 : m.x + 2) << "\" y=\""
                  << num(strip_y + row_of[i] * row_h + 10) << "\" font-size=\"" << num(label_font) << "\""
                  << (leftward[i] ? " text-anchor=\"end\"" : "") << " fill=\"" << m.colour << "\">"
                  << svg_text(label_of[i]) << "</text>";
        marks << "</g>\n";
        L.marks.push_back(m);
    }

    // Time axis: ticks far enough apart for their labels.
    std::ostringstream axis;
    const double px_per_s = (L.plot_x1 - L.plot_x0) / (L.t1 - L.t0);
    // The wider of the two end labels plus 16 px of space stands for all ticks. Divided by
    // px_per_s it becomes the least step in seconds: 46 px at 9.8 px per second needs about 4.7 s.
    const double widest = std::max(text_px(num(L.t0), 11), text_px(num(L.t1), 11)) + 16;
    const double step = nice_step(L.t1 - L.t0, widest / px_per_s);
    axis << "<line x1=\"" << left << "\" y1=\"" << num(axis_y) << "\" x2=\"" << (width - right) << "\" y2=\""
         << num(axis_y) << "\" stroke=\"#333\"/>\n";
    // Ticks sit on multiples of the step, so a range from 13 with step 10 starts at 20. The small
    // allowance keeps a last tick that repeated adding has pushed just past t1.
    for (double t = std::ceil(L.t0 / step) * step; t <= L.t1 + 1e-9; t += step) {
        const double x = L.x_at(t);
        axis << "<line x1=\"" << num(x) << "\" y1=\"" << num(axis_y) << "\" x2=\"" << num(x) << "\" y2=\""
             << num(axis_y + 5) << "\" stroke=\"#333\"/>\n";
        axis << "<text x=\"" << num(x) << "\" y=\"" << num(axis_y + 18) << "\" font-size=\"11\" text-anchor=\"middle\">"
             << num(t) << "</text>\n";
    }
    axis << "<text x=\"" << (width - right) << "\" y=\"" << num(axis_y + 34)
         << "\" font-size=\"11\" text-anchor=\"end\">simulation time (s)</text>\n";
    L.height = static_cast<int>(std::ceil(axis_y + axis_h));

    std::ostringstream o;
    // SVG paints in document order, so the marks lie over the lanes' backgrounds.
    o << svg_open(L.width, L.height, title, kTimelineBackground, kPictureFont)
      << "<text x=\"8\" y=\"24\" font-size=\"16\" font-weight=\"bold\">" << svg_text(title) << "</text>\n"
      << "<text x=\"8\" y=\"40\" font-size=\"11\" fill=\"#555\">animation states (0..1, coloured) and statuses "
         "(blue steps) of each vessel, with what happened marked above, "
      << num(L.t0) << " s to " << num(L.t1) << " s</text>\n"
      << body.str() << marks.str() << axis.str() << "</svg>\n";
    if (layout_out) *layout_out = L;
    return o.str();
}

}  // namespace fleet::script
