// The driver API: modules loaded and unloaded, what they were handed, and the event log.
#include "fleet/driver.h"

#include <cstring>

#include "world/modules.h"
#include "world/world.h"

namespace fleet {

using namespace detail;

// Lists, finds, loads and unloads the modules the world owns, and gives read access to the records
// kept beside them. Names are compared without regard to case, and the module pointers handed out
// stay owned by the world.
std::vector<const Module*> modules() {
    std::vector<const Module*> out;
    for (auto& m : W().modules) out.push_back(m.get());
    return out;
}

const Module* module(const std::string& name) {
    for (auto& m : W().modules)
        if (_stricmp(m->name.c_str(), name.c_str()) == 0) return m.get();
    return nullptr;
}

const Module* load_module(const std::string& name, std::string* error) {
    Module* m = LoadModule(name, error);
    // reset() clears this mark before it unloads idle modules.
    if (m) m->pinned = true;
    return m;
}

bool unload_module(const std::string& name) {
    for (auto& m : W().modules) {
        if (_stricmp(m->name.c_str(), name.c_str()) == 0) {
            if (m->vessels > 0) return false;
            // Returning straight after the unload keeps the loop from stepping on through a list
            // the call may have changed.
            UnloadModule(m.get());
            return true;
        }
    }
    return false;
}

long date2int_calls() { return W().date2int_calls; }
const std::vector<HINSTANCE>& initlib_calls() { return W().initlib; }

const std::vector<Event>& events() { return W().events; }
void clear_events() { W().events.clear(); }


}  // namespace fleet
