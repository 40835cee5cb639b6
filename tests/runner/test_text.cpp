// Text conversions for the pictures and the scripts: HUD bytes are Windows-1252, colours BGR.
#include <gtest/gtest.h>

#include "text.h"

using fleet::script::bgr_to_css;
using fleet::script::cp1252_to_utf8;
using fleet::script::xml_escape;

TEST(Text, Windows1252BecomesUtf8) {
    const std::string bad = "\xEF\xBF\xBD";
    struct Case {
        std::string in, out;
    } cases[] = {
        {"[M] = Enter Spread Angle 20.0\xB0", "[M] = Enter Spread Angle 20.0\xC2\xB0"},
        {"\x80 \x85 \x99", "\xE2\x82\xAC \xE2\x80\xA6 \xE2\x84\xA2"},   // euro, ellipsis, trade mark
        {"\x8A\x9F", "\xC5\xA0\xC5\xB8"},                                // S caron, Y diaeresis
        {"\xA0\xE9\xFF", "\xC2\xA0\xC3\xA9\xC3\xBF"},                    // Latin-1 range
        {"\x81\x8D\x8F\x90\x9D", bad + bad + bad + bad + bad},           // undefined in the code page
        {"[B] = Spotlight On/Off", "[B] = Spotlight On/Off"},
    };
    for (const Case& c : cases) EXPECT_EQ(cp1252_to_utf8(c.in), c.out) << c.in;
}

TEST(Text, XmlEscapingKeepsMarkupOutAndDropsForbiddenControls) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a < b && c > d", "a &lt; b &amp;&amp; c &gt; d"},
        {"say \"hi\" 'x'", "say &quot;hi&quot; &apos;x&apos;"},
        {"bell\x07!", "bell\xEF\xBF\xBD!"},
        {"tab\tand\nnewline", "tab\tand\nnewline"},
        {"20.0\xC2\xB0", "20.0\xC2\xB0"},
    };
    for (const Case& c : cases) EXPECT_EQ(xml_escape(c.in), c.out) << c.in;
}

TEST(Text, HudColoursAreBlueGreenRed) {
    EXPECT_EQ(bgr_to_css(0x66FF66), "#66ff66");   // key help green
    EXPECT_EQ(bgr_to_css(0x66FFFF), "#ffff66");   // highlight yellow
    EXPECT_EQ(bgr_to_css(0x0000FF), "#ff0000");
    EXPECT_EQ(bgr_to_css(0xFF0000), "#0000ff");
}
