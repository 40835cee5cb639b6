// Vessel classes: finding a class's cfg file, reading it, and applying its generic items.
#ifndef FLEET_HOST_WORLD_CLASSES_H
#define FLEET_HOST_WORLD_CLASSES_H

#include <memory>
#include <string>
#include <vector>

#include "fleet/model.h"

namespace fleet {
namespace detail {

// A class configuration file, parsed.
struct ConfigFile {
    void* handle = nullptr;   // while a clbkSetClassCaps reads it
    std::string path;
    struct Item {
        std::string key;   // lower case
        std::string value;
        int line;
    };
    std::vector<Item> items;
    struct BlockLine {
        std::string text;
        int line;
    };
    std::vector<BlockLine> attachments;
    std::vector<BlockLine> docks;
    const Item* Find(const char* key) const;
};

// A class as found and parsed once per run: its cfg path and items (empty path: not found), and
// what the vessels made under the name it was first asked for share.
struct ClassInfo {
    std::string path;
    std::shared_ptr<const ConfigFile> cfg;
    std::shared_ptr<const VesselClass> shared;
};

// Config/Vessels/<class>.cfg, then Config/<class>.cfg; "" when there is none.
std::string FindClassConfig(const std::string& classname);
const ClassInfo& FindClass(const std::string& classname);   // found and parsed once per run
bool ParseConfigFile(const std::string& path, ConfigFile& out);
// The cfg's generic items (Size, Mass, MeshName, attachment and docking port lists, ...).
void ApplyConfigItems(Vessel* v, const ConfigFile& cfg);

}  // namespace detail
}  // namespace fleet

#endif  // FLEET_HOST_WORLD_CLASSES_H
