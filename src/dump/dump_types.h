#pragma once
// What the dump room's files share: what reading a dump gives, where its bytes come from, and
// how it is read. Apart from the reader's functions (dump/dump_reader.h), so that the room's
// own files need not include its public header for them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "model/mesh.h"
#include "util/vector_instructions.h"

namespace dump2obj {

// One object of the dump: a name that one or more blocks carried.
struct DumpObject {
    std::string name;  // already free of full stops
};

// One block of the dump that gave entries: the object whose name it carried
// and how many entries it gave, which follow those of the blocks before in
// the store. A block of none is not kept; its name makes its object all the
// same.
struct DumpBlock {
    std::uint32_t object;  // its index among the objects
    std::uint32_t entryCount;
};

enum class Expected { count, number };

// Where and why reading stopped before the end of the input.
struct DumpSyntaxError {
    // 1-based line of the offending token, or of the last token at end of input
    std::uint64_t line;
    Expected expected;
    std::optional<std::string> found;  // the offending token; none at end of input
};

struct DumpReadResult {
    SegmentedList<DumpObject> objects;  // in order of first appearance
    SegmentedList<DumpBlock> blocks;    // in input order
    EntryStore entries;                 // the blocks' complete entries, in input order
    std::optional<DumpSyntaxError> syntaxError;
    bool readFailed = false;  // the source reported an error; the objects are incomplete
};

// Fills buffer with up to size bytes of input; returns the number of bytes
// given, 0 at end of input, or a negative value when reading failed.
using ReadChunk = std::function<std::ptrdiff_t(char* buffer, std::size_t size)>;

// The size of the pieces a large input is read in on several workers: small enough that
// those in flight cost little memory beside the store of entries, large enough that handing
// one over costs little time.
inline constexpr std::size_t defaultReadChunkSize = std::size_t{64} << 10;
// The pieces of an input of largeReadInputBytes or more: each handed over costs the calling
// thread a wake-up and a wait, which at this size are a small part of feeding the chunk's words
// to the grammar, and the chunks in flight are then a small part of the input.
inline constexpr std::size_t largeReadChunkSize = std::size_t{192} << 10;
inline constexpr std::uint64_t largeReadInputBytes = std::uint64_t{64} << 20;
// An input of fewer chunks than this (2 MiB at the default size, counted in chunks of that size
// where they are larger) is read faster on the calling thread only than by starting workers
// for it, however many workers the reading was given.
inline constexpr std::size_t chunksWorthWorkers = 32;
// The most workers a reading takes: the calling thread feeds the words they find to the
// grammar, and keeps up with this many; more would only wait, their chunks in flight costing
// memory. With this many, the chunks in flight hold 1 MiB, or 3 MiB in a large input's chunks.
inline constexpr unsigned maxReadingWorkers = 14;

// How an input is read: on how many workers (1: on the calling thread only), in chunks of
// what size, where a large store's memory comes from, and which build of the reading loops
// runs. The result is the same whatever they are.
struct ReadOptions {
    unsigned workers = 1;
    std::size_t chunkSize = defaultReadChunkSize;
    LargePageSlabs largePageSlabs{};  // for a large store of entries; none: plain allocation
    CodePath codePath = processorCodePath();
};

}  // namespace dump2obj
