// The state lines of the scenario the host would save: split by vessel, the host's own tags told
// from the vessel's, and the vessel's values read as numbers where they are numbers.
#include "state_lines.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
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

bool is_host_tag(std::string_view tag) {
    // By length, then the few tags of that length.
    auto any = [tag](std::initializer_list<std::string_view> tags) {
        for (std::string_view t : tags)
            if (tag == t) return true;
        return false;
    };
    switch (tag.size()) {
        case 3: return any({"ALT"});
        case 4: return any({"RPOS", "RVEL", "AROT", "VROT", "XPDR", "BASE"});
        case 6: return any({"STATUS"});
        case 7: return any({"THLEVEL", "NAVFREQ", "HEADING", "AFCMODE"});
        case 8: return any({"ATTACHED", "PRPLEVEL", "DOCKINFO"});
        default: return false;
    }
}

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The next word of [p, end) (p moves past it); empty at the end.
std::string_view next_word(const char*& p, const char* end) {
    while (p < end && blank(*p)) ++p;
    const char* start = p;
    while (p < end && !blank(*p)) ++p;
    return {start, static_cast<size_t>(p - start)};
}

// A value's number as strtol, else strtod, reads its text: an integer when the whole word is
// one, else a real when the whole word is one, else none (NaN). A word of plain decimal digits
// is read by std::from_chars, which gives the same numbers; anything else (a sign '+', a
// hexadecimal number, a number out of range) by strtol and strtod themselves.
void read_number(StateValue& sv) {
    const char* b = sv.text.c_str();
    const char* e = b + sv.text.size();
    long iv = 0;
    const std::from_chars_result ri = std::from_chars(b, e, iv);
    if (ri.ec == std::errc() && ri.ptr == e) {
        sv.integer = true;
        sv.value = static_cast<double>(iv);
        return;
    }
    sv.integer = false;
    if (ri.ec != std::errc::result_out_of_range) {
        double dv = 0;
        const std::from_chars_result rd = std::from_chars(b, e, dv);
        if (rd.ec == std::errc() && rd.ptr == e) {
            sv.value = dv;
            return;
        }
    }
    char* stop = nullptr;
    iv = std::strtol(b, &stop, 10);
    if (stop == e && stop != b) {
        sv.integer = true;
        sv.value = static_cast<double>(iv);
        return;
    }
    sv.value = std::strtod(b, &stop);
    if (stop != e || stop == b) sv.value = std::nan("");
}

// The values of one state line ("TAG v1 v2 ..."), split at blanks, into out[*n] on (the
// elements there are reused); nothing for the host's lines.
void read_state_values(const char* p, const char* end, std::vector<StateValue>& out, size_t* n) {
    const std::string_view tag = next_word(p, end);
    if (tag.empty() || is_host_tag(tag)) return;
    int k = 0;
    for (std::string_view word = next_word(p, end); !word.empty(); word = next_word(p, end)) {
        if (*n == out.size()) out.emplace_back();
        StateValue& sv = out[(*n)++];
        ++k;
        // The same text in the same place is the same value: nothing to read.
        if (sv.k == k && sv.text == word && sv.tag == tag) continue;
        if (sv.tag != tag) sv.tag.assign(tag);
        sv.k = k;
        sv.text.assign(word);
        read_number(sv);
    }
}

// Every line of `text` into `out`, which then holds those values only.
void read_lines(const std::string& text, std::vector<StateValue>& out) {
    size_t n = 0;
    for (const char *p = text.data(), *end = p + text.size(); p < end;) {
        const char* eol = std::find(p, end, '\n');
        read_state_values(p, eol, out, &n);
        p = eol == end ? end : eol + 1;
    }
    out.resize(n);
}

}  // namespace

std::vector<StateValue> state_values(const std::vector<std::string>& lines) {
    std::vector<StateValue> out;
    size_t n = 0;
    for (const std::string& line : lines) read_state_values(line.data(), line.data() + line.size(), out, &n);
    out.resize(n);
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

void StateSnapshot::take() {
    // Each module's own lines only: the host's lines (positions, attachments, tanks) are
    // records the readers take from the vessel itself.
    fleet::vessels(&list_);
    size_t n = 0;
    for (Vessel* v : list_) {
        if (!v) continue;
        if (n == vessels.size()) {
            vessels.emplace_back();
            read_.emplace_back();
        }
        auto& [name, values] = vessels[n];
        Read& read = read_[n];
        ++n;
        lines_.clear();
        fleet::own_state_lines(*v, &lines_);
        if (read.vessel == v->handle && read.lines == lines_) continue;   // as read before
        if (read.vessel != v->handle) {
            read.vessel = v->handle;
            name = v->name;
        }
        read_lines(lines_, values);
        read.lines.swap(lines_);
    }
    vessels.resize(n);
    read_.resize(n);
}

StateSnapshot state_snapshot() {
    StateSnapshot snap;
    snap.take();
    return snap;
}

}  // namespace fleet::script
