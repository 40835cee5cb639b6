// Handles: the numbers a module is handed for the host's objects. Not seen by modules or tests.
//
// A handle is not an address. It is a number (never 0) that holds the kind of object, a slot in
// that kind's table and the slot's generation:
//
//     bits 63..32 generation (1 .. 2^32 - 1)   bits 31..28 kind   bits 27..0 slot
//
// Looking a handle up is an index and two compares. When an object goes, its slot's generation
// moves on, so every handle to it is dead at once; the slot is used again by a later object of
// the same kind under the new generation, and a slot whose generation has run out is retired.
// A handle therefore never names a second object in the life of the process.
#ifndef FLEET_HOST_WORLD_HANDLES_H
#define FLEET_HOST_WORLD_HANDLES_H

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fleet/model.h"

namespace fleet {
namespace detail {

static_assert(sizeof(void*) >= 8, "handles need 64-bit pointers");

// What a handle handed to a module stands for.
enum class Kind : unsigned char {
    kVessel, kBody, kAttachment, kTank, kThruster, kGroup, kComponent, kDock, kNote,
    kMesh, kTexture, kConfig, kScenarioIn, kScenarioOut, kStream,
    kCount
};

class HandleTable {
public:
    static constexpr int kSlotBits = 28;
    static constexpr std::uint64_t kSlotMask = (std::uint64_t{1} << kSlotBits) - 1;

    // A new handle for obj. For vessels the slot is also the row of its state (VesselStates).
    void* Add(void* obj, Kind k);
    // The object a handle from Add(nullptr, k) stands for, once it is made.
    void Bind(const void* h, void* obj);
    // The handle is dead from now on; its slot waits for the next object of its kind.
    void Remove(const void* h);
    void* Find(const void* h, Kind k) const {
        const Slot* s = Lookup(h, k);
        return s ? s->obj : nullptr;
    }
    // A vessel handle whose interface is in place: ready from the moment ovcInit returned until
    // ovcExit is called.
    void SetReady(const void* h, bool ready);
    bool IsReady(const void* h, Kind k) const {
        const Slot* s = Lookup(h, k);
        return s && s->ready;
    }
    void* FindReady(const void* h, Kind k) const {
        const Slot* s = Lookup(h, k);
        return s && s->ready ? s->obj : nullptr;
    }
    static std::uint32_t SlotOf(const void* h) {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(h) & kSlotMask);
    }

private:
    struct Slot {
        std::uint32_t gen = 1;
        bool ready = false;
        void* obj = nullptr;
    };
    struct Table {
        std::vector<Slot> slots;
        std::vector<std::uint32_t> free;   // slots to use again, most recently freed last
    };
    Slot* Live(const void* h);   // the slot of a live handle of any kind, or null
    const Slot* Lookup(const void* h, Kind k) const {
        const std::uint64_t x = reinterpret_cast<std::uintptr_t>(h);
        const std::uint32_t gen = static_cast<std::uint32_t>(x >> 32);
        if (((x >> kSlotBits) & 15) != static_cast<unsigned>(k) || gen == 0) return nullptr;
        const Table& t = tables_[static_cast<int>(k)];
        const std::uint32_t slot = static_cast<std::uint32_t>(x & kSlotMask);
        if (slot >= t.slots.size()) return nullptr;
        const Slot& s = t.slots[slot];
        return s.gen == gen ? &s : nullptr;
    }
    Table tables_[static_cast<int>(Kind::kCount)];
};

}  // namespace detail
}  // namespace fleet

#endif  // FLEET_HOST_WORLD_HANDLES_H
