// fleet_conformance: checks one vessel module against what the simulator expects of a plug-in
// (docs/addon.md, "The conformance suite"). Each check is a function over the module's classes
// and scenarios; a broken expectation is reported by Fail() and ends the program with exit 1.
#ifndef FLEET_CONFORMANCE_H
#define FLEET_CONFORMANCE_H

#include <string>
#include <vector>

namespace fleet::conformance {

struct Subject {
    std::string root;                     // the host root
    std::string module;                   // the module's name (Modules/NAME.so|dll)
    std::vector<std::string> classes;     // the classes whose cfg names the module
    std::vector<std::string> scenarios;   // scenario files that hold a vessel of those classes
    unsigned seed = 0;
    long random_keys = 2000;              // length of the random key sequence per class
    std::string replay;                   // where a failed check leaves what shows it, or empty
};

// The classes of ROOT/Config whose cfg has `Module = NAME` (cfg lines matched as the host does:
// the item's name without regard to case), by the names the host creates them with.
std::vector<std::string> module_classes(const std::string& root, const std::string& module);
// The scenario files under ROOT/Scenarios whose ships block holds one of the classes.
std::vector<std::string> scenarios_with(const std::string& root, const std::vector<std::string>& classes);

// The checks, by the names the tests carry (<module>.conformance.<name>).
bool check_exports(const Subject& s);
bool check_flight(const Subject& s);
bool check_roundtrip(const Subject& s);
bool check_keys(const Subject& s);
bool check_random_keys(const Subject& s);
// Writes the fuzz target's seeds into `dir`: for each block of one of the module's classes in
// its scenarios, and for each class as it saves itself alone, the class's index (one byte) and
// the block's lines.
bool write_seeds(const Subject& s, const std::string& dir);

// What the program is doing now, for the message of a crash.
void doing(const std::string& what);
// Reports a broken expectation (with what was being done) and returns false.
bool Fail(const std::string& what);
// Writes a file into the replay folder (when one was given); its path, or "".
std::string leave(const Subject& s, const std::string& name, const std::string& text);

}  // namespace fleet::conformance

#endif  // FLEET_CONFORMANCE_H
