#pragma once
// The objects of a dump by name, for the reader to find a block's object.
#include <cstdint>
#include <string_view>
#include <vector>

#include "dump/dump_reader.h"

namespace dump2obj::reading {

// Open addressing over positions in the object list. Each slot keeps its
// name's hash, so a probe seldom compares text, and the table is one array of
// small slots: no allocation per object, and little memory to visit.
struct NameIndex {
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t objectPlusOne = 0;  // 0: the slot is free
    };
    std::vector<Slot> slots = std::vector<Slot>(64);
};

// Names are looked up as the input spells them: a word and its name, full
// stops made underscores, hash and compare alike. So the workers that find
// the words can hash them, and a known name is never copied.
std::uint32_t nameHash(std::string_view word);

// The place of the object that word names, added at the end of the list if it is new.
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
