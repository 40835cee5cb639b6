// What the SVG pictures share: the start of a picture, and text as they write and measure it.
#include "svg.h"

#include <sstream>

#include "text.h"

namespace fleet::script {

// The svg element is left open, so the caller adds the content and the closing tag. Only the title
// is escaped; background and font_family go in as given.
std::string svg_open(int width, int height, const std::string& title, const char* background,
                     const char* font_family) {
    std::ostringstream o;
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
      << "\" viewBox=\"0 0 " << width << ' ' << height << '"';
    if (font_family) o << " font-family=\"" << font_family << '"';
    o << ">\n";
    if (!title.empty()) o << "<title>" << svg_text(title) << "</title>\n";
    o << "<rect x=\"0\" y=\"0\" width=\"" << width << "\" height=\"" << height << "\" fill=\"" << background
      << "\"/>\n";
    return o.str();
}

// Conversion comes first, because xml_escape would turn stray Windows-1252 bytes into U+FFFD.
std::string svg_text(const std::string& s) { return xml_escape(to_utf8(s)); }

size_t glyphs(const std::string& s) {
    size_t n = 0;
    // Continuation bytes (10xxxxxx) are skipped, so "é", bytes C3 A9, counts once.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

double text_px(const std::string& s, double font_px) { return 0.62 * font_px * static_cast<double>(glyphs(s)); }

std::string shorten(const std::string& s, size_t n) {
    if (glyphs(s) <= n) return s;
    std::string out;
    size_t g = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        // The ellipsis takes one of the n places: "abcdef" with n = 4 gives "abc…". Only lead
        // bytes advance g, so the cut never splits a character.
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && ++g > n - 1) break;
        out += s[i];
    }
    return out + "\xE2\x80\xA6";
}

}  // namespace fleet::script
