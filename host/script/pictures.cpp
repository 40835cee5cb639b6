/*
 * Turns the state of a run into SVG pictures and keeps the samples behind them. hud_scene_now
 * gathers the HUD's text and notes, hud_svg draws them, and HudShots names and writes the result.
 * Saved scenario text becomes lines for each vessel, then typed values, then a snapshot, which
 * Timeline::sample stores beside the animation states as series of unbroken runs. When the store
 * is full, thin halves it, so a long run costs resolution instead of memory. timeline_svg reads
 * the series and the events, lays them out from top to bottom and returns the picture as a string.
 */
#include "pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "fleet/driver.h"
#include "fleet/output.h"
#include "lanes.h"
#include "text.h"

namespace fleet::script {

namespace {

std::string num(double v) { return short_number(v, 2); }

std::string css_rgb(double r, double g, double b) {
    // Clamping first keeps each channel to two hex digits, so the text fills buf exactly with its
    // terminator. 0.5 gives 127.5, which rounds to 128 and prints as 80.
    auto c = [](double x) { return static_cast<int>(std::lround(std::clamp(x, 0.0, 1.0) * 255)); };
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c(r), c(g), c(b));
    return buf;
}

// Carriage returns are dropped, so CRLF text splits like LF text. The piece after the last newline
// is kept even when empty: "a\n" gives "a" and "", and an empty text gives one empty line.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (char ch : text) {
        if (ch == '\n') {
            out.push_back(cur);
            cur.clear();
        } else if (ch != '\r') {
            cur += ch;
        }
    }
    out.push_back(cur);
    return out;
}

// Number of UTF-8 code points.
size_t glyphs(const std::string& s) {
    size_t n = 0;
    // Bytes of the form 10xxxxxx continue a code point and are not counted, so a three-byte
    // ellipsis counts as one.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Wraps one paragraph at word boundaries to at most `width` glyphs a line.
void wrap(const std::string& para, size_t width, std::vector<std::string>& out) {
    // Appends to out and leaves what is already there. Runs of blanks collapse to one space, and a
    // word longer than width gets a line of its own, unbroken.
    if (width < 1) width = 1;
    std::istringstream in(para);
    std::string word, line;
    bool any = false;
    while (in >> word) {
        any = true;
        if (line.empty()) {
            line = word;
        } else if (glyphs(line) + 1 + glyphs(word) <= width) {
            line += " " + word;
        } else {
            out.push_back(line);
            line = word;
        }
    }
    // A blank paragraph still yields one empty line, so blank lines in a note keep their height.
    if (any) out.push_back(line);
    else out.push_back("");
}

}  // namespace

// ----- HUD -----------------------------------------------------------------------------------

double hud_font_px(int H) { return std::max(10.0, std::round(H * 14.0 / 768.0)); }
// The size scales with the screen height from 16 px at 768 lines, and never falls below 8. A size
// of zero or less counts as 1. At H = 1080 and size 1 this gives 22.5, rounded to 23.
double note_font_px(int H, double size) {
    return std::max(8.0, std::round(H * 16.0 / 768.0 * (size > 0 ? size : 1.0)));
}

// Leaves the svg element open: the caller appends its content and the closing tag. Only the title
// is converted and escaped; background and font_family go in as they are, so they must already be
// valid attribute text. A null font_family leaves the attribute out.
std::string svg_open(int width, int height, const std::string& title, const char* background,
                     const char* font_family) {
    std::ostringstream o;
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
      << "\" viewBox=\"0 0 " << width << ' ' << height << '"';
    if (font_family) o << " font-family=\"" << font_family << '"';
    o << ">\n";
    if (!title.empty()) o << "<title>" << xml_escape(to_utf8(title)) << "</title>\n";
    o << "<rect x=\"0\" y=\"0\" width=\"" << width << "\" height=\"" << height << "\" fill=\"" << background
      << "\"/>\n";
    return o.str();
}

std::string hud_svg(const HudScene& scene) {
    // A width or height below 1 is raised to 1, so the viewBox is never empty.
    const int W = std::max(1, scene.W), H = std::max(1, scene.H);
    const double f = hud_font_px(H);
    std::ostringstream o;
    o << svg_open(W, H, scene.title, kHudBackground);
    o << "<g font-family=\"DejaVu Sans Mono, monospace\" font-size=\"" << num(f) << "\" xml:space=\"preserve\">\n";
    for (const HudText& t : scene.lines) {
        // The sketchpad puts a line's top left corner at (x, y); SVG wants the baseline.
        o << "<text x=\"" << t.x << "\" y=\"" << num(t.y + 0.8 * f) << "\" fill=\"" << bgr_to_css(t.colour) << "\">"
          << xml_escape(cp1252_to_utf8(t.text)) << "</text>\n";
    }
    o << "</g>\n";
    // Numbers the clip paths, because each note refers to its own by an id that must be unique in
    // the picture.
    int id = 0;
    for (const HudNote& n : scene.notes) {
        // Note corners are fractions of the screen and may come in either order. Sorting them
        // keeps the width and height from going negative, which SVG does not accept.
        const double x1 = std::min(n.x1, n.x2) * W, x2 = std::max(n.x1, n.x2) * W;
        const double y1 = std::min(n.y1, n.y2) * H, y2 = std::max(n.y1, n.y2) * H;
        const double fs = note_font_px(H, n.size);
        const std::string col = css_rgb(n.r, n.g, n.b);
        const std::string clip = "note" + std::to_string(id++);
        o << "<clipPath id=\"" << clip << "\"><rect x=\"" << num(x1) << "\" y=\"" << num(y1) << "\" width=\""
          << num(x2 - x1) << "\" height=\"" << num(y2 - y1) << "\"/></clipPath>\n";
        o << "<rect x=\"" << num(x1) << "\" y=\"" << num(y1) << "\" width=\"" << num(x2 - x1) << "\" height=\""
          << num(y2 - y1) << "\" fill=\"none\" stroke=\"" << col
          << "\" stroke-opacity=\"0.35\" stroke-dasharray=\"4 3\"/>\n";
        std::vector<std::string> lines;
        // A glyph is taken as 0.6 of the font size wide, and 6 px go to the two side margins. A
        // 300 px box at 16 px gives 294 / 9.6, so 30 glyphs. The lower bound of 1 also keeps a
        // negative width out of the unsigned cast.
        const size_t width = static_cast<size_t>(std::max(1.0, (x2 - x1 - 6) / (0.6 * fs)));
        for (const std::string& para : split_lines(n.text)) wrap(para, width, lines);
        o << "<text clip-path=\"url(#" << clip << ")\" font-family=\"DejaVu Sans, sans-serif\" font-size=\"" << num(fs)
          << "\" fill=\"" << col << "\">";
        // The first baseline lies 3 px plus most of a font height below the top edge. Lines that
        // run past the bottom are not dropped here; the clip path cuts them off.
        double y = y1 + 3 + 0.85 * fs;
        for (const std::string& l : lines) {
            o << "<tspan x=\"" << num(x1 + 3) << "\" y=\"" << num(y) << "\">" << xml_escape(l) << "</tspan>";
            y += 1.2 * fs;
        }
        o << "</text>\n";
    }
    o << "</svg>\n";
    return o.str();
}

HudScene hud_scene_now(int W, int H, const std::string& title) {
    HudScene s;
    s.W = W;
    s.H = H;
    s.title = title;
    s.lines = fleet::draw_hud(W, H);
    for (const Annotation* a : fleet::annotations()) {
        if (!a) continue;
        HudNote n;
        n.x1 = a->x1;
        n.y1 = a->y1;
        n.x2 = a->x2;
        n.y2 = a->y2;
        n.r = a->colour.x;
        n.g = a->colour.y;
        n.b = a->colour.z;
        n.size = a->size;
        // Notes are converted to UTF-8 here, while the HUD's own lines are converted in hud_svg.
        // Converting either one in both places would garble characters beyond ASCII.
        n.text = cp1252_to_utf8(a->text);
        s.notes.push_back(n);
    }
    return s;
}

// Returns the path written, or an empty string on failure, with the reason in error if the caller
// passed one.
std::string HudShots::shoot(const std::string& name, int W, int H, std::string* error) {
    if (!make_folders(folder_)) {
        if (error) *error = "cannot create folder " + folder_;
        return "";
    }
    char def[32];
    // The number counts all pictures written so far, named ones included, so an unnamed picture
    // after a named one skips a number.
    std::snprintf(def, sizeof def, "hud_%03d", count_);
    std::string file = name.empty() ? std::string(def) : name;
    // Separators and colons become underscores, so a name such as "a/b" makes the file a_b.svg in
    // the folder and not one in a subfolder.
    for (char& c : file)
        if (c == '/' || c == '\\' || c == ':') c = '_';
    const std::string path = (std::filesystem::path(folder_) / (file + ".svg")).string();
    std::string focus = "no focus vessel";
    if (Vessel* v = fleet::vessel(fleet::focus())) focus = v->name + " (" + v->classname + ")";
    char when[64];
    std::snprintf(when, sizeof when, " at t = %.2f s, %dx%d", fleet::simtime(), W, H);
    const std::string svg = hud_svg(hud_scene_now(W, H, "HUD of " + focus + when));
    if (!fleet::write_file(path, svg, error)) return "";
    // Counted only after a successful write, so a failed picture does not use up its number.
    ++count_;
    return path;
}

// ----- What happened -------------------------------------------------------------------------

const char* event_kind_name(int kind) {
    // The position in the table is the kind's code, so the order must not change. event_colour
    // compares against these same words, so a word changed here must change there too. A code
    // outside the table gives "event".
    static const char* const kKind[] = {"created",      "deleted",   "attached", "released",  "message",
                                        "message gone", "input box", "answered", "cancelled", "log"};
    return kind >= 0 && kind < static_cast<int>(sizeof kKind / sizeof kKind[0]) ? kKind[kind] : "event";
}

// ----- State lines ---------------------------------------------------------------------------


std::vector<std::pair<std::string, std::vector<std::string>>> state_lines_by_vessel(const std::string& text) {
    // Walks the text with two flags: before BEGIN_SHIPS everything is skipped, then a line with a
    // colon opens a vessel's block and END closes it. "Alpha:Shuttle" opens a block named "Alpha".
    // Vessels keep their order in the text, and two with the same name stay separate entries.
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    std::istringstream in(text);
    std::string raw;
    bool ships = false, inside = false;
    while (std::getline(in, raw)) {
        const std::string line = trim(raw);
        if (!ships) {
            if (line == "BEGIN_SHIPS") ships = true;
            continue;
        }
        if (!inside) {
            // END_SHIPS is looked for only between blocks; inside one it would be taken as a state
            // line.
            if (line == "END_SHIPS") break;
            size_t colon = line.find(':');
            if (colon == std::string::npos || line.empty()) continue;
            out.push_back({line.substr(0, colon), {}});
            inside = true;
        } else if (line == "END") {
            inside = false;
        } else if (!line.empty()) {
            // out cannot be empty here, because inside is set only after an entry has been added.
            out.back().second.push_back(line);
        }
    }
    return out;
}

// The match is exact and case-sensitive. state_values drops the whole line of a listed tag, so
// adding a tag here also removes its values from snapshots and from the timeline.
bool is_host_tag(const std::string& tag) {
    static const char* const kTags[] = {"STATUS", "RPOS",  "RVEL",    "AROT", "VROT",    "ATTACHED", "PRPLEVEL",
                                        "THLEVEL", "DOCKINFO", "XPDR", "NAVFREQ", "BASE", "HEADING",  "ALT",
                                        "AFCMODE"};
    for (const char* t : kTags)
        if (tag == t) return true;
    return false;
}

// Splits each line into its tag and one entry per token. "GEAR 1 0.5 up" gives k = 1 as an
// integer, k = 2 as the number 0.5, and k = 3 with NaN and only its text. k counts every token,
// numeric or not, so a value's position does not depend on its neighbours.
std::vector<StateValue> state_values(const std::vector<std::string>& lines) {
    std::vector<StateValue> out;
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::string tag, tok;
        in >> tag;
        if (tag.empty() || is_host_tag(tag)) continue;
        int k = 0;
        while (in >> tok) {
            StateValue sv;
            sv.tag = tag;
            sv.k = ++k;
            sv.text = tok;
            char* end = nullptr;
            const long iv = std::strtol(tok.c_str(), &end, 10);
            // The whole token must be consumed, so "12a" is not taken as 12.
            if (end && *end == '\0' && end != tok.c_str()) {
                sv.integer = true;
                sv.value = static_cast<double>(iv);
            } else {
                sv.value = std::strtod(tok.c_str(), &end);
                if (!end || *end != '\0' || end == tok.c_str()) sv.value = std::nan("");
            }
            out.push_back(std::move(sv));
        }
    }
    return out;
}

// The pointer leads into this snapshot and is valid only while the snapshot lives unchanged. Null
// means that the vessel has no block; a vessel without usable values gives an empty vector
// instead.
const std::vector<StateValue>* StateSnapshot::of(const std::string& vessel) const {
    for (const auto& [name, values] : vessels)
        if (name == vessel) return &values;
    return nullptr;
}

// Saves the whole scenario on each call, so take one snapshot and share it among the vessels.
StateSnapshot state_snapshot() {
    StateSnapshot snap;
    for (auto& [name, lines] : state_lines_by_vessel(fleet::save_scenario_text()))
        snap.vessels.emplace_back(name, state_values(lines));
    return snap;
}

// ----- Timeline ------------------------------------------------------------------------------

Series& Timeline::series(const std::string& vessel, const std::string& classname, bool status,
                         const std::string& label) {
    // Finds the series or creates it. Tracks are matched by vessel name alone, and classname is
    // used only when the track is new. The returned reference points into a vector, so use it
    // before the next call, which may move the elements.
    auto tr = std::find_if(tracks_.begin(), tracks_.end(), [&](const Track& t) { return t.name == vessel; });
    if (tr == tracks_.end()) {
        tracks_.push_back(Track{vessel, classname, {}, {}});
        tr = tracks_.end() - 1;
    }
    std::vector<Series>& list = status ? tr->statuses : tr->anims;
    auto s = std::find_if(list.begin(), list.end(), [&](const Series& x) { return x.label == label; });
    if (s != list.end()) return *s;
    list.push_back(Series{});
    list.back().label = label;
    list.back().name = label;
    list.back().step = status;
    return list.back();
}

void Timeline::add(const std::string& vessel, const std::string& classname, bool status, const std::string& label,
                   double t, double v, long sample_index, const std::string& name,
                   const std::vector<std::pair<long, std::string>>* meanings) {
    // Rejected before the lookup, so a value that is not finite creates no empty series and cannot
    // spoil the time range.
    if (!std::isfinite(v) || !std::isfinite(t)) return;
    Series& s = series(vessel, classname, status, label);
    // Name and meanings are taken with the first value only; later calls cannot change them.
    if (s.runs.empty()) {
        if (!name.empty()) s.name = name;
        if (meanings) s.meanings = *meanings;
    }
    // A run holds consecutive samples only. Values at samples 4, 5 and 7 make two runs, so the
    // picture shows a gap at 6 instead of a line drawn across it.
    if (s.runs.empty() || s.last_sample != sample_index - 1) s.runs.emplace_back();
    s.runs.back().t.push_back(static_cast<float>(t));
    s.runs.back().v.push_back(static_cast<float>(v));
    s.last_sample = sample_index;
    if (!any_) {
        t0_ = t1_ = t;
        any_ = true;
    }
    t0_ = std::min(t0_, t);
    t1_ = std::max(t1_, t);
}

// Keeps every second point of each run in place, starting with its first: five points keep 0, 2
// and 4. The counters are halved and the stride doubled to match, so later samples continue at the
// spacing of the points kept.
void Timeline::thin() {
    for (Track& tr : tracks_) {
        for (std::vector<Series>* list : {&tr.anims, &tr.statuses}) {
            for (Series& s : *list) {
                for (Series::Run& r : s.runs) {
                    size_t k = 0;
                    for (size_t i = 0; i < r.t.size(); i += 2, ++k) {
                        r.t[k] = r.t[i];
                        r.v[k] = r.v[i];
                    }
                    r.t.resize(k);
                    r.v.resize(k);
                }
                // Halved along with samples_ so that the next value still joins its run. With a
                // limit of 8, the last sample 7 becomes 3 and the next index is 4. Without this,
                // each thinning would break the lines.
                s.last_sample /= 2;
            }
        }
    }
    samples_ /= 2;
    stride_ *= 2;
}

void Timeline::sample(double simt, bool with_status) {
    // Checked before the snapshot is taken, so the scenario is not saved for a call that stores
    // nothing. Such a call is still counted here; a due one is counted by the overload below.
    if (!due()) {
        ++calls_;
        return;
    }
    if (with_status) {
        const StateSnapshot snap = state_snapshot();
        sample(simt, &snap);
    } else {
        sample(simt, nullptr);
    }
}

void Timeline::sample(double simt, const StateSnapshot* states) {
    // The counter advances on every call, stored or not; with a stride of 4, calls 0, 4 and 8 are
    // stored.
    if (calls_++ % stride_ != 0) return;
    // Thinning comes before the adds, because it renumbers samples_, which the adds below use as
    // their index.
    if (samples_ >= kMaxSamples) thin();
    for (Vessel* v : fleet::vessels()) {
        if (!v) continue;
        const LaneTable& lanes = lanes_of(*v);
        for (size_t i = 0; i < v->animations.size(); ++i) {
            // A deleted animation is skipped but keeps its place in the count, so the labels of
            // the others do not shift.
            if (v->animations[i].deleted) continue;
            const int id = static_cast<int>(i);
            add(v->name, v->classname, false, "anim " + std::to_string(i), simt, v->animations[i].state, samples_,
                lanes.anim_name(id));
        }
        if (!states) continue;
        const std::vector<StateValue>* values = states->of(v->name);
        if (!values) continue;
        for (const StateValue& sv : *values) {
            // Only whole numbers become status lanes; fractions and words are left out.
            if (!sv.integer) continue;
            const LaneField* f = lanes.field(sv.tag, sv.k);
            if (f && f->hidden) continue;
            add(v->name, v->classname, true, sv.tag + "." + std::to_string(sv.k), simt, sv.value, samples_,
                f ? f->name : "", f ? &f->meanings : nullptr);
        }
    }
    // Advances even when a vessel gave no value, which is what makes add see the gap when that
    // vessel returns.
    ++samples_;
}

namespace {

const char* const kPalette[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd", "#8c564b",
                                "#e377c2", "#17becf", "#bcbd22", "#7f7f7f", "#393b79", "#e7ba52"};
constexpr int kPaletteSize = sizeof kPalette / sizeof kPalette[0];
constexpr const char* kStatusColour = "#1f4e9c";

// Text as the pictures write it: UTF-8 whatever it came as, escaped for XML.
std::string text(const std::string& s) { return xml_escape(to_utf8(s)); }

// Width of a text in pixels, near enough for DejaVu Sans (a little wide, so labels keep apart).
double text_px(const std::string& s, double font_px) { return 0.62 * font_px * static_cast<double>(glyphs(s)); }

// The first `n` glyphs of a text, with an ellipsis when it was longer.
std::string shorten(const std::string& s, size_t n) {
    // The ellipsis counts towards n: "abcdefg" cut to 5 gives four letters and the ellipsis. The
    // loop stops only at the start of a glyph, so a multi-byte character is not split.
    if (glyphs(s) <= n) return s;
    std::string out;
    size_t g = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && ++g > n - 1) break;
        out += s[i];
    }
    return out + "\xE2\x80\xA6";
}

// Picks the smallest of 1, 2, 5 or 10 times a power of ten that is at least min_step and gives
// about twelve steps at most. A span of 100 with min_step 4 needs 8.33, so the step is 10.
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
    std::vector<std::pair<std::string, std::string>> pts;
    const size_t n = run.t.size();
    size_t i = 0;
    while (i < n) {
        const long col = static_cast<long>(std::floor(L.x_of(run.t[i], a)));
        size_t j = i, imin = i, imax = i;
        while (j < n && static_cast<long>(std::floor(L.x_of(run.t[j], a))) == col) {
            if (run.v[j] < run.v[imin]) imin = j;
            if (run.v[j] > run.v[imax]) imax = j;
            ++j;
        }
        // The first, lowest, highest and last point of the column, in time order, so a short spike
        // survives however many samples share the column. The indices never decrease, so comparing
        // with the previous one is enough to drop repeats.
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
        // Compares the rounded text, not the values, so a change too small to show counts as flat.
        // The two ends of a flat stretch remain, and with them the line's shape.
        const bool inner = k > 0 && k + 1 < pts.size() && pts[k].second == pts[k - 1].second &&
                           pts[k].second == pts[k + 1].second;
        if (!inner) o << pts[k].first << ',' << pts[k].second << ' ';
    }
    return o.str();
}

std::string value_text(const Series& s, float v) {
    // Exact comparison works because whole numbers up to 16777216 pass through the float storage
    // unchanged. A value without a meaning is shown as a number.
    for (const auto& [value, meaning] : s.meanings)
        if (static_cast<double>(value) == static_cast<double>(v)) return meaning;
    return num(v);
}

}  // namespace

std::string event_colour(const std::string& kind) {
    if (kind == "key") return "#7a3db8";
    if (kind == "created" || kind == "deleted") return "#2a8c3c";
    if (kind == "attached" || kind == "released") return "#c05a00";
    if (kind == "message" || kind == "message gone") return "#b8860b";
    if (kind == "input box" || kind == "answered" || kind == "cancelled") return "#00838f";
    if (kind == "check") return "#444444";
    return "#6b6b6b";
}

// Events of these two kinds get no mark and no label, and do not widen the time range either.
bool marked_on_timeline(const RunEvent& e) { return e.kind != "check" && e.kind != "say"; }

std::string timeline_svg(const Timeline& tl, const std::string& title, TimelineLayout* layout_out,
                         const std::vector<RunEvent>& events) {
    // The steps depend on each other: the time range fixes every x, the label rows fix where the
    // lanes start, and the lanes fix the axis and the height. Lanes, marks and axis are built as
    // separate strings and joined at the end, so the marks are drawn over the lanes.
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
        // With no samples, the first event sets both ends of the range, so a default start time
        // does not stretch it.
        if (!any) L.t0 = L.t1 = e.t;
        any = true;
        L.t0 = std::min(L.t0, e.t);
        L.t1 = std::max(L.t1, e.t);
    }
    // A run with a single moment gets a range of one second, because the pixels per second are
    // found by dividing by this span.
    if (!(L.t1 > L.t0)) L.t1 = L.t0 + 1;
    L.plot_x0 = left;
    L.plot_x1 = width - right;

    // The events' labels: each in the first row of the strip where it keeps clear of the labels
    // before it; one that fits in no row is marked without its text.
    std::vector<const RunEvent*> marked;
    for (const RunEvent& e : events)
        if (marked_on_timeline(e) && std::isfinite(e.t)) marked.push_back(&e);
    // The row search below needs the labels from left to right. The stable sort keeps events of
    // the same time in the order given.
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
        // Ten glyphs at 10 px take 62 px. At x = 1150 such a label would end at 1214, past 1198,
        // so it is written leftward and starts at 1086.
        leftward[i] = x + 2 + w > width - 2;
        const double from = leftward[i] ? x - 2 - w : x;
        for (int r = 0; r < max_rows; ++r) {
            // The first row with 6 px to spare takes the label. When all rows are full, row_of
            // stays -1.
            if (from >= row_end[r] + 6) {
                row_of[i] = r;
                row_end[r] = leftward[i] ? x : x + 2 + w;
                rows_used = std::max(rows_used, r + 1);
                break;
            }
        }
    }
    const double strip_y = top + 4;
    // The strip takes no height without events; two rows take 2 * 13 + 8 = 34 px.
    const double strip_h = marked.empty() ? 0 : rows_used * row_h + 8;

    std::ostringstream body;
    double y = strip_y + strip_h;
    const double lanes_top = y;
    for (const Track& tr : tl.tracks()) {
        body << "<text x=\"8\" y=\"" << num(y + 16) << "\" font-weight=\"bold\" font-size=\"14\">"
             << text(tr.name + " (" + tr.classname + ")") << "</text>\n";
        y += header_h;
        int k = 0;
        for (const Series& s : tr.anims) {
            PlotArea a;
            a.vessel = tr.name;
            a.label = s.label;
            a.name = s.name;
            // The colours start again after the last one, so a vessel with more animations than
            // the palette has entries repeats them.
            a.colour = kPalette[k++ % kPaletteSize];
            a.x0 = left;
            a.x1 = width - right;
            a.y0 = y + 4;
            a.y1 = y + lane_h - 4;
            // The scale is at least 0 to 1, so lanes compare directly, and it widens only for
            // values outside that range.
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
                 << "\" font-size=\"11\" text-anchor=\"end\" fill=\"" << a.colour << "\">" << text(shorten(s.name, 28))
                 << "</text>\n";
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
            // The plot starts lower than in an animation lane to leave room above it for the
            // values' text.
            a.y0 = y + 12;
            a.y1 = y + lane_h - 3;
            // Unlike an animation lane, the scale fits the values alone, so the first value must
            // replace both limits instead of being compared with them.
            bool first = true;
            for (const auto& r : s.runs)
                for (float v : r.v) {
                    a.vmin = first ? v : std::min(a.vmin, static_cast<double>(v));
                    a.vmax = first ? v : std::max(a.vmax, static_cast<double>(v));
                    first = false;
                }
            a.label_x = left - 6;
            a.label_y = y + 15;
            body << "<rect x=\"" << left << "\" y=\"" << num(y) << "\" width=\"" << (width - right - left)
                 << "\" height=\"" << lane_h << "\" fill=\"#fbfbfc\" stroke=\"#e0e3e8\"/>\n";
            body << "<text x=\"" << num(a.label_x) << "\" y=\"" << num(a.label_y)
                 << "\" font-size=\"11\" text-anchor=\"end\">" << text(shorten(s.name, 28)) << "</text>\n";
            // Kept across the runs of the lane, so a label after a gap cannot overlap the last one
            // before it.
            double label_end = -1e9;
            for (const auto& r : s.runs) {
                std::ostringstream pts;
                for (size_t i = 0; i < r.t.size(); ++i) {
                    const bool change = i == 0 || r.v[i] != r.v[i - 1];
                    const bool end = i + 1 == r.t.size();
                    if (!change && !end) continue;
                    const double x = L.x_of(r.t[i], a);
                    // Repeating the old value at the new x makes the edge vertical. Values 0, 0, 1
                    // at x = 10, 20, 30 give (10, 0), (30, 0), (30, 1); the middle point adds
                    // nothing and is skipped.
                    if (i > 0 && change) pts << num(x) << ',' << num(L.y_of(r.v[i - 1], a)) << ' ';
                    pts << num(x) << ',' << num(L.y_of(r.v[i], a)) << ' ';
                    if (!change) continue;
                    // A value's text where it begins, if it keeps clear of the one before it;
                    // near the right edge it ends at the change instead.
                    const std::string label = value_text(s, r.v[i]);
                    const double w = text_px(label, 9);
                    const bool ends_here = x + 2 + w > width - 2;
                    const double from = ends_here ? x - 2 - w : x + 2;
                    if (from >= label_end + 4 && from >= left) {
                        body << "<text x=\"" << num(ends_here ? x - 2 : x + 2) << "\" y=\"" << num(y + 9) << "\""
                             << (ends_here ? " text-anchor=\"end\"" : "") << " font-size=\"9\" fill=\"#555\">"
                             << text(label) << "</text>\n";
                        label_end = from + w;
                        // Records the span of each text actually drawn, so the layout tells where
                        // the values stand.
                        a.values.emplace_back(from, label_end);
                    }
                }
                body << "<polyline fill=\"none\" stroke=\"" << a.colour << "\" stroke-width=\"2\" points=\"" << pts.str()
                     << "\"/>\n";
            }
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
        // A mark without a label starts at the lanes, so it does not cross the labels in the
        // strip.
        m.y0 = row_of[i] >= 0 ? strip_y + row_of[i] * row_h + 2 : lanes_top;
        m.y1 = axis_y;
        m.labelled = row_of[i] >= 0;
        m.row = row_of[i];
        const double w = text_px(label_of[i], label_font);
        // The label's span is filled in even when no row was found; check labelled before using
        // it.
        m.label_x0 = leftward[i] ? m.x - 2 - w : m.x + 2;
        m.label_x1 = m.label_x0 + w;
        m.colour = event_colour(marked[i]->kind);
        // The title carries the full text, so an event whose label was shortened or left out can
        // still be read by hovering.
        marks << "<g><title>" << text(num(m.t) + " s, " + marked[i]->kind + ": " + marked[i]->text) << "</title>"
              << "<line x1=\"" << num(m.x) << "\" y1=\"" << num(m.y0) << "\" x2=\"" << num(m.x) << "\" y2=\""
              << num(m.y1) << "\" stroke=\"" << m.colour << "\" stroke-opacity=\"0.55\" stroke-width=\"1\"/>";
        if (m.labelled)
            marks << "<text x=\"" << num(leftward[i] ? m.x - 2 : m.x + 2) << "\" y=\""
                  << num(strip_y + row_of[i] * row_h + 10) << "\" font-size=\"" << num(label_font) << "\""
                  << (leftward[i] ? " text-anchor=\"end\"" : "") << " fill=\"" << m.colour << "\">"
                  << text(label_of[i]) << "</text>";
        marks << "</g>\n";
        L.marks.push_back(m);
    }

    // Time axis: ticks far enough apart for their labels.
    std::ostringstream axis;
    const double px_per_s = (L.plot_x1 - L.plot_x0) / (L.t1 - L.t0);
    const double widest = std::max(text_px(num(L.t0), 11), text_px(num(L.t1), 11)) + 16;
    // The widest end label plus 16 px, turned into seconds, is the smallest step allowed. Over 100
    // s the 980 px plot has 9.8 px per second, so 36 px need 3.7 s; the limit of about twelve
    // ticks asks for 8.33, and the step is 10.
    const double step = nice_step(L.t1 - L.t0, widest / px_per_s);
    axis << "<line x1=\"" << left << "\" y1=\"" << num(axis_y) << "\" x2=\"" << (width - right) << "\" y2=\""
         << num(axis_y) << "\" stroke=\"#333\"/>\n";
    // Starts at the first multiple of step inside the range, so ticks fall on round times. The
    // small allowance keeps the last tick when repeated addition has drifted slightly past t1.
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
    // The opening tag is written last because it needs the height, which is known only once the
    // lanes are laid out.
    o << svg_open(L.width, L.height, title, kTimelineBackground, kPictureFont)
      << "<text x=\"8\" y=\"24\" font-size=\"16\" font-weight=\"bold\">" << text(title) << "</text>\n"
      << "<text x=\"8\" y=\"40\" font-size=\"11\" fill=\"#555\">animation states (0..1, coloured) and statuses "
         "(blue steps) of each vessel, with what happened marked above, "
      << num(L.t0) << " s to " << num(L.t1) << " s</text>\n"
      << body.str() << marks.str() << axis.str() << "</svg>\n";
    if (layout_out) *layout_out = L;
    return o.str();
}

bool make_folders(const std::string& folder) {
    // An empty name stands for the current folder, so there is nothing to create.
    if (folder.empty()) return true;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Asks whether the folder is there now, because create_directories also returns false when it
    // already existed. A plain file of that name gives false. The error code overloads report
    // failure without throwing.
    return std::filesystem::is_directory(folder, ec);
}

}  // namespace fleet::script
