// A module's own files (oapiOpenFile): read whole when opened, written whole when closed.
#ifndef FLEET_HOST_WORLD_MODULE_FILES_H
#define FLEET_HOST_WORLD_MODULE_FILES_H

#include <memory>
#include <string>
#include <vector>

#include "world/classes.h"
#include "world/scenario_lines.h"

namespace fleet {
namespace detail {

// One open file. Read: its items, which the oapiReadItem_ readers take (its handle is the
// items' own, of the cfg kind). Written: the text so far, which oapiWriteLine and the
// oapiWriteItem_ writers add to (its handle is of the scenario-output kind), and for appending
// what the file held when it was opened.
struct ModuleFile {
    std::string path;
    bool writing = false;
    ConfigFile items;
    ScenarioOut out;
    std::string before;
};

// Writes the file whole (a failure is a warning naming it); the handle is dead from then on.
void CloseModuleFile(ModuleFile* f);
// Closes every file still open (at reset: what a module wrote is not lost).
void CloseModuleFiles();

}  // namespace detail
}  // namespace fleet

#endif  // FLEET_HOST_WORLD_MODULE_FILES_H
