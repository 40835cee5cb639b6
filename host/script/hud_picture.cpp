// The HUD picture: the HUD's lines where the host drew them, and its notes as wrapped text in
// their boxes; and the HUD pictures a run writes.
#include "hud_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "fleet/driver.h"
#include "fleet/output.h"
#include "svg.h"
#include "text.h"

namespace fleet::script {

namespace {

std::string num(double v) { return short_number(v, 2); }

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

double hud_font_px(int H) { return std::max(10.0, std::round(H * 14.0 / 768.0)); }
double note_font_px(int H, double size) {
    return std::max(8.0, std::round(H * 16.0 / 768.0 * (size > 0 ? size : 1.0)));
}

std::string hud_svg(const HudScene& scene) {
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
    const HudScene scene = hud_scene_now(W, H, "HUD of " + focus + when);
    if (observer_) observer_(file, scene);
    const std::string svg = hud_svg(scene);
    if (!fleet::write_file(path, svg, error)) return "";
    ++count_;
    return path;
}

bool make_folders(const std::string& folder) {
    if (folder.empty()) return true;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return std::filesystem::is_directory(folder, ec);
}

}  // namespace fleet::script
