/*
 * Turns the text table beside a class's cfg into names for animations and status values, with the
 * meanings of those values. lanes_of() derives the table's path, checks the file's kind and size,
 * reads it whole and hands it to parse_lanes(), then keeps the result for the rest of the run. A
 * line that cannot be used is reported and skipped, so one mistake does not cost the others. The
 * cache and the warning sink are shared without a lock. The sink must be set before a class is
 * first asked for, since its warnings come only with that first read.
 */
#include "lanes.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fleet/driver.h"
#include "text.h"
#include "trace.h"

namespace fleet::script {

namespace {

// The cast matters: toupper is undefined for the negative values a plain char may hold.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A decimal integer that fits an int (indices and status values are ints).
bool parse_int(const std::string& s, long& out) {
    // strtoll would turn empty text into 0 with the end pointer on the final null, which the test
    // below would accept.
    if (s.empty()) return false;
    char* end = nullptr;
    // strtoll leaves errno alone on success, so an older ERANGE would make a good number look out
    // of range.
    errno = 0;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    if (!end || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    out = static_cast<long>(v);
    return true;
}

// Bytes from 0x80 up pass, so names may hold UTF-8; without the cast a signed char would make them
// negative and count them as control characters.
bool has_control(const std::string& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    return false;
}

bool fixed_column(const std::string& name) {
    for (int i = 0; i < Trace::kFixedCount; ++i)
        if (name == Trace::kFixedColumns[i]) return true;
    return false;
}

// The largest lane table read; anything longer is no lane table (a device, a runaway file).
constexpr std::uintmax_t kMaxLaneTableBytes = 1 << 20;
// Warnings shown for one lane table, as for any other file the host reads; then their count.
constexpr long kMaxLaneWarnings = 50;

// Returns at least one part, so callers may read parts[0] unchecked. A bar at the end gives an
// empty last part, which parse_lanes then refuses.
std::vector<std::string> split_bar(const std::string& s) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == '|') {
            out.push_back(trim(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(trim(cur));
    return out;
}

// While no sink is set, the warnings are dropped.
void (*g_warn)(const std::string&) = nullptr;

}  // namespace

std::string LaneTable::anim_name(int id) const {
    auto it = anims.find(id);
    return it != anims.end() ? it->second : "anim " + std::to_string(id);
}

// The tag may come in any case, as the table's keys are upper case. The pointer leads into the
// table's own map and lasts only as long as that entry.
const LaneField* LaneTable::field(const std::string& tag, int k) const {
    auto t = fields.find(upper(tag));
    if (t == fields.end()) return nullptr;
    auto f = t->second.find(k);
    return f != t->second.end() ? &f->second : nullptr;
}

std::string LaneTable::field_name(const std::string& tag, int k) const {
    const LaneField* f = field(tag, k);
    return f ? f->name : tag + "." + std::to_string(k);
}

// When a value is listed twice, the first meaning wins.
std::string LaneTable::meaning(const std::string& tag, int k, long value) const {
    if (const LaneField* f = field(tag, k))
        for (const auto& [v, text] : f->meanings)
            if (v == value) return text;
    return "";
}

LaneTable parse_lanes(const std::string& text, std::vector<LaneProblem>* problems) {
    LaneTable table;
    // Shared by animations and fields, so that neither can take a name the other already uses.
    std::map<std::string, std::string> names;   // name -> what it names
    std::istringstream in(text);
    std::string raw;
    int n = 0;
    auto bad = [&](const std::string& why) {
        if (problems) problems->push_back({n, why});
    };
    while (std::getline(in, raw)) {
        ++n;
        // A semicolon starts a comment anywhere in the line, so neither names nor meanings can
        // hold one.
        const size_t semi = raw.find(';');
        const std::string line = trim(semi == std::string::npos ? raw : raw.substr(0, semi));
        if (line.empty()) continue;
        // Only the first '=' divides the line; later ones belong to the name or the meanings.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            bad("no '=' in the line");
            continue;
        }
        std::istringstream key(line.substr(0, eq));
        std::string tag, index, extra;
        key >> tag >> index;
        long k = 0;
        // Exactly two words must stand before the '=': "HTCH = x" lacks the index, and "HTCH 1 2 =
        // x" has one word too many.
        if (tag.empty() || index.empty() || (key >> extra)) {
            bad("expected TAG N = name");
            continue;
        }
        if (!parse_int(index, k)) {
            bad("the index '" + index + "' is no whole number within range");
            continue;
        }
        std::vector<std::string> parts = split_bar(line.substr(eq + 1));
        if (parts[0].empty()) {
            bad("no name after '='");
            continue;
        }
        if (has_control(parts[0])) {
            bad("a name holds a control character");
            continue;
        }
        if (fixed_column(parts[0])) {
            bad("the name '" + parts[0] + "' is a fixed column of the trace");
            continue;
        }
        tag = upper(tag);
        // A name stands for one thing of the class: the trace has one column per name.
        const std::string what = tag + " " + std::to_string(k);
        auto named = names.find(parts[0]);
        // Giving the same thing the same name again is allowed. After "HTCH 1 = hatch", "HTCH 2 =
        // hatch" is refused.
        if (named != names.end() && named->second != what) {
            bad("the name '" + parts[0] + "' is already given to " + named->second);
            continue;
        }
        if (tag == "ANIM") {
            if (k < 0 || parts.size() > 1) {
                bad("an animation takes an id from 0 and a name only");
                continue;
            }
            table.anims[static_cast<int>(k)] = parts[0];
            names[parts[0]] = what;
            continue;
        }
        if (k < 1) {
            bad("values of a line are counted from 1");
            continue;
        }
        LaneField f;
        f.name = parts[0];
        // One bad part drops the whole line: the field and its name are stored only after the
        // loop, so nothing half-read remains.
        bool ok = true;
        for (size_t i = 1; i < parts.size() && ok; ++i) {
            // Only a lone "-" hides the field, so a part such as "-1 fault" is still read as the
            // value -1.
            if (parts[i] == "-") {
                f.hidden = true;
                continue;
            }
            std::istringstream m(parts[i]);
            std::string value;
            m >> value;
            long v = 0;
            std::string meaning;
            // The first word is the value and the rest its meaning: "2 fully open" gives 2 and
            // "fully open".
            std::getline(m, meaning);
            meaning = trim(meaning);
            if (!parse_int(value, v) || meaning.empty()) {
                bad("expected '| VALUE meaning', not '| " + parts[i] + "'");
                ok = false;
            } else {
                f.meanings.emplace_back(v, meaning);
            }
        }
        if (ok) {
            names[f.name] = what;
            // A later line for the same tag and index replaces the earlier field with its
            // meanings.
            table.fields[tag][static_cast<int>(k)] = f;
        }
    }
    return table;
}

std::string lanes_path(const std::string& cfg_path) {
    if (cfg_path.empty()) return "";
    return std::filesystem::path(cfg_path).replace_extension(".lanes").string();
}

void set_lane_warning_sink(void (*warn)(const std::string&)) { g_warn = warn; }

const LaneTable& lanes_of(const Vessel& v) {
    // A map keeps references to its entries valid as others are added, so callers may hold on to
    // the table they got. Empty results are kept too: a file added or changed during the run is
    // not noticed.
    static std::map<std::string, LaneTable> cache;   // by class cfg
    static const LaneTable kEmpty;
    if (v.cfg_path.empty()) return kEmpty;
    auto it = cache.find(v.cfg_path);
    if (it != cache.end()) return it->second;
    const std::string path = lanes_path(v.cfg_path);
    LaneTable table;
    auto warn = [&](int line, const std::string& text) {
        if (g_warn) g_warn(fleet::printable(path) + ":" + std::to_string(line) + ": warning: " + fleet::printable(text));
    };
    // Read as every other file of the root: a regular file (links followed) of a sane size, so
    // that a pipe or a device neither hangs the run nor fills the memory.
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    // A class without a table is normal and gives no warning.
    if (std::filesystem::exists(st)) {
        // The size is asked only of a regular file. Should that fail, ec is set and the size is
        // the largest possible value, so the file is refused below.
        const std::uintmax_t size = std::filesystem::is_regular_file(st) ? std::filesystem::file_size(path, ec) : 0;
        std::ifstream in;
        if (!std::filesystem::is_regular_file(st)) warn(0, "not a regular file; no lane table used");
        else if (ec || size > kMaxLaneTableBytes) warn(0, "larger than 1 MiB; no lane table used");
        else in.open(path, std::ios::binary);
        // A stream that was not opened still tests true, so the refused files come through here as
        // well: they read as empty text, the table stays empty and no second warning follows. Only
        // a failed open goes to the other branch.
        if (in) {
            std::ostringstream text;
            text << in.rdbuf();
            std::vector<LaneProblem> problems;
            table = parse_lanes(text.str(), &problems);
            // With 60 problems, the first 50 are shown and one more line counts the other 10.
            const size_t shown = std::min(problems.size(), static_cast<size_t>(kMaxLaneWarnings));
            for (size_t i = 0; i < shown; ++i) warn(problems[i].line, problems[i].text);
            if (problems.size() > shown)
                warn(0, std::to_string(problems.size() - shown) + " more warnings about this file not shown");
        } else if (std::filesystem::is_regular_file(st) && size <= kMaxLaneTableBytes) {
            warn(0, "cannot be read; no lane table used");
        }
    }
    return cache.emplace(v.cfg_path, std::move(table)).first->second;
}

}  // namespace fleet::script
