// Class configuration files, scenario files and the standard scenario lines.
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <strings.h>

#include "fleet/output.h"
#include "internal.h"

namespace fs = std::filesystem;

namespace fleet {
namespace detail {

namespace {

// Reads class configuration files and scenario text, writes scenarios back, and serves the lines
// and items of both to modules through the oapi functions. Loading runs in passes: the text is
// first split into ship blocks, then the vessels are created with their lines, then attachments
// are restored, and last come the post-creation calls and the focus. The standard lines are
// collected in a LoadState, whose level lists run parallel to lists of line numbers so that later
// warnings can name the source line. This pointer to the current load is shared state and owns
// nothing.
LoadState* g_current_load = nullptr;

// Text made of blanks alone gives an empty string, so callers can test for empty() after trimming.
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

// The cast to unsigned char matters: tolower is undefined for negative values, which bytes above
// 127 have where char is signed.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The first word of a line and the rest after it.
std::string FirstWord(const std::string& s, std::string* rest = nullptr) {
    // Expects text already trimmed at the front; a leading blank would make the first word empty.
    // Without any blank, e is npos and substr gives the whole text.
    std::size_t e = s.find_first_of(" \t");
    if (rest) *rest = e == std::string::npos ? "" : Trim(s.substr(e));
    return s.substr(0, e);
}

// Reads the first n words as numbers and ignores what follows them; CountWords tells callers about
// extras. On failure the entries before the bad word are already overwritten, so out must not be
// used then.
bool ParseDoubles(const std::string& text, double* out, int n) {
    std::istringstream in(text);
    for (int i = 0; i < n; ++i) {
        std::string w;
        if (!(in >> w)) return false;
        char* end = nullptr;
        out[i] = std::strtod(w.c_str(), &end);
        // The whole word must be a finite number: "12abc" stops at 'a' and fails, and "nan" or an
        // overflowing "1e999" fails the finite test.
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

// One path component matched without regard to case when the exact name is missing.
fs::path MatchCaseInsensitive(const fs::path& dir, const std::string& name) {
    fs::path exact = dir / name;
    std::error_code ec;
    // An exact match wins, so on a case-sensitive file system two names that differ only in case
    // can still be told apart.
    if (fs::exists(exact, ec)) return exact;
    if (!fs::is_directory(dir, ec)) return {};
    // Every step with an error code: no file-system call here may throw.
    fs::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec))
        if (strcasecmp(it->path().filename().string().c_str(), name.c_str()) == 0) return it->path();
    return {};
}

}  // namespace

LoadState* CurrentLoad() { return g_current_load; }
// Stores a borrowed pointer: the load state must outlive its time as the current one, and the
// setter has to put back null or the former value before it goes away.
void SetCurrentLoad(LoadState* ls) { g_current_load = ls; }

// Keys are stored in lower case by ParseConfigFile, so lowering the asked key is enough for a
// case-blind match. With a repeated tag the first one in the file wins. The pointer returned lasts
// as long as the items are not changed.
const ConfigFile::Item* ConfigFile::Find(const char* key) const {
    std::string k = Lower(key ? key : "");
    for (const Item& it : items)
        if (it.key == k) return &it;
    return nullptr;
}

// Config/Vessels/<class>.cfg, then Config/<class>.cfg; '/' and '\' both separate folders, and
// each part falls back to a case-insensitive match.
std::string FindClassConfig(const std::string& classname) {
    if (classname.empty()) return "";
    std::vector<std::string> parts;
    std::string cur;
    for (char c : classname) {
        // Empty parts are dropped, so "a//b" equals "a/b" and a leading slash does not make the
        // path absolute.
        if (c == '/' || c == '\\') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    // A "." or ".." part refuses the whole name, which keeps a class name from climbing out of the
    // configuration folders.
    for (const std::string& p : parts)
        if (p == "." || p == "..") return "";
    if (parts.empty()) return "";
    // Added to the last part only: "Sub/Probe" is looked up as folder Sub and file Probe.cfg,
    // first below Config/Vessels and then below Config.
    parts.back() += ".cfg";
    for (const char* base : {"Config/Vessels", "Config"}) {
        fs::path dir = fs::path(W().root) / base;
        bool ok = true;
        for (std::size_t i = 0; i < parts.size() && ok; ++i) {
            fs::path next = MatchCaseInsensitive(dir, parts[i]);
            // A missing part ends the walk under this base, and the next base starts again from
            // the first part.
            if (next.empty()) ok = false;
            dir = next;
        }
        std::error_code ec;
        // A folder that happens to be called like the file does not count as a find.
        if (ok && fs::is_regular_file(dir, ec)) return dir.generic_string();   // '/' on Windows too
    }
    return "";
}

// Sorts lines into tagged items and the two kinds of block, with the line number beside each for
// later warnings. Results are added to what out already holds, so it should start empty. False
// means the file could not be opened; malformed lines are warned about and skipped.
bool ParseConfigFile(const std::string& path, ConfigFile& out) {
    std::ifstream in(path);
    if (!in) return false;
    out.path = path;
    std::string raw;
    int n = 0;
    std::vector<ConfigFile::BlockLine>* block = nullptr;
    std::string block_end;
    while (std::getline(in, raw)) {
        ++n;
        std::string line = Trim(StripComment(raw));
        if (line.empty()) continue;
        // The upper-case copy serves just to recognise block markers; the line itself is stored
        // with its case kept, since ids and file names may depend on it.
        std::string upper = line;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Inside a block everything up to its end marker is stored unparsed, even a line with '='
        // or another BEGIN marker. ApplyConfigItems interprets it later.
        if (block) {
            if (upper == block_end) {
                block = nullptr;
            } else {
                block->push_back({line, n});
            }
            continue;
        }
        if (upper == "BEGIN_ATTACHMENT") {
            block = &out.attachments;
            block_end = "END_ATTACHMENT";
            continue;
        }
        if (upper == "BEGIN_DOCKLIST") {
            block = &out.docks;
            block_end = "END_DOCKLIST";
            continue;
        }
        // The first '=' divides the line, so "a = b=c" gives the tag "a" and the value "b=c".
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            Warn(path, n, "not a 'tag = value' line: " + line);
            continue;
        }
        std::string key = Lower(Trim(line.substr(0, eq)));
        if (key.empty()) {
            Warn(path, n, "line without a tag: " + line);
            continue;
        }
        out.items.push_back({key, Trim(line.substr(eq + 1)), n});
    }
    // The lines gathered so far stay in the block and are still applied.
    if (block) Warn(path, n, "block not closed with " + block_end);
    return true;
}

// The cfg's generic items, applied after the module's own definition and overriding it.
void ApplyConfigItems(Vessel* v, const ConfigFile& cfg) {
    VESSEL* iface = v->iface;
    // Returns true only when a readable value was stored, so an absent or malformed tag leaves
    // what the module has set. Extra words cause a warning but do not spoil the value.
    auto number = [&](const char* key, double* out) {
        const ConfigFile::Item* it = cfg.Find(key);
        if (!it) return false;
        if (!ParseDoubles(it->value, out, 1)) {
            Warn(cfg.path, it->line, std::string("not a number: ") + key);
            return false;
        }
        if (CountWords(it->value) > 1) Warn(cfg.path, it->line, std::string(key) + ": values after the first ignored");
        return true;
    };
    auto vec = [&](const char* key, VECTOR3* out) {
        const ConfigFile::Item* it = cfg.Find(key);
        if (!it) return false;
        if (!ParseDoubles(it->value, out->data, 3)) {
            Warn(cfg.path, it->line, std::string("not three numbers: ") + key);
            return false;
        }
        if (CountWords(it->value) > 3) Warn(cfg.path, it->line, std::string(key) + ": values after the third ignored");
        return true;
    };
    double d;
    VECTOR3 x;
    if (number("size", &d)) iface->SetSize(d);
    if (number("mass", &d)) iface->SetEmptyMass(d);
    // "pmi" is tried when "inertia" is absent or unreadable; if both are good, "inertia" wins and
    // "pmi" is not read.
    if (vec("inertia", &x) || vec("pmi", &x)) iface->SetPMI(x);
    if (vec("crosssections", &x)) iface->SetCrossSections(x);
    if (vec("cameraoffset", &x)) iface->SetCameraOffset(x);
    if (number("maxfuel", &d)) iface->CreatePropellantResource(d);
    if (const ConfigFile::Item* it = cfg.Find("meshname")) iface->AddMesh(it->value.c_str());
    if (const ConfigFile::Item* it = cfg.Find("enablefocus")) {
        std::string val = Lower(it->value);
        if (val == "true" || val == "1") iface->SetEnableFocus(true);
        else if (val == "false" || val == "0") iface->SetEnableFocus(false);
        else Warn(cfg.path, it->line, "EnableFocus is neither TRUE nor FALSE");
    }
    for (const auto& bl : cfg.attachments) {
        std::istringstream in(bl.text);
        std::string kind;
        in >> kind;
        // Nine numbers are three vectors: position, direction and rotation, in the order they are
        // passed to CreateAttachment. The kind letter before them is P for a point towards a
        // parent and C for one towards a child.
        double n[9];
        std::string rest;
        std::getline(in, rest);
        std::istringstream nums(rest);
        bool ok = kind == "P" || kind == "C" || kind == "p" || kind == "c";
        for (int i = 0; i < 9 && ok; ++i) {
            std::string w;
            // Once ok turns false the loop stops, and the entries of n not yet filled are never
            // used because the line is skipped below.
            if (!(nums >> w)) ok = false;
            else {
                char* end = nullptr;
                n[i] = std::strtod(w.c_str(), &end);
                ok = end != w.c_str() && *end == '\0' && std::isfinite(n[i]);
            }
        }
        std::string id, loose;
        if (ok && !(nums >> id)) ok = false;
        if (!ok) {
            Warn(cfg.path, bl.line, "attachment line not understood: " + bl.text);
            continue;
        }
        std::string extra;
        // With no word after the id the first read fails, and the failed stream makes the second
        // fail too, so there is no warning. A word other than "loose" warns and leaves the
        // attachment not loose; "loose" followed by anything more warns but still counts.
        if ((nums >> loose && Lower(loose) != "loose") || nums >> extra)
            Warn(cfg.path, bl.line, "attachment line: words after the id ignored: " + bl.text);
        iface->CreateAttachment(kind == "P" || kind == "p", _V(n[0], n[1], n[2]), _V(n[3], n[4], n[5]),
                                _V(n[6], n[7], n[8]), id.c_str(), Lower(loose) == "loose");
    }
    for (const auto& bl : cfg.docks) {
        double n[9];
        // All nine numbers are needed here; a short or malformed line creates no dock, so later
        // docks move up by one index.
        if (!ParseDoubles(bl.text, n, 9)) {
            Warn(cfg.path, bl.line, "docking port line not understood: " + bl.text);
            continue;
        }
        if (CountWords(bl.text) > 9) Warn(cfg.path, bl.line, "docking port line: values after the ninth ignored: " + bl.text);
        iface->CreateDock(_V(n[0], n[1], n[2]), _V(n[3], n[4], n[5]), _V(n[6], n[7], n[8]));
    }
}

// ----- the standard scenario lines --------------------------------------------------------

namespace {

#ifdef _WIN32
// MinGW checks "printf" formats as Microsoft's; the C++ library's vsnprintf there is the C99 one.
void AppendF(std::string& out, const char* fmt, ...) __attribute__((format(gnu_printf, 2, 3)));
#else
void AppendF(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
#endif
// Formats in two passes, one to measure and one to write, so the text may have any length. An
// empty result or a formatting error adds nothing.
void AppendF(std::string& out, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    // The first vsnprintf uses up ap, so the second pass needs its own copy.
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    if (n > 0) {
        // The count n leaves out the closing NUL that vsnprintf writes; the extra byte makes room
        // for it and the resize below drops it again.
        std::string buf(static_cast<std::size_t>(n) + 1, '\0');
        std::vsnprintf(&buf[0], buf.size(), fmt, ap2);
        buf.resize(static_cast<std::size_t>(n));
        out += buf;
    }
    va_end(ap2);
}

// A value as it is written with six decimals, without a "-0.000000" for a tiny negative.
double Clean(double x) { return std::fabs(x) < 5e-7 ? 0.0 : x; }
VECTOR3 Clean(const VECTOR3& v) { return _V(Clean(v.x), Clean(v.y), Clean(v.z)); }

}  // namespace

// Writes the lines that ParseStandardLine reads back. Angles and turn rates are converted to
// degrees here and to radians there, so both sides must change together. Tanks and thrusters are
// named by their index, which makes their order of creation part of the saved state.
std::string FormatStandardLines(Vessel* v) {
    std::string out;
    out += v->status == 1 ? "  STATUS Landed Earth\n" : "  STATUS Orbiting Earth\n";
    VECTOR3 p = Clean(v->pos), u = Clean(v->vel);
    AppendF(out, "  RPOS %0.6f %0.6f %0.6f\n", p.x, p.y, p.z);
    AppendF(out, "  RVEL %0.6f %0.6f %0.6f\n", u.x, u.y, u.z);
    // The tiny values are cleaned after the conversion to degrees, since it is the printed number
    // that must not come out as a negative zero.
    VECTOR3 a = Clean(MatrixToEuler(v->R) * DEG);
    AppendF(out, "  AROT %0.6f %0.6f %0.6f\n", a.x, a.y, a.z);
    // A vessel that does not turn gets no VROT line.
    if (length(v->avel) > 0) {
        VECTOR3 w = Clean(v->avel * DEG);
        AppendF(out, "  VROT %0.6f %0.6f %0.6f\n", w.x, w.y, w.z);
    }
    if (Attachment* up = v->ParentLink()) {
        Vessel* parent = up->peer->owner;
        // The file names attachment points by position in their lists, so both ends are searched
        // for by address. The first number is this vessel's point and the second the parent's.
        int ci = -1, pi = -1;
        for (std::size_t i = 0; i < v->parent_points.size(); ++i)
            if (v->parent_points[i].get() == up) ci = static_cast<int>(i);
        for (std::size_t i = 0; i < parent->child_points.size(); ++i)
            if (parent->child_points[i].get() == up->peer) pi = static_cast<int>(i);
        AppendF(out, "  ATTACHED %d:%d,%s\n", ci, pi, parent->name.c_str());
    }
    if (!v->tanks.empty()) {
        out += "  PRPLEVEL";
        for (std::size_t i = 0; i < v->tanks.size(); ++i) {
            const Tank& t = *v->tanks[i];
            // A fraction of the tank's capacity: 100 in a tank of 400 is written as 0.250000. A
            // tank without capacity is written as 0, which avoids a division by zero.
            double level = t.maxmass > 0 ? t.mass / t.maxmass : 0;
            AppendF(out, " %zu:%0.6f", i, level);
        }
        out += "\n";
    }
    // Built apart from the output, so that the THLEVEL tag appears only if some thruster is on.
    // Thrusters left out are at zero.
    std::string th;
    for (std::size_t i = 0; i < v->thrusters.size(); ++i)
        if (v->thrusters[i]->level > 0) AppendF(th, " %zu:%0.6f", i, v->thrusters[i]->level);
    if (!th.empty()) out += "  THLEVEL" + th + "\n";
    return out;
}

namespace {
// "i:level i:level ..." into a list of (index, level).
template <class Entry>
bool ParseLevels(const std::string& text, std::vector<Entry>& out) {
    std::istringstream in(text);
    std::string w;
    bool any = false;
    while (in >> w) {
        unsigned idx = 0;
        double level = 0;
        char tail = 0;
        // Exactly two conversions must succeed. In "0:0.5x" the stray x fills tail and makes it
        // three, and "0:" gives just one; both reject the list.
        if (std::sscanf(w.c_str(), "%u:%lf%c", &idx, &level, &tail) != 2 || !std::isfinite(level)) return false;
        out.push_back({idx, level});
        any = true;
    }
    // An empty list is a failure as well, so a tag with no levels after it gets a warning.
    return any;
}
}  // namespace

// Stores what a line says in the load state and does not touch the vessel. Tags match without
// regard to case. A line that is not understood is warned about and leaves the fields as they
// were.
void ParseStandardLine(char* line, LoadState* ls) {
    std::string text = Trim(line ? line : "");
    if (text.empty()) return;
    std::string rest;
    std::string tag = FirstWord(text, &rest);
    std::string T = tag;
    for (char& c : T) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string& file = ls->in ? ls->in->file : ls->vessel->name;
    int lineno = ls->in ? ls->in->current_line : 0;
    auto bad = [&](const char* what) { Warn(file, lineno, std::string(what) + ": " + text); };
    double n[3];
    VESSELSTATUS2& vs = ls->vs;
    // Three numbers; any after them are ignored with a warning.
    auto vec3 = [&](VECTOR3& out, double scale) {
        // Reads into n first, so a malformed line leaves the target vector untouched.
        if (!ParseDoubles(rest, n, 3)) {
            Warn(file, lineno, T + " needs three numbers: " + text);
            return;
        }
        out = _V(n[0], n[1], n[2]) * scale;
        if (CountWords(rest) > 3) Warn(file, lineno, T + ": values after the third ignored: " + text);
    };
    if (T == "STATUS") {
        std::string body;
        std::string word = Lower(FirstWord(rest, &body));
        if (word == "orbiting") vs.status = 0;
        else if (word == "landed") vs.status = 1;
        else bad("STATUS not understood");
        // Earth is the only body vessels move about here.
        if ((word == "orbiting" || word == "landed") && strcasecmp(body.c_str(), "Earth") != 0)
            bad("STATUS: not about the Earth, taken as the Earth");
    } else if (T == "RPOS") {
        vec3(vs.rpos, 1);
    } else if (T == "RVEL") {
        vec3(vs.rvel, 1);
    } else if (T == "AROT") {
        // The file holds degrees and the status radians: 180 becomes pi.
        vec3(vs.arot, RAD);
    } else if (T == "VROT") {
        vec3(vs.vrot, RAD);
    } else if (T == "ATTACHED") {
        int c = 0, p = 0, used = 0;
        // %n is reached only after the comma, so used stays 0 for "0:2" and the line is refused.
        // For "0:2,Hub" used is 4, and the rest gives the parent name "Hub" with child point 0 and
        // parent point 2. Taking the rest of the line lets a name contain blanks.
        if (std::sscanf(rest.c_str(), "%d:%d,%n", &c, &p, &used) == 2 && used > 0 && c >= 0 && p >= 0 &&
            !Trim(rest.substr(static_cast<std::size_t>(used))).empty()) {
            ls->attached = true;
            ls->attached_line = lineno;
            ls->child_point = c;
            ls->parent_point = p;
            ls->parent_name = Trim(rest.substr(static_cast<std::size_t>(used)));
        } else {
            bad("ATTACHED needs child:parent,name");
        }
    } else if (T == "PRPLEVEL") {
        std::vector<VESSELSTATUS2::FUELSPEC> f;
        if (ParseLevels(rest, f)) {
            // Levels from several lines add up, and the line number is repeated once per level to
            // keep both lists the same length; CheckLoadedLevels reads them by a common index.
            ls->fuel.insert(ls->fuel.end(), f.begin(), f.end());
            ls->fuel_lines.insert(ls->fuel_lines.end(), f.size(), lineno);
        } else {
            bad("PRPLEVEL not understood");
        }
    } else if (T == "THLEVEL") {
        std::vector<VESSELSTATUS2::THRUSTSPEC> t;
        if (ParseLevels(rest, t)) {
            ls->thrust.insert(ls->thrust.end(), t.begin(), t.end());
            ls->thrust_lines.insert(ls->thrust_lines.end(), t.size(), lineno);
        } else {
            bad("THLEVEL not understood");
        }
    } else if (T == "NAVFREQ" || T == "XPDR" || T == "DOCKINFO" || T == "FLIGHTDATA" || T == "IDS") {
        // standard lines of the simulator that this host has no use for
    } else {
        bad("line not understood");
    }
}

// The tank and thruster levels a vessel's lines gave, checked against what the vessel has once
// its state is applied: a level for a tank or thruster it lacks, or outside 0..1, is warned about
// at its line.
void CheckLoadedLevels(const Vessel* v, const LoadState& ls) {
    const std::string& file = ls.in ? ls.in->file : v->name;
    // The index is tested first, so a level for a missing tank or thruster gets one warning even
    // if the level is out of range too. This only reports; the clamping itself happens in
    // ApplyState.
    auto check = [&](const char* tag, const char* what, std::size_t count, DWORD idx, double level, int line) {
        char text[160];
        if (idx >= count) {
            std::snprintf(text, sizeof text, "%s %u:%g: %s has no %s %u", tag, static_cast<unsigned>(idx), level,
                          v->name.c_str(), what, static_cast<unsigned>(idx));
            Warn(file, line, text);
        } else if (level < 0 || level > 1) {
            std::snprintf(text, sizeof text, "%s %u:%g: a level outside 0..1, taken as %g", tag,
                          static_cast<unsigned>(idx), level, std::max(0.0, std::min(1.0, level)));
            Warn(file, line, text);
        }
    };
    for (std::size_t i = 0; i < ls.fuel.size(); ++i)
        check("PRPLEVEL", "tank", v->tanks.size(), ls.fuel[i].idx, ls.fuel[i].level, ls.fuel_lines[i]);
    for (std::size_t i = 0; i < ls.thrust.size(); ++i)
        check("THLEVEL", "thruster", v->thrusters.size(), ls.thrust[i].idx, ls.thrust[i].level, ls.thrust_lines[i]);
}

// Fields with a non-finite component are passed over and keep the vessel's present value, but
// status is copied as it stands. A null status changes nothing.
void ApplyState(Vessel* v, const VESSELSTATUS2* vs) {
    if (!vs) return;
    VECTOR3 ref{};
    // The status gives the position relative to its body, while the vessel's is global. Without a
    // body, ref stays zero and rpos is taken as global.
    if (vs->rbody) oapiGetGlobalPos(vs->rbody, &ref);
    if (Finite(vs->rpos)) v->pos = ref + vs->rpos;
    if (Finite(vs->rvel)) v->vel = vs->rvel;
    if (Finite(vs->vrot)) v->avel = vs->vrot;
    if (Finite(vs->arot)) v->R = EulerToMatrix(vs->arot);
    v->status = vs->status;
    Restate(v);   // a landed vessel is flown from its record
    // The reset comes before the list, so with both flags set the unlisted tanks end up empty.
    // With the list alone they keep their mass.
    if (vs->flag & VS_FUELRESET)
        for (auto& t : v->tanks) t->mass = 0;
    if ((vs->flag & VS_FUELLIST) && vs->fuel)
        for (DWORD i = 0; i < vs->nfuel; ++i) {
            DWORD idx = vs->fuel[i].idx;
            double level = vs->fuel[i].level;
            // An index beyond the tanks is passed over. A level is clamped before it is scaled:
            // with a capacity of 400, 0.25 gives 100 and 1.5 gives 400.
            if (idx < v->tanks.size() && Finite(level))
                v->tanks[idx]->mass = std::max(0.0, std::min(1.0, level)) * v->tanks[idx]->maxmass;
        }
    if (vs->flag & VS_THRUSTRESET)
        for (auto& t : v->thrusters) t->level = 0;
    if ((vs->flag & VS_THRUSTLIST) && vs->thruster)
        for (DWORD i = 0; i < vs->nthruster; ++i) {
            DWORD idx = vs->thruster[i].idx;
            double level = vs->thruster[i].level;
            if (idx < v->thrusters.size() && Finite(level)) v->thrusters[idx]->level = std::max(0.0, std::min(1.0, level));
        }
    // Comes last, because attached vessels are placed from the position and attitude set above.
    PlaceChildren(v);
}

// Writes only the members below. Flags and the fuel and thruster lists stay as the caller left
// them, so the caller has to set those up.
void FillStatus2(const Vessel* v, VESSELSTATUS2* vs) {
    vs->rbody = Earth()->handle;
    vs->base = nullptr;
    vs->port = 0;
    vs->status = v->status;
    vs->rpos = v->pos;
    vs->rvel = v->vel;
    vs->vrot = v->avel;
    vs->arot = MatrixToEuler(v->R);
}

}  // namespace detail

// ----- scenario files -------------------------------------------------------------------------

using namespace detail;

namespace {

// One vessel's part of a scenario, held until the whole text has been read. Its lines keep their
// numbers, and CreateVessel is handed the address of in, so the block must stay in place while the
// vessel is created.
struct ShipBlock {
    std::string name, classname;
    int line;
    ScenarioIn in;
};

// Blanks around the words of a scenario line: spaces, tabs, line ends, and the NUL and other
// white-space control bytes an editor or a broken transfer may leave at a line's end.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0' || c == '\v' || c == '\f'; }

// For text of blanks alone both ends meet and the view is empty. The result points into the
// caller's text and must not outlive it.
std::string_view TrimView(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && IsBlank(s[a])) ++a;
    while (b > a && IsBlank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// A line as the reader sees it: without its comment and without blanks around it.
std::string_view Content(std::string_view raw) {
    std::size_t c = raw.find(';');
    return TrimView(c == std::string_view::npos ? raw : raw.substr(0, c));
}

// Expects a line already trimmed at the front, as Content gives it. Both results are views into
// the same text.
std::string_view FirstWordView(std::string_view line, std::string_view* rest = nullptr) {
    std::size_t e = 0;
    while (e < line.size() && !IsBlank(line[e])) ++e;
    if (rest) *rest = TrimView(line.substr(e));
    return line.substr(0, e);
}

// True for a line that ends the description: its first word is END_DESC, with anything after
// it (blanks, a comment, stray bytes).
bool EndsDescription(std::string_view raw) { return FirstWordView(Content(raw)) == "END_DESC"; }

// A description line that would end the description is written with one more backslash before
// its first word, and read back with one less, so that any text reads back as itself.
std::size_t EscapeAt(std::string_view raw, bool* needs) {
    // Finds where the first word starts, then looks past its backslashes to see whether END_DESC
    // lies beneath. Reader and writer share this test, so they agree on which lines are escaped.
    std::size_t at = 0;
    while (at < raw.size() && IsBlank(raw[at])) ++at;
    std::size_t word = at;
    while (word < raw.size() && raw[word] == '\\') ++word;
    *needs = EndsDescription(raw.substr(word));
    return at;
}

std::string EscapeDescriptionLine(std::string_view raw) {
    bool needs = false;
    const std::size_t at = EscapeAt(raw, &needs);
    std::string out(raw);
    // END_DESC is written as \END_DESC, and a line that already reads \END_DESC gets a second
    // backslash. Other lines that begin with a backslash stay as they are.
    if (needs) out.insert(at, 1, '\\');
    return out;
}

std::string UnescapeDescriptionLine(std::string_view raw) {
    bool needs = false;
    const std::size_t at = EscapeAt(raw, &needs);
    std::string out(raw);
    // Exactly one backslash comes off. A bare END_DESC has none to remove, but the reader has
    // already taken such a line as the end of the description.
    if (needs && at < out.size() && out[at] == '\\') out.erase(at, 1);
    return out;
}

// Calls f(line_number, line) for every line of text, '\n' separated, as std::getline would.
template <class F>
void ForEachLine(const std::string& text, F f) {
    std::string_view all(text);
    int n = 0;
    std::size_t pos = 0;
    while (pos < all.size()) {
        std::size_t nl = all.find('\n', pos);
        std::size_t end = nl == std::string_view::npos ? all.size() : nl;
        f(++n, all.substr(pos, end - pos));
        // Steps over the line break. Text that ends in one therefore yields no extra empty line,
        // while "a\n\nb" gives three lines with an empty second.
        pos = end + 1;
    }
}

}  // namespace

// Creates the vessels of a scenario in the present world without clearing it first. The result is
// false if the text has no ships block or if some vessel could not be created; in the second case
// the others are still made and error names the first failure.
bool load_scenario_text(const std::string& text, const std::string& name, std::string* error) {
    World& w = W();
    // The states of the line reader. kBlockName below is indexed by these values, so both must
    // keep the same order.
    enum { kTop, kDesc, kEnv, kFocus, kShips, kShip, kSkip } mode = kTop;
    std::string skip_end;
    std::vector<ShipBlock> ships;
    std::string focus_name;
    int focus_line = 0;
    std::string desc;
    bool ok = true;
    bool have_ships = false;
    int block_line = 0, last = 0;
    std::string first_error;
    w.script.clear();
    BeginWarnings(name);
    ForEachLine(text, [&](int n, std::string_view raw) {
        last = n;
        // Handled before comments and blanks are stripped, because a description is free text in
        // which ';' and indentation have to survive.
        if (mode == kDesc) {
            if (EndsDescription(raw)) mode = kTop;
            else desc += UnescapeDescriptionLine(raw) + "\n";
            return;
        }
        const std::string_view line = Content(raw);
        if (line.empty()) return;
        std::string_view rest_view;
        const std::string_view word = FirstWordView(line, &rest_view);
        // Copied into a string because ParseDoubles, FirstWord and the stored names need one.
        const std::string rest(rest_view);
        auto warn = [&](const char* what) { Warn(name, n, what + std::string(line)); };
        switch (mode) {
            case kTop:
                // Remembers the last line read outside a block, which is the opening line if the
                // block is never closed.
                block_line = n;
                if (word == "BEGIN_DESC") mode = kDesc;
                else if (word == "BEGIN_ENVIRONMENT") mode = kEnv;
                else if (word == "BEGIN_FOCUS") mode = kFocus;
                else if (word == "BEGIN_SHIPS") {
                    mode = kShips;
                    have_ships = true;
                } else if (word.substr(0, 6) == "BEGIN_" && word.size() > 6) {
                    mode = kSkip;
                    // An unknown block is skipped up to its matching end: BEGIN_HUD waits for
                    // END_HUD. A bare "BEGIN_" has no name to match and is warned about instead.
                    skip_end = "END_" + std::string(word.substr(6));
                } else warn("line outside any block: ");
                break;
            case kSkip:
                if (word == skip_end) mode = kTop;
                break;
            case kEnv:
                if (word == "END_ENVIRONMENT") mode = kTop;
                else if (word == "Date") {
                    std::string kind;
                    std::string num = FirstWord(rest, &kind);
                    double mjd = 0;
                    if (Lower(num) == "mjd" && ParseDoubles(kind, &mjd, 1)) {
                        // Goes straight into the world, before any vessel is created, so vessels
                        // start with the scenario's date.
                        w.mjd = mjd;
                        if (CountWords(kind) > 1) warn("Date: values after the date ignored: ");
                    } else {
                        warn("Date not understood: ");
                    }
                } else if (word == "Script") {
                    w.script = rest;
                } else if (word != "System" && word != "Context" && word != "Help") {
                    warn("environment line not understood: ");
                }
                break;
            case kFocus:
                if (word == "END_FOCUS") mode = kTop;
                else if (word == "Ship") {
                    // Only noted here, since the ships block usually follows and the vessel does
                    // not exist yet.
                    focus_name = rest;
                    focus_line = n;
                }
                else warn("focus line not understood: ");
                break;
            case kShips: {
                if (word == "END_SHIPS") {
                    mode = kTop;
                    break;
                }
                // The first colon separates name and class. The line is already trimmed, so
                // passing this test means there is something on both sides.
                std::size_t colon = line.find(':');
                if (colon == std::string_view::npos || colon == 0 || colon + 1 >= line.size()) {
                    warn("expected Name:Class: ");
                    break;
                }
                ShipBlock b;
                b.name = std::string(TrimView(line.substr(0, colon)));
                b.classname = std::string(TrimView(line.substr(colon + 1)));
                b.line = n;
                b.in.file = name;
                ships.push_back(std::move(b));
                mode = kShip;
                break;
            }
            case kShip:
                // The first word decides, so a vessel line that begins with the word END closes
                // the block. The others are kept with their numbers for the vessel to read.
                if (word == "END") mode = kShips;
                else ships.back().in.lines.emplace_back(n, std::string(line));
                break;
            default:
                break;
        }
    });
    static const char* const kBlockName[] = {"", "BEGIN_DESC", "BEGIN_ENVIRONMENT", "BEGIN_FOCUS", "", "", ""};
    // Text that ends inside the ships block is let through here and only warned about below, since
    // its vessels can still be made.
    if (!have_ships || (mode != kTop && mode != kShips && mode != kShip)) {
        // Without a ships block there is nothing to fly: an empty or binary file, or one whose
        // blocks swallowed the rest (a description never ended).
        std::string why = "holds no scenario: no BEGIN_SHIPS block";
        if (mode == kSkip || mode == kDesc || mode == kEnv || mode == kFocus) {
            // Rebuilds the opening tag from the awaited end: END_HUD without its first four
            // characters gives HUD, and so BEGIN_HUD.
            const std::string opened = mode == kSkip ? "BEGIN_" + skip_end.substr(4) : kBlockName[mode];
            const std::string closer = mode == kSkip ? skip_end : "END_" + opened.substr(6);
            why = opened + " at line " + std::to_string(block_line) + " is never closed with " + closer +
                  ": the rest of the file was taken into it";
            if (!have_ships) why += ", and no BEGIN_SHIPS block is left";
        }
        // With no ships block the load ends here, before any vessel is made. The description, and
        // any date or script already read, have nevertheless replaced the world's own.
        if (!have_ships) {
            EndWarnings(name);
            w.description = desc;
            if (error) *error = name + ": " + why;
            return false;
        }
        // Ships were read before the unclosed block began, so the load goes on with a warning.
        Warn(name, last, why);
    }
    if (mode == kShip || mode == kShips) Warn(name, last, "ships block not closed");
    w.description = desc;

    // Every vessel with its lines first, then the attachments, then clbkPostCreation.
    std::vector<std::pair<OBJHANDLE, std::unique_ptr<LoadState>>> made;
    for (ShipBlock& b : ships) {
        auto ls = std::make_unique<LoadState>();
        std::string err;
        Vessel* v = CreateVessel(b.name, b.classname, nullptr, &err, &b.in, ls.get());
        if (!v) {
            Warn(name, b.line, err);
            if (ok) first_error = name + ":" + std::to_string(b.line) + ": " + err;
            ok = false;
            continue;
        }
        // Handles are kept instead of pointers, because creating or attaching later vessels runs
        // module code that might remove an earlier one; the passes below look each one up again.
        made.emplace_back(v->handle, std::move(ls));
    }
    // A pass of its own, since a parent may stand after its child in the file.
    for (auto& [h, ls] : made) {
        Vessel* v = AsVessel(h);
        if (!v || !ls->attached) continue;
        Vessel* parent = FindVessel(ls->parent_name);
        bool attached = false;
        // Both indices come from the file and are checked against the points the vessels really
        // have. ParseStandardLine has refused negative ones, so the casts keep their value.
        if (parent && static_cast<std::size_t>(ls->parent_point) < parent->child_points.size() &&
            static_cast<std::size_t>(ls->child_point) < v->parent_points.size()) {
            attached = Attach(parent, parent->child_points[ls->parent_point].get(), v,
                              v->parent_points[ls->child_point].get());
        }
        if (!attached)
            Warn(name, ls->attached_line, v->name + ": cannot restore ATTACHED " + std::to_string(ls->child_point) + ":" +
                              std::to_string(ls->parent_point) + "," + ls->parent_name);
    }
    // Held back until the attachments are restored, so that a vessel finds its neighbours in place
    // when it is called.
    for (auto& [h, ls] : made)
        if (VESSEL2* v2 = V2(AsVessel(h))) v2->clbkPostCreation();
    if (!focus_name.empty()) {
        Vessel* f = FindVessel(focus_name);
        if (!f) Warn(name, focus_line, "focus vessel not found: " + focus_name);
        else if (!set_focus(f->handle)) Warn(name, focus_line, "focus vessel " + focus_name + " does not take the focus");
    }
    // Without a focus from the file, the first vessel that takes it.
    for (std::size_t i = 0; !w.focus && i < w.order.size(); ++i) set_focus(w.order[i]);
    EndWarnings(name);
    if (!ok && error) *error = first_error;
    return ok;
}

bool load_scenario_file(const std::string& path, std::string* error) {
    std::error_code ec;
    // Tested first because on some systems a folder can be opened as a file and fails only on
    // reading.
    if (fs::is_directory(path, ec)) {
        if (error) *error = "cannot read scenario " + path + ": it is a folder";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open scenario " + path;
        return false;
    }
    std::string text;
    // A short last block sets the fail state though it holds data, which is why the loop also goes
    // by gcount(). Binary mode leaves line ends as they are; Content trims a '\r' away later.
    char buf[65536];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) text.append(buf, static_cast<std::size_t>(in.gcount()));
    if (in.bad()) {
        if (error) *error = "cannot read scenario " + path;
        return false;
    }
    return load_scenario_text(text, path, error);
}

// Writes text that load_scenario_text can read back, with the blocks in the order description,
// environment, focus, ships. An empty description means the one the world already has.
std::string save_scenario_text(const std::string& description) {
    World& w = W();
    std::string out = "BEGIN_DESC\n";
    const std::string& desc = description.empty() ? w.description : description;
    ForEachLine(desc, [&](int, std::string_view raw) { out += EscapeDescriptionLine(raw) + "\n"; });
    out += "END_DESC\n\nBEGIN_ENVIRONMENT\n  System Sol\n";
    // Ten decimals of a day are steps of about 8.6 microseconds, so little of the time is lost in
    // a save.
    AppendF(out, "  Date MJD %0.10f\n", w.mjd);
    if (!w.script.empty()) out += "  Script " + w.script + "\n";
    out += "END_ENVIRONMENT\n\n";
    if (w.focus) out += "BEGIN_FOCUS\n  Ship " + w.focus->name + "\nEND_FOCUS\n\n";
    out += "BEGIN_SHIPS\n";
    for (auto& up : w.vessels) {
        Vessel* v = up.get();
        out += v->name + ":" + v->classname + "\n";
        ScenarioOut so;
        // The handle has to be registered while the vessel saves, because the oapi write functions
        // find this object through it. It is taken out again before so goes out of scope.
        Register(&so, Kind::kScenarioOut);
        // A vessel with the callback interface writes its own lines, and what it leaves out is not
        // added here. Others get the standard lines.
        if (VESSEL2* v2 = V2(v)) v2->clbkSaveState(so.handle); else so.text = FormatStandardLines(v);
        Unregister(&so);
        out += so.text;
        out += "END\n";
    }
    out += "END_SHIPS\n";
    return out;
}

bool save_scenario_file(const std::string& path, const std::string& description, std::string* error) {
    return write_file(path, save_scenario_text(description), error);
}

}  // namespace fleet

// ----- the oapi file functions ---------------------------------------------------------------

using fleet::detail::Get;
using fleet::detail::Kind;

// Hands out a vessel's lines one at a time and returns false once they are used up. It also moves
// current_line along, which is how ParseStandardLine knows the line to name in a warning.
bool oapiReadScenario_nextline(FILEHANDLE scn, char*& line) {
    auto* in = Get<fleet::detail::ScenarioIn>(scn, Kind::kScenarioIn);
    if (!in || in->next >= in->lines.size()) return false;
    in->current_line = in->lines[in->next].first;
    // The caller gets a writable copy, so changing it does not touch the stored lines. The pointer
    // holds until the next call, which overwrites the buffer.
    in->buffer = in->lines[in->next].second;
    ++in->next;
    line = &in->buffer[0];
    return true;
}

// The other item writers go through here, so indentation and spacing are decided in one place. An
// empty or null value leaves the item name alone on its line.
void oapiWriteScenario_string(FILEHANDLE scn, const char* item, const char* string) {
    auto* out = Get<fleet::detail::ScenarioOut>(scn, Kind::kScenarioOut);
    if (!out || !item) return;
    out->text += "  ";
    out->text += item;
    if (string && *string) {
        out->text += " ";
        out->text += string;
    }
    out->text += "\n";
}

void oapiWriteScenario_int(FILEHANDLE scn, const char* item, int i) {
    oapiWriteScenario_string(scn, item, std::to_string(i).c_str());
}

void oapiWriteScenario_float(FILEHANDLE scn, const char* item, double d) {
    char buf[64];
    // Six significant digits, not six decimals: 123456.789 is written as 123457.
    std::snprintf(buf, sizeof buf, "%0.6g", d);
    oapiWriteScenario_string(scn, item, buf);
}

void oapiWriteScenario_vec(FILEHANDLE scn, const char* item, const VECTOR3& v) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%0.6g %0.6g %0.6g", v.x, v.y, v.z);
    oapiWriteScenario_string(scn, item, buf);
}

// Writes the line without the two leading blanks the item writers put in.
void oapiWriteLine(FILEHANDLE file, const char* line) {
    auto* out = Get<fleet::detail::ScenarioOut>(file, Kind::kScenarioOut);
    if (out && line) out->text += std::string(line) + "\n";
}

namespace {
// Gives null alike for a handle that is no configuration file, a null name and a tag that is not
// there, so the readers below need a single test.
const fleet::detail::ConfigFile::Item* CfgItem(FILEHANDLE f, const char* item) {
    auto* cfg = Get<fleet::detail::ConfigFile>(f, Kind::kConfig);
    return cfg && item ? cfg->Find(item) : nullptr;
}
}  // namespace

bool oapiReadItem_string(FILEHANDLE f, const char* item, char* string) {
    const auto* it = CfgItem(f, item);
    if (!it || !string) return false;
    // The caller's buffer size is not known: hand out at most 255 characters.
    std::size_t n = std::min<std::size_t>(it->value.size(), 255);
    std::memcpy(string, it->value.data(), n);
    // The closing NUL comes on top of the characters, so the caller's buffer needs up to 256
    // bytes.
    string[n] = '\0';
    return true;
}

bool oapiReadItem_float(FILEHANDLE f, const char* item, double& val) {
    const auto* it = CfgItem(f, item);
    if (!it) return false;
    char* end = nullptr;
    double d = std::strtod(it->value.c_str(), &end);
    // Needs a finite number at the start but allows text after it, so "12.5 kg" gives 12.5. On
    // failure val keeps the caller's default.
    if (end == it->value.c_str() || !std::isfinite(d)) return false;
    val = d;
    return true;
}

bool oapiReadItem_int(FILEHANDLE f, const char* item, int& val) {
    const auto* it = CfgItem(f, item);
    if (!it) return false;
    char* end = nullptr;
    // Reads decimal digits up to the first other character: "2.7" gives 2, and a value with no
    // leading number leaves val as it was.
    long l = std::strtol(it->value.c_str(), &end, 10);
    if (end == it->value.c_str()) return false;
    val = static_cast<int>(l);
    return true;
}

// Accepts just the words true and false in any case. Anything else, even "1", returns false and
// leaves val unchanged.
bool oapiReadItem_bool(FILEHANDLE f, const char* item, bool& val) {
    const auto* it = CfgItem(f, item);
    if (!it) return false;
    if (strcasecmp(it->value.c_str(), "true") == 0) val = true;
    else if (strcasecmp(it->value.c_str(), "false") == 0) val = false;
    else return false;
    return true;
}

bool oapiReadItem_vec(FILEHANDLE f, const char* item, VECTOR3& val) {
    // Cleared before the lookup, so a missing or malformed item leaves a zero vector, where the
    // other readers keep the caller's value.
    val = _V(0, 0, 0);
    const auto* it = CfgItem(f, item);
    if (!it) return false;
    double n[3];
    std::istringstream in(it->value);
    for (double& d : n)
        if (!(in >> d)) return false;
    val = _V(n[0], n[1], n[2]);
    return true;
}
