#include "frame/state.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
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

std::size_t ParseStateValues(const StateLine& line, const char* text) {
    std::size_t set = 0;
    for (std::size_t i = 0; i < line.count; ++i) {
        const StateField& f = line.fields[i];
        int used = 0;
        int got = f.kind == StateField::kInt ? std::sscanf(text, "%d%n", static_cast<int*>(f.value), &used)
                                             : std::sscanf(text, "%lf%n", static_cast<double*>(f.value), &used);
        if (got != 1) break;
        text += used;
        ++set;
    }
    return set;
}

std::size_t MatchStateTag(const char* text, const StateLine* lines, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (strncasecmp(text, lines[i].tag, std::strlen(lines[i].tag)) == 0) return i;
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
