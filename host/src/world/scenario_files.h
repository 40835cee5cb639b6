// Scenario files: reading one into vessels and writing the world out as one.
#ifndef FLEET_HOST_WORLD_SCENARIO_FILES_H
#define FLEET_HOST_WORLD_SCENARIO_FILES_H

#include <string>

namespace fleet {
struct Vessel;
namespace detail {

// A scenario's text into the world; false and *error when it holds no scenario or a vessel fails.
bool ReadScenario(const std::string& text, const std::string& name, std::string* error);
// The world as a scenario's text, with the description given (else the one loaded).
std::string WriteScenario(const std::string& description);
// The lines a vessel's module writes into its block itself, appended to *out (the host's own
// lines left out): what a per-frame reader of the modules' states needs, without formatting
// the lines the host keeps as records.
void WriteOwnLines(Vessel* v, std::string* out);

}  // namespace detail
}  // namespace fleet

#endif  // FLEET_HOST_WORLD_SCENARIO_FILES_H
