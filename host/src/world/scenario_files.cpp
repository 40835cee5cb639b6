// Scenario files: a scenario's text read into vessels (blocks, ships, attachments, the focus) and
// the world written out as one; the description escape; the lines a vessel's module reads.
#include "world/scenario_files.h"

#include <memory>
#include <string_view>

#include "world/attachments.h"
#include "world/docks.h"
#include "world/scenario_lines.h"
#include "world/text.h"
#include "world/vessels.h"
#include "world/world.h"

namespace fleet {
namespace detail {

namespace {

// One Name:Class block as collected while parsing. Vessels are created only after the whole file
// is read, so the block's lines wait in `in`, each paired with its line number, which lets a
// warning raised later still point at the right place.
struct ShipBlock {
    std::string name, classname;
    int line;
    ScenarioIn in;
};

// Blanks around the words of a scenario line: spaces, tabs, line ends, and the NUL and other
// white-space control bytes an editor or a broken transfer may leave at a line's end.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0' || c == '\v' || c == '\f'; }

std::string_view TrimView(std::string_view s) {
    // The second loop stops at a, so a string made only of blanks gives an empty view instead of
    // running past its start. The result points into the caller's text and must not outlive it.
    std::size_t a = 0, b = s.size();
    while (a < b && IsBlank(s[a])) ++a;
    while (b > a && IsBlank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// A line as the reader sees it: without its comment and without blanks around it.
std::string_view Content(std::string_view raw) {
    // The first ';' cuts the line wherever it stands, so names and classes in a scenario cannot
    // contain one.
    std::size_t c = raw.find(';');
    return TrimView(c == std::string_view::npos ? raw : raw.substr(0, c));
}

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
    std::size_t at = 0;
    while (at < raw.size() && IsBlank(raw[at])) ++at;
    // Backslashes already in front of the word are skipped before the test, so a line counts at
    // any depth of escaping: END_DESC and \END_DESC both set needs. Writing turns them into
    // \END_DESC and \\END_DESC, and reading takes one backslash off each again. The returned place
    // is after the leading blanks, so indentation is kept.
    std::size_t word = at;
    while (word < raw.size() && raw[word] == '\\') ++word;
    *needs = EndsDescription(raw.substr(word));
    return at;
}

std::string EscapeDescriptionLine(std::string_view raw) {
    bool needs = false;
    const std::size_t at = EscapeAt(raw, &needs);
    std::string out(raw);
    if (needs) out.insert(at, 1, '\\');
    return out;
}

std::string UnescapeDescriptionLine(std::string_view raw) {
    bool needs = false;
    const std::size_t at = EscapeAt(raw, &needs);
    std::string out(raw);
    // The backslash is tested for because needs is also true for a bare END_DESC, which has
    // nothing to remove. ReadScenario ends the description at such a line before it gets here.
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
        // Without a final '\n' this steps one past the size, which ends the loop. With one, pos
        // equals the size and no extra empty line is reported: "a\nb\n" and "a\nb" both give two
        // lines.
        pos = end + 1;
    }
}

}  // namespace

// Works in two stages: a line-by-line state machine fills the world's settings and the list of
// ship blocks, then vessels are created and linked in passes. A vessel that fails makes the result
// false, but the others are still created, linked and given a focus.
bool ReadScenario(const std::string& text, const std::string& name, std::string* error) {
    World& w = W();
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
        // Description lines are handled before Content strips them, so their ';' and indentation
        // survive.
        if (mode == kDesc) {
            if (EndsDescription(raw)) mode = kTop;
            else desc += UnescapeDescriptionLine(raw) + "\n";
            return;
        }
        const std::string_view line = Content(raw);
        if (line.empty()) return;
        std::string_view rest_view;
        const std::string_view word = FirstWordView(line, &rest_view);
        const std::string rest(rest_view);
        auto warn = [&](const char* what) { Warn(name, n, what + std::string(line)); };
        switch (mode) {
            case kTop:
                // Set only at top level, so while a block is open it keeps the line of its BEGIN_
                // word for the "never closed" message.
                block_line = n;
                if (word == "BEGIN_DESC") mode = kDesc;
                else if (word == "BEGIN_ENVIRONMENT") mode = kEnv;
                else if (word == "BEGIN_FOCUS") mode = kFocus;
                else if (word == "BEGIN_SHIPS") {
                    mode = kShips;
                    have_ships = true;
                } else if (word.substr(0, 6) == "BEGIN_" && word.size() > 6) {
                    // An unknown block is passed over up to its own closing word: BEGIN_FOO sets
                    // skip_end to END_FOO, and nothing in between is looked at or warned about.
                    mode = kSkip;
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
                    // For "Date MJD 51544.5", num receives "MJD" and kind the remaining "51544.5",
                    // so the unit is checked in num and the value parsed from kind.
                    std::string num = FirstWord(rest, &kind);
                    double mjd = 0;
                    if (Lower(num) == "mjd" && ParseDoubles(kind, &mjd, 1)) {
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
                    // Only the name is noted here, since the focus block may come before the ships
                    // and the vessel does not exist yet.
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
                std::size_t colon = line.find(':');
                // The line is already trimmed, so a colon that is neither first nor last has text
                // on both sides. The first colon divides name from class.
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
                if (word == "END") mode = kShips;
                else ships.back().in.lines.emplace_back(n, std::string(line));
                break;
            default:
                break;
        }
    });
    // Indexed by mode, so its order must follow the enum. The entries left empty are modes the
    // message below does not look up here.
    static const char* const kBlockName[] = {"", "BEGIN_DESC", "BEGIN_ENVIRONMENT", "BEGIN_FOCUS", "", "", ""};
    // A ships block cut off by the end of the file is accepted with the lines it has. A later
    // block left open is only warned about once BEGIN_SHIPS was seen; without any ships block the
    // read fails.
    if (!have_ships || (mode != kTop && mode != kShips && mode != kShip)) {
        // Without a ships block there is nothing to fly: an empty or binary file, or one whose
        // blocks swallowed the rest (a description never ended).
        std::string why = "holds no scenario: no BEGIN_SHIPS block";
        if (mode == kSkip || mode == kDesc || mode == kEnv || mode == kFocus) {
            const std::string opened = mode == kSkip ? "BEGIN_" + skip_end.substr(4) : kBlockName[mode];
            const std::string closer = mode == kSkip ? skip_end : "END_" + opened.substr(6);
            why = opened + " at line " + std::to_string(block_line) + " is never closed with " + closer +
                  ": the rest of the file was taken into it";
            if (!have_ships) why += ", and no BEGIN_SHIPS block is left";
        }
        if (!have_ships) {
            EndWarnings(name);
            w.description = desc;
            if (error) *error = name + ": " + why;
            return false;
        }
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
        // The handle is kept rather than the pointer, and the later passes look the vessel up
        // again and test the result.
        made.emplace_back(v->handle, std::move(ls));
    }
    for (auto& [h, ls] : made) {
        Vessel* v = AsVessel(h);
        if (!v || !ls->attached) continue;
        // Looked up by name only now that all blocks have been created, so a child may stand
        // before its parent in the file.
        Vessel* parent = FindVessel(ls->parent_name);
        bool attached = false;
        if (parent && static_cast<std::size_t>(ls->parent_point) < parent->child_points.size() &&
            static_cast<std::size_t>(ls->child_point) < v->parent_points.size()) {
            attached = Attach(parent, parent->child_points[ls->parent_point].get(), v,
                              v->parent_points[ls->child_point].get());
        }
        if (!attached)
            Warn(name, ls->attached_line, v->name + ": cannot restore ATTACHED " + std::to_string(ls->child_point) + ":" +
                              std::to_string(ls->parent_point) + "," + ls->parent_name);
    }
    // Dockings, each written by both sides, restored once.
    for (auto& [h, ls] : made) {
        for (const DockLink& l : ls->docks) {
            Vessel* v = AsVessel(h);
            Vessel* mate = FindVessel(l.name);
            if (!v) break;
            Dock* mine = static_cast<std::size_t>(l.mine) < v->docks.size() ? v->docks[l.mine].get() : nullptr;
            Dock* theirs = mate && static_cast<std::size_t>(l.theirs) < mate->docks.size() ? mate->docks[l.theirs].get()
                                                                                             : nullptr;
            // If A lists 0:1,B and B lists 1:0,A, A's entry docks the pair and B's entry finds its
            // port already joined to that mate. Without this test the second entry would go to
            // DockPorts again.
            if (mine && theirs && mine->mate == theirs) continue;
            if (!DockPorts(mine, theirs, DockMotion::kCombine))
                Warn(name, l.line, v->name + ": cannot restore DOCKINFO " + std::to_string(l.mine) + ":" +
                                       std::to_string(l.theirs) + "," + l.name);
        }
    }
    // Runs after the attachment and docking passes, so a module's clbkPostCreation finds the links
    // already restored.
    for (auto& [h, ls] : made)
        if (VESSEL2* v2 = V2(AsVessel(h))) v2->clbkPostCreation();
    if (!focus_name.empty()) {
        Vessel* f = FindVessel(focus_name);
        if (!f) Warn(name, focus_line, "focus vessel not found: " + focus_name);
        else if (!SetFocus(f)) Warn(name, focus_line, "focus vessel " + focus_name + " does not take the focus");
    }
    // Without a focus from the file, the first vessel that takes it.
    for (std::size_t i = 0; !w.focus && i < w.order.size(); ++i) SetFocus(AsVessel(w.order[i]));
    EndWarnings(name);
    if (!ok && error) *error = first_error;
    return ok;
}

void WriteOwnLines(Vessel* v, std::string* out) {
    VESSEL2* v2 = V2(v);
    if (!v2 || !out) return;
    ScenarioOut so;
    so.own_only = true;
    // *out is empty until the second swap hands the buffer back, so nothing else may read or
    // append to it during the callback.
    so.text.swap(*out);   // written on the end of what the caller has, in the caller's buffer
    Register(&so, Kind::kScenarioOut);
    v2->clbkSaveState(so.handle);
    Unregister(&so);
    out->swap(so.text);
}

std::string WriteScenario(const std::string& description) {
    World& w = W();
    std::string out = "BEGIN_DESC\n";
    const std::string& desc = description.empty() ? w.description : description;
    // The reader ends each description line with '\n' and ForEachLine adds no empty line for the
    // last one, so repeated loading and saving does not lengthen the text.
    ForEachLine(desc, [&](int, std::string_view raw) { out += EscapeDescriptionLine(raw) + "\n"; });
    out += "END_DESC\n\nBEGIN_ENVIRONMENT\n  System Sol\n";
    // Ten decimals of a day is a step of about 9 microseconds (86400 s × 1e-10).
    AppendF(out, "  Date MJD %0.10f\n", w.mjd);
    if (!w.script.empty()) out += "  Script " + w.script + "\n";
    out += "END_ENVIRONMENT\n\n";
    if (w.focus) out += "BEGIN_FOCUS\n  Ship " + w.focus->name + "\nEND_FOCUS\n\n";
    out += "BEGIN_SHIPS\n";
    for (auto& up : w.vessels) {
        Vessel* v = up.get();
        out += v->name + ":" + v->classname + "\n";
        ScenarioOut so;
        Register(&so, Kind::kScenarioOut);
        // A vessel without the VESSEL2 interface has no clbkSaveState to call, so its block holds
        // the standard lines alone.
        if (VESSEL2* v2 = V2(v)) v2->clbkSaveState(so.handle); else so.text = FormatStandardLines(v);
        Unregister(&so);
        out += so.text;
        out += "END\n";
    }
    out += "END_SHIPS\n";
    return out;
}

}  // namespace detail
}  // namespace fleet
