// Reading on several workers. The calling thread reads the input into
// chunks cut after whitespace; workers read every word of a chunk as if it
// were one number; the calling thread then walks the blocks over the words
// in input order. Where a word is not exactly the one extraction the block expects
// (glued numbers, a count that is not a plain integer, a bad token), the
// exact reader takes over at that word with the block's state, so the
// result is always the exact reader's.
#include "dump/reading.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>

#include "dump/number_scan.h"
#include "model/number_code.h"
#include "util/pipeline.h"

namespace dump2obj::reading {
namespace {

// The chunks in flight take at most this much, and their words about as
// much again: one chunk per worker and two more for the walk, on as many
// workers as that leaves room for.
constexpr std::size_t chunkBytesInFlight = std::size_t{2} << 20;
// A word longer than this many chunks goes to the exact reader: such words
// are rare, and word ends are kept in 31 bits.
constexpr std::size_t longestChunkInChunks = 256;
constexpr std::size_t longestChunk = std::size_t{1} << 30;
// An input of fewer chunks (2 MiB at the default size) is read faster by
// the exact reader alone than by starting workers for it.
constexpr std::size_t chunksWorthWorkers = 16;
// The walk keeps up with about this many workers; more would wait, their
// chunks in flight costing memory.
constexpr unsigned mostWorkers = 24;
constexpr std::uint32_t wholeNumber = std::uint32_t{1} << 31;  // flag in a word's end

struct Chunk {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    std::size_t capacity = 0;
    bool unsplit = false;  // a word too long for the workers: left to the exact reader
};

// What a worker found in a chunk.
struct Words {
    std::unique_ptr<std::uint32_t[]> codes;  // each whole number's code (model/number_code.h)
    std::unique_ptr<std::uint32_t[]> ends;   // offset after each word, | wholeNumber if it is one
    std::size_t capacity = 0;
    std::size_t count = 0;
    std::uint64_t lineEnds = 0;            // a LF at the start counted as one
    std::uint64_t lineEndsBeforeLast = 0;  // line ends ahead of the last word
    bool startsWithLF = false;
    bool endsWithCR = false;
    // Room for segments of the store of entries, its pages touched here so
    // that the walk does not wait for the kernel to hand them out.
    std::vector<std::vector<Entry>> entryRoom;
};

struct ChunkJob {
    const Chunk* chunk;
    std::size_t segments;  // of the store, to make room for
    Words words;           // recycled arrays to fill
};

void makeSegments(std::vector<std::vector<Entry>>& room, std::size_t segments) {
    for (std::size_t i = 0; i < segments; ++i) {
        std::vector<Entry> segment(SegmentedList<Entry>::segmentSize);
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
        w.codes = std::make_unique_for_overwrite<std::uint32_t[]>(w.capacity);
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
        w.codes[count] = whole ? encodeNumber(value) : 0;
        w.ends[count] = static_cast<std::uint32_t>(end) | (whole ? wholeNumber : 0);
        ++count;
        i = end;
    }
    w.count = count;
    w.lineEnds = lines;
    w.lineEndsBeforeLast = linesBeforeLast;
    w.startsWithLF = n > 0 && data[0] == '\n';
    w.endsWithCR = n > 0 && data[n - 1] == '\r';
    makeSegments(w.entryRoom, job.segments);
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
    std::vector<std::vector<Entry>> entryRoom{};  // segments made by the workers
    std::size_t segmentsTaken = 0;                // from the room since the last job was made
    std::string carry{};                          // the start of a word cut off the last chunk
    bool ended = false;                           // the source gave its last byte
    bool failed = false;                          // and then reported an error
    bool stopped = false;   // no more chunks: ended, or an unsplit chunk was made
    std::size_t given = 0;  // pending chunks given to the workers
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
    ChunkJob job{&chunk, in.segmentsTaken + in.entryRoom.empty(), {}};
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
    std::uint32_t hash = 0;  // of state.name
    std::uint64_t line = 1;  // at the start of the chunk walked next
    bool afterCR = false;    // and whether a CR ends the chunk before
    std::uint64_t lastTokenLine = 1;
    bool handedOver = false;     // the exact reader goes on at:
    std::size_t handOverAt = 0;  // this offset of the first pending chunk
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
    for (std::size_t k = 0; k < walk.handOverAt; ++k)
        countLineEnd(data[k], walk.line, walk.afterCR);
    return false;
}

// Gives the store its next segment from the room the workers made.
void addSegment(Input& in, SegmentedList<Entry>& entries) {
    if (in.entryRoom.empty()) return;
    entries.addSegment(std::move(in.entryRoom.back()));
    in.entryRoom.pop_back();
    ++in.segmentsTaken;
}

// Takes numbers of the current block's entries from word i on; false where
// a word is not exactly one number.
bool walkEntries(Walk& walk, const Words& w, std::size_t& i) {
    BlockState& s = walk.state;
    SegmentedList<Entry>& entries = walk.result.entries;
    const std::uint32_t* const v = w.codes.get();
    const std::uint32_t* const e = w.ends.get();
    const std::int64_t count = s.count;
    for (;;) {
        while (s.numbersTaken == 0 && s.entries < count && i + 5 <= w.count &&
               (e[i] & e[i + 1] & e[i + 2] & e[i + 3] & e[i + 4] & wholeNumber)) {
            if (entries.needsSegment()) addSegment(walk.in, entries);
            entries.push_back(entryFromCodes(v + i));
            i += 5;
            ++s.entries;
        }
        if (s.entries == count) {
            endBlock(walk.result, s.object, s.entries);
            s.phase = Phase::name;
            return true;
        }
        if (i == w.count) return true;
        // An entry across the chunk's end, or a word that is no number.
        if (!(e[i] & wholeNumber)) return false;
        s.numbers[s.numbersTaken++] = v[i++];
        if (s.numbersTaken == 5) {
            entries.push_back(entryFromCodes(s.numbers));
            s.numbersTaken = 0;
            ++s.entries;
        }
    }
}

void moveRoom(std::vector<std::vector<Entry>>& to, std::vector<std::vector<Entry>>& from) {
    for (std::vector<Entry>& segment : from) to.push_back(std::move(segment));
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
            const std::uint32_t object = objectNamed(walk.result, walk.index, s.name, walk.hash);
            if (count > 0) {
                s.phase = Phase::entries;
                s.object = object;
                s.count = count;
                s.entries = 0;
                s.numbersTaken = 0;
                prefetchNextName(data, w, i + 1 + 5 * std::uint64_t(count));
            } else {
                endBlock(walk.result, object, 0);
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
    moveRoom(in.entryRoom, w.entryRoom);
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
        endBlock(result, objectNamed(result, walk.index, s.name, walk.hash), 0);
        result.syntaxError = DumpSyntaxError{walk.lastTokenLine, Expected::count, std::nullopt};
    } else {
        endBlock(result, s.object, s.entries);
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

}  // namespace

DumpReadResult readDumpInParallel(const ReadChunk& readChunk, const ReadOptions& options) {
    unsigned workers = options.workers;
    const std::size_t chunkSize = options.chunkSize;
    Input in{readChunk, chunkSize};
    DumpReadResult result;
    NameIndex index;
    Walk walk{result, index, in};
    while (in.pending.size() < chunksWorthWorkers && readNextChunk(in)) {
    }
    if (in.stopped) {
        walk.handedOver = true;
    } else {
        // Counted in chunks of the default size where tests set smaller ones.
        const std::size_t room = chunkBytesInFlight / std::max(chunkSize, defaultReadChunkSize);
        const std::size_t inFlight =
            std::clamp<std::size_t>(room, 3, std::size_t{std::min(workers, mostWorkers)} + 2);
        workers = static_cast<unsigned>(inFlight - 2);
        runInOrder<ChunkJob>(
            workers, inFlight,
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

}  // namespace dump2obj::reading
