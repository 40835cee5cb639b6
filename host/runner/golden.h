// A run recorded for --compare, --bless and --replay: its sampled trace and event log, compared
// with a reference folder, written as the reference, or left behind with what replays the run
// when it fails (docs/runner.md, "Golden runs").
#ifndef FLEET_RUNNER_GOLDEN_H
#define FLEET_RUNNER_GOLDEN_H

#include <cstdint>
#include <string>
#include <vector>

#include "compare.h"
#include "hud_picture.h"
#include "state_lines.h"
#include "trace.h"
#include "run_event.h"

namespace fleet::runner {

// What replays a run: the command and the folder it ran in, the files it flew.
struct RunFacts {
    std::string program;                 // this program's own file
    std::vector<std::string> arguments;  // as given, without the program
    std::string folder;                  // the working folder
    std::string root;
    std::string scenario;                // the scenario file flown
    std::string script;                  // its script file, or empty
    std::uint64_t seed = 0;   // the run's seed (oapiRand and the script's math.random)
};

class GoldenRun {
public:
    struct Setup {
        std::string reference;    // --compare's folder, or empty (a replay record only)
        bool bless = false;
        std::string tolerances;   // --tolerances, else the reference's own file
        std::string replay;       // where a failed run leaves its replay
    };
    explicit GoldenRun(Setup setup) : setup_(std::move(setup)) {}

    // Before the flight: reads the reference and its tolerances (unless blessing) and opens the
    // record. False with the reason in *error.
    bool prepare(std::string* error);
    // A frame's row of the record.
    void sample(long frame, double simt, const fleet::script::StateSnapshot* states) {
        trace_.sample(frame, simt, states);
    }
    // A HUD picture the run took (--hud), at the simulation time now.
    void hud(const std::string& name, const fleet::script::HudScene& scene);
    // After the flight: blesses, or compares, and leaves the replay when the run fails. Returns
    // the run's exit code (kMismatch for a run that differs from its reference and would
    // otherwise have passed, kOutput for a record that could not be written); the messages go
    // to standard error, and *outcome says what a changed code means.
    int finish(const std::vector<fleet::script::RunEvent>& events, int code, const RunFacts& facts,
               std::string* outcome);

    static constexpr int kMismatch = 8;
    static constexpr int kOutput = 6;

private:
    bool bless(const std::string& trace, const std::string& events, int code);
    bool huds_asked_ = false;   // a picture was taken: the run was given --hud
    bool leave_replay(const std::string& events, const RunFacts& facts);
    void remove_record();

    Setup setup_;
    Tolerances tolerances_;
    Table reference_trace_;
    std::string reference_events_;
    std::string reference_trace_text_, reference_tolerances_text_;
    std::string reference_huds_;   // empty when the reference holds no HUD pictures
    std::string huds_;
    fleet::script::Trace trace_;
    std::string trace_file_;
};

}  // namespace fleet::runner

#endif  // FLEET_RUNNER_GOLDEN_H
