// A module's own files: closing writes what was written, whole or not at all.
#include "world/module_files.h"

#include <algorithm>

#include "fleet/output.h"
#include "world/text.h"
#include "world/world.h"

namespace fleet {
namespace detail {

void CloseModuleFile(ModuleFile* f) {
    World& w = W();
    auto it = std::find_if(w.module_files.begin(), w.module_files.end(), [f](const auto& p) { return p.get() == f; });
    if (it == w.module_files.end()) return;
    if (f->writing) {
        std::string error;
        if (!write_file(f->path, f->before + f->out.text, &error)) Warn(f->path, 0, "module file not written: " + error);
        Unregister(&f->out);
    } else {
        Unregister(&f->items);
    }
    w.module_files.erase(it);
}

void CloseModuleFiles() {
    World& w = W();
    while (!w.module_files.empty()) CloseModuleFile(w.module_files.back().get());
}

}  // namespace detail
}  // namespace fleet
