// Vessel modules: loading a module file, its entry points, unloading it when it is idle.
#ifndef FLEET_HOST_WORLD_MODULES_H
#define FLEET_HOST_WORLD_MODULES_H

#include <string>

#include "fleet/model.h"

namespace fleet {
namespace detail {

// The module of that name, loaded now if it is not yet (Modules/NAME.so or .dll under the root).
Module* LoadModule(const std::string& name, std::string* error);
void UnloadModule(Module* m);
// Every module with no vessel left that the driver did not load for its own sake.
void UnloadIdleModules();

}  // namespace detail
}  // namespace fleet

#endif  // FLEET_HOST_WORLD_MODULES_H
