// What a run's report shows of its reference run (--compare with --report): the reference's
// trace, where the two runs first part, and which of this run's events differ.
#ifndef FLEET_RUNNER_COMPARE_REPORT_H
#define FLEET_RUNNER_COMPARE_REPORT_H

#include <string>
#include <vector>

#include "compare.h"
#include "report.h"
#include "run_event.h"

namespace fleet::runner {

// The reference's part of the report. `events` are this run's, in the order the report lists
// them; an event differs when the reference's event in the same place of the compared log
// (compare_events' order: the kinds events_text keeps) is another, or at another time beyond
// the time tolerance.
fleet::script::ReportReference report_reference(const std::string& folder, const Table& trace,
                                                const std::string& reference_events, const Tolerances& tol,
                                                const Divergence& first, const char* first_part,
                                                const std::vector<fleet::script::RunEvent>& events);

}  // namespace fleet::runner

#endif  // FLEET_RUNNER_COMPARE_REPORT_H
