// Seeds for the conformance suite's fuzz target: the blocks of the module's classes, as the
// root's scenarios hold them and as each class saves itself alone (fleet_conformance --seeds).
#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "conformance.h"
#include "fleet/driver.h"
#include "fleet/output.h"

namespace fleet::conformance {

namespace {

// One pass gives both foldings that class names are compared under: Probe\A and probe/a are equal.
std::string folded(std::string s) {
    for (char& c : s) c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Each ship block of the text whose class is one of `classes`: (index of the class, its lines).
std::vector<std::pair<size_t, std::string>> blocks(const std::string& text, const std::vector<std::string>& classes) {
    std::vector<std::pair<size_t, std::string>> out;
    std::istringstream in(text);
    std::string line;
    bool ships = false;
    // Negative between blocks; otherwise the class's index, or classes.size() in a block of some
    // other class. With two classes, 2 means skip these lines but still watch for END.
    long inside = -1;
    while (std::getline(in, line)) {
        // The scenarios are read in binary, so a CRLF line still has its \r, which would keep
        // "END" from matching.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t a = line.find_first_not_of(" \t");
        const std::string t = a == std::string::npos ? "" : line.substr(a);
        if (!ships) {
            ships = t.rfind("BEGIN_SHIPS", 0) == 0;
        } else if (inside < 0) {
            if (t.rfind("END_SHIPS", 0) == 0) break;
            const size_t colon = t.find(':');
            if (colon == std::string::npos) continue;
            std::string cls = t.substr(colon + 1);
            // For a blank name find_last_not_of gives npos, and npos + 1 wraps to 0, so everything
            // is erased.
            cls.erase(cls.find_last_not_of(" \t") + 1);
            const auto it = std::find_if(classes.begin(), classes.end(),
                                         [&](const std::string& c) { return folded(c) == folded(cls); });
            inside = it == classes.end() ? static_cast<long>(classes.size()) : it - classes.begin();
            // The entry is opened here and filled below. The class line itself is left out, as the
            // fuzz target writes its own.
            if (it != classes.end()) out.push_back({static_cast<size_t>(inside), ""});
        } else if (t == "END") {
            inside = -1;
        } else if (inside < static_cast<long>(classes.size())) {
            // The untrimmed line is kept, indentation included.
            out.back().second += line + "\n";
        }
    }
    return out;
}

}  // namespace

bool write_seeds(const Subject& s, const std::string& dir) {
    if (s.classes.empty()) return Fail("no class of Config/ names the module " + s.module);
    std::vector<std::pair<size_t, std::string>> seeds;
    for (const std::string& file : s.scenarios) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        for (auto& b : blocks(text.str(), s.classes)) seeds.push_back(std::move(b));
    }
    for (size_t i = 0; i < s.classes.size(); ++i) {
        fleet::reset();
        fleet::set_root(s.root);
        VESSELSTATUS2 vs{};
        vs.version = 2;
        vs.rpos = _V(7.0e6, 0, 0);
        // blocks() sees a list of one class and would number it 0, so i is stored instead. A class
        // that can't be created adds no seed here and isn't an error.
        if (fleet::create_vessel("Seed", s.classes[i], &vs))
            for (auto& b : blocks(fleet::save_scenario_text(), {s.classes[i]})) seeds.push_back({i, b.second});
    }
    fleet::reset();
    std::string error;
    for (size_t n = 0; n < seeds.size(); ++n) {
        const std::string path = dir + "/seed_" + std::to_string(n);
        // The first byte selects the class: the target takes it modulo the class count, so with 5
        // classes byte 2 picks index 2. Both sides get that order from module_classes().
        if (!fleet::write_file(path, std::string(1, static_cast<char>(seeds[n].first)) + seeds[n].second, &error))
            return Fail(error);
    }
    std::printf("%zu seeds for %zu classes in %s\n", seeds.size(), s.classes.size(), dir.c_str());
    return true;
}

}  // namespace fleet::conformance
