/*
 * Records where the vessels are during a run and draws that as an SVG with a view from above and
 * one from the side. SceneRecord::sample() picks a reference vessel once, then stores each
 * vessel's position and forward direction in that vessel's body frame, naming vessels by their
 * index in a list that only grows. scene_svg() takes such a record, finds one scale for both
 * views, and draws paths, attachment points, links, vessels and a key. SceneLayout holds the
 * mapping from metres to pixels, which the caller can have back along with the picture.
 */
#include "scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "fleet/driver.h"
#include "svg.h"
#include "text.h"

namespace fleet::script {

namespace {

std::string num(double v) { return short_number(v, 1); }

const char* const kColours[] = {"#d62728", "#1f77b4", "#2ca02c", "#ff7f0e", "#9467bd", "#8c564b",
                                "#e377c2", "#17becf", "#bcbd22", "#393b79", "#e7ba52", "#637939"};
constexpr size_t kColourCount = sizeof kColours / sizeof kColours[0];

// The longest of 1, 2 or 5 times a power of ten that still fits. For 37 the power is 10: 50 is too
// long, 20 fits. Zero, a negative number or NaN gives 1.
double nice_length(double max_len) {
    if (!(max_len > 0)) return 1;
    const double p = std::pow(10.0, std::floor(std::log10(max_len)));
    for (double m : {5.0, 2.0, 1.0})
        if (m * p <= max_len) return m * p;
    // Reached only if rounding in log10 or pow put the power slightly above max_len.
    return p;
}

std::string metres(double m) {
    char buf[32];
    // %g drops trailing zeros: 1500 becomes "1.5 km" and 20 becomes "20 m".
    if (m >= 1000) std::snprintf(buf, sizeof buf, "%g km", m / 1000);
    else std::snprintf(buf, sizeof buf, "%g m", m);
    return buf;
}

}  // namespace

// Entries store the index returned here, so known_ must never be reordered or shortened. A vessel
// is recognised by name; its size is brought up to date at each call, while its class stays as
// first seen.
int SceneRecord::index_of(const Vessel& v) {
    auto it = known_index_.find(v.name);
    if (it != known_index_.end()) {
        known_[static_cast<size_t>(it->second)].size = v.size;
        return it->second;
    }
    // The index is the list's size before the push, so this has to stay ahead of push_back.
    known_index_.emplace(v.name, static_cast<int>(known_.size()));
    known_.push_back({v.name, v.classname, v.size});
    return static_cast<int>(known_.size() - 1);
}

void SceneRecord::sample(double simt, bool force) {
    // The first sample is taken whatever the interval says, and a forced one always is.
    if (!samples_.empty() && !force && simt - last_ < interval) return;
    if (!have_frame_) {
        Vessel* ref = fleet::vessel(fleet::focus());
        // The reference is the focus vessel or, without one, the first vessel there is. It is
        // chosen once, and a later change of focus does not move the frame.
        if (!ref) {
            std::vector<Vessel*> all = fleet::vessels();
            if (!all.empty()) ref = all.front();
        }
        // Nothing is stored and last_ is not touched, so the next call tries again as soon as a
        // vessel exists.
        if (!ref) return;
        reference_ = ref->name;
        have_frame_ = true;
    }
    // Looked up by name each time, since a pointer kept from an earlier sample could refer to a
    // deleted vessel.
    if (Vessel* ref = fleet::vessel(reference_)) {
        R_ = ref->R;
        origin_ = ref->pos;
        // Its attachment points as they are now (a module may move them).
        points_.clear();
        for (const auto& p : ref->child_points)
            if (p) points_.push_back({p->id, false, p->pos});
        for (const auto& p : ref->parent_points)
            if (p) points_.push_back({p->id, true, p->pos});
    } else {
        lost_ = true;   // the frame stays where the reference vessel left it
    }
    if (samples_.size() >= kMaxSamples) {
        size_t k = 0;
        for (size_t i = 0; i < samples_.size(); i += 2) samples_[k++] = std::move(samples_[i]);
        samples_.resize(k);
        interval *= 2;
    }
    Sample s;
    s.t = simt;
    std::vector<Vessel*> all = fleet::vessels();
    for (Vessel* v : all) {
        if (!v) continue;
        // The difference is taken in doubles and turned into the body frame by the transposed
        // rotation; only the result is narrowed to float. Narrowing first would ruin it: near
        // 1.5e11 a float moves in steps of 16384.
        const VECTOR3 p = tmul(R_, v->pos - origin_);
        // A vessel without a finite position is left out of this sample, which keeps NaN out of
        // the bounds and the picture.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
        Entry e;
        e.vessel = index_of(*v);
        e.x = static_cast<float>(p.x);
        e.y = static_cast<float>(p.y);
        e.z = static_cast<float>(p.z);
        // The vessel's own z axis, turned into the world by its rotation and from there into the
        // reference frame. While the reference vessel exists, its own entry has forward 0, 0, 1
        // and position 0, 0, 0.
        const VECTOR3 forward = tmul(R_, mul(v->R, _V(0, 0, 1)));
        if (std::isfinite(forward.x) && std::isfinite(forward.y) && std::isfinite(forward.z)) {
            e.fx = static_cast<float>(forward.x);
            e.fy = static_cast<float>(forward.y);
            e.fz = static_cast<float>(forward.z);
        }
        // This may add the parent to the known vessels before its own turn, or although it has no
        // entry in this sample, so readers must not expect to find one for it.
        if (Vessel* parent = v->Parent()) e.parent = index_of(*parent);
        s.entries.push_back(e);
    }
    samples_.push_back(std::move(s));
    last_ = simt;
}

// The view's middle in metres (mx, my) lands on its middle in pixels (cx, cy). The vertical part
// is subtracted because y grows downwards in SVG.
void SceneLayout::pixel(int view, double x, double y, double z, double& px, double& py) const {
    const View& w = views[view];
    const double c[3] = {x, y, z};
    px = w.cx + (c[w.h_axis] - w.mx) * scale;
    py = w.cy - (c[w.v_axis] - w.my) * scale;
}

std::string scene_svg(const SceneRecord& rec, const std::string& title, long upto, SceneLayout* layout_out) {
    SceneLayout L;
    const int view_w = 440, view_h = 400, margin = 20, top = 86, bottom = 40;
    L.width = 2 * view_w + 3 * margin;
    const auto& samples = rec.samples();
    // `upto` is the index of the last sample to draw, hence the 1 added: 0 draws one sample. A
    // negative value draws all of them, and one past the end is cut to the number there is.
    const size_t count = upto < 0 ? samples.size() : std::min(samples.size(), static_cast<size_t>(upto) + 1);
    for (size_t i = 0; i < rec.vessels().size(); ++i) L.colours.push_back(kColours[i % kColourCount]);

    // One scale for both views.
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (const auto& p : rec.points())
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], p.pos.data[a]);
            hi[a] = std::max(hi[a], p.pos.data[a]);
        }
    // The views fit where the vessels went (their centres, with a margin), not their sizes: a
    // large carrier's circle may reach past the edge, the small ones working beside it stay
    // large enough to see.
    for (size_t i = 0; i < count; ++i)
        for (const auto& e : samples[i].entries) {
            const double c[3] = {e.x, e.y, e.z};
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], c[a]);
                hi[a] = std::max(hi[a], c[a]);
            }
        }
    for (int a = 0; a < 3; ++a) {
        // An extent of 0 to 100 m gets 15 m on each side and becomes -15 to 115. The minimum of 2
        // m gives a lone vessel an extent of 4 m rather than none.
        const double pad = std::max(2.0, 0.15 * (hi[a] - lo[a]));
        lo[a] -= pad;
        hi[a] += pad;
    }
    const char* names[2] = {"top", "side"};
    // Indices into x, y, z as horizontal and vertical axis: x and z from above, z and y from the
    // side.
    const int axes[2][2] = {{0, 2}, {2, 1}};
    L.scale = 1e9;
    for (int k = 0; k < 2; ++k) {
        SceneLayout::View& w = L.views[k];
        w.name = names[k];
        w.h_axis = axes[k][0];
        w.v_axis = axes[k][1];
        w.x0 = margin + k * (view_w + margin);
        w.x1 = w.x0 + view_w;
        w.y0 = top;
        w.y1 = top + view_h;
        w.cx = (w.x0 + w.x1) / 2;
        w.cy = (w.y0 + w.y1) / 2;
        w.mx = (lo[w.h_axis] + hi[w.h_axis]) / 2;
        w.my = (lo[w.v_axis] + hi[w.v_axis]) / 2;
        const double span_h = std::max(hi[w.h_axis] - lo[w.h_axis], 1.0);
        const double span_v = std::max(hi[w.v_axis] - lo[w.v_axis], 1.0);
        // The smallest ratio of both views and both directions wins, so everything fits at one
        // scale. The 60 leaves 30 pixels free at each edge. An extent of 130 m in each direction
        // gives 380 / 130 = 2.92 and 340 / 130 = 2.62 pixels per metre; 2.62 is used.
        L.scale = std::min({L.scale, (view_w - 60) / span_h, (view_h - 60) / span_v});
    }

    // The key below the views: scale bar, then one entry per vessel, in rows as wide as the
    // picture.
    const double bar = nice_length(150 / L.scale);
    const double bx = margin, by = top + view_h + 24;
    struct KeyEntry {
        double x, y;
        std::string label;
    };
    std::vector<KeyEntry> key;
    {
        double kx = bx + bar * L.scale + 70, ky = by;
        for (size_t v = 0; v < rec.vessels().size(); ++v) {
            const std::string label = rec.vessels()[v].name + " (" + metres(rec.vessels()[v].size) + ")";
            // The text's width is only estimated, at 7.4 pixels per byte of the label plus 20 for
            // the dot and the gap: 12 bytes take 108.8.
            const double w = 20 + 7.4 * static_cast<double>(label.size());
            // The second condition stops a label wider than the row from wrapping forever onto new
            // rows: at the start of a row it is placed even if it sticks out.
            if (kx + w > L.width - margin && kx > bx + bar * L.scale + 70) {
                kx = bx + bar * L.scale + 70;
                ky += 18;
            }
            key.push_back({kx, ky, label});
            kx += w;
        }
        // Only known once the key is laid out. One row has its baseline at 510 and gives a height
        // of 526; each further row adds 18.
        L.height = static_cast<int>(std::ceil(ky + bottom - 24));
    }

    std::ostringstream o;
    o << svg_open(L.width, L.height, title, "#ffffff", kPictureFont)
      << "<text x=\"" << margin << "\" y=\"24\" font-size=\"16\" font-weight=\"bold\">" << svg_text(title)
      << "</text>\n";
    std::string frame = rec.reference().empty() ? "no vessel" : rec.reference() + "'s body frame";
    if (rec.reference_lost()) frame += " (where it was when it was deleted)";
    // Stays empty when there are no samples, as front() and samples[count - 1] would then have
    // nothing to read.
    char when[96] = "";
    if (count > 0)
        std::snprintf(when, sizeof when, ", t = %.2f s to %.2f s", samples.front().t, samples[count - 1].t);
    o << "<text x=\"" << margin << "\" y=\"44\" font-size=\"13\" fill=\"#555\">seen in " << svg_text(frame) << when
      << "</text>\n<text x=\"" << margin << "\" y=\"60\" font-size=\"12\" fill=\"#555\">circles: each vessel's size; lines: paths over the run; dashed: parent to attached child; squares: "
      << svg_text(rec.reference()) << "'s attachment points</text>\n";

    const char* captions[2] = {"from above: x to the right, z up the page", "from the right: z to the right, y up"};
    for (int k = 0; k < 2; ++k) {
        const SceneLayout::View& w = L.views[k];
        // The clip keeps paths and large circles from running into the other view or the text
        // around it; each view needs an id of its own for that.
        const std::string clip = "view" + std::to_string(k);
        o << "<clipPath id=\"" << clip << "\"><rect x=\"" << num(w.x0) << "\" y=\"" << num(w.y0) << "\" width=\""
          << view_w << "\" height=\"" << view_h << "\"/></clipPath>\n";
        o << "<g class=\"view\" data-view=\"" << k << "\">\n";
        o << "<rect x=\"" << num(w.x0) << "\" y=\"" << num(w.y0) << "\" width=\"" << view_w << "\" height=\"" << view_h
          << "\" fill=\"#f7f8fa\" stroke=\"#c8ccd2\"/>\n";
        o << "<text x=\"" << num(w.x0 + 6) << "\" y=\"" << num(w.y0 - 6) << "\" font-size=\"13\">" << captions[k]
          << "</text>\n";
        o << "<g clip-path=\"url(#" << clip << ")\">\n";
        // The reference vessel's axes through its centre.
        double ox, oy;
        // The origin of the frame is the reference vessel's centre, so the two lines cross there.
        L.pixel(k, 0, 0, 0, ox, oy);
        o << "<line x1=\"" << num(w.x0) << "\" y1=\"" << num(oy) << "\" x2=\"" << num(w.x1) << "\" y2=\"" << num(oy)
          << "\" stroke=\"#e3e6ea\"/><line x1=\"" << num(ox) << "\" y1=\"" << num(w.y0) << "\" x2=\"" << num(ox)
          << "\" y2=\"" << num(w.y1) << "\" stroke=\"#e3e6ea\"/>\n";
        // Paths: one polyline per stretch in which the vessel was there.
        for (size_t v = 0; v < rec.vessels().size(); ++v) {
            std::vector<std::string> runs;
            std::string cur;
            std::string last_pt;
            // Any value below -1 would do: the first point found then never counts as following
            // on, and the empty `cur` stops an empty stretch from being stored.
            long last_i = -2;
            for (size_t i = 0; i < count; ++i) {
                for (const auto& e : samples[i].entries) {
                    if (e.vessel != static_cast<int>(v)) continue;
                    // The vessel was missing from at least one sample in between. One seen in
                    // samples 0 to 3 and 6 to 9 gives two lines instead of one drawn straight
                    // across the gap.
                    if (last_i != static_cast<long>(i) - 1 && !cur.empty()) {
                        runs.push_back(cur);
                        cur.clear();
                        // Forgotten too, so the new stretch gets its first point even where the
                        // old one ended.
                        last_pt.clear();
                    }
                    double px, py;
                    L.pixel(k, e.x, e.y, e.z, px, py);
                    const std::string pt = num(px) + "," + num(py) + " ";
                    // A point that rounds to the same pixels as the one before adds nothing to the
                    // line; a vessel at rest thus costs one point, not one per sample.
                    if (pt != last_pt) cur += pt;
                    last_pt = pt;
                    last_i = static_cast<long>(i);
                }
            }
            if (!cur.empty()) runs.push_back(cur);
            for (const std::string& r : runs)
                o << "<polyline class=\"path\" data-v=\"" << v << "\" fill=\"none\" stroke=\"" << L.colours[v]
                  << "\" stroke-opacity=\"0.6\" stroke-width=\"1.5\" points=\"" << r << "\"/>\n";
        }
        // The reference vessel's attachment points.
        for (const auto& p : rec.points()) {
            double px, py;
            L.pixel(k, p.pos.x, p.pos.y, p.pos.z, px, py);
            o << "<g class=\"point\"><title>"
              << svg_text("attachment point " + p.id + (p.toparent ? " (to a parent)" : ""))
              << "</title><rect x=\"" << num(px - 2.5) << "\" y=\"" << num(py - 2.5)
              << "\" width=\"5\" height=\"5\" fill=\"none\" stroke=\"#555\"/><text x=\"" << num(px + 4) << "\" y=\""
              << num(py - 3) << "\" font-size=\"8\" fill=\"#555\">" << svg_text(p.id) << "</text></g>\n";
        }
        // Links and vessels where they were at the last sample drawn.
        o << "<g class=\"links\">\n";
        if (count > 0) {
            const auto& last = samples[count - 1];
            // Finds a vessel's pixel position in the last sample drawn, and returns false, leaving
            // px and py unset, when it has no entry there.
            auto at = [&](int vessel, double& px, double& py) {
                for (const auto& e : last.entries)
                    if (e.vessel == vessel) {
                        L.pixel(k, e.x, e.y, e.z, px, py);
                        return true;
                    }
                return false;
            };
            for (const auto& e : last.entries) {
                double px, py, qx, qy;
                // No link is drawn to a parent that is not in this sample, as there is no place to
                // draw it from.
                if (e.parent < 0 || !at(e.parent, qx, qy)) continue;
                L.pixel(k, e.x, e.y, e.z, px, py);
                o << "<line class=\"link\" data-v=\"" << e.vessel << "\" x1=\"" << num(qx) << "\" y1=\"" << num(qy)
                  << "\" x2=\"" << num(px) << "\" y2=\"" << num(py)
                  << "\" stroke=\"#333\" stroke-width=\"1.2\" stroke-dasharray=\"4 2\"/>\n";
            }
        }
        o << "</g>\n";
        // Each name beside its vessel where it keeps clear of the names already written:
        // above right, below right, above left, below left, then further out.
        struct Box {
            double x0, y0, x1, y1;
        };
        // Starts empty for each view, since names in one view cannot collide with those in the
        // other. Earlier vessels in the list choose their places first.
        std::vector<Box> placed;
        const Box w_box{w.x0, w.y0, w.x1, w.y1};
        for (size_t v = 0; v < rec.vessels().size(); ++v) {
            const auto& known = rec.vessels()[v];
            double px = 0, py = 0;
            bool here = false;
            if (count > 0)
                for (const auto& e : samples[count - 1].entries)
                    if (e.vessel == static_cast<int>(v)) {
                        L.pixel(k, e.x, e.y, e.z, px, py);
                        here = true;
                    }
            // Small vessels get a circle of at least 3 pixels so they can still be seen.
            const double r = std::max(3.0, known.size * L.scale);
            // About where the circle's edge lies on the diagonal, plus 3 pixels: a radius of 10
            // gives 10. The cap at 40 keeps the name of a very large vessel near its centre, at
            // most 31 pixels off.
            const double d = std::min(r, 40.0) * 0.7 + 3;
            // An estimate of 0.62 of the font size per byte of the UTF-8 name, about 81 pixels for
            // 10 bytes.
            const double tw = 0.62 * 13 * static_cast<double>(to_utf8(known.name).size()), h = 13;
            double lx = d + 1, ly = -d;   // the text's left end and baseline, from the vessel
            bool anchor_end = false;
            if (here) {
                // Each place is the text's horizontal offset, its baseline, and 1 when the text
                // ends there instead of starting.
                const double cand[][3] = {{d + 1, -d, 0},      {d + 1, d + h, 0},      {-d - 1, -d, 1},
                                          {-d - 1, d + h, 1},  {d + 1, -d - 2 * h, 0}, {d + 1, d + 3 * h, 0},
                                          {-d - 1, -d - 2 * h, 1}, {-d - 1, d + 3 * h, 1}};
                // First a place inside the view, then any place clear of the others.
                bool done = false;
                for (int pass = 0; pass < 2 && !done; ++pass)
                    for (const auto& c : cand) {
                        // The box's left and top edge. An end-anchored text reaches left by its
                        // width, and the baseline lies one text height below the top; the 3 added
                        // below leaves room for letters that hang under the line.
                        const double x0 = px + (c[2] != 0 ? c[0] - tw : c[0]), y0 = py + c[1] - h;
                        const Box b{x0, y0, x0 + tw, y0 + h + 3};
                        // The first pass demands that the whole box lies in the view, the second
                        // drops that demand. Both refuse a box that overlaps one already placed.
                        bool clear = pass == 1 || (b.x0 >= w_box.x0 && b.x1 <= w_box.x1 && b.y0 >= w_box.y0 &&
                                                   b.y1 <= w_box.y1);
                        for (const Box& q : placed)
                            if (b.x0 < q.x1 && q.x0 < b.x1 && b.y0 < q.y1 && q.y0 < b.y1) clear = false;
                        if (!clear) continue;
                        lx = c[0];
                        ly = c[1];
                        anchor_end = c[2] != 0;
                        // Only a name that found a place is remembered. If neither pass finds one,
                        // the name stays above right at the values set before and does not block
                        // later names.
                        placed.push_back(b);
                        done = true;
                        break;
                    }
            }
            // Also written for a vessel that is not in the last sample, but hidden, so each view
            // has one group per known vessel and data-v is its index in the record.
            o << "<g class=\"vessel\" data-v=\"" << v << "\" transform=\"translate(" << num(px) << ' ' << num(py)
              << ")\"" << (here ? "" : " display=\"none\"") << "><title>"
              << svg_text(known.name + " (" + known.classname + "), size " + metres(known.size)) << "</title>"
              << "<circle r=\"" << num(r) << "\" fill=\"" << L.colours[v] << "\" fill-opacity=\"0.08\" stroke=\""
              << L.colours[v] << "\" stroke-width=\"1.5\"/><circle r=\"2\" fill=\"" << L.colours[v] << "\"/>"
              << "<text x=\"" << num(lx) << "\" y=\"" << num(ly) << "\"" << (anchor_end ? " text-anchor=\"end\"" : "")
              << " font-size=\"13\" fill=\"" << L.colours[v] << "\">" << svg_text(known.name) << "</text></g>\n";
        }
        o << "</g>\n</g>\n";
    }
    // Scale bar and the vessels' key.
    o << "<line x1=\"" << num(bx) << "\" y1=\"" << num(by) << "\" x2=\"" << num(bx + bar * L.scale) << "\" y2=\""
      << num(by) << "\" stroke=\"#333\" stroke-width=\"2\"/><text x=\"" << num(bx + bar * L.scale + 6) << "\" y=\""
      << num(by + 4) << "\" font-size=\"12\">" << metres(bar) << "</text>\n";
    // The key was filled in the order of the record's vessels, so the same index gives the
    // matching colour.
    for (size_t v = 0; v < key.size(); ++v)
        o << "<circle cx=\"" << num(key[v].x) << "\" cy=\"" << num(key[v].y) << "\" r=\"4\" fill=\"" << L.colours[v]
          << "\"/><text x=\"" << num(key[v].x + 7) << "\" y=\"" << num(key[v].y + 4) << "\" font-size=\"12\">"
          << svg_text(key[v].label) << "</text>\n";
    o << "</svg>\n";
    // Copied last, when scale, views, colours and height are all final; a null pointer means the
    // caller does not want it.
    if (layout_out) *layout_out = L;
    return o.str();
}

}  // namespace fleet::script
