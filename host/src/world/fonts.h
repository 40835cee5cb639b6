// The host's fonts, pens and brushes, and the HUD's font metric. A module holds them as the
// simulator's oapi::Font, oapi::Pen and oapi::Brush; the world keeps every one made until it is
// released, so a sketchpad can tell a live one from a released or foreign pointer.
#ifndef FLEET_HOST_WORLD_FONTS_H
#define FLEET_HOST_WORLD_FONTS_H

#include <memory>
#include <vector>

#include "fleet/model.h"

namespace fleet {
namespace detail {

class HostFont : public oapi::Font {
public:
    explicit HostFont(const HudFont& f)
        : oapi::Font(f.height, f.prop, f.face.c_str(), static_cast<Style>(f.style), f.orientation), font(f) {}
    ~HostFont() override = default;
    HudFont font;
};

class HostPen : public oapi::Pen {
public:
    HostPen(int s, int w, DWORD c) : oapi::Pen(s, w, c), style(s), width(w), colour(c) {}
    ~HostPen() override = default;
    int style, width;
    DWORD colour;
};

class HostBrush : public oapi::Brush {
public:
    explicit HostBrush(DWORD c) : oapi::Brush(c), colour(c) {}
    ~HostBrush() override = default;
    DWORD colour;
};

struct DrawingTools {
    std::vector<std::unique_ptr<HostFont>> fonts;
    std::vector<std::unique_ptr<HostPen>> pens;
    std::vector<std::unique_ptr<HostBrush>> brushes;
};

// The live tool behind a pointer a module hands back, or null (released, foreign or null).
HostFont* LiveFont(const oapi::Font* f);
HostPen* LivePen(const oapi::Pen* p);
HostBrush* LiveBrush(const oapi::Brush* b);

// The metric: the sketchpad's own font on a HUD H pixels high, a string's width, and the mean
// character width (GetCharSize's).
int DefaultFontHeight(int H);
int TextWidth(const HudFont& font, const char* str, std::size_t len);
int MeanCharWidth(const HudFont& font);

}  // namespace detail
}  // namespace fleet

#endif  // FLEET_HOST_WORLD_FONTS_H
