// The run object: everything the run viewer shows, as one JSON text (its fields are listed in
// docs/runner.md, "The run report"). The report carries it inside itself; a live page is sent
// the same object as the run goes.
#ifndef FLEET_SCRIPT_RUN_OBJECT_H
#define FLEET_SCRIPT_RUN_OBJECT_H

#include <string>
#include <vector>

#include "report.h"

namespace fleet::script {

std::string run_json(const ReportInput& in);

}  // namespace fleet::script

#endif  // FLEET_SCRIPT_RUN_OBJECT_H
