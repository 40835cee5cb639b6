// Where the runner finds things: the host root, the scenario named on the command line, the
// script a scenario names. Shared by `fleet` and `fleet serve`.
#ifndef FLEET_RUNNER_LOOKUP_H
#define FLEET_RUNNER_LOOKUP_H

#include <filesystem>
#include <string>

namespace fleet::runner {

// The environment variable that names the host root when --root does not.
constexpr const char* kRootVariable = "FLEET_ROOT";

// The host root and where it came from: --root, else $FLEET_ROOT, else the tree this program
// sits in. An installed program (DIR/bin/fleet) uses DIR, where Modules/ lies beside bin/; the
// build's program (build/bin/fleet) uses the build's root/ folder. Both are found from the
// program's own place, so an installed copy never reaches back into the build tree it came from.
struct Root {
    std::string path;
    std::string from;
};
Root find_root(const std::string& option);

// This program's own file, or an empty path when the system does not say.
std::filesystem::path program_file();

bool is_file(const std::string& path);
// The file name's stem, or "scenario".
std::string stem_of(const std::string& path);

// The scenario file a name on the command line means: a path, or a name under the root's
// Scenarios/ folder, with or without ".scn". The name as resolved when no file is found.
std::string find_scenario(const std::string& name);

// The file a scenario's `Script NAME` line names: NAME.lua beside the scenario, else under the
// root's Script/ folder. *looked holds the places tried, for the message when neither exists. A
// name from a file stays in those folders: "" with the reason in *why for an absolute path, a
// drive or a '..' part.
std::string scenario_script_file(const std::string& scenario, const std::string& root, std::string name,
                                 std::string* looked, std::string* why);

// A file of the host root by its place in it ("Scenarios/library/servicing.scn"); any other
// file as given.
std::string in_root(const std::string& file);

// The line of the scenario's environment block that names its script, or 0.
int script_line(const std::string& scenario);

}  // namespace fleet::runner

#endif  // FLEET_RUNNER_LOOKUP_H
