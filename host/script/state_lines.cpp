// The state lines of the scenario the host would save: split by vessel, the host's own tags told
// from the vessel's, and the vessel's values read as numbers where they are numbers.
#include "state_lines.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "fleet/driver.h"
#include "text.h"

namespace fleet::script {

std::vector<std::pair<std::string, std::vector<std::string>>> state_lines_by_vessel(const std::string& text) {
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    std::istringstream in(text);
    std::string raw;
    bool ships = false, inside = false;
    while (std::getline(in, raw)) {
        const std::string line = trim(raw);
        if (!ships) {
            if (line == "BEGIN_SHIPS") ships = true;
            continue;
        }
        if (!inside) {
            if (line == "END_SHIPS") break;
            size_t colon = line.find(':');
            if (colon == std::string::npos || line.empty()) continue;
            out.push_back({line.substr(0, colon), {}});
            inside = true;
        } else if (line == "END") {
            inside = false;
        } else if (!line.empty()) {
            out.back().second.push_back(line);
        }
    }
    return out;
}

bool is_host_tag(const std::string& tag) {
    static const char* const kTags[] = {"STATUS", "RPOS",  "RVEL",    "AROT", "VROT",    "ATTACHED", "PRPLEVEL",
                                        "THLEVEL", "DOCKINFO", "XPDR", "NAVFREQ", "BASE", "HEADING",  "ALT",
                                        "AFCMODE"};
    for (const char* t : kTags)
        if (tag == t) return true;
    return false;
}

std::vector<StateValue> state_values(const std::vector<std::string>& lines) {
    std::vector<StateValue> out;
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::string tag, tok;
        in >> tag;
        if (tag.empty() || is_host_tag(tag)) continue;
        int k = 0;
        while (in >> tok) {
            StateValue sv;
            sv.tag = tag;
            sv.k = ++k;
            sv.text = tok;
            char* end = nullptr;
            const long iv = std::strtol(tok.c_str(), &end, 10);
            if (end && *end == '\0' && end != tok.c_str()) {
                sv.integer = true;
                sv.value = static_cast<double>(iv);
            } else {
                sv.value = std::strtod(tok.c_str(), &end);
                if (!end || *end != '\0' || end == tok.c_str()) sv.value = std::nan("");
            }
            out.push_back(std::move(sv));
        }
    }
    return out;
}

const std::vector<StateValue>* StateSnapshot::of(const std::string& vessel) const {
    for (const auto& [name, values] : vessels)
        if (name == vessel) return &values;
    return nullptr;
}

StateSnapshot state_snapshot() {
    StateSnapshot snap;
    for (auto& [name, lines] : state_lines_by_vessel(fleet::save_scenario_text()))
        snap.vessels.emplace_back(name, state_values(lines));
    return snap;
}

}  // namespace fleet::script
