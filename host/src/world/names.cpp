// The name index, and the rules for names from files and callers.
#include "world/names.h"

#include <cstring>

namespace fleet {
namespace detail {

namespace {
// Marks an erased entry, where a probe must go on; a null entry ends it. It is no real address and
// must not be dereferenced.
Vessel* const kTombstone = reinterpret_cast<Vessel*>(std::uintptr_t{1});

// Names differing only in the case of A to Z must hash alike, since Find compares hashes before it
// calls _stricmp.
inline unsigned char Fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }
}  // namespace

// FNV-1a over the letters folded to lower case.
std::uint64_t NameIndex::Hash(const char* s) {
    std::uint64_t h = 1469598103934665603ull;
    for (; *s; ++s) h = (h ^ Fold(static_cast<unsigned char>(*s))) * 1099511628211ull;
    return h;
}

// Linear probing from the hash's entry, wrapping by mask, which needs a power-of-two size. The
// loop has no other bound than a null entry; Insert keeps at least half of them null.
Vessel* NameIndex::Find(const char* name) const {
    if (!name || entries_.empty()) return nullptr;
    const std::uint64_t h = Hash(name);
    const std::size_t mask = entries_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
        const Entry& e = entries_[i];
        if (!e.v) return nullptr;
        // The tombstone test comes first because the name is read through the pointer.
        if (e.v != kTombstone && e.hash == h && _stricmp(e.v->name.c_str(), name) == 0) return e.v;
    }
}

// Duplicates are not looked for: a second vessel of the same name gets its own entry, and Find
// returns whichever its probe meets first.
void NameIndex::Insert(Vessel* v) {
    // used_ counts tombstones too, as they lengthen probes like live entries. With 16 entries the
    // eighth fits (16 > 16 is false) and a ninth makes the table grow first.
    if ((used_ + 1) * 2 > entries_.size()) Grow();
    const std::uint64_t h = Hash(v->name.c_str());
    const std::size_t mask = entries_.size() - 1;
    std::size_t i = h & mask;
    while (entries_[i].v && entries_[i].v != kTombstone) i = (i + 1) & mask;
    // A reused tombstone is already counted in used_.
    if (!entries_[i].v) ++used_;
    entries_[i] = {h, v};
    ++live_;
}

// The entry is matched by pointer but sought by the vessel's present name, so the name must still
// hash as it did at Insert or the entry stays behind.
void NameIndex::Erase(const Vessel* v) {
    if (entries_.empty()) return;
    const std::uint64_t h = Hash(v->name.c_str());
    const std::size_t mask = entries_.size() - 1;
    for (std::size_t i = h & mask; entries_[i].v; i = (i + 1) & mask) {
        if (entries_[i].v == v) {
            // Null here would cut off names that had probed past this entry.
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
    std::size_t n = 16;
    while (n < (live_ + 1) * 4) n *= 2;
    entries_.assign(n, Entry{});
    used_ = live_ = 0;
    for (const Entry& e : old)
        if (e.v && e.v != kTombstone) {
            const std::size_t mask = n - 1;
            // The stored hash places the entry without reading the vessel's name again.
            std::size_t i = e.hash & mask;
            while (entries_[i].v) i = (i + 1) & mask;
            entries_[i] = e;
            ++used_;
            ++live_;
        }
}


// LoadModule relies on this before it joins a name to its folder. The first rule broken gives the
// reason; why may be null.
bool ConfinedName(const std::string& name, std::string* why) {
    auto fail = [&](const char* what) {
        if (why) *why = what;
        return false;
    };
    if (name.empty()) return fail("it is empty");
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return fail("it holds a control character");
    if (name[0] == '/' || name[0] == '\\') return fail("it is an absolute path");
    if (name.size() >= 2 && name[1] == ':') return fail("it names a drive");
    std::size_t start = 0;
    // Whole parts are compared, so "a/../b" is refused while "a..b" passes. A trailing separator
    // leaves one empty last part, which is harmless.
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part == "..") return fail("it leaves its folder (a '..' part)");
        start = end + 1;
    }
    return true;
}

constexpr std::size_t kMaxNameBytes = 255;

bool StorableName(const std::string& name, std::string* why) {
    auto fail = [&](const char* what) {
        if (why) *why = what;
        return false;
    };
    if (name.empty()) return fail("it is empty");
    // The simulator's own buffers for a name hold 255 bytes and its end (oapiGetObjectName,
    // a script's vessel object): a longer name could not be given back whole.
    if (name.size() > kMaxNameBytes) return fail("it is longer than 255 bytes");
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        // As unsigned, bytes from 0x80 up pass; as signed chars they could be negative and count
        // as control characters.
        if (u < 0x20 || u == 0x7F) return fail("it holds a control character (a line break, a tab)");
        if (c == ';') return fail("it holds ';', which starts a comment in a scenario");
        if (c == ':') return fail("it holds ':', which ends a name in a scenario");
    }
    if (name.front() == ' ' || name.back() == ' ') return fail("it begins or ends with a blank");
    if (name.rfind("END_SHIPS ", 0) == 0) return fail("a scenario would read it as the end of its ships");
    return true;
}

}  // namespace detail
}  // namespace fleet
