// Vessel classes: a class's cfg file found under the root, read once per run, and its generic
// items applied to a new vessel.
#include "world/classes.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "world/animation.h"
#include "world/attachments.h"
#include "world/docks.h"
#include "world/motion.h"
#include "world/text.h"
#include "world/world.h"

namespace fs = std::filesystem;

namespace fleet {
namespace detail {

namespace {

// One path component matched without regard to case when the exact name is missing.
fs::path MatchCaseInsensitive(const fs::path& dir, const std::string& name) {
    // The exact spelling wins over one that differs only in case, and the folder is scanned only
    // when that spelling is missing.
    fs::path exact = dir / name;
    std::error_code ec;
    if (fs::exists(exact, ec)) return exact;
    // An empty path means no match; FindClassConfig tests for it and gives up on that base folder.
    if (!fs::is_directory(dir, ec)) return {};
    // Every step with an error code: no file-system call here may throw.
    fs::directory_iterator it(dir, ec), end;
    // A failed increment sets ec and ends the scan as if nothing matched. If several entries
    // differ only in case, the first one the iterator yields is taken.
    for (; !ec && it != end; it.increment(ec))
        if (_stricmp(it->path().filename().string().c_str(), name.c_str()) == 0) return it->path();
    return {};
}

}  // namespace

// Compares the lower-cased key with item keys that ParseConfigFile stored in lower case. When a
// tag is repeated the first line wins, and a null key finds nothing because lines with an empty
// tag are never stored.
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
        if (c == '/' || c == '\\') {
            // Empty pieces are dropped, so leading, trailing and doubled separators do not matter:
            // "/A//B\" gives the parts A and B.
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    // A name with a "." or ".." part counts as not found instead of being resolved against the
    // base folder.
    for (const std::string& p : parts)
        if (p == "." || p == "..") return "";
    if (parts.empty()) return "";
    // Only the last part gets the extension; the ones before it are folders, so "A\B" is looked up
    // as A, then B.cfg.
    parts.back() += ".cfg";
    for (const char* base : {"Config/Vessels", "Config"}) {
        fs::path dir = fs::path(W().root) / base;
        bool ok = true;
        for (std::size_t i = 0; i < parts.size() && ok; ++i) {
            fs::path next = MatchCaseInsensitive(dir, parts[i]);
            if (next.empty()) ok = false;
            dir = next;
        }
        std::error_code ec;
        // A folder that happens to be named like the cfg does not count, and the search goes on
        // with the next base.
        if (ok && fs::is_regular_file(dir, ec)) return dir.generic_string();   // '/' on Windows too
    }
    return "";
}

// Returns false only when the file cannot be opened; malformed lines are warned about and skipped.
// Results are appended to out without clearing it, so the caller passes a fresh ConfigFile.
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
        // The upper-case copy serves only to recognise the block markers; what is stored comes
        // from the line as written.
        std::string upper = line;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Inside a block every line but its own end marker is kept as raw text, even one with '='
        // or another BEGIN marker. ApplyConfigItems interprets these lines later, using the stored
        // line number for its warnings.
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
        // The split is at the first '=', so "a = b = c" gives the tag "a" and the value "b = c".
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
    // An unclosed block has taken in the rest of the file, so tags after its start are not among
    // the items. The lines it gathered are kept.
    if (block) Warn(path, n, "block not closed with " + block_end);
    return true;
}


// Three outcomes: an empty path when no file was found, a path with a null cfg when the file could
// not be read, or the cached entry with both set. The unreadable result is one static object,
// overwritten by the next class that cannot be read.
const ClassInfo& FindClass(const std::string& classname) {
    static const ClassInfo kUnknown;
    World& w = W();
    // Class names are matched as the files are found: without regard to case, '\\' as '/'.
    std::string key = classname;
    // Only case and the kind of separator are evened out: "A\B" and "a/b" share an entry, while
    // "a//b" gets its own although it leads to the same file.
    for (char& ch : key) ch = ch == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    auto it = w.classes.find(key);
    if (it != w.classes.end()) return it->second;
    // A class that is not there (or cannot be read) is looked for again next time: it costs
    // only the failed creation, and a file written since is found.
    ClassInfo info;
    info.path = FindClassConfig(classname);
    if (info.path.empty()) return kUnknown;
    auto cfg = std::make_shared<ConfigFile>();
    BeginWarnings(info.path);   // the read of a class file counts its warnings afresh
    const bool read = ParseConfigFile(info.path, *cfg);
    EndWarnings(info.path);
    if (!read) {
        static ClassInfo unreadable;
        unreadable.path = info.path;
        return unreadable;
    }
    info.cfg = std::move(cfg);
    info.shared = std::make_shared<const VesselClass>(VesselClass{classname, info.path});
    return w.classes.emplace(std::move(key), std::move(info)).first->second;
}

// The cfg's generic items, applied after the module's own definition and overriding it.
void ApplyConfigItems(Vessel* v, const ConfigFile& cfg) {
    // True only when the tag is present and parses. Otherwise the caller leaves the vessel's field
    // as the module set it, and the contents of out must not be used.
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
    if (number("size", &d)) v->size = d;
    if (number("mass", &d)) v->empty_mass = d;
    // "pmi" is consulted only when "inertia" is missing or does not parse.
    if (vec("inertia", &x) || vec("pmi", &x)) v->pmi = x;
    if (vec("crosssections", &x)) v->cross_sections = x;
    if (vec("cameraoffset", &x)) v->EditDetails().camera_offset = x;
    if (number("maxfuel", &d)) AddTank(v, d, -1, 1);
    // AddMesh appends, so this mesh takes the index after those the vessel already has.
    if (const ConfigFile::Item* it = cfg.Find("meshname")) AddMesh(v, it->value.c_str(), nullptr);
    if (const ConfigFile::Item* it = cfg.Find("enablefocus")) {
        std::string val = Lower(it->value);
        if (val == "true" || val == "1") v->focus_enabled = true;
        else if (val == "false" || val == "0") v->focus_enabled = false;
        else Warn(cfg.path, it->line, "EnableFocus is neither TRUE nor FALSE");
    }
    // Points are added in file order, which fixes their order within the vessel's lists. A line
    // reads: P or C, nine numbers, an id, and optionally the word loose.
    for (const auto& bl : cfg.attachments) {
        std::istringstream in(bl.text);
        std::string kind;
        in >> kind;
        double n[9];
        std::string rest;
        std::getline(in, rest);
        std::istringstream nums(rest);
        bool ok = kind == "P" || kind == "C" || kind == "p" || kind == "c";
        for (int i = 0; i < 9 && ok; ++i) {
            std::string w;
            if (!(nums >> w)) ok = false;
            else {
                char* end = nullptr;
                n[i] = std::strtod(w.c_str(), &end);
                // The whole word must be a finite number: "1.5x" stops at the x and fails, and so
                // does "nan".
                ok = end != w.c_str() && *end == '\0' && std::isfinite(n[i]);
            }
        }
        std::string id, loose;
        // The id is required, so a line that ends after the nine numbers is rejected.
        if (ok && !(nums >> id)) ok = false;
        if (!ok) {
            Warn(cfg.path, bl.line, "attachment line not understood: " + bl.text);
            continue;
        }
        std::string extra;
        // With no word after the id the first read fails, the stream stays failed and the second
        // read fails too, so nothing is warned. "loose" alone passes the first test and leaves
        // nothing for the second; "loose x" warns but still makes a loose point.
        if ((nums >> loose && Lower(loose) != "loose") || nums >> extra)
            Warn(cfg.path, bl.line, "attachment line: words after the id ignored: " + bl.text);
        // P goes to the points by which this vessel hangs on a parent, C to those that hold
        // children. AddAttachment keeps only the first eight characters of the id.
        AddAttachment(v, kind == "P" || kind == "p", _V(n[0], n[1], n[2]), _V(n[3], n[4], n[5]),
                                _V(n[6], n[7], n[8]), id.c_str(), Lower(loose) == "loose");
    }
    for (const auto& bl : cfg.docks) {
        double n[9];
        if (!ParseDoubles(bl.text, n, 9)) {
            Warn(cfg.path, bl.line, "docking port line not understood: " + bl.text);
            continue;
        }
        if (CountWords(bl.text) > 9) Warn(cfg.path, bl.line, "docking port line: values after the ninth ignored: " + bl.text);
        AddDock(v, _V(n[0], n[1], n[2]), _V(n[3], n[4], n[5]), _V(n[6], n[7], n[8]));
    }
}

}  // namespace detail
}  // namespace fleet
