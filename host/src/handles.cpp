// The handle tables and the name index.
#include "handles.h"

#include <strings.h>

namespace fleet {
namespace detail {

// Packs generation, kind and slot into one pointer-sized number, so a handle is never an address
// to dereference. With 28 slot bits, generation 3, kind 2 and slot 5 give 0x320000005. A freed
// slot is reused before the table grows.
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
    const std::uint64_t x = (std::uint64_t{s.gen} << 32) | (std::uint64_t{static_cast<unsigned>(k)} << kSlotBits) | slot;
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(x));
}

// Reads the kind from the handle itself. Four bits can hold up to 15, so the range check must come
// before tables_ is indexed.
HandleTable::Slot* HandleTable::Live(const void* h) {
    const std::uint64_t x = reinterpret_cast<std::uintptr_t>(h);
    const unsigned k = static_cast<unsigned>((x >> kSlotBits) & 15);
    if (k >= static_cast<unsigned>(Kind::kCount) || !Lookup(h, static_cast<Kind>(k))) return nullptr;
    return &tables_[k].slots[SlotOf(h)];
}

void HandleTable::Bind(const void* h, void* obj) {
    if (Slot* s = Live(h)) s->obj = obj;
}

void HandleTable::Remove(const void* h) {
    Slot* sp = Live(h);
    if (!sp) return;
    Table& t = tables_[(reinterpret_cast<std::uintptr_t>(h) >> kSlotBits) & 15];
    const std::uint32_t slot = SlotOf(h);
    Slot& s = *sp;
    s.obj = nullptr;
    // The new generation makes the slot's next handle differ from every one given out before.
    s.ready = false;
    // Generation 0 is never handed out: a slot that has used up its generations stays retired.
    if (++s.gen != 0) t.free.push_back(slot);
}

void HandleTable::SetReady(const void* h, bool ready) {
    if (Lookup(h, Kind::kVessel)) Live(h)->ready = ready;
}

// ----- names ---------------------------------------------------------------------------------

namespace {
// Non-null, so probes walk past it, but it must be compared against before any dereference.
Vessel* const kTombstone = reinterpret_cast<Vessel*>(std::uintptr_t{1});

// Folding has to agree with the strcasecmp in Find: names that differ only in case must hash
// alike, or the probe starts in the wrong place.
inline unsigned char Fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }
}  // namespace

// FNV-1a over the letters folded to lower case.
std::uint64_t NameIndex::Hash(const char* s) {
    std::uint64_t h = 1469598103934665603ull;
    for (; *s; ++s) h = (h ^ Fold(static_cast<unsigned char>(*s))) * 1099511628211ull;
    return h;
}

// Linear probing that ends at the first null entry. Insert keeps at least half the entries null,
// so the loop terminates.
Vessel* NameIndex::Find(const char* name) const {
    if (!name || entries_.empty()) return nullptr;
    const std::uint64_t h = Hash(name);
    const std::size_t mask = entries_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
        const Entry& e = entries_[i];
        if (!e.v) return nullptr;
        if (e.v != kTombstone && e.hash == h && strcasecmp(e.v->name.c_str(), name) == 0) return e.v;
    }
}

void NameIndex::Insert(Vessel* v) {
    // used_ counts tombstones too, since they lengthen probes. With 16 entries the ninth use
    // triggers Grow; an empty table grows on its first insert.
    if ((used_ + 1) * 2 > entries_.size()) Grow();
    const std::uint64_t h = Hash(v->name.c_str());
    const std::size_t mask = entries_.size() - 1;
    std::size_t i = h & mask;
    while (entries_[i].v && entries_[i].v != kTombstone) i = (i + 1) & mask;
    if (!entries_[i].v) ++used_;
    entries_[i] = {h, v};
    ++live_;
}

// Matches by pointer but starts from the name's hash, so the name must not have changed since
// Insert.
void NameIndex::Erase(const Vessel* v) {
    if (entries_.empty()) return;
    const std::uint64_t h = Hash(v->name.c_str());
    const std::size_t mask = entries_.size() - 1;
    for (std::size_t i = h & mask; entries_[i].v; i = (i + 1) & mask) {
        if (entries_[i].v == v) {
            // A null here would cut off entries that had probed past this one.
            entries_[i].v = kTombstone;
            --live_;
            return;
        }
    }
}

void NameIndex::Clear() {
    entries_.clear();
    used_ = live_ = 0;
}

// Twice the room the live names need (at least 16 entries), tombstones dropped.
void NameIndex::Grow() {
    std::vector<Entry> old;
    old.swap(entries_);
    // Stays a power of two for the masks. Eight live names need 36, giving 64; two need 12, so 16
    // suffices.
    std::size_t n = 16;
    while (n < (live_ + 1) * 4) n *= 2;
    entries_.assign(n, Entry{});
    used_ = live_ = 0;
    for (const Entry& e : old)
        if (e.v && e.v != kTombstone) {
            const std::size_t mask = n - 1;
            // The stored hash is reused, so no vessel is read here.
            std::size_t i = e.hash & mask;
            while (entries_[i].v) i = (i + 1) & mask;
            entries_[i] = e;
            ++used_;
            ++live_;
        }
}

}  // namespace detail
}  // namespace fleet
