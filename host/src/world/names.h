// Vessel names: the index that finds a vessel by its name, and the rules for names that come
// from files and callers.
#ifndef FLEET_HOST_WORLD_NAMES_H
#define FLEET_HOST_WORLD_NAMES_H

#include <cstdint>
#include <string>
#include <vector>

#include "fleet/model.h"

namespace fleet {
namespace detail {

// Vessels by name, without regard to (ASCII) letter case, as the simulator compares names.
// Open addressing over the names' folded hashes; a lookup computes no string and allocates
// nothing.
class NameIndex {
public:
    Vessel* Find(const char* name) const;
    void Insert(Vessel* v);
    void Erase(const Vessel* v);
    void Clear();

private:
    struct Entry {
        std::uint64_t hash = 0;
        Vessel* v = nullptr;   // null: empty; kTombstone: erased
    };
    static std::uint64_t Hash(const char* s);
    void Grow();
    std::vector<Entry> entries_;
    std::size_t used_ = 0;    // live entries and tombstones
    std::size_t live_ = 0;
};

// Names from files and callers. A confined name (a module's, a script's) is a relative path
// that stays in its folder: not empty, no '..' part, not absolute, no drive, no control
// character. A storable name (a vessel's) is one the scenario format carries back: no control
// character, ';' or ':', no blank at either end, not read as the end of the ships block.
bool ConfinedName(const std::string& name, std::string* why = nullptr);
bool StorableName(const std::string& name, std::string* why = nullptr);

}  // namespace detail
}  // namespace fleet

#endif  // FLEET_HOST_WORLD_NAMES_H
