// The library attach hook for a module built without the frame (ORBITER_MODULE, see
// Orbitersdk.h): the frame's own hook.
#ifndef ORBITER_MODULE_HOOK_INCLUDE_H
#define ORBITER_MODULE_HOOK_INCLUDE_H

#include "frame/module_hook.h"

#endif  // ORBITER_MODULE_HOOK_INCLUDE_H
