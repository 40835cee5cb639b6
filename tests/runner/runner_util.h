// Helpers for the runner's tests: a throw-away host root, running the fleet program, and
// reading the PNG files that rsvg-convert makes of our pictures.
#ifndef FLEET_TESTS_RUNNER_UTIL_H
#define FLEET_TESTS_RUNNER_UTIL_H

#include <cstdint>
#include <string>
#include <vector>

// A fresh folder laid out as a host root (Config/Vessels, Scenarios, Script), removed again at
// the end of the test. Modules are not copied: the classes here are defined by their cfg alone.
class TempRoot {
public:
    TempRoot();
    ~TempRoot();
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;
    const std::string& path() const { return path_; }
    // Writes a file under the root (folders made as needed) and returns its full path.
    std::string write(const std::string& relative, const std::string& text) const;
    std::string file(const std::string& relative) const { return path_ + "/" + relative; }
    bool exists(const std::string& relative) const;
    std::string read(const std::string& relative) const;

private:
    std::string path_;
};

// A cfg-only class "box": 100 kg, 50 kg of fuel, a point to a parent "BX" and a child point
// "HOLD", one docking port.
extern const char* const kBoxCfg;
// A scenario with one box named BOX at (7e6, 0, 0) moving at (0, 0, 100) m/s; `script` is its
// environment's Script line (none when empty).
std::string box_scenario(const std::string& script = "");

// Runs `fleet ARGS` in `cwd` (stdout and stderr into files there) and returns its exit status.
int run_fleet(const std::string& args, const std::string& cwd);

// An image decoded to 8-bit RGBA.
struct Image {
    int w = 0, h = 0;
    std::vector<std::uint8_t> px;   // RGBA, row by row
    bool ok() const { return w > 0 && h > 0; }
    void at(int x, int y, int rgb[3]) const;
};
Image load_png(const std::string& path);
// Renders an SVG file to PNG with rsvg-convert; false when the renderer refuses it.
bool render_svg(const std::string& svg, const std::string& png);
// At the top of a test that renders pictures: skips it where there is no renderer (Windows).
#ifdef _WIN32
#define FLEET_NEEDS_SVG_RENDERER() GTEST_SKIP() << "pictures are rendered in the Linux build"
#else
#define FLEET_NEEDS_SVG_RENDERER() static_cast<void>(0)
#endif
// Pixels in the box [x0, x1) × [y0, y1) (clipped to the image) whose colour is within `tol` of
// `rgb` on every channel.
int count_colour(const Image& img, int x0, int y0, int x1, int y1, const int rgb[3], int tol);
// Pixels in the box whose colour differs from `rgb` by more than `tol` on any channel.
int count_other(const Image& img, int x0, int y0, int x1, int y1, const int rgb[3], int tol);

#endif  // FLEET_TESTS_RUNNER_UTIL_H
