#include "frame/state.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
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

std::size_t FormatStateValues(const StateLine& line, char* buf, std::size_t size) {
    std::size_t len = 0;
    for (std::size_t i = 0; i < line.count; ++i) {
        const StateField& f = line.fields[i];
        const char* sep = i ? " " : "";
        char* at = len < size ? buf + len : nullptr;
        std::size_t room = len < size ? size - len : 0;
        int n = f.kind == StateField::kInt
                    ? std::snprintf(at, room, "%s%d", sep, *static_cast<int*>(f.value))
                    : std::snprintf(at, room, "%s%0.4f", sep, *static_cast<double*>(f.value));
        if (n > 0) len += static_cast<std::size_t>(n);
    }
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
