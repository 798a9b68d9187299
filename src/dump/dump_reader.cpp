#include "dump/dump_reader.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <new>

#include "dump/number_scan.h"
#include "model/parallel.h"

namespace dump2obj {
namespace {

constexpr std::size_t chunkSize = std::size_t{1} << 20;
constexpr std::size_t shownTokenLength = 40;

// Space, or one of \t \n \v \f \r: one test of a bit in a mask.
bool isSpace(char c) {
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
    bool atEnd = false;       // the source has nothing more to give
    bool readFailed = false;
    std::uint64_t line = 1;
    std::uint64_t tokenLine = 1;  // line of the last token started
    bool afterCR = false;         // CR LF is one line end
};

// Keeps buffer[keep, end), moves it to the front and appends more input.
// Reads at least as much as it keeps, so rescanning a long token stays linear;
// a pipe gives only 64 KiB a read, so that may take several reads.
bool refill(Cursor& c, std::size_t keep) {
    if (c.atEnd) return false;
    std::size_t kept = c.end - keep;
    std::size_t wanted = std::max(chunkSize, kept);
    if (c.capacity < kept + wanted) {
        // Left uninitialised: only bytes that were read are ever looked at, and
        // a small input then touches no more of the buffer than it fills.
        auto larger = std::make_unique_for_overwrite<char[]>(kept + wanted);
        if (kept > 0) std::memcpy(larger.get(), c.buffer.get() + keep, kept);
        c.buffer = std::move(larger);
        c.capacity = kept + wanted;
    } else if (kept > 0) {
        std::memmove(c.buffer.get(), c.buffer.get() + keep, kept);
    }
    c.pos -= keep;
    c.end = kept;
    std::size_t got = 0;
    do {
        std::ptrdiff_t more = c.readChunk(c.buffer.get() + kept + got, wanted - got);
        if (more <= 0) {
            c.atEnd = true;
            c.readFailed = more < 0;
            break;
        }
        got += static_cast<std::size_t>(more);
    } while (got < kept);
    c.end += got;
    return got > 0;
}

// Skips whitespace, counting line ends; false at end of input. Works on
// copies of the cursor's fields: through the byte loads the compiler could
// not keep the fields themselves in registers.
bool skipSpace(Cursor& c) {
    for (;;) {
        const char* const data = c.buffer.get();
        const std::size_t end = c.end;
        std::size_t pos = c.pos;
        std::uint64_t line = c.line;
        bool afterCR = c.afterCR;
        for (; pos < end; ++pos) {
            char ch = data[pos];
            if (ch == ' ') {  // the most common separator, and no line end
                afterCR = false;
                continue;
            }
            if (!isSpace(ch)) {
                c.pos = pos;
                c.line = line;
                c.tokenLine = line;
                c.afterCR = false;
                return true;
            }
            line += ch == '\r' || (ch == '\n' && !afterCR);
            afterCR = ch == '\r';
        }
        c.pos = pos;
        c.line = line;
        c.afterCR = afterCR;
        if (!refill(c, c.pos)) return false;
    }
}

// Takes the run of non-whitespace bytes that starts at pos.
void takeName(Cursor& c, std::string& name) {
    name.clear();
    for (;;) {
        std::size_t start = c.pos;
        while (c.pos < c.end && !isSpace(c.buffer[c.pos])) ++c.pos;
        name.append(c.buffer.get() + start, c.pos - start);
        if (c.pos < c.end || !refill(c, c.pos)) return;
    }
}

// The start of the run at pos, as far as a diagnostic shows it.
std::string peekRun(Cursor& c) {
    for (;;) {
        std::size_t stop = c.pos;
        std::size_t limit = std::min(c.end, c.pos + shownTokenLength + 1);
        while (stop < limit && !isSpace(c.buffer[stop])) ++stop;
        if (stop < c.end || c.atEnd) return std::string(c.buffer.get() + c.pos, stop - c.pos);
        refill(c, c.pos);
    }
}

enum class Extraction { ok, malformed, endOfInput };

template <class Value, class Scan>
Extraction extract(Cursor& c, Value& value, Scan scan) {
    if (!skipSpace(c)) return Extraction::endOfInput;
    for (;;) {
        const char* first = c.buffer.get() + c.pos;
        const char* last = c.buffer.get() + c.end;
        ScanResult result = scan(first, last, value);
        // A number that reaches the end of the buffer may go on in the next chunk.
        if (result.next != last || !refill(c, c.pos)) {
            if (!result.ok) return Extraction::malformed;
            c.pos += static_cast<std::size_t>(result.next - first);
            return Extraction::ok;
        }
    }
}

DumpSyntaxError syntaxError(Cursor& c, Expected expected, Extraction extraction) {
    DumpSyntaxError error{c.tokenLine, expected, std::nullopt};
    if (extraction == Extraction::malformed) error.found = peekRun(c);
    return error;
}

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

std::uint32_t nameHash(std::string_view name) {
    const std::size_t hash = std::hash<std::string_view>{}(name);
    return static_cast<std::uint32_t>(hash ^ (std::uint64_t{hash} >> 32));
}

void insertSlot(NameIndex& index, NameIndex::Slot slot) {
    const std::size_t mask = index.slots.size() - 1;
    std::size_t i = slot.hash & mask;
    while (index.slots[i].objectPlusOne != 0) i = (i + 1) & mask;
    index.slots[i] = slot;
}

// The object called name, added at the end of the list if it is new.
DumpObject& objectNamed(DumpReadResult& result, NameIndex& index, std::string_view name,
                        std::uint32_t hash) {
    const std::size_t mask = index.slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const NameIndex::Slot slot = index.slots[i];
        if (slot.objectPlusOne == 0) break;
        if (slot.hash != hash) continue;
        DumpObject& object = result.objects[slot.objectPlusOne - 1];
        if (object.name == name) return object;
    }
    // Slots number objects in 32 bits; far more objects than memory could hold.
    if (result.objects.size() == UINT32_MAX) throw std::bad_alloc();
    DumpObject& object = result.objects.push_back(DumpObject{std::string(name), {}, {}, {}});
    // At most half full, so that probe runs stay short.
    if (2 * result.objects.size() > index.slots.size()) {
        std::vector<NameIndex::Slot> old(index.slots.size() * 2);
        old.swap(index.slots);
        for (const NameIndex::Slot& slot : old)
            if (slot.objectPlusOne != 0) insertSlot(index, slot);
    }
    insertSlot(index, {hash, static_cast<std::uint32_t>(result.objects.size())});
    return object;
}

// With many objects the table is too large to stay in the cache: asking for
// a name's first slot before its count is read hides part of the wait.
void prefetchSlot(const NameIndex& index, std::uint32_t hash) {
#if defined(__GNUC__)
    __builtin_prefetch(&index.slots[hash & (index.slots.size() - 1)]);
#else
    (void)index;
    (void)hash;
#endif
}

void startBlock(DumpObject& object, std::int32_t count) {
    if (count > 0) {
        object.positions.makeRoom(static_cast<std::size_t>(count));
        object.texCoords.makeRoom(static_cast<std::size_t>(count));
    }
}

// Reads entries of object's current block until it holds count of them, and
// ends the block as one more part of the object. Only complete entries are kept.
std::optional<DumpSyntaxError> readEntries(Cursor& c, DumpObject& object, std::int32_t count,
                                           std::uint32_t entries) {
    Extraction got;
    for (; static_cast<std::int64_t>(entries) < count; ++entries) {
        // Five variables rather than an array: the scans store each number on
        // its own, and loading two of them at once as one wide value would stall.
        double x, y, z, u, v;
        if ((got = extract(c, x, scanDouble)) != Extraction::ok ||
            (got = extract(c, y, scanDouble)) != Extraction::ok ||
            (got = extract(c, z, scanDouble)) != Extraction::ok ||
            (got = extract(c, u, scanDouble)) != Extraction::ok ||
            (got = extract(c, v, scanDouble)) != Extraction::ok) {
            object.partSizes.push_back(entries);
            return syntaxError(c, Expected::number, got);
        }
        object.positions.push_back({x, y, z});
        object.texCoords.push_back({u, v});
    }
    object.partSizes.push_back(entries);
    return std::nullopt;
}

// Reads the rest of the block that starts with name: COUNT and COUNT entries,
// as one more part of the object called name.
// Room is made for at most one segment from COUNT alone: the input may not
// hold them, but only the block that ends the input can fall short.
std::optional<DumpSyntaxError> readBlock(Cursor& c, DumpReadResult& result, NameIndex& index,
                                         std::string_view name) {
    const std::uint32_t hash = nameHash(name);
    prefetchSlot(index, hash);
    std::int32_t count = 0;
    Extraction got = extract(c, count, scanInt32);
    DumpObject& object = objectNamed(result, index, name, hash);
    if (got != Extraction::ok) {
        object.partSizes.push_back(0);
        return syntaxError(c, Expected::count, got);
    }
    startBlock(object, count);
    return readEntries(c, object, count, 0);
}

// Where the parallel reading handed over to the exact one: inside a block,
// or between blocks (phase name).
enum class Phase { name, count, entries };

struct BlockState {
    Phase phase = Phase::name;
    std::string name;              // phase count: the block's name, free of full stops
    DumpObject* object = nullptr;  // phase entries: the block's object, and:
    std::int32_t count = 0;
    std::uint32_t entries = 0;     // complete entries so far
    double numbers[5] = {};        // the numbers of the next entry taken so far
    int numbersTaken = 0;
};

// Reads the rest of the entries of the block that state describes.
std::optional<DumpSyntaxError> finishBlock(Cursor& c, BlockState& state) {
    DumpObject& object = *state.object;
    std::uint32_t entries = state.entries;
    if (state.numbersTaken > 0) {
        for (int i = state.numbersTaken; i < 5; ++i) {
            Extraction got = extract(c, state.numbers[i], scanDouble);
            if (got != Extraction::ok) {
                object.partSizes.push_back(entries);
                return syntaxError(c, Expected::number, got);
            }
        }
        const double* n = state.numbers;
        object.positions.push_back({n[0], n[1], n[2]});
        object.texCoords.push_back({n[3], n[4]});
        ++entries;
    }
    return readEntries(c, object, state.count, entries);
}

// Reads blocks to the end of the input or the first error, from inside the
// block that state describes.
void readRest(Cursor& c, DumpReadResult& result, NameIndex& index, BlockState& state) {
    if (state.phase == Phase::count) {
        result.syntaxError = readBlock(c, result, index, state.name);
    } else if (state.phase == Phase::entries) {
        result.syntaxError = finishBlock(c, state);
    }
    std::string& name = state.name;
    while (!result.syntaxError && skipSpace(c)) {
        takeName(c, name);
        dotsToUnderscoresInPlace(name);
        result.syntaxError = readBlock(c, result, index, name);
    }
    result.readFailed = c.readFailed;
}

DumpReadResult readDumpExactly(const ReadChunk& readChunk) {
    Cursor c{readChunk, {}};
    DumpReadResult result;
    NameIndex index;
    BlockState state;
    readRest(c, result, index, state);
    return result;
}

// The parallel reading. The calling thread reads the input into chunks cut
// after whitespace; workers read every word of a chunk as if it were one
// number; the calling thread then walks the blocks over the words in input
// order. Where a word is not exactly the one extraction the block expects
// (glued numbers, a count that is not a plain integer, a bad token), the
// exact reader takes over at that word with the block's state, so the
// result is always the exact reader's.

// Chunks small enough that those in flight cost little memory beside the
// objects' lists, large enough that handing one over costs little time.
constexpr std::size_t parallelChunkSize = std::size_t{128} << 10;
// A word longer than this many chunks goes to the exact reader: such words
// are rare, and word ends are kept in 31 bits.
constexpr std::size_t longestChunkInChunks = 256;
constexpr std::size_t longestChunk = std::size_t{1} << 30;
// An input of fewer chunks (2 MiB at the default size) is read faster by the exact reader alone
// than by starting workers for it.
constexpr std::size_t chunksWorthWorkers = 16;
constexpr std::uint32_t wholeNumber = std::uint32_t{1} << 31;  // flag in a word's end

struct Chunk {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    std::size_t capacity = 0;
    bool unsplit = false;  // a word too long for the workers: left to the exact reader
};

// What a worker found in a chunk.
struct Words {
    std::unique_ptr<double[]> values;    // each word read as one number
    std::unique_ptr<std::uint32_t[]> ends;  // offset after each word, | wholeNumber if it is one
    std::size_t capacity = 0;
    std::size_t count = 0;
    std::uint64_t lineEnds = 0;          // a LF at the start counted as one
    std::uint64_t lineEndsBeforeLast = 0;  // line ends ahead of the last word
    bool startsWithLF = false;
    bool endsWithCR = false;
    // Room for segments of the objects' lists, its pages touched here so that
    // the walk does not wait for the kernel to hand them out.
    std::vector<std::vector<Point3>> positionRoom;
    std::vector<std::vector<TexCoord>> texCoordRoom;
};

struct ChunkJob {
    const Chunk* chunk;
    std::size_t segments;  // to make room for, of each list
    Words words;           // recycled arrays to fill
};

template <class T>
void makeSegments(std::vector<std::vector<T>>& room, std::size_t segments) {
    for (std::size_t i = 0; i < segments; ++i) {
        std::vector<T> segment(SegmentedList<T>::segmentSize);
        segment.clear();
        room.push_back(std::move(segment));
    }
}

void countLineEnd(char ch, std::uint64_t& lines, bool& afterCR) {
    lines += ch == '\r' || (ch == '\n' && !afterCR);
    afterCR = ch == '\r';
}

Words readWords(ChunkJob& job) {
    Words w = std::move(job.words);
    const char* const data = job.chunk->bytes.get();
    const std::size_t n = job.chunk->unsplit ? 0 : job.chunk->size;
    if (w.capacity < n / 2 + 1) {
        w.capacity = n / 2 + 1;
        w.values = std::make_unique_for_overwrite<double[]>(w.capacity);
        w.ends = std::make_unique_for_overwrite<std::uint32_t[]>(w.capacity);
    }
    std::size_t count = 0;
    std::uint64_t lines = 0, linesBeforeLast = 0;
    bool afterCR = false;
    for (std::size_t i = 0;;) {
        while (i < n && isSpace(data[i])) countLineEnd(data[i++], lines, afterCR);
        if (i == n) break;
        afterCR = false;
        linesBeforeLast = lines;
        double value = 0;  // left alone by a scan that fails
        ScanResult scan = scanDouble(data + i, data + n, value);
        std::size_t end = static_cast<std::size_t>(scan.next - data);
        const bool whole = scan.ok && (end == n || isSpace(data[end]));
        while (end < n && !isSpace(data[end])) ++end;
        w.values[count] = value;
        w.ends[count] = static_cast<std::uint32_t>(end) | (whole ? wholeNumber : 0);
        ++count;
        i = end;
    }
    w.count = count;
    w.lineEnds = lines;
    w.lineEndsBeforeLast = linesBeforeLast;
    w.startsWithLF = n > 0 && data[0] == '\n';
    w.endsWithCR = n > 0 && data[n - 1] == '\r';
    makeSegments(w.positionRoom, job.segments);
    makeSegments(w.texCoordRoom, job.segments);
    return w;
}

// The input as the calling thread reads it: the chunks not yet walked (the
// first is being walked) and what the source said last.
struct Input {
    const ReadChunk& readChunk;
    std::size_t chunkSize;
    std::deque<Chunk> pending{};
    std::vector<Chunk> spareChunks{};
    std::vector<Words> spareWords{};
    std::vector<std::vector<Point3>> positionRoom{};  // segments made by the workers
    std::vector<std::vector<TexCoord>> texCoordRoom{};
    std::size_t segmentsTaken = 0;  // from the room since the last job was made
    std::string carry{};  // the start of a word cut off the last chunk
    bool ended = false;      // the source gave its last byte
    bool failed = false;     // and then reported an error
    bool stopped = false;    // no more chunks: ended, or an unsplit chunk was made
    std::size_t given = 0;   // pending chunks given to the workers
};

// Room for want bytes, keeping those held.
void reserve(Chunk& chunk, std::size_t want) {
    if (chunk.capacity >= want) return;
    auto larger = std::make_unique_for_overwrite<char[]>(want);
    if (chunk.size > 0) std::memcpy(larger.get(), chunk.bytes.get(), chunk.size);
    chunk.bytes = std::move(larger);
    chunk.capacity = want;
}

// Reads into chunk until it holds want bytes or the source ends.
void fill(Input& in, Chunk& chunk, std::size_t want) {
    reserve(chunk, want);
    while (!in.ended && chunk.size < want) {
        std::ptrdiff_t got = in.readChunk(chunk.bytes.get() + chunk.size, want - chunk.size);
        if (got <= 0) {
            in.ended = true;
            in.failed = got < 0;
        } else {
            chunk.size += static_cast<std::size_t>(got);
        }
    }
}

// Cuts chunk after its last whitespace at or past from and carries the rest
// over; false if it has none there.
bool cutAfterSpace(Input& in, Chunk& chunk, std::size_t from) {
    const char* const data = chunk.bytes.get();
    for (std::size_t k = chunk.size; k > from; --k) {
        if (isSpace(data[k - 1])) {
            in.carry.assign(data + k, chunk.size - k);
            chunk.size = k;
            return true;
        }
    }
    return false;
}

// Reads the next chunk into the pending ones: the carried bytes, then input
// up to the chunk size, cut after its last whitespace. A chunk without
// whitespace grows until it has some, the input ends, or it is too long.
bool readNextChunk(Input& in) {
    if (in.stopped) return false;
    Chunk chunk;
    if (!in.spareChunks.empty()) {
        chunk = std::move(in.spareChunks.back());
        in.spareChunks.pop_back();
    }
    chunk.size = 0;
    chunk.unsplit = false;
    reserve(chunk, std::max(in.chunkSize, 2 * in.carry.size()));
    if (!in.carry.empty()) std::memcpy(chunk.bytes.get(), in.carry.data(), in.carry.size());
    chunk.size = in.carry.size();
    in.carry.clear();
    fill(in, chunk, std::max(in.chunkSize, chunk.size + 1));
    for (std::size_t searched = 0; !in.ended && !cutAfterSpace(in, chunk, searched);) {
        searched = chunk.size;
        if (chunk.size >= std::min(longestChunk, longestChunkInChunks * in.chunkSize)) {
            chunk.unsplit = true;
            in.stopped = true;
            break;
        }
        fill(in, chunk, 2 * chunk.size);
    }
    // A long word carried over may have made it too long even so.
    if (chunk.size >= longestChunk) chunk.unsplit = true;
    in.stopped = in.stopped || in.ended || chunk.unsplit;
    if (chunk.size == 0) return false;
    in.pending.push_back(std::move(chunk));
    return true;
}

// A job for chunk, asking for as many segments as the walk took lately, so
// that the room made ahead stays small.
ChunkJob jobFor(Input& in, const Chunk& chunk) {
    ChunkJob job{&chunk, in.segmentsTaken + in.positionRoom.empty(), {}};
    in.segmentsTaken = 0;
    if (!in.spareWords.empty()) {
        job.words = std::move(in.spareWords.back());
        in.spareWords.pop_back();
    }
    return job;
}

// The walk over the words, in input order, on the calling thread.
struct Walk {
    DumpReadResult& result;
    NameIndex& index;
    Input& in;
    BlockState state{};
    std::uint32_t hash = 0;          // of state.name
    std::uint64_t line = 1;          // at the start of the chunk walked next
    bool afterCR = false;            // and whether a CR ends the chunk before
    std::uint64_t lastTokenLine = 1;
    bool handedOver = false;         // the exact reader goes on at:
    std::size_t handOverAt = 0;      // this offset of the first pending chunk
};

// The start of word i: after the end of the word before, past whitespace.
std::size_t wordStart(const char* data, const Words& w, std::size_t i) {
    std::size_t start = i == 0 ? 0 : w.ends[i - 1] & ~wholeNumber;
    while (isSpace(data[start])) ++start;
    return start;
}

// The worker that read the chunk holds its bytes in its cache: asking for
// the next block's name now, while the entries are taken, hides the wait.
void prefetchNextName(const char* data, const Words& w, std::uint64_t nameWord) {
#if defined(__GNUC__)
    if (nameWord < w.count) __builtin_prefetch(data + (w.ends[nameWord - 1] & ~wholeNumber));
#else
    (void)data;
    (void)w;
    (void)nameWord;
#endif
}

// Stops the walk at word i of the first pending chunk, at the line it is on.
bool handOver(Walk& walk, const Words& w, std::size_t i) {
    const char* const data = walk.in.pending.front().bytes.get();
    walk.handedOver = true;
    walk.handOverAt = i == 0 ? 0 : w.ends[i - 1] & ~wholeNumber;
    for (std::size_t k = 0; k < walk.handOverAt; ++k) countLineEnd(data[k], walk.line, walk.afterCR);
    return false;
}

// Gives object's lists their next segments from the room the workers made.
void addSegment(Input& in, DumpObject& object) {
    if (in.positionRoom.empty()) return;
    object.positions.addSegment(std::move(in.positionRoom.back()));
    object.texCoords.addSegment(std::move(in.texCoordRoom.back()));
    in.positionRoom.pop_back();
    in.texCoordRoom.pop_back();
    ++in.segmentsTaken;
}

// Takes numbers of the current block's entries from word i on; false where
// a word is not exactly one number.
bool walkEntries(Walk& walk, const Words& w, std::size_t& i) {
    BlockState& s = walk.state;
    DumpObject& object = *s.object;
    const double* const v = w.values.get();
    const std::uint32_t* const e = w.ends.get();
    const std::int64_t count = s.count;
    for (;;) {
        while (s.numbersTaken == 0 && s.entries < count && i + 5 <= w.count &&
               (e[i] & e[i + 1] & e[i + 2] & e[i + 3] & e[i + 4] & wholeNumber)) {
            if (object.positions.needsSegment()) addSegment(walk.in, object);
            object.positions.push_back({v[i], v[i + 1], v[i + 2]});
            object.texCoords.push_back({v[i + 3], v[i + 4]});
            i += 5;
            ++s.entries;
        }
        if (s.entries == count) {
            object.partSizes.push_back(s.entries);
            s.phase = Phase::name;
            return true;
        }
        if (i == w.count) return true;
        // An entry across the chunk's end, or a word that is no number.
        if (!(e[i] & wholeNumber)) return false;
        s.numbers[s.numbersTaken++] = v[i++];
        if (s.numbersTaken == 5) {
            object.positions.push_back({s.numbers[0], s.numbers[1], s.numbers[2]});
            object.texCoords.push_back({s.numbers[3], s.numbers[4]});
            s.numbersTaken = 0;
            ++s.entries;
        }
    }
}

template <class T>
void moveRoom(std::vector<std::vector<T>>& to, std::vector<std::vector<T>>& from) {
    for (std::vector<T>& segment : from) to.push_back(std::move(segment));
    from.clear();
}

// Walks the words of the first pending chunk; false where the exact reader
// has to take over.
bool walkChunk(Walk& walk, Words& w) {
    Input& in = walk.in;
    const Chunk& chunk = in.pending.front();
    if (chunk.unsplit) return handOver(walk, w, 0);
    const char* const data = chunk.bytes.get();
    BlockState& s = walk.state;
    for (std::size_t i = 0; i < w.count;) {
        if (s.phase == Phase::entries) {
            if (!walkEntries(walk, w, i)) return handOver(walk, w, i);
            continue;
        }
        const std::size_t start = wordStart(data, w, i);
        const std::size_t end = w.ends[i] & ~wholeNumber;
        if (s.phase == Phase::name) {
            s.name.assign(data + start, end - start);
            dotsToUnderscoresInPlace(s.name);
            walk.hash = nameHash(s.name);
            prefetchSlot(walk.index, walk.hash);
            s.phase = Phase::count;
        } else {
            std::int32_t count = 0;
            ScanResult scan = scanInt32(data + start, data + end, count);
            if (!scan.ok || scan.next != data + end) return handOver(walk, w, i);
            DumpObject& object = objectNamed(walk.result, walk.index, s.name, walk.hash);
            startBlock(object, count);
            if (count > 0) {
                s.phase = Phase::entries;
                s.object = &object;
                s.count = count;
                s.entries = 0;
                s.numbersTaken = 0;
                prefetchNextName(data, w, i + 1 + 5 * std::uint64_t(count));
            } else {
                object.partSizes.push_back(0);
                s.phase = Phase::name;
            }
        }
        ++i;
    }
    const std::uint64_t joined = walk.afterCR && w.startsWithLF;  // a CR LF across the cut
    if (w.count > 0) walk.lastTokenLine = walk.line + w.lineEndsBeforeLast - joined;
    walk.line += w.lineEnds - joined;
    walk.afterCR = w.endsWithCR;
    --in.given;
    moveRoom(in.positionRoom, w.positionRoom);
    moveRoom(in.texCoordRoom, w.texCoordRoom);
    in.spareWords.push_back(std::move(w));
    in.spareChunks.push_back(std::move(in.pending.front()));
    in.pending.pop_front();
    return true;
}

// The input ended inside the block being walked: it ends as the exact
// reader would end it.
void endWalk(Walk& walk) {
    BlockState& s = walk.state;
    DumpReadResult& result = walk.result;
    result.readFailed = walk.in.failed;
    if (s.phase == Phase::name) return;
    if (s.phase == Phase::count) {
        objectNamed(result, walk.index, s.name, walk.hash).partSizes.push_back(0);
        result.syntaxError = DumpSyntaxError{walk.lastTokenLine, Expected::count, std::nullopt};
    } else {
        s.object->partSizes.push_back(s.entries);
        result.syntaxError = DumpSyntaxError{walk.lastTokenLine, Expected::number, std::nullopt};
    }
}

// The exact reader reads on from where the walk stopped: the rest of the
// pending chunks, the carried bytes, then the source.
void readRestExactly(Walk& walk) {
    Input& in = walk.in;
    if (!in.carry.empty()) {
        Chunk carried{std::make_unique_for_overwrite<char[]>(in.carry.size()), in.carry.size(),
                      in.carry.size(), false};
        std::memcpy(carried.bytes.get(), in.carry.data(), in.carry.size());
        in.pending.push_back(std::move(carried));
    }
    std::size_t offset = walk.handOverAt;
    ReadChunk rest = [&in, &offset](char* buffer, std::size_t size) -> std::ptrdiff_t {
        for (; !in.pending.empty(); in.pending.pop_front(), offset = 0) {
            const Chunk& chunk = in.pending.front();
            if (offset < chunk.size) {
                std::size_t n = std::min(size, chunk.size - offset);
                std::memcpy(buffer, chunk.bytes.get() + offset, n);
                offset += n;
                return static_cast<std::ptrdiff_t>(n);
            }
        }
        if (in.ended) return in.failed ? -1 : 0;
        return in.readChunk(buffer, size);
    };
    Cursor c{rest, {}};
    c.line = walk.line;
    c.afterCR = walk.afterCR;
    readRest(c, walk.result, walk.index, walk.state);
}

DumpReadResult readDumpInParallel(const ReadChunk& readChunk, unsigned workers) {
    const std::size_t chunkSize = parallelSettings().readChunkSize > 0
                                      ? parallelSettings().readChunkSize
                                      : parallelChunkSize;
    Input in{readChunk, chunkSize};
    DumpReadResult result;
    NameIndex index;
    Walk walk{result, index, in};
    while (in.pending.size() < chunksWorthWorkers && readNextChunk(in)) {}
    if (in.stopped) {
        walk.handedOver = true;
    } else {
        runInOrder<ChunkJob>(
            workers, std::size_t{workers} + 2,
            [&in]() -> std::optional<ChunkJob> {
                if (in.given == in.pending.size() && !readNextChunk(in)) return std::nullopt;
                return jobFor(in, in.pending[in.given++]);
            },
            readWords, [&walk](Words& w) { return walkChunk(walk, w); });
    }
    if (walk.handedOver) {
        readRestExactly(walk);
    } else {
        endWalk(walk);
    }
    return result;
}
}  // namespace

DumpReadResult readDump(const ReadChunk& readChunk) {
    const unsigned workers = workerCount();
    if (workers <= 1) return readDumpExactly(readChunk);
    return readDumpInParallel(readChunk, workers);
}

DumpReadResult readDump(std::string_view text) {
    return readDump([&text](char* buffer, std::size_t size) {
        std::size_t n = std::min(size, text.size());
        if (n > 0) std::memcpy(buffer, text.data(), n);  // an empty view's data may be null
        text.remove_prefix(n);
        return static_cast<std::ptrdiff_t>(n);
    });
}

std::string describeFound(const DumpSyntaxError& error) {
    if (!error.found) return "end of input";
    static const char hex[] = "0123456789abcdef";
    std::string_view token = *error.found;
    std::string text = "\"";
    for (char ch : token.substr(0, shownTokenLength)) {
        auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte >= 0x7f || ch == '"' || ch == '\\') {
            text += {'\\', 'x', hex[byte >> 4], hex[byte & 15]};
        } else {
            text += ch;
        }
    }
    text += token.size() > shownTokenLength ? "\"..." : "\"";
    return text;
}

}  // namespace dump2obj
