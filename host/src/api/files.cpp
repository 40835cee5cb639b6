// Files a module reads and writes through the host: its scenario lines and its class cfg.
#include "api/self.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "world/classes.h"
#include "world/scenario_lines.h"

bool oapiReadScenario_nextline(FILEHANDLE scn, char*& line) {
    return NextScenarioLine(Get<ScenarioIn>(scn, Kind::kScenarioIn), line);
}

void oapiWriteScenario_string(FILEHANDLE scn, const char* item, const char* string) {
    auto* out = Get<ScenarioOut>(scn, Kind::kScenarioOut);
    // A null or empty string is allowed and writes the item alone; a null item writes nothing.
    if (!out || !item) return;
    // "  ITEM STRING\n" written in one piece onto the end of the text.
    const std::size_t ni = std::strlen(item), ns = string ? std::strlen(string) : 0;
    std::string& text = out->text;
    const std::size_t at = text.size();
    // The exact length is two blanks, the item, a blank and the string if there is one, and the
    // newline. "FUEL" with "0.5" takes 2 + 4 + 1 + 3 + 1 = 11 characters.
    text.resize(at + 2 + ni + (ns ? 1 + ns : 0) + 1);
    // Taken only after the resize, which may move the text to new storage.
    char* p = &text[at];
    *p++ = ' ';
    *p++ = ' ';
    std::memcpy(p, item, ni);
    p += ni;
    if (ns) {
        *p++ = ' ';
        std::memcpy(p, string, ns);
        p += ns;
    }
    *p = '\n';
}

void oapiWriteScenario_int(FILEHANDLE scn, const char* item, int i) {
    oapiWriteScenario_string(scn, item, std::to_string(i).c_str());
}

void oapiWriteScenario_float(FILEHANDLE scn, const char* item, double d) {
    char buf[64];
    // Six significant digits are kept, so 1234567 is written as 1.23457e+06 and does not read back
    // exactly.
    std::snprintf(buf, sizeof buf, "%0.6g", d);
    oapiWriteScenario_string(scn, item, buf);
}

void oapiWriteScenario_vec(FILEHANDLE scn, const char* item, const VECTOR3& v) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%0.6g %0.6g %0.6g", v.x, v.y, v.z);
    oapiWriteScenario_string(scn, item, buf);
}

void oapiWriteLine(FILEHANDLE file, const char* line) {
    auto* out = Get<ScenarioOut>(file, Kind::kScenarioOut);
    // Unlike the item writers this adds no indent; an empty line writes just a newline.
    if (out && line) out->text += std::string(line) + "\n";
}

namespace {
// Shared by the oapiReadItem_ readers: a wrong handle, a null name and an absent item all come
// back as null, so each reader reports them alike as false.
const ConfigFile::Item* CfgItem(FILEHANDLE f, const char* item) {
    auto* cfg = Get<ConfigFile>(f, Kind::kConfig);
    return cfg && item ? cfg->Find(item) : nullptr;
}
}  // namespace

bool oapiReadItem_string(FILEHANDLE f, const char* item, char* string) {
    const auto* it = CfgItem(f, item);
    if (!it || !string) return false;
    // The caller's buffer size is not known: hand out at most 255 characters.
    std::size_t n = std::min<std::size_t>(it->value.size(), 255);
    std::memcpy(string, it->value.data(), n);
    // The terminator can land at index 255, so the caller's buffer must hold 256 characters to
    // take any value.
    string[n] = '\0';
    return true;
}

bool oapiReadItem_float(FILEHANDLE f, const char* item, double& val) {
    const auto* it = CfgItem(f, item);
    if (!it) return false;
    char* end = nullptr;
    double d = std::strtod(it->value.c_str(), &end);
    // If strtod consumed nothing, there was no number. Text after a number is let through, so "12
    // m" reads as 12, while infinities and NaN are refused. On failure val keeps its old value.
    if (end == it->value.c_str() || !std::isfinite(d)) return false;
    val = d;
    return true;
}

bool oapiReadItem_int(FILEHANDLE f, const char* item, int& val) {
    const auto* it = CfgItem(f, item);
    if (!it) return false;
    char* end = nullptr;
    // Base 10 is fixed and reading stops at the first other character: "3.7" gives 3 and "0x10"
    // gives 0.
    long l = std::strtol(it->value.c_str(), &end, 10);
    if (end == it->value.c_str()) return false;
    val = static_cast<int>(l);
    return true;
}

bool oapiReadItem_bool(FILEHANDLE f, const char* item, bool& val) {
    const auto* it = CfgItem(f, item);
    if (!it) return false;
    // The whole value must match, in any case of letters; "1" or "yes" returns false and leaves
    // val alone.
    if (_stricmp(it->value.c_str(), "true") == 0) val = true;
    else if (_stricmp(it->value.c_str(), "false") == 0) val = false;
    else return false;
    return true;
}

bool oapiReadItem_vec(FILEHANDLE f, const char* item, VECTOR3& val) {
    // Cleared first, so here a failed read leaves a zero vector, where the other readers leave the
    // caller's value.
    val = _V(0, 0, 0);
    const auto* it = CfgItem(f, item);
    if (!it) return false;
    // The numbers are gathered here before val is set, so "1 2" fails without handing out a partly
    // filled vector.
    double n[3];
    std::istringstream in(it->value);
    for (double& d : n)
        if (!(in >> d)) return false;
    val = _V(n[0], n[1], n[2]);
    return true;
}
