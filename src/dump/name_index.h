#pragma once
// The objects of a dump by name, for the reader to find a block's object.
#include <cassert>
#include <cstdint>
#include <string_view>
#include <vector>

#include "dump/dump_types.h"

namespace dump2obj::reading {

// A hash table, by open addressing, of the positions of a list of names: the dump's objects, or
// the names of one chunk of it. Each slot keeps its name's hash, so a probe seldom compares
// text, and the table is one array of small slots: no allocation per name, and little memory
// to visit.
struct NameIndex {
    static constexpr std::uint32_t freeSlot = UINT32_MAX;  // no list holds that many names
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t position = freeSlot;  // of its name in the list
    };
    std::vector<Slot> slots = std::vector<Slot>(64);
};

// Names are looked up as the input spells them: a word and its name, full
// stops made underscores, hash and compare alike. So the workers that find
// the words can hash them, and a known name is never copied.
std::uint32_t nameHash(std::string_view word);

// Whether two words, as the input spells them, name the same object.
bool sameName(std::string_view a, std::string_view b);

// Doubles the table, to keep it at most half full.
void growNameIndex(NameIndex& index);

struct FoundName {
    std::uint32_t position;
    bool added;  // the name was not there: position is the list's next, for the caller to fill
};

// The position of the name of hash that isName(position) accepts, in a list of nameCount
// names; added at the end if there is none.
template <class IsName>
FoundName findOrAddName(NameIndex& index, std::uint32_t hash, std::uint32_t nameCount,
                        IsName isName) {
    // The probe wraps with a mask, and the table must keep free slots to stop it.
    assert((index.slots.size() & (index.slots.size() - 1)) == 0);
    assert(2 * std::size_t{nameCount} <= index.slots.size() && nameCount < NameIndex::freeSlot);
    const std::size_t mask = index.slots.size() - 1;
    std::size_t i = hash & mask;
    for (;; i = (i + 1) & mask) {
        const NameIndex::Slot slot = index.slots[i];
        if (slot.position == NameIndex::freeSlot) break;
        if (slot.hash == hash && isName(slot.position)) return {slot.position, false};
    }
    index.slots[i] = {hash, nameCount};
    // At most half full, so that probe runs stay short.
    if (2 * (std::size_t{nameCount} + 1) > index.slots.size()) growNameIndex(index);
    return {nameCount, true};
}

// The position of the object that word names, added at the end of the list if it is new.
std::uint32_t objectNamed(DumpReadResult& result, NameIndex& index, std::string_view word,
                          std::uint32_t hash);

// With many objects the table is too large to stay in the cache: asking for
// a name's first slot before its count is read hides part of the wait.
inline void prefetchSlot(const NameIndex& index, std::uint32_t hash) {
#if defined(__GNUC__)
    __builtin_prefetch(&index.slots[hash & (index.slots.size() - 1)]);
#else
    (void)index;
    (void)hash;
#endif
}

}  // namespace dump2obj::reading
