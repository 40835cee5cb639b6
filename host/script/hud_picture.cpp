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

// Each channel is clamped to 0..1 before scaling, so it takes exactly two hex digits and the text
// with its ending null fills buf's 8 bytes. 0.5 becomes 127.5, rounds to 128 and is written 80.
std::string css_rgb(double r, double g, double b) {
    auto c = [](double x) { return static_cast<int>(std::lround(std::clamp(x, 0.0, 1.0) * 255)); };
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c(r), c(g), c(b));
    return buf;
}

// Returns at least one line, even for empty text. A newline at the end adds an empty last line
// ("a\n" gives "a" and ""), and carriage returns are dropped wherever they stand.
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
        // The first word of a line is taken whatever its length, so a word longer than the width
        // stays whole on a line of its own. With width 10, "alpha beta gamma" gives "alpha beta"
        // (5 + 1 + 4 = 10) and "gamma".
        if (line.empty()) {
            line = word;
        } else if (glyphs(line) + 1 + glyphs(word) <= width) {
            line += " " + word;
        } else {
            out.push_back(line);
            line = word;
        }
    }
    // A paragraph without words still yields one empty line, which keeps the blank lines of a note
    // at their height.
    if (any) out.push_back(line);
    else out.push_back("");
}

// A text's baseline lies this fraction of its font's height below the top of its line.
constexpr double kBaseline = 0.8;
constexpr const char* kFixedFamily = "DejaVu Sans Mono, monospace";
constexpr const char* kPropFamily = "DejaVu Sans, sans-serif";
constexpr const char* kDash = "4 2";

// The outline and fill of a shape: the pen (none when its style is 0; style 2 dashed) and the
// brush (none when no brush is set).
std::string paint(const HudItem& it, bool closed) {
    std::ostringstream o;
    // An open shape needs an explicit "none": SVG fills a polyline with black when no fill is
    // given.
    o << " fill=\"" << (closed && it.filled ? bgr_to_css(it.brush_colour) : std::string("none")) << '"';
    if (it.pen_style == 0) {
        o << " stroke=\"none\"";
    } else {
        o << " stroke=\"" << bgr_to_css(it.pen_colour) << "\" stroke-width=\"" << it.pen_width << '"';
        if (it.pen_style == 2) o << " stroke-dasharray=\"" << kDash << '"';
    }
    return o.str();
}

// Whether a text item is drawn as the sketchpad's plain text is: the HUD's own font, top left
// corner at its point, no background. Such text is written as the text-only picture writes it.
bool plain_text(const HudItem& it, int H) {
    // The short form written for such text names no font, so the item must match what the
    // surrounding group in hud_svg sets: the fixed family at the HUD's height for this H. A new
    // font property that changes the look has to be tested here too, or it would be lost.
    return it.font.height == fleet::hud_font_height(H) && !it.font.prop && it.font.style == 0 &&
           it.font.orientation == 0 && it.halign == 0 && it.valign == 0 && !it.opaque;
}

// One line of text in the item's font, its left end at x0 and its baseline at y. Each character
// is placed where the font metric puts it, so the picture's text is as wide as GetTextWidth said
// whatever face the viewer has.
void text_svg(std::ostringstream& o, const HudItem& it, double x0, double y, const std::string& text) {
    const HudFont& f = it.font;
    o << "<text y=\"" << num(y) << "\" fill=\"" << bgr_to_css(it.text_colour) << "\" font-size=\"" << f.height
      << "\" font-family=\"" << (f.prop ? kPropFamily : kFixedFamily) << '"';
    if (f.style & FONT_BOLD) o << " font-weight=\"bold\"";
    if (f.style & FONT_ITALIC) o << " font-style=\"italic\"";
    if (f.style & FONT_UNDERLINE) o << " text-decoration=\"underline\"";
    if (f.orientation != 0) {
        // The orientation is in tenths of a degree, counted against SVG's clockwise angle: 900
        // becomes rotate(-90). The pivot is the item's own point, not x0 and y, so aligned text
        // turns about the point it was given.
        const double ax = it.points[0][0], ay = it.points[0][1];
        o << " transform=\"rotate(" << num(-f.orientation / 10.0) << ' ' << num(ax) << ' ' << num(ay) << ")\"";
    }
    o << '>';
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A character starts where the text before it ends: the third of "ABC" stands at x0 plus
        // the width of "AB". The text must still be Windows-1252 here, one byte a character;
        // cutting UTF-8 this way would split characters, so the conversion comes after the cut.
        const double x = x0 + (i ? fleet::hud_text_width(f, text.c_str(), static_cast<int>(i)) : 0);
        o << "<tspan x=\"" << num(x) << "\">" << xml_escape(cp1252_to_utf8(text.substr(i, 1))) << "</tspan>";
    }
    o << "</text>\n";
}

// Words of a text box's text, broken into lines no wider than the box by the font metric.
std::vector<std::string> box_lines(const HudItem& it, int width) {
    // Unlike wrap(), which counts glyphs, this measures each candidate line in pixels with the
    // item's own font. A word wider than the box stays whole on its own line, and an empty
    // paragraph gives an empty line.
    std::vector<std::string> out;
    for (const std::string& para : split_lines(it.text)) {
        std::istringstream in(para);
        std::string word, line;
        while (in >> word) {
            const std::string wider = line.empty() ? word : line + " " + word;
            if (!line.empty() && fleet::hud_text_width(it.font, wider.c_str(), static_cast<int>(wider.size())) > width) {
                out.push_back(line);
                line = word;
            } else {
                line = wider;
            }
        }
        out.push_back(line);
    }
    return out;
}

// Appends one item to the SVG; hud_svg calls it in drawing order, so later items cover earlier
// ones. Text and pixels need one point, while boxes, lines, rectangles and ellipses need two,
// since p[1] is read without asking for the size.
void item_svg(std::ostringstream& o, const HudItem& it, int H) {
    const auto& p = it.points;
    const double h = it.font.height;
    switch (it.kind) {
        case HudItem::kText: {
            const double x = p[0][0], top = p[0][1];
            if (plain_text(it, H)) {
                // SVG places text by its baseline, the item by its top: with top 100 and height 20
                // the baseline is at 116.
                o << "<text x=\"" << p[0][0] << "\" y=\"" << num(top + kBaseline * h) << "\" fill=\""
                  << bgr_to_css(it.text_colour) << "\">" << xml_escape(cp1252_to_utf8(it.text)) << "</text>\n";
                break;
            }
            // The line's top from the vertical alignment; its left from the horizontal one.
            const double y0 = it.valign == 1 ? top - kBaseline * h : it.valign == 2 ? top - h : top;
            // With x = 100 and a width of 40, centred text starts at 80 and right-aligned text at
            // 60.
            const double x0 = it.halign == 1 ? x - it.width / 2.0 : it.halign == 2 ? x - it.width : x;
            if (it.opaque)
                o << "<rect x=\"" << num(x0) << "\" y=\"" << num(y0) << "\" width=\"" << it.width << "\" height=\""
                  << num(h) << "\" fill=\"" << bgr_to_css(it.background) << "\"/>\n";
            // Adding the baseline offset back works for the three vertical alignments: for valign
            // 1 it cancels the one subtracted in y0, so the baseline lies exactly on the item's
            // point.
            text_svg(o, it, x0, y0 + kBaseline * h, it.text);
            break;
        }
        case HudItem::kTextBox: {
            // The two corners may come in either order. The smaller coordinate and the absolute
            // difference give a proper rectangle, where SVG accepts no negative width or height.
            const int x0 = std::min(p[0][0], p[1][0]), y0 = std::min(p[0][1], p[1][1]);
            const int bw = std::abs(p[1][0] - p[0][0]), bh = std::abs(p[1][1] - p[0][1]);
            if (it.opaque)
                o << "<rect x=\"" << x0 << "\" y=\"" << y0 << "\" width=\"" << bw << "\" height=\"" << bh
                  << "\" fill=\"" << bgr_to_css(it.background) << "\"/>\n";
            double y = y0;
            for (const std::string& line : box_lines(it, bw)) {
                // With a box 50 high and a font of 20, lines end at 20 and 40; the third would end
                // at 60 and is left out whole, not cut.
                if (y + h > y0 + bh) break;   // the box holds only the lines that fit
                text_svg(o, it, x0, y + kBaseline * h, line);
                y += h;
            }
            break;
        }
        // SVG has no single-pixel element, so a 1 by 1 rectangle stands in. Its colour is the
        // item's text colour, not the pen's.
        case HudItem::kPixel:
            o << "<rect x=\"" << p[0][0] << "\" y=\"" << p[0][1] << "\" width=\"1\" height=\"1\" fill=\""
              << bgr_to_css(it.text_colour) << "\"/>\n";
            break;
        case HudItem::kLine:
            o << "<line x1=\"" << p[0][0] << "\" y1=\"" << p[0][1] << "\" x2=\"" << p[1][0] << "\" y2=\"" << p[1][1] << '"'
              << paint(it, false) << "/>\n";
            break;
        case HudItem::kRectangle:
            o << "<rect x=\"" << std::min(p[0][0], p[1][0]) << "\" y=\"" << std::min(p[0][1], p[1][1]) << "\" width=\""
              << std::abs(p[1][0] - p[0][0]) << "\" height=\"" << std::abs(p[1][1] - p[0][1]) << '"' << paint(it, true)
              << "/>\n";
            break;
        case HudItem::kEllipse:
            // The points are opposite corners of the bounding box: (10,20) and (50,40) give centre
            // (30,30) and radii 20 and 10. Dividing by 2.0 keeps the half pixels of odd sizes.
            o << "<ellipse cx=\"" << num((p[0][0] + p[1][0]) / 2.0) << "\" cy=\"" << num((p[0][1] + p[1][1]) / 2.0)
              << "\" rx=\"" << num(std::abs(p[1][0] - p[0][0]) / 2.0) << "\" ry=\""
              << num(std::abs(p[1][1] - p[0][1]) / 2.0) << '"' << paint(it, true) << "/>\n";
            break;
        case HudItem::kPolygon:
        case HudItem::kPolyline: {
            // The two kinds differ only in the element's name and in whether the brush may fill
            // them.
            const bool closed = it.kind == HudItem::kPolygon;
            o << '<' << (closed ? "polygon" : "polyline") << " points=\"";
            for (std::size_t i = 0; i < p.size(); ++i) o << (i ? " " : "") << p[i][0] << ',' << p[i][1];
            o << '"' << paint(it, closed) << "/>\n";
            break;
        }
    }
}

}  // namespace

double hud_font_px(int H) { return fleet::hud_font_height(H); }
// Notes scale with the screen from 16 px at a height of 768, in whole pixels and not below 8. H =
// 720 gives 15 at size 1; a size of 0 or less counts as 1.
double note_font_px(int H, double size) {
    return std::max(8.0, std::round(H * 16.0 / 768.0 * (size > 0 ? size : 1.0)));
}

std::string hud_svg(const HudScene& scene) {
    // A size below 1 is raised to 1, so the picture has a real area whatever the scene holds.
    const int W = std::max(1, scene.W), H = std::max(1, scene.H);
    const double f = hud_font_px(H);
    std::ostringstream o;
    o << svg_open(W, H, scene.title, kHudBackground);
    // The group carries the font that plain text inherits. xml:space keeps runs of blanks, which
    // would otherwise collapse and shift text laid out in columns.
    o << "<g font-family=\"DejaVu Sans Mono, monospace\" font-size=\"" << num(f) << "\" xml:space=\"preserve\">\n";
    // Either the lines or the items are written, not both: the items are everything drawn, so text
    // would appear twice.
    if (scene.items.empty()) {
        for (const HudText& t : scene.lines) {
            // The sketchpad puts a line's top left corner at (x, y); SVG wants the baseline.
            o << "<text x=\"" << t.x << "\" y=\"" << num(t.y + kBaseline * f) << "\" fill=\"" << bgr_to_css(t.colour)
              << "\">" << xml_escape(cp1252_to_utf8(t.text)) << "</text>\n";
        }
    } else {
        for (const HudItem& it : scene.items) item_svg(o, it, H);
    }
    o << "</g>\n";
    int id = 0;
    for (const HudNote& n : scene.notes) {
        // Note corners are fractions in either order: 0.75 and 0.25 on a screen 1280 wide give 320
        // to 960.
        const double x1 = std::min(n.x1, n.x2) * W, x2 = std::max(n.x1, n.x2) * W;
        const double y1 = std::min(n.y1, n.y2) * H, y2 = std::max(n.y1, n.y2) * H;
        const double fs = note_font_px(H, n.size);
        const std::string col = css_rgb(n.r, n.g, n.b);
        // The text refers to its clip path by this id, so each note needs its own within the
        // document.
        const std::string clip = "note" + std::to_string(id++);
        o << "<clipPath id=\"" << clip << "\"><rect x=\"" << num(x1) << "\" y=\"" << num(y1) << "\" width=\""
          << num(x2 - x1) << "\" height=\"" << num(y2 - y1) << "\"/></clipPath>\n";
        o << "<rect x=\"" << num(x1) << "\" y=\"" << num(y1) << "\" width=\"" << num(x2 - x1) << "\" height=\""
          << num(y2 - y1) << "\" fill=\"none\" stroke=\"" << col
          << "\" stroke-opacity=\"0.35\" stroke-dasharray=\"4 3\"/>\n";
        std::vector<std::string> lines;
        // Leaves 3 px on either side and takes a glyph as 0.6 of the font size wide: 320 px at
        // size 15 gives 314 / 9, so 34 glyphs. The floor of 1 comes before the cast because a note
        // narrower than 6 px would give a negative number, which size_t cannot hold.
        const size_t width = static_cast<size_t>(std::max(1.0, (x2 - x1 - 6) / (0.6 * fs)));
        for (const std::string& para : split_lines(n.text)) wrap(para, width, lines);
        o << "<text clip-path=\"url(#" << clip << ")\" font-family=\"DejaVu Sans, sans-serif\" font-size=\"" << num(fs)
          << "\" fill=\"" << col << "\">";
        // At size 15 the first baseline lies 15.75 px below the note's top and each further one 18
        // px lower. Lines past the bottom are still written; the clip path hides them.
        double y = y1 + 3 + 0.85 * fs;
        for (const std::string& l : lines) {
            // Only escaped, not converted: a note's text is UTF-8 already, unlike that of HUD
            // lines and items.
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
    // The drawing comes before the question for its items, so that lines and items describe the
    // same picture.
    s.lines = fleet::draw_hud(W, H);
    s.items = fleet::last_hud_items();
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

// The folder is made first, then the scene is taken, shown to the observer and written. A failure
// returns early with "" and leaves count_ as it was.
std::string HudShots::shoot(const std::string& name, int W, int H, std::string* error) {
    if (!make_folders(folder_)) {
        if (error) *error = "cannot create folder " + folder_;
        return "";
    }
    char def[32];
    // The number counts pictures written under any name: after one named "start", the next unnamed
    // one is hud_001.
    std::snprintf(def, sizeof def, "hud_%03d", count_);
    std::string file = name.empty() ? std::string(def) : name;
    // Separators and colons become underscores, so the name stays a single file in the folder:
    // "a/b" is written as a_b.svg.
    for (char& c : file)
        if (c == '/' || c == '\\' || c == ':') c = '_';
    const std::string path = (std::filesystem::path(folder_) / (file + ".svg")).string();
    std::string focus = "no focus vessel";
    if (Vessel* v = fleet::vessel(fleet::focus())) focus = v->name + " (" + v->classname + ")";
    char when[64];
    std::snprintf(when, sizeof when, " at t = %.2f s, %dx%d", fleet::simtime(), W, H);
    const HudScene scene = hud_scene_now(W, H, "HUD of " + focus + when);
    // The observer runs before the file is written, so it hears of a picture even when the write
    // then fails.
    if (observer_) observer_(file, scene);
    const std::string svg = hud_svg(scene);
    if (!fleet::write_file(path, svg, error)) return "";
    // Counted only after a successful write, so a failed unnamed picture leaves its number to the
    // next one.
    ++count_;
    return path;
}

bool make_folders(const std::string& folder) {
    if (folder.empty()) return true;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The answer comes from looking at the folder, because create_directories also returns false
    // when the folder already exists.
    return std::filesystem::is_directory(folder, ec);
}

}  // namespace fleet::script
