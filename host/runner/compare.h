// Golden runs: a run's trace and event log compared with a reference folder written earlier by
// the same command with --bless (docs/runner.md, "Golden runs").
#ifndef FLEET_RUNNER_COMPARE_H
#define FLEET_RUNNER_COMPARE_H

#include <string>
#include <utility>
#include <vector>

#include "hud_picture.h"
#include "run_event.h"

namespace fleet::runner {

// The files of a reference folder.
constexpr const char* kReferenceTrace = "trace.csv";
constexpr const char* kReferenceEvents = "events.txt";
constexpr const char* kReferenceTolerances = "tolerances.txt";
constexpr const char* kReferenceHuds = "hud.txt";   // only for runs with HUD pictures (--hud)

// A value matches its reference when |this - reference| <= abs + rel * |reference|.
struct Tolerance {
    double abs = 0;
    double rel = 0;
};
// What a column is held to when the tolerance file does not name it (docs/runner.md): a little
// more than the last decimal the trace writes of a position, and a relative part that covers an
// orbit's radius printed by another platform's maths library.
constexpr Tolerance kDefaultTolerance{2e-4, 1e-9};

// Tolerances by column: lines `COLUMN ABS REL` (the column's name may hold blanks: the last two
// words are the numbers), `*` for every column not named, `#` comments.
class Tolerances {
public:
    // False with "file:line: reason" in *error for a line that is not a name and two numbers >= 0.
    bool parse(const std::string& text, const std::string& file, std::string* error);
    Tolerance of(const std::string& column) const;

private:
    Tolerance fallback_ = kDefaultTolerance;
    std::vector<std::pair<std::string, Tolerance>> columns_;
};

// A CSV table as the trace writes it: a header and rows of fields.
struct Table {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};
// False with a reason for a table that has no header or a row with a quote left open.
bool parse_csv(const std::string& text, Table* out, std::string* error);
// The table as CSV, each row ending at its last value (the empty fields after it left out), so
// that a reference stays small and a change shows as the lines it moved.
std::string csv_text(const Table& table);

// Where two runs first part: the message names the frame, time, vessel and column, or the event,
// with the reference's value, this run's and the tolerance. `t` orders a trace divergence
// against an event divergence.
struct Divergence {
    bool found = false;
    double t = 0;
    std::string message;
    int differing = 0;   // cells or events that differ in all
};

Divergence compare_traces(const Table& reference, const Table& run, const Tolerances& tol);

// The event log as a reference holds it: one line per event, `TIME<TAB>KIND<TAB>TEXT`, for the
// kinds a change in a module's behaviour moves (vessels made and deleted, attachments, notes,
// input boxes, keys, checks with their outcome); line breaks and tabs in a text escaped.
std::string events_text(const std::vector<fleet::script::RunEvent>& events);
Divergence compare_events(const std::string& reference, const std::string& run, const Tolerances& tol);

// A HUD picture as a reference holds it: its name and time, then each item drawn, one a line:
// `TEXT<TAB>x y<TAB>colour<TAB>text` for a HUD line (pixels, 0x00BBGGRR, the module's bytes) and
// `NOTE<TAB>x1 y1 x2 y2<TAB>r g b<TAB>size<TAB>text` for a note. Pictures are compared in
// order, name and texts exactly, time within the `time` tolerance, every number within the
// `hud` tolerance: as drawn items, not as the bytes of a file.
std::string hud_text(const std::string& name, double t, const fleet::script::HudScene& scene);
Divergence compare_huds(const std::string& reference, const std::string& run, const Tolerances& tol);

}  // namespace fleet::runner

#endif  // FLEET_RUNNER_COMPARE_H
