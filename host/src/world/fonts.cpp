// The host's drawing tools and its font metric.
#include "world/fonts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "world/world.h"

namespace fleet {
namespace detail {

namespace {

// The sketchpad's own font: 14 pixels on a HUD 768 high, in proportion, never under 10.
constexpr double kDefaultFontPerHeight = 14.0 / 768.0;
constexpr int kMinDefaultFont = 10;
// Every character of a fixed font is this fraction of its height wide (a monospaced face such
// as DejaVu Sans Mono draws 0.602).
constexpr double kFixedAdvance = 0.6;
// A proportional font: widths as fractions of the height, by kind of character.
constexpr double kPropNarrow = 0.28;   // i j l . , : ; ' ! | `
constexpr double kPropThin = 0.36;     // f t r I ( ) [ ] space - "
constexpr double kPropWide = 0.86;     // m w M W
constexpr double kPropCapital = 0.68;  // other capitals
constexpr double kPropDigit = 0.56;
constexpr double kPropOther = 0.53;    // other small letters and signs
constexpr double kPropMean = 0.53;

double PropAdvance(unsigned char c) {
    static const char* const narrow = "ijl.,:;'!|`";
    static const char* const thin = "ftrI()[] -\"";
    if (c && std::strchr(narrow, c)) return kPropNarrow;
    if (c && std::strchr(thin, c)) return kPropThin;
    if (c == 'm' || c == 'w' || c == 'M' || c == 'W') return kPropWide;
    if (c >= 'A' && c <= 'Z') return kPropCapital;
    if (c >= '0' && c <= '9') return kPropDigit;
    return kPropOther;
}

template <class T, class U>
T* Find(const std::vector<std::unique_ptr<T>>& all, const U* p) {
    if (!p) return nullptr;
    for (const auto& t : all)
        if (static_cast<const U*>(t.get()) == p) return t.get();
    return nullptr;
}

}  // namespace

HostFont* LiveFont(const oapi::Font* f) { return Find(W().tools.fonts, f); }
HostPen* LivePen(const oapi::Pen* p) { return Find(W().tools.pens, p); }
HostBrush* LiveBrush(const oapi::Brush* b) { return Find(W().tools.brushes, b); }

int DefaultFontHeight(int H) {
    return std::max(kMinDefaultFont, static_cast<int>(std::lround(H * kDefaultFontPerHeight)));
}

int TextWidth(const HudFont& font, const char* str, std::size_t len) {
    if (!str) return 0;
    double w = 0;
    for (std::size_t i = 0; i < len && str[i]; ++i)
        w += font.prop ? PropAdvance(static_cast<unsigned char>(str[i])) : kFixedAdvance;
    return static_cast<int>(std::lround(w * font.height));
}

int MeanCharWidth(const HudFont& font) {
    return static_cast<int>(std::lround((font.prop ? kPropMean : kFixedAdvance) * font.height));
}

}  // namespace detail
}  // namespace fleet
