/*
 * Builds the disk and process surroundings the runner's tests work in, and measures the pictures
 * that come out. A root folder is made and filled by the constructor and removed by the
 * destructor, so paths taken from it are good only while the object lives. Programs are run
 * through the system shell, with their result reduced to an exit status or a bool. Pictures go
 * from SVG to a PNG file, then to RGBA bytes in memory, where pixels are counted by colour.
 */
#include "runner_util.h"

#ifdef _WIN32
#include <process.h>
#else
#include <png.h>
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

TempRoot::TempRoot() {
#ifdef _WIN32
    // No mkdtemp here: a name made of the process id and a serial, taken by whoever creates it.
    static unsigned serial = 0;
    // create_directory is true only when this call made the folder, so a name already taken moves
    // on to the next serial instead of being shared.
    for (int tries = 0; tries < 1000 && path_.empty(); ++tries) {
        fs::path p = fs::temp_directory_path() /
                     ("fleet-runner-" + std::to_string(_getpid()) + "-" + std::to_string(++serial));
        std::error_code ec;
        if (fs::create_directory(p, ec)) path_ = p.string();
    }
#else
    std::string tmpl = (fs::temp_directory_path() / "fleet-runner-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs a writable copy ending in a null.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) path_ = buf.data();
#endif
    fs::create_directories(path_ + "/Config/Vessels");
    fs::create_directories(path_ + "/Scenarios");
    fs::create_directories(path_ + "/Script");
    write("Config/Vessels/box.cfg", kBoxCfg);
}

TempRoot::~TempRoot() {
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
}

std::string TempRoot::write(const std::string& relative, const std::string& text) const {
    fs::path p = fs::path(path_) / relative;
    fs::create_directories(p.parent_path());
    // Binary mode keeps "\n" as one byte on every platform. The unnamed stream closes at the end
    // of the statement, so the text is flushed before the path is returned.
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
}

bool TempRoot::exists(const std::string& relative) const { return fs::exists(fs::path(path_) / relative); }

// A file that cannot be opened reads as an empty string; exists() tells the two apart.
std::string TempRoot::read(const std::string& relative) const {
    std::ifstream in(fs::path(path_) / relative, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const char* const kBoxCfg =
    "; a plain test item\n"
    "Size = 1\n"
    "Mass = 100\n"
    "MaxFuel = 50\n"
    "BEGIN_ATTACHMENT\n"
    "P 0 0 -0.5   0 0 -1   0 1 0   BX\n"
    "C 0 0.5 0    0 1 0    0 0 1   HOLD\n"
    "END_ATTACHMENT\n"
    "BEGIN_DOCKLIST\n"
    "0 0 1   0 0 1   0 1 0\n"
    "END_DOCKLIST\n";

std::string box_scenario(const std::string& script) {
    std::string s =
        "BEGIN_DESC\nOne box.\nEND_DESC\n\n"
        "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 51544.5\n";
    if (!script.empty()) s += "  Script " + script + "\n";
    s +=
        "END_ENVIRONMENT\n\n"
        "BEGIN_FOCUS\n  Ship BOX\nEND_FOCUS\n\n"
        "BEGIN_SHIPS\n"
        "BOX:box\n"
        "  STATUS Orbiting Earth\n"
        "  RPOS 7000000 0 0\n"
        "  RVEL 0 0 100\n"
        "  AROT 0 0 0\n"
        "END\n"
        "END_SHIPS\n";
    return s;
}

#ifdef _WIN32
// std::system runs cmd.exe, which quotes with double quotes only: the arguments' shell quotes
// become those. The program is named with its drive, since cd /d may change the drive.
int run_fleet(const std::string& args, const std::string& cwd) {
    std::string quoted = args;
    std::replace(quoted.begin(), quoted.end(), '\'', '"');
    // Made absolute before the command's cd, after which a relative path would be looked up from
    // cwd.
    const std::string bin = fs::absolute(FLEET_BIN).make_preferred().string();
    const std::string cmd = "cd /d \"" + cwd + "\" && \"" + bin + "\" " + quoted + " >fleet.out 2>fleet.err";
    return std::system(cmd.c_str());
}
#else
int run_fleet(const std::string& args, const std::string& cwd) {
    const std::string cmd = "cd '" + cwd + "' && '" FLEET_BIN "' " + args + " >fleet.out 2>fleet.err";
    int status = std::system(cmd.c_str());
    // system() gives a wait status, not an exit code: -1 stands for no child or one that did not
    // exit normally. A failed cd skips the program and yields the shell's own non-zero status.
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}
#endif

void Image::at(int x, int y, int rgb[3]) const {
    // Four bytes a pixel, alpha left out: with w = 10, (3, 2) starts at byte (2 * 10 + 3) * 4 =
    // 92. There is no bounds check; count() clips before calling.
    const std::uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
    rgb[0] = p[0];
    rgb[1] = p[1];
    rgb[2] = p[2];
}

#ifdef _WIN32
// rsvg-convert and libpng are tools of the Linux build: pictures are rendered and read there
// (the tests that need them skip on Windows, FLEET_NEEDS_SVG_RENDERER).
Image load_png(const std::string&) { return Image(); }

bool render_svg(const std::string&, const std::string&) { return false; }
#else
Image load_png(const std::string& path) {
    Image img;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return img;
    // Set between the two libpng calls: it selects the conversion to 8-bit RGBA, and
    // PNG_IMAGE_SIZE depends on it (3 x 2 pixels need 24 bytes).
    png.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> px(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, px.data(), 0, nullptr)) {
        png_image_free(&png);
        return img;
    }
    // Filled in only after a full read, so ok() is false for every failure above.
    img.w = static_cast<int>(png.width);
    img.h = static_cast<int>(png.height);
    img.px = std::move(px);
    return img;
}

bool render_svg(const std::string& svg, const std::string& png) {
    const std::string cmd = "'" RSVG_CONVERT "' -o '" + png + "' '" + svg + "' 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
}
#endif

namespace {
template <class Pred>
int count(const Image& img, int x0, int y0, int x1, int y1, Pred pred) {
    // With w = 10, a box from x = -5 to 4 becomes 0 to 4, four columns. A box wholly outside, or
    // an image that failed to load, counts 0.
    x0 = std::max(0, x0);
    y0 = std::max(0, y0);
    x1 = std::min(img.w, x1);
    y1 = std::min(img.h, y1);
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            int c[3];
            img.at(x, y, c);
            if (pred(c)) ++n;
        }
    return n;
}
// The tolerance is inclusive and per channel: with tol 10, 200 matches 210 but not 211.
bool close(const int a[3], const int b[3], int tol) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tol) return false;
    return true;
}
}  // namespace

int count_colour(const Image& img, int x0, int y0, int x1, int y1, const int rgb[3], int tol) {
    return count(img, x0, y0, x1, y1, [&](const int c[3]) { return close(c, rgb, tol); });
}

// The exact complement of count_colour: for the same arguments the two add up to the clipped box's
// area.
int count_other(const Image& img, int x0, int y0, int x1, int y1, const int rgb[3], int tol) {
    return count(img, x0, y0, x1, y1, [&](const int c[3]) { return !close(c, rgb, tol); });
}
