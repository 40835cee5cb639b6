// The sketchpad's base class (which draws nothing, as the simulator's does), and the fonts, pens
// and brushes modules draw with. The HUD's own sketchpad, which records, is the driver's.
#include "api/self.h"

#include <algorithm>

#include "world/fonts.h"

namespace oapi {

// Provides a drawing surface whose calls do nothing, and the factories for fonts, pens and
// brushes. The base methods return null, zero or false, so a derived class needs to override only
// what it supports. The factories put each tool into a list held by the world and hand out a plain
// pointer, which stays good until the matching release call erases the tool.
Sketchpad::Sketchpad(SURFHANDLE s) : surf(s) {}
Sketchpad::~Sketchpad() = default;
Font* Sketchpad::SetFont(Font*) const { return nullptr; }
Pen* Sketchpad::SetPen(Pen*) const { return nullptr; }
Brush* Sketchpad::SetBrush(Brush*) const { return nullptr; }
void Sketchpad::SetTextAlign(TAlign_horizontal, TAlign_vertical) {}
DWORD Sketchpad::SetTextColor(DWORD) { return 0; }
DWORD Sketchpad::SetBackgroundColor(DWORD) { return 0; }
void Sketchpad::SetBackgroundMode(BkgMode) {}
DWORD Sketchpad::GetCharSize() { return 0; }
DWORD Sketchpad::GetTextWidth(const char*, int) { return 0; }
void Sketchpad::SetOrigin(int, int) {}
void Sketchpad::GetOrigin(int* x, int* y) const {
    // Either pointer may be null. A given one is set to 0, so the caller does not read an unset
    // variable.
    if (x) *x = 0;
    if (y) *y = 0;
}
bool Sketchpad::Text(int, int, const char*, int) { return false; }
bool Sketchpad::TextBox(int, int, int, int, const char*, int) { return false; }
void Sketchpad::Pixel(int, int, DWORD) {}
void Sketchpad::MoveTo(int, int) {}
void Sketchpad::LineTo(int, int) {}
void Sketchpad::Line(int, int, int, int) {}
void Sketchpad::Rectangle(int, int, int, int) {}
void Sketchpad::Ellipse(int, int, int, int) {}
void Sketchpad::Polygon(const IVECTOR2*, int) {}
void Sketchpad::Polyline(const IVECTOR2*, int) {}
void Sketchpad::PolyPolygon(const IVECTOR2*, const int*, const int) {}
void Sketchpad::PolyPolyline(const IVECTOR2*, const int*, const int) {}
HDC Sketchpad::GetDC() { return nullptr; }

}  // namespace oapi

namespace {

constexpr int kMaxPenStyle = 2;   // 0 invisible, 1 solid, 2 dashed

// Erases the tool that p points to from its owning list. T is the stored type and U the interface
// type handed to modules, so the stored pointer is converted to U before comparing. Null or a
// pointer not in the list matches nothing and changes nothing.
template <class T, class U>
void Release(std::vector<std::unique_ptr<T>>& all, const U* p) {
    auto it = std::find_if(all.begin(), all.end(), [p](const auto& t) { return static_cast<const U*>(t.get()) == p; });
    if (it != all.end()) all.erase(it);
}

}  // namespace

oapi::Font* oapiCreateFont(int height, bool prop, const char* face, FontStyle style) {
    return oapiCreateFont(height, prop, face, style, 0);
}

// A font is at least one pixel high; a face name is kept as given (the host's metric knows
// only fixed and proportional).
oapi::Font* oapiCreateFont(int height, bool prop, const char* face, FontStyle style, int orientation) {
    HudFont f;
    // A negative height counts by its size: -12 gives 12, and 0 is raised to 1.
    f.height = std::max(1, std::abs(height));
    f.prop = prop;
    f.face = face ? face : "";
    // Only the bold, italic and underline bits are kept; other bits in style are dropped.
    f.style = static_cast<int>(style) & (FONT_BOLD | FONT_ITALIC | FONT_UNDERLINE);
    f.orientation = orientation;
    auto& fonts = W().tools.fonts;
    fonts.push_back(std::make_unique<HostFont>(f));
    return fonts.back().get();
}

void oapiReleaseFont(oapi::Font* font) { Release(W().tools.fonts, font); }

oapi::Pen* oapiCreatePen(int style, int width, DWORD col) {
    auto& pens = W().tools.pens;
    // Out-of-range input is pulled to the nearest valid value: style 7 becomes 2, style -1 becomes
    // 0, and a width of 0 becomes 1.
    pens.push_back(std::make_unique<HostPen>(std::clamp(style, 0, kMaxPenStyle), std::max(1, width), col));
    return pens.back().get();
}

void oapiReleasePen(oapi::Pen* pen) { Release(W().tools.pens, pen); }

oapi::Brush* oapiCreateBrush(DWORD col) {
    auto& brushes = W().tools.brushes;
    brushes.push_back(std::make_unique<HostBrush>(col));
    return brushes.back().get();
}

void oapiReleaseBrush(oapi::Brush* brush) { Release(W().tools.brushes, brush); }
