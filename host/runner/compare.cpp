// Golden runs: the comparison of a run with its reference (docs/runner.md, "Golden runs").
#include "compare.h"

#include <algorithm>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

namespace fleet::runner {

namespace {

// The trace's key columns: a row is the vessel's at that frame.
constexpr const char* kFrameColumn = "frame";
// Besides naming a trace column, this is the name under which compare_events and compare_huds look
// up the tolerance for their times.
constexpr const char* kTimeColumn = "time";
constexpr const char* kVesselColumn = "vessel";

// Carriage returns count as blanks, so a tolerance file with CRLF line ends parses the same. A
// string of blanks alone gives an empty one.
std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Accepts a string only when strtod consumes all of it: "12.5" is a number, "12 m" and "" are not.
// Infinities, NaN and values that raise a range error are refused too, so a trace cell holding one
// is compared as text. On failure *out keeps its value, and callers rely on that for their
// defaults.
bool number(const std::string& s, double* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it, so a value left by an earlier call
    // would make a good number look bad.
    errno = 0;
    const double v = std::strtod(s.c_str(), &end);
    if (!end || *end != '\0' || errno != 0 || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

std::string shown(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// One table's rows grouped by frame, in the order they were written, with the columns by name.
struct Frames {
    // Rows are held as indexes into the table, so the Frames object is of use only together with
    // the table it was built from.
    struct Frame {
        long number = 0;
        std::vector<size_t> rows;
    };
    std::vector<Frame> frames;
    std::map<std::string, size_t> column;

    explicit Frames(const Table& t) {
        // emplace does not overwrite, so a column name that appears twice stands for its first
        // position.
        for (size_t i = 0; i < t.header.size(); ++i) column.emplace(t.header[i], i);
        const size_t fc = index(kFrameColumn);
        for (size_t r = 0; r < t.rows.size(); ++r) {
            // A row whose frame cell is absent or not a number goes under frame -1; a table with
            // no frame column therefore becomes one group with that number.
            double f = -1;
            if (fc < t.rows[r].size()) number(t.rows[r][fc], &f);
            const long n = static_cast<long>(f);
            // Only neighbouring rows are grouped: frame cells 1, 1, 2, 1 give three groups. The
            // merge in compare_traces steps through these groups by number and so expects them in
            // ascending order.
            if (frames.empty() || frames.back().number != n) frames.push_back({n, {}});
            frames.back().rows.push_back(r);
        }
    }
    // An unknown name gives the largest size_t, which fails the "less than row size" test that
    // callers make before using the index.
    size_t index(const std::string& name) const {
        auto it = column.find(name);
        return it == column.end() ? static_cast<size_t>(-1) : it->second;
    }
};

// A missing column and a row cut short both read as an empty cell. That lets a reference written
// by csv_text, without its trailing empty fields, equal a run that still has them.
const std::string& cell(const Table& t, const Frames& f, size_t row, const std::string& name) {
    // Static, because the function returns a reference that callers go on using after it returns.
    static const std::string kEmpty;
    const size_t c = f.index(name);
    return c < t.rows[row].size() ? t.rows[row][c] : kEmpty;
}

// Records the first divergence and counts every one.
struct Finder {
    Divergence d;
    // The message kept is that of the first call, not of the smallest time, so the comparisons
    // must visit their items in order. Later calls only raise the count.
    void add(double t, const std::string& message) {
        ++d.differing;
        if (d.found) return;
        d.found = true;
        d.t = t;
        d.message = message;
    }
};

}  // namespace

// Stops at the first bad line; entries from the lines before it stay in the object. An empty text
// is valid and leaves the default tolerance in force.
bool Tolerances::parse(const std::string& text, const std::string& file, std::string* error) {
    std::istringstream in(text);
    std::string raw;
    int n = 0;
    while (std::getline(in, raw)) {
        ++n;
        // A # starts a comment wherever it stands in the line, so a column name cannot contain
        // one.
        const size_t hash = raw.find('#');
        const std::string line = trim(hash == std::string::npos ? raw : raw.substr(0, hash));
        if (line.empty()) continue;
        // The last two words are the numbers; what is before them is the column's name.
        std::vector<size_t> starts;
        // Collects the offset at which each word begins. For "fuel mass 0.1 1e-3" these are 0, 5,
        // 10 and 14: the name is the text before 10, "fuel mass", abs is read from 10 and rel from
        // 14.
        for (size_t k = 0; k < line.size(); ++k)
            if (line[k] != ' ' && line[k] != '\t' && (k == 0 || line[k - 1] == ' ' || line[k - 1] == '\t'))
                starts.push_back(k);
        Tolerance t;
        std::string name;
        if (starts.size() >= 3) {
            const size_t a = starts[starts.size() - 2], r = starts.back();
            name = trim(line.substr(0, a));
            // Clearing the name sends a line with unreadable numbers to the same error as a line
            // with fewer than three words.
            if (!number(trim(line.substr(a, r - a)), &t.abs) || !number(line.substr(r), &t.rel)) name.clear();
        }
        if (name.empty() || t.abs < 0 || t.rel < 0) {
            if (error) *error = file + ":" + std::to_string(n) + ": a tolerance is COLUMN ABS REL (numbers from 0), not '" + line + "'";
            return false;
        }
        if (name == "*") fallback_ = t;
        else columns_.emplace_back(name, t);
    }
    return true;
}

Tolerance Tolerances::of(const std::string& column) const {
    // Searched from the back, so the last line for a column wins. A named column takes precedence
    // over * wherever the two stand in the file.
    for (auto it = columns_.rbegin(); it != columns_.rend(); ++it)
        if (it->first == column) return it->second;
    return fallback_;
}

// A single pass with one state flag for being inside quotes. The first row becomes the header and
// the others are stored at whatever length they have, with no check against the header's; cell
// allows for short ones.
bool parse_csv(const std::string& text, Table* out, std::string* error) {
    *out = Table();
    std::vector<std::string> row;
    std::string field;
    // any records that the current line had some content. A last line of just "" with no line
    // break leaves both row and field empty, and only this flag shows that a row is pending.
    bool quoted_field = false, any = false;
    // Also runs for an empty line, which gives a row of one empty field.
    auto end_row = [&] {
        row.push_back(field);
        field.clear();
        if (out->header.empty()) out->header = row;
        else out->rows.push_back(row);
        row.clear();
        any = false;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted_field) {
            // Inside quotes a doubled quote stands for one, and the extra increment steps over the
            // second: "a""b" reads as a"b. Commas and line breaks in there are plain text.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += c, ++i;
            else if (c == '"') quoted_field = false;
            else field += c;
            continue;
        }
        if (c == '"') quoted_field = true, any = true;
        else if (c == ',') row.push_back(field), field.clear(), any = true;
        else if (c == '\n') end_row();
        else if (c != '\r') field += c, any = true;
    }
    if (quoted_field) {
        if (error) *error = "a quoted field is never closed";
        return false;
    }
    // Text that ends with a line break has nothing pending here, so no empty row is added after
    // it.
    if (any || !row.empty() || !field.empty()) end_row();
    if (out->header.empty()) {
        if (error) *error = "no header line";
        return false;
    }
    return true;
}

// Output that parse_csv reads back to the same values, apart from the empty fields dropped at the
// end of each row.
std::string csv_text(const Table& table) {
    auto field = [](const std::string& f) {
        // A field is quoted only if it holds a comma, a quote or a line-break character. The
        // carriage return is in the set because parse_csv drops one that stands outside quotes.
        if (f.find_first_of(",\"\n\r") == std::string::npos) return f;
        std::string out = "\"";
        for (char c : f) {
            if (c == '"') out += '"';
            out += c;
        }
        return out + "\"";
    };
    std::string out;
    auto row = [&](const std::vector<std::string>& r) {
        // n is cut back past the empty fields at the end: a, "", b, "", "" is written as a,,b.
        // Empty fields between values stay, since they hold the later ones in their columns.
        size_t n = r.size();
        while (n > 0 && r[n - 1].empty()) --n;
        for (size_t i = 0; i < n; ++i) out += (i ? "," : "") + field(r[i]);
        out += '\n';
    };
    row(table.header);
    for (const auto& r : table.rows) row(r);
    return out;
}

// Walks both tables' frames in step, pairs the vessels within a frame by name, then compares cell
// by cell. A frame or vessel that only one side has counts as one difference, however many cells
// it holds.
Divergence compare_traces(const Table& reference, const Table& run, const Tolerances& tol) {
    const Frames rf(reference), tf(run);
    Finder find;
    // Every column either table has, the reference's first.
    std::vector<std::string> columns = reference.header;
    // Columns new in the run are compared as well; the reference's cells for them read as empty,
    // so each value the run puts there is a difference.
    for (const std::string& c : run.header)
        if (!rf.column.count(c)) columns.push_back(c);

    auto time_of = [](const Table& t, const Frames& f, size_t row) {
        double v = 0;
        number(cell(t, f, row, kTimeColumn), &v);
        return v;
    };
    auto where = [&](long frame, double t) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "frame %ld, t = %.4f s", frame, t);
        return std::string(buf);
    };
    // r is a row of the reference and s one of the run; the two indexes belong to different tables
    // and must not be swapped. The time shown in a message is the reference's.
    auto compare_rows = [&](long frame, size_t r, size_t s) {
        const double t = time_of(reference, rf, r);
        const std::string& vessel = cell(reference, rf, r, kVesselColumn);
        for (const std::string& c : columns) {
            if (c == kFrameColumn) continue;
            const std::string& a = cell(reference, rf, r, c);
            const std::string& b = cell(run, tf, s, c);
            double x = 0, y = 0;
            // Both cells must be numbers for a tolerance to apply. An empty cell against "0" is
            // compared as text and differs.
            const bool numeric = number(a, &x) && number(b, &y);
            std::string bound;
            bool same;
            if (numeric) {
                const Tolerance k = tol.of(c);
                // The relative part scales with the reference, not the run. With the default 2e-4
                // and 1e-9, a reference of 6371000 allows 0.0002 + 0.006371 = 0.006571, so
                // 6371000.005 matches and 6371000.01 does not.
                const double allowed = k.abs + k.rel * std::fabs(x);
                same = std::fabs(y - x) <= allowed;
                bound = ", tolerance " + shown(allowed) + " (abs " + shown(k.abs) + " + rel " + shown(k.rel) + ")";
            } else {
                same = a == b;
                bound = " (text, compared exactly)";
            }
            if (!same)
                find.add(t, where(frame, t) + ", vessel " + vessel + ", column " + c + ": reference " +
                                (a.empty() ? "(empty)" : a) + ", this " + (b.empty() ? "(empty)" : b) + bound);
        }
    };

    size_t i = 0, j = 0;
    // A merge by frame number. With reference frames 1, 2, 4 and run frames 1, 3, 4, frame 2 is
    // reported as the reference's alone, frame 3 as the run's alone, and 1 and 4 are compared.
    // Each pass advances at least one side, so the loop ends.
    while (i < rf.frames.size() || j < tf.frames.size()) {
        const bool has_ref = i < rf.frames.size(), has_run = j < tf.frames.size();
        if (has_ref && (!has_run || rf.frames[i].number < tf.frames[j].number)) {
            const auto& f = rf.frames[i++];
            const double t = time_of(reference, rf, f.rows.front());
            find.add(t, where(f.number, t) + ": the reference has this frame, this run does not" +
                            (tf.frames.empty() ? std::string(" (it has no rows)")
                                               : " (its last is frame " + std::to_string(tf.frames.back().number) + ")"));
            continue;
        }
        if (has_run && (!has_ref || tf.frames[j].number < rf.frames[i].number)) {
            const auto& f = tf.frames[j++];
            const double t = time_of(run, tf, f.rows.front());
            find.add(t, where(f.number, t) + ": this run has this frame, the reference does not" +
                            (rf.frames.empty() ? std::string(" (it has no rows)")
                                               : " (its last is frame " + std::to_string(rf.frames.back().number) + ")"));
            continue;
        }
        const auto& a = rf.frames[i++];
        const auto& b = tf.frames[j++];
        std::map<std::string, size_t> theirs;
        // Pairing by name makes the order of vessels within a frame irrelevant. If a name repeats,
        // its first row is the one used.
        for (size_t s : b.rows) theirs.emplace(cell(run, tf, s, kVesselColumn), s);
        std::set<std::string> seen;
        for (size_t r : a.rows) {
            const std::string& v = cell(reference, rf, r, kVesselColumn);
            seen.insert(v);
            auto it = theirs.find(v);
            if (it == theirs.end()) {
                const double t = time_of(reference, rf, r);
                find.add(t, where(a.number, t) + ": vessel " + v + " is in the reference, not in this run");
            } else {
                compare_rows(a.number, r, it->second);
            }
        }
        // The loop above went through the reference's vessels, so those found only in the run are
        // still to be reported.
        for (size_t s : b.rows) {
            const std::string& v = cell(run, tf, s, kVesselColumn);
            if (seen.count(v)) continue;
            const double t = time_of(run, tf, s);
            find.add(t, where(b.number, t) + ": vessel " + v + " is in this run, not in the reference");
        }
    }
    return find.d;
}

namespace {

// The kinds of event a reference holds (the host's live-log names, and the script's keys and
// checks); what a script prints and the modules' log lines are left out.
const std::set<std::string>& compared_kinds() {
    static const std::set<std::string> kKinds = {"created", "deleted", "attached",  "released", "message",
                                                 "message gone", "input box", "answered", "cancelled", "key",
                                                 "check"};
    return kKinds;
}

// Keeps each record on one line and its tabs as field separators. The backslash is doubled so that
// a real line break, written \n, differs from a text that holds a backslash and an n, written \\n.
std::string escaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

struct EventLine {
    double t = 0;
    std::string what;   // kind and text, as the file holds them
};

// Reads a log back into times and texts without undoing the escapes; both sides of a comparison
// are in escaped form, so equal texts stay equal.
std::vector<EventLine> event_lines(const std::string& text) {
    std::vector<EventLine> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const size_t tab = line.find('\t');
        EventLine e;
        // "1.5000<TAB>key<TAB>Space" gives time 1.5 and what "key<TAB>Space". A line that does not
        // start with a number and a tab is kept whole, at time 0, so it still takes its place in
        // the comparison.
        if (tab == std::string::npos || !number(line.substr(0, tab), &e.t)) e.what = line;
        else e.what = line.substr(tab + 1);
        out.push_back(e);
    }
    return out;
}

// Only the first tab is replaced, the one between kind and text; tabs inside a text were already
// escaped by events_text.
std::string readable(const std::string& what) {
    std::string s = what;
    const size_t tab = s.find('\t');
    if (tab != std::string::npos) s[tab] = ' ';
    return quoted(s);
}

}  // namespace

// The run's events pass through this form before they are compared, so both sides have their times
// rounded to four decimals.
std::string events_text(const std::vector<fleet::script::RunEvent>& events) {
    std::string out;
    for (const fleet::script::RunEvent& e : events) {
        if (!compared_kinds().count(e.kind)) continue;
        char t[32];
        std::snprintf(t, sizeof t, "%.4f", e.t);
        std::string text = e.text;
        // The outcome becomes part of the text, so a check that passed in the reference and fails
        // now shows as a changed event.
        if (e.kind == "check") text = (e.ok ? "ok " : "FAIL ") + text;
        out += std::string(t) + "\t" + e.kind + "\t" + escaped(text) + "\n";
    }
    return out;
}

// Events are paired by position, with no attempt to realign. If the reference has A, B, C and the
// run A, X, B, C, places 2, 3 and 4 all differ, so one inserted event can raise the count by
// several while the first message still points to it.
Divergence compare_events(const std::string& reference, const std::string& run, const Tolerances& tol) {
    const std::vector<EventLine> a = event_lines(reference), b = event_lines(run);
    const Tolerance k = tol.of(kTimeColumn);
    Finder find;
    char buf[64];
    for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
        const std::string n = "event " + std::to_string(i + 1);
        if (i >= b.size()) {
            std::snprintf(buf, sizeof buf, " (t = %.4f s)", a[i].t);
            find.add(a[i].t, n + buf + ": the reference has " + readable(a[i].what) + ", this run has no more events (" +
                                 std::to_string(b.size()) + ")");
            continue;
        }
        if (i >= a.size()) {
            std::snprintf(buf, sizeof buf, " (t = %.4f s)", b[i].t);
            find.add(b[i].t, n + buf + ": this run has " + readable(b[i].what) +
                                 ", the reference has no more events (" + std::to_string(a.size()) + ")");
            continue;
        }
        // With the default tolerance an event at 10 s may move by 0.0002 + 0.00000001 = 0.00020001
        // s. Kind and text must match exactly.
        const double allowed = k.abs + k.rel * std::fabs(a[i].t);
        if (a[i].what != b[i].what || std::fabs(a[i].t - b[i].t) > allowed) {
            char at[96];
            std::snprintf(at, sizeof at, " (t = %.4f s)", a[i].t);
            char times[128];
            std::snprintf(times, sizeof times, " at t = %.4f s", b[i].t);
            // The earlier of the two times is recorded, since GoldenRun::finish uses it to decide
            // which kind of divergence came first.
            find.add(std::min(a[i].t, b[i].t), n + at + ": reference " + readable(a[i].what) + ", this " +
                                                    readable(b[i].what) + times + " (time tolerance " + shown(allowed) +
                                                    ")");
        }
    }
    return find.d;
}

namespace {

// Looked up in the tolerances like a column name: a line "hud ABS REL" governs the numbers of
// drawn items, and without one the fallback applies.
constexpr const char* kHudColumn = "hud";

struct HudItem {
    std::string kind, text;   // kind: TEXT or NOTE; text as the file holds it
    std::vector<double> numbers;
    std::string line;         // the whole line, for the message
};
struct HudPicture {
    std::string name;
    double t = 0;
    std::vector<HudItem> items;
};

// Items belong to the last PICTURE line before them. Items ahead of the first picture, and lines
// with another first word or fewer than three fields, are ignored.
std::vector<HudPicture> hud_pictures(const std::string& text) {
    std::vector<HudPicture> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> f;
        size_t a = 0;
        // Splits at every tab and keeps empty fields, so an item with an empty text still has its
        // text as the last field.
        for (size_t tab; (tab = line.find('\t', a)) != std::string::npos; a = tab + 1) f.push_back(line.substr(a, tab - a));
        f.push_back(line.substr(a));
        if (f[0] == "PICTURE" && f.size() >= 3) {
            HudPicture p;
            p.name = f[1];
            number(f[2], &p.t);
            out.push_back(p);
        } else if (!out.empty() && (f[0] == "TEXT" || f[0] == "NOTE") && f.size() >= 3) {
            HudItem item;
            item.kind = f[0];
            item.line = line;
            item.text = f.back();
            // The fields between the kind and the text hold numbers separated by blanks:
            // "TEXT<TAB>10 20<TAB>255<TAB>hello" gives 10, 20, 255 and the text hello.
            for (size_t i = 1; i + 1 < f.size(); ++i) {
                std::istringstream words(f[i]);
                std::string w;
                // A word that is no finite number is stored as NaN, which keeps the count right
                // but fails the tolerance test, so the item is reported as different.
                double v = 0;
                while (words >> w) item.numbers.push_back(number(w, &v) ? v : NAN);
            }
            out.back().items.push_back(item);
        }
    }
    return out;
}

}  // namespace

// hud_pictures is the reader of this form, so the two must change together. The text goes last and
// is escaped, which lets the reader take the final field without knowing how many number fields a
// kind has.
std::string hud_text(const std::string& name, double t, const fleet::script::HudScene& scene) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "PICTURE\t%s\t%.4f\n", escaped(name).c_str(), t);
    std::string out = buf;
    for (const HudText& l : scene.lines) {
        std::snprintf(buf, sizeof buf, "TEXT\t%d %d\t%lu\t", l.x, l.y, static_cast<unsigned long>(l.colour));
        out += buf + escaped(l.text) + "\n";
    }
    for (const fleet::script::HudNote& n : scene.notes) {
        std::snprintf(buf, sizeof buf, "NOTE\t%.4f %.4f %.4f %.4f\t%.4f %.4f %.4f\t%.4f\t", n.x1, n.y1, n.x2, n.y2, n.r,
                      n.g, n.b, n.size);
        out += buf + escaped(n.text) + "\n";
    }
    return out;
}

// Pictures are paired by position, then their items by position, so drawing the same items in
// another order counts as a difference.
Divergence compare_huds(const std::string& reference, const std::string& run, const Tolerances& tol) {
    const std::vector<HudPicture> a = hud_pictures(reference), b = hud_pictures(run);
    const Tolerance kt = tol.of(kTimeColumn), kh = tol.of(kHudColumn);
    Finder find;
    char at[96];
    for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
        if (i >= b.size() || i >= a.size()) {
            const HudPicture& p = i >= b.size() ? a[i] : b[i];
            std::snprintf(at, sizeof at, " (t = %.4f s)", p.t);
            find.add(p.t, "HUD picture " + std::to_string(i + 1) + " '" + p.name + "'" + at +
                              (i >= b.size() ? ": the reference has it, this run does not"
                                             : ": this run has it, the reference does not"));
            continue;
        }
        const HudPicture &p = a[i], &q = b[i];
        std::snprintf(at, sizeof at, " (t = %.4f s)", p.t);
        const std::string which = "HUD picture '" + p.name + "'" + at;
        // When name or time disagree, the two are taken for different pictures and count as one
        // difference; their items are not compared.
        if (p.name != q.name || std::fabs(p.t - q.t) > kt.abs + kt.rel * std::fabs(p.t)) {
            std::snprintf(at, sizeof at, "%.4f s", q.t);
            find.add(p.t, which + ": this run's picture " + std::to_string(i + 1) + " is '" + q.name + "' at t = " + at);
            continue;
        }
        for (size_t k = 0; k < p.items.size() || k < q.items.size(); ++k) {
            const std::string item = which + ", item " + std::to_string(k + 1);
            if (k >= q.items.size()) {
                find.add(p.t, item + ": reference " + quoted(p.items[k].line) + ", this run draws no more");
                continue;
            }
            if (k >= p.items.size()) {
                find.add(p.t, item + ": this run draws " + quoted(q.items[k].line) + ", the reference no more");
                continue;
            }
            const HudItem &x = p.items[k], &y = q.items[k];
            // The number counts must agree before the loop indexes both lists. The colour is held
            // to the same tolerance as the coordinates: under the default a change of 1 shows, but
            // "hud 1 0", meant to allow a one-pixel shift, also lets colour 255 pass for 254.
            bool same = x.kind == y.kind && x.text == y.text && x.numbers.size() == y.numbers.size();
            for (size_t n = 0; same && n < x.numbers.size(); ++n)
                same = std::fabs(x.numbers[n] - y.numbers[n]) <= kh.abs + kh.rel * std::fabs(x.numbers[n]);
            if (!same)
                find.add(p.t, item + ": reference " + quoted(x.line) + ", this " + quoted(y.line) + " (tolerance abs " +
                                  shown(kh.abs) + " + rel " + shown(kh.rel) + ")");
        }
    }
    return find.d;
}

}  // namespace fleet::runner
