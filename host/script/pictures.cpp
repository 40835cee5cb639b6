#include "pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "fleet/driver.h"
#include "text.h"

namespace fleet::script {

namespace {

std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    // Trim trailing zeros: "12.50" -> "12.5", "3.00" -> "3".
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

std::string css_rgb(double r, double g, double b) {
    auto c = [](double x) { return static_cast<int>(std::lround(std::clamp(x, 0.0, 1.0) * 255)); };
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c(r), c(g), c(b));
    return buf;
}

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
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Wraps one paragraph at word boundaries to at most `width` glyphs a line.
void wrap(const std::string& para, size_t width, std::vector<std::string>& out) {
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
    if (any) out.push_back(line);
    else out.push_back("");
}

}  // namespace

// ----- HUD -----------------------------------------------------------------------------------

double hud_font_px(int H) { return std::max(10.0, std::round(H * 14.0 / 768.0)); }
double note_font_px(int H, double size) {
    return std::max(8.0, std::round(H * 16.0 / 768.0 * (size > 0 ? size : 1.0)));
}

std::string hud_svg(const HudScene& scene) {
    const int W = std::max(1, scene.W), H = std::max(1, scene.H);
    const double f = hud_font_px(H);
    std::ostringstream o;
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << W << "\" height=\"" << H << "\" viewBox=\"0 0 "
      << W << ' ' << H << "\">\n";
    if (!scene.title.empty()) o << "<title>" << xml_escape(scene.title) << "</title>\n";
    o << "<rect x=\"0\" y=\"0\" width=\"" << W << "\" height=\"" << H << "\" fill=\"" << kHudBackground << "\"/>\n";
    o << "<g font-family=\"DejaVu Sans Mono, monospace\" font-size=\"" << num(f) << "\" xml:space=\"preserve\">\n";
    for (const HudText& t : scene.lines) {
        // The sketchpad puts a line's top left corner at (x, y); SVG wants the baseline.
        o << "<text x=\"" << t.x << "\" y=\"" << num(t.y + 0.8 * f) << "\" fill=\"" << bgr_to_css(t.colour) << "\">"
          << xml_escape(cp1252_to_utf8(t.text)) << "</text>\n";
    }
    o << "</g>\n";
    int id = 0;
    for (const HudNote& n : scene.notes) {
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
        const size_t width = static_cast<size_t>(std::max(1.0, (x2 - x1 - 6) / (0.6 * fs)));
        for (const std::string& para : split_lines(n.text)) wrap(para, width, lines);
        o << "<text clip-path=\"url(#" << clip << ")\" font-family=\"DejaVu Sans, sans-serif\" font-size=\"" << num(fs)
          << "\" fill=\"" << col << "\">";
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
        n.text = cp1252_to_utf8(a->text);
        s.notes.push_back(n);
    }
    return s;
}

std::string HudShots::shoot(const std::string& name, int W, int H, std::string* error) {
    if (!make_folders(folder_)) {
        if (error) *error = "cannot create folder " + folder_;
        return "";
    }
    char def[32];
    std::snprintf(def, sizeof def, "hud_%03d", count_);
    std::string file = name.empty() ? std::string(def) : name;
    for (char& c : file)
        if (c == '/' || c == '\\' || c == ':') c = '_';
    const std::string path = (std::filesystem::path(folder_) / (file + ".svg")).string();
    std::string focus = "no focus vessel";
    if (Vessel* v = fleet::vessel(fleet::focus())) focus = v->name + " (" + v->classname + ")";
    char when[64];
    std::snprintf(when, sizeof when, " at t = %.2f s, %dx%d", fleet::simtime(), W, H);
    const std::string svg = hud_svg(hud_scene_now(W, H, "HUD of " + focus + when));
    if (!write_file(path, svg, error)) return "";
    ++count_;
    return path;
}

// ----- State lines ---------------------------------------------------------------------------

namespace {
std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}
}  // namespace

std::vector<std::pair<std::string, std::vector<std::string>>> state_lines_by_vessel(const std::string& text) {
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
            if (line == "END_SHIPS") break;
            size_t colon = line.find(':');
            if (colon == std::string::npos || line.empty()) continue;
            out.push_back({line.substr(0, colon), {}});
            inside = true;
        } else if (line == "END") {
            inside = false;
        } else if (!line.empty()) {
            out.back().second.push_back(line);
        }
    }
    return out;
}

bool is_host_tag(const std::string& tag) {
    static const char* const kTags[] = {"STATUS", "RPOS",  "RVEL",    "AROT", "VROT",    "ATTACHED", "PRPLEVEL",
                                        "THLEVEL", "DOCKINFO", "XPDR", "NAVFREQ", "BASE", "HEADING",  "ALT",
                                        "AFCMODE"};
    for (const char* t : kTags)
        if (tag == t) return true;
    return false;
}

// ----- Timeline ------------------------------------------------------------------------------

Series& Timeline::series(const std::string& vessel, const std::string& classname, bool status,
                         const std::string& label) {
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
    list.back().step = status;
    return list.back();
}

void Timeline::add(const std::string& vessel, const std::string& classname, bool status, const std::string& label,
                   double t, double v, long sample_index) {
    if (!std::isfinite(v) || !std::isfinite(t)) return;
    Series& s = series(vessel, classname, status, label);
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
                s.last_sample /= 2;
            }
        }
    }
    samples_ /= 2;
    stride_ *= 2;
}

void Timeline::sample(double simt, bool with_status) {
    if (calls_++ % stride_ != 0) return;
    if (samples_ >= kMaxSamples) thin();
    std::map<std::string, std::string> classes;
    for (Vessel* v : fleet::vessels()) {
        if (!v) continue;
        classes[v->name] = v->classname;
        for (size_t i = 0; i < v->animations.size(); ++i) {
            if (v->animations[i].deleted) continue;
            add(v->name, v->classname, false, "anim " + std::to_string(i), simt, v->animations[i].state, samples_);
        }
    }
    if (with_status) {
        for (const auto& [name, lines] : state_lines_by_vessel(fleet::save_scenario_text())) {
            for (const std::string& line : lines) {
                std::istringstream in(line);
                std::string tag, tok;
                in >> tag;
                if (tag.empty() || is_host_tag(tag)) continue;
                int k = 0;
                while (in >> tok) {
                    ++k;
                    char* end = nullptr;
                    long val = std::strtol(tok.c_str(), &end, 10);
                    if (end && *end == '\0' && end != tok.c_str())
                        add(name, classes[name], true, tag + "." + std::to_string(k), simt, static_cast<double>(val),
                            samples_);
                }
            }
        }
    }
    ++samples_;
}

namespace {

const char* const kPalette[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd", "#8c564b",
                                "#e377c2", "#17becf", "#bcbd22", "#7f7f7f", "#393b79", "#e7ba52"};
constexpr int kPaletteSize = sizeof kPalette / sizeof kPalette[0];
constexpr const char* kStatusColour = "#1f4e9c";

double nice_step(double span, int max_ticks) {
    if (span <= 0) return 1;
    double raw = span / max_ticks;
    double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= raw) return m * p;
    return 10 * p;
}

// Polyline points of one run, at most a handful per pixel column.
std::string line_points(const Series::Run& run, const TimelineLayout& L, const PlotArea& a) {
    std::ostringstream o;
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
        size_t keep[4] = {i, std::min(imin, imax), std::max(imin, imax), j - 1};
        size_t last = static_cast<size_t>(-1);
        for (size_t k : keep) {
            if (k == last) continue;
            last = k;
            o << num(L.x_of(run.t[k], a)) << ',' << num(L.y_of(run.v[k], a)) << ' ';
        }
        i = j;
    }
    return o.str();
}

}  // namespace

std::string timeline_svg(const Timeline& tl, const std::string& title, TimelineLayout* layout_out) {
    TimelineLayout L;
    const int width = 1200, left = 180, right = 30, top = 50;
    const int anim_h = 130, lane_h = 24, header_h = 24, gap = 18, axis_h = 44;
    L.width = width;
    L.t0 = tl.t0();
    L.t1 = tl.t1() > tl.t0() ? tl.t1() : tl.t0() + 1;

    std::ostringstream body;
    double y = top;
    for (const Track& tr : tl.tracks()) {
        body << "<text x=\"8\" y=\"" << num(y + 16) << "\" font-weight=\"bold\" font-size=\"14\">"
             << xml_escape(tr.name + " (" + tr.classname + ")") << "</text>\n";
        y += header_h;
        if (!tr.anims.empty()) {
            PlotArea box;
            box.vessel = tr.name;
            box.x0 = left;
            box.x1 = width - right;
            box.y0 = y + 4;
            box.y1 = y + anim_h - 4;
            box.vmin = 0;
            box.vmax = 1;
            for (const Series& s : tr.anims)
                for (const auto& r : s.runs)
                    for (float v : r.v) {
                        box.vmin = std::min(box.vmin, static_cast<double>(v));
                        box.vmax = std::max(box.vmax, static_cast<double>(v));
                    }
            body << "<rect x=\"" << left << "\" y=\"" << num(y) << "\" width=\"" << (width - right - left)
                 << "\" height=\"" << anim_h << "\" fill=\"#f6f7f9\" stroke=\"#c8ccd2\"/>\n";
            for (double g : {box.vmin, 0.5 * (box.vmin + box.vmax), box.vmax}) {
                const double gy = L.y_of(g, box);
                body << "<line x1=\"" << left << "\" y1=\"" << num(gy) << "\" x2=\"" << (width - right) << "\" y2=\""
                     << num(gy) << "\" stroke=\"#e0e3e8\"/>\n";
                body << "<text x=\"" << (left - 4) << "\" y=\"" << num(gy + 4)
                     << "\" font-size=\"10\" text-anchor=\"end\" fill=\"#666\">" << num(g) << "</text>\n";
            }
            int k = 0;
            for (const Series& s : tr.anims) {
                PlotArea a = box;
                a.label = s.label;
                a.colour = kPalette[k % kPaletteSize];
                const int col = k / 10, row = k % 10;
                body << "<text x=\"" << (8 + col * 50) << "\" y=\"" << num(y + 14 + row * 12) << "\" font-size=\"10\" fill=\""
                     << a.colour << "\">" << xml_escape(s.label) << "</text>\n";
                for (const auto& r : s.runs)
                    body << "<polyline fill=\"none\" stroke=\"" << a.colour << "\" stroke-width=\"2\" points=\""
                         << line_points(r, L, a) << "\"/>\n";
                L.areas.push_back(a);
                ++k;
            }
            y += anim_h + 6;
        }
        for (const Series& s : tr.statuses) {
            PlotArea a;
            a.vessel = tr.name;
            a.label = s.label;
            a.step = true;
            a.colour = kStatusColour;
            a.x0 = left;
            a.x1 = width - right;
            a.y0 = y + 5;
            a.y1 = y + lane_h - 5;
            bool first = true;
            for (const auto& r : s.runs)
                for (float v : r.v) {
                    a.vmin = first ? v : std::min(a.vmin, static_cast<double>(v));
                    a.vmax = first ? v : std::max(a.vmax, static_cast<double>(v));
                    first = false;
                }
            body << "<rect x=\"" << left << "\" y=\"" << num(y) << "\" width=\"" << (width - right - left)
                 << "\" height=\"" << lane_h << "\" fill=\"#fbfbfc\" stroke=\"#e0e3e8\"/>\n";
            body << "<text x=\"" << (left - 6) << "\" y=\"" << num(y + 16) << "\" font-size=\"11\" text-anchor=\"end\">"
                 << xml_escape(s.label) << "</text>\n";
            double last_label_x = -1e9;
            for (const auto& r : s.runs) {
                std::ostringstream pts;
                for (size_t i = 0; i < r.t.size(); ++i) {
                    const bool change = i == 0 || r.v[i] != r.v[i - 1];
                    const bool end = i + 1 == r.t.size();
                    if (!change && !end) continue;
                    const double x = L.x_of(r.t[i], a);
                    if (i > 0 && change) pts << num(x) << ',' << num(L.y_of(r.v[i - 1], a)) << ' ';
                    pts << num(x) << ',' << num(L.y_of(r.v[i], a)) << ' ';
                    if (change && x - last_label_x >= 14) {
                        body << "<text x=\"" << num(x + 2) << "\" y=\"" << num(a.y0 + 1)
                             << "\" font-size=\"9\" fill=\"#555\">" << num(r.v[i]) << "</text>\n";
                        last_label_x = x;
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
    // Time axis.
    const double axis_y = y;
    const double step = nice_step(L.t1 - L.t0, 12);
    PlotArea axis;
    axis.x0 = left;
    axis.x1 = width - right;
    body << "<line x1=\"" << left << "\" y1=\"" << num(axis_y) << "\" x2=\"" << (width - right) << "\" y2=\""
         << num(axis_y) << "\" stroke=\"#333\"/>\n";
    for (double t = std::ceil(L.t0 / step) * step; t <= L.t1 + 1e-9; t += step) {
        const double x = L.x_of(t, axis);
        body << "<line x1=\"" << num(x) << "\" y1=\"" << num(axis_y) << "\" x2=\"" << num(x) << "\" y2=\""
             << num(axis_y + 5) << "\" stroke=\"#333\"/>\n";
        body << "<text x=\"" << num(x) << "\" y=\"" << num(axis_y + 18) << "\" font-size=\"11\" text-anchor=\"middle\">"
             << num(t) << "</text>\n";
    }
    body << "<text x=\"" << (width - right) << "\" y=\"" << num(axis_y + 34)
         << "\" font-size=\"11\" text-anchor=\"end\">simulation time (s)</text>\n";
    L.height = static_cast<int>(std::ceil(axis_y + axis_h));

    std::ostringstream o;
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << L.width << "\" height=\"" << L.height
      << "\" viewBox=\"0 0 " << L.width << ' ' << L.height << "\" font-family=\"DejaVu Sans, sans-serif\">\n"
      << "<title>" << xml_escape(title) << "</title>\n"
      << "<rect x=\"0\" y=\"0\" width=\"" << L.width << "\" height=\"" << L.height << "\" fill=\""
      << kTimelineBackground << "\"/>\n"
      << "<text x=\"8\" y=\"24\" font-size=\"16\" font-weight=\"bold\">" << xml_escape(title) << "</text>\n"
      << "<text x=\"8\" y=\"40\" font-size=\"11\" fill=\"#555\">animation states (0..1) and the integer values of each "
         "vessel's own state lines, "
      << num(L.t0) << " s to " << num(L.t1) << " s</text>\n"
      << body.str() << "</svg>\n";
    if (layout_out) *layout_out = L;
    return o.str();
}

// ----- Trace ---------------------------------------------------------------------------------

namespace {
void csv_field(std::FILE* f, const std::string& s) {
    if (s.find_first_of(",\"\n") == std::string::npos) {
        std::fputs(s.c_str(), f);
        return;
    }
    std::fputc('"', f);
    for (char c : s) {
        if (c == '"') std::fputc('"', f);
        std::fputc(c, f);
    }
    std::fputc('"', f);
}
}  // namespace

bool Trace::open(const std::string& path, std::string* error) {
    out_.discard();
    f_ = nullptr;
    if (!out_.open(path, error)) return false;   // binary: "\n" line ends on Windows too
    f_ = out_.stream();
    std::fputs("frame,time,vessel,class,x,y,z,mass,propellant,tanks,animations\n", f_);
    return true;
}

void Trace::sample(long frame, double simt) {
    if (!f_) return;
    for (Vessel* v : fleet::vessels()) {
        if (!v) continue;
        std::fprintf(f_, "%ld,%.4f,", frame, simt);
        csv_field(f_, v->name);
        std::fputc(',', f_);
        csv_field(f_, v->classname);
        double prop = 0;
        for (const auto& t : v->tanks) prop += t ? t->mass : 0;
        std::fprintf(f_, ",%.4f,%.4f,%.4f,%.4f,%.4f,", v->pos.x, v->pos.y, v->pos.z, v->Mass(), prop);
        for (size_t i = 0; i < v->tanks.size(); ++i)
            std::fprintf(f_, "%s%.4f", i ? ";" : "", v->tanks[i] ? v->tanks[i]->mass : 0.0);
        std::fputc(',', f_);
        for (size_t i = 0; i < v->animations.size(); ++i) {
            if (i) std::fputc(';', f_);
            if (!v->animations[i].deleted) std::fprintf(f_, "%.6f", v->animations[i].state);
        }
        std::fputc('\n', f_);
    }
}

bool Trace::close(std::string* error) {
    if (!f_) return true;
    f_ = nullptr;
    return out_.commit(error);
}

bool make_folders(const std::string& folder) {
    if (folder.empty()) return true;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return std::filesystem::is_directory(folder, ec);
}

}  // namespace fleet::script
