#include "lanes.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "text.h"

namespace fleet::script {

namespace {

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool parse_int(const std::string& s, long& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtol(s.c_str(), &end, 10);
    return end && *end == '\0';
}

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

void (*g_warn)(const std::string&) = nullptr;

}  // namespace

std::string LaneTable::anim_name(int id) const {
    auto it = anims.find(id);
    return it != anims.end() ? it->second : "anim " + std::to_string(id);
}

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

std::string LaneTable::meaning(const std::string& tag, int k, long value) const {
    if (const LaneField* f = field(tag, k))
        for (const auto& [v, text] : f->meanings)
            if (v == value) return text;
    return "";
}

LaneTable parse_lanes(const std::string& text, std::vector<LaneProblem>* problems) {
    LaneTable table;
    std::map<std::string, std::string> names;   // name -> what it names
    std::istringstream in(text);
    std::string raw;
    int n = 0;
    auto bad = [&](const std::string& why) {
        if (problems) problems->push_back({n, why});
    };
    while (std::getline(in, raw)) {
        ++n;
        const size_t semi = raw.find(';');
        const std::string line = trim(semi == std::string::npos ? raw : raw.substr(0, semi));
        if (line.empty()) continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            bad("no '=' in the line");
            continue;
        }
        std::istringstream key(line.substr(0, eq));
        std::string tag, index, extra;
        key >> tag >> index;
        long k = 0;
        if (tag.empty() || !parse_int(index, k) || (key >> extra)) {
            bad("expected TAG N = name");
            continue;
        }
        std::vector<std::string> parts = split_bar(line.substr(eq + 1));
        if (parts[0].empty()) {
            bad("no name after '='");
            continue;
        }
        tag = upper(tag);
        // A name stands for one thing of the class: the trace has one column per name.
        const std::string what = tag + " " + std::to_string(k);
        auto named = names.find(parts[0]);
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
        bool ok = true;
        for (size_t i = 1; i < parts.size() && ok; ++i) {
            if (parts[i] == "-") {
                f.hidden = true;
                continue;
            }
            std::istringstream m(parts[i]);
            std::string value;
            m >> value;
            long v = 0;
            std::string meaning;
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
    static std::map<std::string, LaneTable> cache;   // by class cfg
    static const LaneTable kEmpty;
    if (v.cfg_path.empty()) return kEmpty;
    auto it = cache.find(v.cfg_path);
    if (it != cache.end()) return it->second;
    const std::string path = lanes_path(v.cfg_path);
    LaneTable table;
    std::ifstream in(path, std::ios::binary);
    if (in) {
        std::ostringstream text;
        text << in.rdbuf();
        std::vector<LaneProblem> problems;
        table = parse_lanes(text.str(), &problems);
        if (g_warn)
            for (const LaneProblem& p : problems)
                g_warn(path + ":" + std::to_string(p.line) + ": warning: " + p.text);
    }
    return cache.emplace(v.cfg_path, std::move(table)).first->second;
}

}  // namespace fleet::script
