// The scenarios a host root holds, as --scenario takes them (fleet --list).
#ifndef FLEET_RUNNER_CATALOG_H
#define FLEET_RUNNER_CATALOG_H

#include <string>
#include <vector>

namespace fleet::runner {

// Every scenario file under ROOT/Scenarios, by its name there: the path below Scenarios/ with
// '/' between folders and without ".scn", sorted. False with *error when the folder cannot be read.
bool scenario_names(const std::string& root, std::vector<std::string>* out, std::string* error);

// Prints them, one a line; false (with a message) when the folder cannot be read.
bool list_scenarios(const std::string& root);

}  // namespace fleet::runner

#endif  // FLEET_RUNNER_CATALOG_H
