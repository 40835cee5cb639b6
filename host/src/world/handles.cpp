// The handle tables.
#include "world/handles.h"

namespace fleet {
namespace detail {

// The most recently freed slot is used before the table grows; null comes back once slot numbers
// no longer fit in 28 bits. The object starts not ready, so FindReady gives null until SetReady.
void* HandleTable::Add(void* obj, Kind k) {
    Table& t = tables_[static_cast<int>(k)];
    std::uint32_t slot;
    if (!t.free.empty()) {
        slot = t.free.back();
        t.free.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(t.slots.size());
        if (slot > kSlotMask) return nullptr;   // 2^28 objects of one kind alive at once
        t.slots.emplace_back();
    }
    Slot& s = t.slots[slot];
    s.obj = obj;
    s.ready = false;
    // Body slot 5 in generation 1 gives 0x110000005. Generations start at 1, so the number is
    // never null.
    const std::uint64_t x = (std::uint64_t{s.gen} << 32) | (std::uint64_t{static_cast<unsigned>(k)} << kSlotBits) | slot;
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(x));
}

HandleTable::Slot* HandleTable::Live(const void* h) {
    const std::uint64_t x = reinterpret_cast<std::uintptr_t>(h);
    const unsigned k = static_cast<unsigned>((x >> kSlotBits) & 15);
    // Four bits can hold 15, one past the last kind, so the range is checked before Lookup indexes
    // tables_.
    if (k >= static_cast<unsigned>(Kind::kCount) || !Lookup(h, static_cast<Kind>(k))) return nullptr;
    return &tables_[k].slots[SlotOf(h)];
}

void HandleTable::Bind(const void* h, void* obj) {
    if (Slot* s = Live(h)) s->obj = obj;
}

// A dead handle is ignored, so removing twice cannot put one slot on the free list twice.
void HandleTable::Remove(const void* h) {
    Slot* sp = Live(h);
    if (!sp) return;
    Table& t = tables_[(reinterpret_cast<std::uintptr_t>(h) >> kSlotBits) & 15];
    const std::uint32_t slot = SlotOf(h);
    Slot& s = *sp;
    s.obj = nullptr;
    s.ready = false;
    // Generation 0 is never handed out: a slot that has used up its generations stays retired.
    if (++s.gen != 0) t.free.push_back(slot);
}

void HandleTable::SetReady(const void* h, bool ready) {
    if (Lookup(h, Kind::kVessel)) Live(h)->ready = ready;
}

}  // namespace detail
}  // namespace fleet
