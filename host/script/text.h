// Text helpers shared by the scripting engine and the pictures: the HUD hands us Windows-1252
// bytes, Lua scripts and SVG files want UTF-8.
#ifndef FLEET_SCRIPT_TEXT_H
#define FLEET_SCRIPT_TEXT_H

#include <string>

namespace fleet::script {

// Windows-1252 bytes to UTF-8. The five bytes the code page leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) become U+FFFD.
std::string cp1252_to_utf8(const std::string& bytes);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool valid_utf8(const std::string& bytes);

// Text of unknown encoding (vessel and class names, messages, script text) as UTF-8: text that
// is valid UTF-8 stays as it is, anything else is read as Windows-1252, as the HUD's text is.
std::string to_utf8(const std::string& bytes);

// Text made safe for XML character data and attribute values: markup characters are escaped,
// control characters that XML 1.0 forbids and bytes that are not UTF-8 become U+FFFD.
std::string xml_escape(const std::string& utf8);

// A JSON string literal (quotes included) of the text, safe inside an HTML <script> element:
// "<" is written as \u003c, so no "</script>" can end the element early.
std::string json_string(const std::string& utf8);

// The text without the blanks (space, tab, CR, LF) at either end.
std::string trim(const std::string& s);

// A number for a picture, with at most `decimals` decimals and no trailing zeros ("12.5", "3",
// never "-0"); 0 for what is not a finite number.
std::string short_number(double v, int decimals);
// The same characters appended to `o` for a finite number (the characters "%.*f" writes, then
// the trailing zeros and a zero's sign left out), with `decimals` from 0 to kMaxShortDecimals;
// nothing for what is not a finite number.
constexpr int kMaxShortDecimals = 12;
void append_short_number(std::string& o, double v, int decimals);

// "#rrggbb" for a colour laid out as the HUD has it, 0x00BBGGRR.
std::string bgr_to_css(unsigned long bgr);

}  // namespace fleet::script

#endif  // FLEET_SCRIPT_TEXT_H
