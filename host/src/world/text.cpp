// Warnings, the event log, and the word and number parsing of cfg and scenario lines.
#include "world/text.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "world/world.h"

namespace fleet {
namespace detail {

std::string Printable(const std::string& text, std::size_t max_bytes) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (out.size() >= max_bytes) {
            out += "... (" + std::to_string(text.size() - i) + " more bytes)";
            break;
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Past the cap, one line per key tells how many more there were; it is kept up to date as they
// come, so that a key no read ever ends (a class, a vessel) still shows its count.
void Warn(const std::string& file, int line, const std::string& text) {
    World& w = W();
    World::WarningCount& c = w.warnings_by_file[file];
    if (++c.n <= kMaxWarningsPerFile) {
        w.warnings.push_back({Printable(file), line, Printable(text)});
        return;
    }
    std::string more = std::to_string(c.n - kMaxWarningsPerFile) + " more warnings about this file not shown";
    if (c.more < w.warnings.size() && w.warnings[c.more].line == 0) {
        w.warnings[c.more].text = std::move(more);
        return;
    }
    c.more = w.warnings.size();
    w.warnings.push_back({Printable(file), 0, std::move(more)});
}

void BeginWarnings(const std::string& file) { W().warnings_by_file.erase(file); }

void EndWarnings(const std::string& file) { W().warnings_by_file.erase(file); }

void Log(Event::Kind kind, const std::string& text) { W().events.push_back({kind, W().simt, text}); }

std::string Trim(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    std::size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

std::string StripComment(const std::string& s) {
    std::size_t c = s.find(';');
    return c == std::string::npos ? s : s.substr(0, c);
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}


std::string FirstWord(const std::string& s, std::string* rest) {
    std::size_t e = s.find_first_of(" \t");
    if (rest) *rest = e == std::string::npos ? "" : Trim(s.substr(e));
    return s.substr(0, e);
}

bool ParseDoubles(const std::string& text, double* out, int n) {
    std::istringstream in(text);
    for (int i = 0; i < n; ++i) {
        std::string w;
        if (!(in >> w)) return false;
        char* end = nullptr;
        out[i] = std::strtod(w.c_str(), &end);
        if (end == w.c_str() || *end != '\0' || !std::isfinite(out[i])) return false;
    }
    return true;
}

// How many blank-separated words a text holds: a value list with more than its reader takes is
// used as far as it goes and warned about.
std::size_t CountWords(const std::string& text) {
    std::istringstream in(text);
    std::string w;
    std::size_t n = 0;
    while (in >> w) ++n;
    return n;
}


void AppendF(std::string& out, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    if (n > 0) {
        std::string buf(static_cast<std::size_t>(n) + 1, '\0');
        std::vsnprintf(&buf[0], buf.size(), fmt, ap2);
        buf.resize(static_cast<std::size_t>(n));
        out += buf;
    }
    va_end(ap2);
}


void NoteDebugString() {
    World& w = W();
    w.debug_string.back() = '\0';   // a module may have filled the whole buffer
    const char* now = w.debug_string.data();
    if (w.debug_shown == now) return;
    w.debug_shown = now;
    Log(Event::kLog, w.debug_shown.empty() ? std::string("debug string cleared") : "debug string: " + Printable(w.debug_shown));
}

}  // namespace detail
}  // namespace fleet
