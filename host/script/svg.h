// What the SVG pictures (HUD, timeline, scene) share: the start of a picture, their font, and
// text as they write it and measure it.
#ifndef FLEET_SCRIPT_SVG_H
#define FLEET_SCRIPT_SVG_H

#include <cstddef>
#include <string>

namespace fleet::script {

// The font of the timeline and the scene.
constexpr const char* kPictureFont = "DejaVu Sans, sans-serif";

// The start of an SVG picture of width × height: the XML declaration, the <svg> element (with a
// font-family when one is given), the title when there is one, and a background rectangle.
std::string svg_open(int width, int height, const std::string& title, const char* background,
                     const char* font_family = nullptr);

// Text as the pictures write it: UTF-8 whatever it came as, escaped for XML.
std::string svg_text(const std::string& s);
// Number of UTF-8 code points.
size_t glyphs(const std::string& s);
// Width of a text in pixels, near enough for DejaVu Sans (a little wide, so labels keep apart).
double text_px(const std::string& s, double font_px);
// The first `n` glyphs of a text, with an ellipsis when it was longer.
std::string shorten(const std::string& s, size_t n);

}  // namespace fleet::script

#endif  // FLEET_SCRIPT_SVG_H
