#include "frame/state.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace frame {

StateLine::StateLine(const char* tag_, std::initializer_list<StateField> fields_) : tag(tag_), fields{}, count(0) {
    for (const StateField& f : fields_) {
        if (count == kMaxStateFields) break;
        fields[count++] = f;
    }
}

namespace {

constexpr int kRealDecimals = 4;   // "%0.4f"
// Room for one value with its separator: a sign, the 309 digits of the largest double, the
// point and the decimals.
constexpr std::size_t kValueRoom = 1 + 1 + 309 + 1 + kRealDecimals;

}  // namespace

std::size_t FormatStateValues(const StateLine& line, char* buf, std::size_t size) {
    // Each value is written as printf writes "%d" and "%0.4f" (std::to_chars gives the same
    // characters, without printf's parsing of a format for every value). What does not fit
    // `size` is cut, as snprintf cuts it, and the full length is returned.
    std::size_t len = 0;
    for (std::size_t i = 0; i < line.count; ++i) {
        const StateField& f = line.fields[i];
        char piece[kValueRoom];
        char* at = piece;
        if (i) *at++ = ' ';
        const std::to_chars_result r =
            f.kind == StateField::kInt
                ? std::to_chars(at, piece + sizeof piece, *static_cast<int*>(f.value))
                : std::to_chars(at, piece + sizeof piece, *static_cast<double*>(f.value), std::chars_format::fixed,
                                kRealDecimals);
        const std::size_t n = static_cast<std::size_t>(r.ptr - piece);
        if (len + 1 < size) std::memcpy(buf + len, piece, std::min(n, size - 1 - len));
        len += n;
    }
    if (size > 0) buf[std::min(len, size - 1)] = '\0';
    return len;
}

namespace {

// One value as "%d" or "%lf" would read it (white space skipped, then the number), except that
// a value which is no finite number (nan, inf, a real that overflows) or an integer outside the
// int range is malformed: the field keeps what it held. Returns the characters used, 0 when
// the value is malformed.
std::size_t ScanValue(const StateField& f, const char* text) {
    char* end = nullptr;
    errno = 0;
    if (f.kind == StateField::kInt) {
        const long v = std::strtol(text, &end, 10);
        if (end == text || errno == ERANGE || v < INT_MIN || v > INT_MAX) return 0;
        *static_cast<int*>(f.value) = static_cast<int>(v);
    } else {
        const double v = std::strtod(text, &end);
        if (end == text || !std::isfinite(v)) return 0;
        *static_cast<double*>(f.value) = v;
    }
    return static_cast<std::size_t>(end - text);
}

}  // namespace

std::size_t ParseStateValues(const StateLine& line, const char* text) {
    std::size_t set = 0;
    for (std::size_t i = 0; i < line.count; ++i) {
        const std::size_t used = ScanValue(line.fields[i], text);
        if (used == 0) break;
        text += used;
        ++set;
    }
    return set;
}

std::size_t MatchStateTag(const char* text, const StateLine* lines, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        // The C runtime's case-blind compare on Windows; elsewhere the host interface gives it.
        if (_strnicmp(text, lines[i].tag, std::strlen(lines[i].tag)) == 0) return i;
    }
    return n;
}

void SaveStateLines(FILEHANDLE scn, const StateLine* lines, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        char buf[kStateBufferSize];
        std::size_t len = FormatStateValues(lines[i], buf, sizeof buf);
        if (len < sizeof buf) {
            oapiWriteScenario_string(scn, lines[i].tag, buf);
        } else {
            std::vector<char> big(len + 1);
            FormatStateValues(lines[i], big.data(), big.size());
            oapiWriteScenario_string(scn, lines[i].tag, big.data());
        }
    }
}

void LoadStateLines(const VESSEL& vessel, FILEHANDLE scn, void* status, const StateLine* lines, std::size_t n) {
    char* line = nullptr;
    while (oapiReadScenario_nextline(scn, line)) {
        std::size_t k = MatchStateTag(line, lines, n);
        if (k < n) {
            ParseStateValues(lines[k], line + std::strlen(lines[k].tag));
        } else {
            vessel.ParseScenarioLineEx(line, status);
        }
    }
}

}  // namespace frame
