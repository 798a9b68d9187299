#pragma once
// Internal to the reader: the parts of the exact reader that the parallel
// reading shares, and the parallel reading, which hands over to the exact
// reader where it cannot read on alone.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dump/dump_reader.h"

namespace dump2obj::reading {

// Space, or one of \t \n \v \f \r: one test of a bit in a mask.
inline bool isSpace(char c) {
    constexpr std::uint64_t spaces = std::uint64_t{1} << ' ' | std::uint64_t{0x1f} << '\t';
    auto byte = static_cast<unsigned char>(c);
    return byte <= ' ' && (spaces >> byte & 1);
}

// The unread input: buffer[pos, end) are bytes not yet taken.
struct Cursor {
    const ReadChunk& readChunk;
    std::unique_ptr<char[]> buffer;
    std::size_t capacity = 0;
    std::size_t pos = 0;
    std::size_t end = 0;
    bool atEnd = false;  // the source has nothing more to give
    bool readFailed = false;
    std::uint64_t line = 1;
    std::uint64_t tokenLine = 1;  // line of the last token started
    bool afterCR = false;         // CR LF is one line end
};

// The objects by name: open addressing over positions in the object list.
// Each slot keeps its name's hash, so a probe seldom compares text, and the
// table is one array of small slots: no allocation per object, and little
// memory to visit.
struct NameIndex {
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t objectPlusOne = 0;  // 0: the slot is free
    };
    std::vector<Slot> slots = std::vector<Slot>(64);
};

std::uint32_t nameHash(std::string_view name);

// The place of the object called name, added at the end of the list if it is new.
std::uint32_t objectNamed(DumpReadResult& result, NameIndex& index, std::string_view name,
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

// The entry whose numbers X Y Z U V have the five codes from codes on.
inline Entry entryFromCodes(const std::uint32_t* codes) {
    return {{codes[0], codes[1], codes[2]}, {codes[3], codes[4]}};
}

// Ends a block of object that gave entries complete entries, the last ones in the store.
void endBlock(DumpReadResult& result, std::uint32_t object, std::uint32_t entries);

// Where the parallel reading handed over to the exact one: inside a block,
// or between blocks (phase name).
enum class Phase { name, count, entries };

struct BlockState {
    Phase phase = Phase::name;
    std::string name;          // phase count: the block's name, free of full stops
    std::uint32_t object = 0;  // phase entries: the block's object, and:
    std::int32_t count = 0;
    std::uint32_t entries = 0;      // complete entries so far
    std::uint32_t numbers[5] = {};  // the codes of the next entry's numbers taken so far
    int numbersTaken = 0;
};

// Reads blocks to the end of the input or the first error, from inside the
// block that state describes.
void readRest(Cursor& c, DumpReadResult& result, NameIndex& index, BlockState& state);

// Reads the input on the given number of workers, with the same result as
// readRest from the start.
DumpReadResult readDumpInParallel(const ReadChunk& readChunk, const ReadOptions& options);

}  // namespace dump2obj::reading
