// The classes and scenarios of one module, found from the host root's files.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "conformance.h"

namespace fleet::conformance {

namespace {

namespace fs = std::filesystem;

// Folds byte by byte; the step through unsigned char is needed because tolower is undefined for a
// negative char, which a non-ASCII byte may be.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The set includes \r because getline leaves it at the end of a CRLF line; a line of blanks alone
// gives "".
std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// The value of `Module = NAME` in a cfg file, or "".
std::string module_of(const fs::path& cfg) {
    std::ifstream in(cfg);
    std::string line;
    while (std::getline(in, line)) {
        // Cutting at the semicolon first keeps an item inside a comment from matching: "; Module =
        // A" becomes empty, and "Module = A ; old" gives A.
        const size_t semi = line.find(';');
        if (semi != std::string::npos) line.erase(semi);
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (lower(trimmed(line.substr(0, eq))) == "module") return trimmed(line.substr(eq + 1));
    }
    return "";
}

}  // namespace

std::vector<std::string> module_classes(const std::string& root, const std::string& module) {
    std::vector<std::string> out;
    const fs::path config = fs::path(root) / "Config";
    std::error_code ec;
    // The error_code overloads report trouble without throwing, so a missing Config folder gives
    // an empty result.
    for (fs::recursive_directory_iterator it(config, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fe;
        if (!it->is_regular_file(fe) || lower(it->path().extension().string()) != ".cfg") continue;
        std::string m = module_of(it->path());
        // Only the cfg's name has its slashes folded, so the caller's module name must use forward
        // slashes to match.
        std::replace(m.begin(), m.end(), '\\', '/');
        if (lower(m) != lower(module)) continue;
        // A class is named from Config/Vessels/, else from Config/ (as the host looks it up).
        fs::path rel = it->path().lexically_relative(config);
        // Config/Vessels/Probe/A.cfg gives Probe/A, and Config/B.cfg gives B. The first component
        // is removed as the disk spells it, so VESSELS works too.
        if (!rel.empty() && lower(rel.begin()->string()) == "vessels") rel = rel.lexically_relative(*rel.begin());
        rel.replace_extension();
        out.push_back(rel.generic_string());
    }
    // Directory order is unspecified. Sorting fixes each class's position, which the seeds and the
    // fuzz target both use as its index.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> scenarios_with(const std::string& root, const std::vector<std::string>& classes) {
    std::vector<std::string> out;
    std::vector<std::string> wanted;
    for (const std::string& c : classes) wanted.push_back(lower(c));
    const fs::path dir = fs::path(root) / "Scenarios";
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fe;
        if (!it->is_regular_file(fe) || lower(it->path().extension().string()) != ".scn") continue;
        std::ifstream in(it->path());
        std::string line;
        // Three states: before the ships section, between blocks, inside a block. Only the line
        // that opens a block is read for a class, so a colon further inside matches nothing until
        // END closes the block.
        bool ships = false, block = false, found = false;
        while (!found && std::getline(in, line)) {
            const std::string t = trimmed(line);
            if (!ships) {
                ships = t == "BEGIN_SHIPS";
            } else if (t == "END_SHIPS") {
                break;
            } else if (!block) {
                const size_t colon = t.find(':');
                if (colon == std::string::npos) continue;
                block = true;
                std::string cls = lower(trimmed(t.substr(colon + 1)));
                std::replace(cls.begin(), cls.end(), '\\', '/');
                found = std::find(wanted.begin(), wanted.end(), cls) != wanted.end();
            } else if (t == "END") {
                block = false;
            }
        }
        if (found) out.push_back(it->path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace fleet::conformance
