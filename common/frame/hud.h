// The key-help overlay layout shared by every vessel class.
#ifndef FRAME_HUD_H
#define FRAME_HUD_H

#include "Orbitersdk.h"

// HUD lines are formatted by the C++ library's C99 vsnprintf, also under MinGW. The format is
// checked by the compilers that take GNU attributes; MSVC has none and checks nothing.
#if defined(__MINGW32__)
#define FRAME_PRINTF(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#elif defined(__GNUC__) || defined(__clang__)
#define FRAME_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define FRAME_PRINTF(fmt, args)
#endif

namespace frame {

constexpr DWORD kHudGreen = 0x66FF66;    // default: key help
constexpr DWORD kHudYellow = 0x66FFFF;   // highlight: read-outs, a function that is on
constexpr double kHudScale = 0.00130208; // slightly less than 1/768
constexpr double kWideRatio = 0.7284;    // H/W below this counts as a wide screen
constexpr int kHudBufferSize = 256;

// Places lines on the HUD: x = 10 + dx, y = dy + trunc(k * s) for a line's row coefficient k.
class HudLayout {
public:
    HudLayout(const HUDPAINTSPEC* hps, oapi::Sketchpad* skp);

    int X() const { return x_; }
    int Y(int row) const;

    // Sets the colour, formats the text into the 256-byte buffer (cut to fit) and draws it.
    void Line(int row, const char* fmt, ...) const FRAME_PRINTF(3, 4);
    void LineColour(int row, DWORD colour, const char* fmt, ...) const FRAME_PRINTF(4, 5);

private:
    oapi::Sketchpad* skp_;
    double s_;
    int x_;
    int dy_;
};

// Switches off the host's default navigation-mode and RCS-mode indicators.
inline void HideDefaultHudDisplays() {
    oapiSetDefNavDisplay(0);
    oapiSetDefRCSDisplay(0);
}

}  // namespace frame

#endif  // FRAME_HUD_H
