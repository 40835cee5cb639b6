// The state lines of the scenario the host would save: split by vessel, the host's own tags told
// from the vessel's, and the vessel's values read as numbers where they are numbers.
#include "state_lines.h"

#include <algorithm>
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

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The values of one state line ("TAG v1 v2 ..."), split at blanks; nothing for the host's lines.
void append_state_values(const char* p, const char* end, std::vector<StateValue>& out) {
    auto word = [&](std::string& w) {
        while (p < end && blank(*p)) ++p;
        const char* start = p;
        while (p < end && !blank(*p)) ++p;
        w.assign(start, p);
        return !w.empty();
    };
    std::string tag, tok;
    if (!word(tag) || is_host_tag(tag)) return;
    int k = 0;
    while (word(tok)) {
        StateValue sv;
        sv.tag = tag;
        sv.k = ++k;
        char* stop = nullptr;
        const long iv = std::strtol(tok.c_str(), &stop, 10);
        if (stop && *stop == '\0' && stop != tok.c_str()) {
            sv.integer = true;
            sv.value = static_cast<double>(iv);
        } else {
            sv.value = std::strtod(tok.c_str(), &stop);
            if (!stop || *stop != '\0' || stop == tok.c_str()) sv.value = std::nan("");
        }
        sv.text = std::move(tok);
        out.push_back(std::move(sv));
    }
}

}  // namespace

std::vector<StateValue> state_values(const std::vector<std::string>& lines) {
    std::vector<StateValue> out;
    for (const std::string& line : lines) append_state_values(line.data(), line.data() + line.size(), out);
    return out;
}

const std::vector<StateValue>* StateSnapshot::of(const std::string& vessel) const {
    // The readers go through the vessels in the order the snapshot took them: the one after
    // the last found is tried first, so a frame's look-ups do not grow with the square of the
    // vessels.
    const size_t n = vessels.size();
    for (size_t i = 0; i < n; ++i) {
        const size_t k = (next_ + i) % n;
        if (vessels[k].first == vessel) {
            next_ = k + 1;
            return &vessels[k].second;
        }
    }
    return nullptr;
}

StateSnapshot state_snapshot() {
    // Each module's own lines only: the host's lines (positions, attachments, tanks) are
    // records the readers take from the vessel itself.
    StateSnapshot snap;
    std::string text;
    for (Vessel* v : fleet::vessels()) {
        if (!v) continue;
        text.clear();
        fleet::own_state_lines(*v, &text);
        std::vector<StateValue> values;
        for (const char *p = text.data(), *end = p + text.size(); p < end;) {
            const char* eol = std::find(p, end, '\n');
            append_state_values(p, eol, values);
            p = eol == end ? end : eol + 1;
        }
        snap.vessels.emplace_back(v->name, std::move(values));
    }
    return snap;
}

}  // namespace fleet::script
