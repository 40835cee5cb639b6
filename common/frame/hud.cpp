/*
 * Scales row coefficients by the window height into pixel positions, and draws printf-style text
 * there through the Sketchpad given at construction.
 */
#include "frame/hud.h"
#include "frame/angles.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace frame {

HudLayout::HudLayout(const HUDPAINTSPEC* hps, oapi::Sketchpad* skp) : skp_(skp), s_(0), x_(10), dy_(0) {
    const int W = hps->W;
    const int H = hps->H;
    s_ = H * kHudScale;
    int dx = 0;
    if (W != 0 && static_cast<double>(H) / static_cast<double>(W) < kWideRatio) {
        // The integer division comes first, so the shift moves in steps of 10: 1920x1080 gives 10
        // * 30 = 300, so x_ is 310 and dy_ is -123.
        dx = 10 * ((16 * W) / 1024);
        dy_ = TruncInt(-88 * s_);
    }
    x_ = 10 + dx;
}

int HudLayout::Y(int row) const { return dy_ + TruncInt(row * s_); }

namespace {
void Draw(oapi::Sketchpad* skp, int x, int y, DWORD colour, const char* fmt, va_list ap) {
    char buf[kHudBufferSize];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    skp->SetTextColor(colour);
    // Measured from the buffer because vsnprintf returns the uncut length, which for long text
    // exceeds what buf holds.
    skp->Text(x, y, buf, static_cast<int>(std::strlen(buf)));
}
}  // namespace

void HudLayout::Line(int row, const char* fmt, ...) const {
    va_list ap;
    va_start(ap, fmt);
    Draw(skp_, x_, Y(row), kHudGreen, fmt, ap);
    va_end(ap);
}

void HudLayout::LineColour(int row, DWORD colour, const char* fmt, ...) const {
    va_list ap;
    va_start(ap, fmt);
    Draw(skp_, x_, Y(row), colour, fmt, ap);
    va_end(ap);
}

}  // namespace frame
