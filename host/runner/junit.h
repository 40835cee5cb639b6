// The run's verdicts as a JUnit XML file, which CI services read (docs/runner.md, "Verdicts for CI").
#ifndef FLEET_RUNNER_JUNIT_H
#define FLEET_RUNNER_JUNIT_H

#include <string>
#include <vector>

#include "run_event.h"

namespace fleet::runner {

struct JunitRun {
    std::string suite;         // the scenario, as given on the command line
    std::string scenario_file; // the run case's file
    std::vector<fleet::script::RunEvent> checks;   // the script's checks, in the order made
    int exit_code = 0;
    std::string outcome;       // what the exit code means
    double seconds = 0;        // wall-clock time of the whole run
};

// One test suite: each check a test case (its text the name, its script file and line from the
// check's place, the wall-clock time since the check before, a failure when it did not hold)
// and the run itself as the case "run", failed when the exit code is not 0.
std::string junit_xml(const JunitRun& run);

}  // namespace fleet::runner

#endif  // FLEET_RUNNER_JUNIT_H
