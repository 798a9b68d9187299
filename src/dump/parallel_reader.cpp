// The reading on several workers. The calling thread reads the input into chunks cut after
// whitespace and hands them out. A worker scans each word of its chunk as one number. It keeps
// the words that are not whole numbers as the chunk's names, reads the count after each name,
// and packs for the store the entries that count promises. It also splits each word made of
// several numbers and nothing else, as glued ones are (1.5-2.5). The calling thread then feeds
// the words to the grammar in input order: a block's object and count, its packed entries, or
// five whole numbers at once where it can; a glued word's numbers where its block takes them
// all; and each of the chunk's names, looked up once. Any other word that is not exactly one
// number goes to the grammar as its bytes, which it splits into extractions as the stream
// would. Only an oversized chunk, whose last word is too long for the workers' word lists, is
// read on the calling thread; the workers then go on after it.
#include <algorithm>
#include <cassert>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "dump/number_scan.h"
#include "dump/number_scan_vectors.h"
#include "dump/parallel_reader.h"
#include "model/number_code.h"
#include "util/pipeline.h"

namespace dump2obj::reading {
namespace {

// Chunks in flight: one per worker and two more for the calling thread, which feeds the words
// of one to the grammar while it reads the next. Their words take about as much again as their
// bytes, which the chunk size, chosen for the input's size, keeps small beside it.
constexpr std::size_t chunksInFlight(unsigned workers) {
    return std::size_t{workers} + 2;
}
// Flags in a word's end, below which lies its offset.
constexpr std::uint32_t wholeNumber = std::uint32_t{1} << 31;
constexpr std::uint32_t exactCount = std::uint32_t{1} << 30;  // all of it a count
constexpr std::uint32_t offsetBits = exactCount - 1;
using StoreSegment = SegmentedList<PackedEntry>::Segment;

// A word that is exactly a count, after one that is not a whole number: a block's count, after
// its name. The worker packs the whole entries it promises for the store, each over the
// codes of its numbers from the next word on (a slot takes four codes' space), up to a word
// that is not a whole number or an entry that does not pack in place.
struct BlockCount {
    std::uint32_t word;
    std::int32_t count;
    std::uint32_t packed = 0;  // entries
};
static_assert(sizeof(PackedEntry) == 4 * sizeof(std::uint32_t));

// A word of a chunk that is not a whole number, as a block's name: the first word in the chunk
// that spells it, and its nameHash.
struct ChunkName {
    std::uint32_t start;
    std::uint32_t size;
    std::uint32_t hash;
};

// A word of a chunk that is not a whole number but all numbers, as glued ones are: where its
// numbers' codes lie among the chunk's glued codes.
struct GluedWord {
    std::uint32_t word;
    std::uint32_t first;
    std::uint32_t size;
};

// What a worker found in a chunk.
struct Words {
    // Each whole number's code (model/number_code.h), where no entry is packed over it; each
    // other word's position among the names.
    std::unique_ptr<std::uint32_t[]> codes;
    std::unique_ptr<std::uint32_t[]> ends;  // offset after each word, and its flags
    std::vector<ChunkName> names;           // in order of first use
    NameIndex nameIndex;                    // over names
    std::vector<BlockCount> counts;         // in order
    std::vector<GluedWord> glued;           // in order
    std::vector<std::uint32_t> gluedCodes;  // at most one for each byte of the chunk
    std::size_t capacity = 0;
    std::size_t count = 0;
    LineEnds lines;                        // counted on from the chunk before
    std::uint64_t lineEndsBeforeLast = 0;  // ahead of the last word
    // Space for segments of the store of entries, its pages touched here so
    // that the calling thread does not wait for the kernel to hand them out.
    std::vector<StoreSegment> entrySpace;
};

struct ChunkJob {
    const Chunk* chunk;
    const SegmentedList<PackedEntry>* store;  // whose memory the segments come from
    std::size_t segments;                     // of the store, to make space for
    Words words;                              // recycled arrays to fill
};

void makeSegments(std::vector<StoreSegment>& space, const SegmentedList<PackedEntry>& store,
                  std::size_t segments) {
    for (std::size_t i = 0; i < segments; ++i) {
        StoreSegment segment = store.madeSegment();
        segment.clear();
        space.push_back(std::move(segment));
    }
}

// Word k of the chunk at data, [first, last), is not a whole number: its position among the
// names; no flags.
std::uint32_t nameWord(Words& w, std::size_t k, const char* data, const char* first,
                       const char* last) {
    const std::string_view word(first, static_cast<std::size_t>(last - first));
    const std::uint32_t hash = nameHash(word);
    const FoundName found = findOrAddName(
        w.nameIndex, hash, static_cast<std::uint32_t>(w.names.size()),
        [&](std::uint32_t position) {
            const ChunkName& name = w.names[position];
            return sameName({data + name.start, name.size}, word);
        });
    if (found.added)
        w.names.push_back({static_cast<std::uint32_t>(first - data),
                           static_cast<std::uint32_t>(word.size()), hash});
    w.codes[k] = found.position;
    return 0;
}

// Word k, [first, last), is a whole number after one that is not: if it is exactly a count,
// keeps it as a block's count and gives the flag exactCount; else no flags.
std::uint32_t readBlockCount(Words& w, std::size_t k, const char* first, const char* last) {
    std::int32_t count = 0;
    const ScanResult counted = scanInt32(first, last, count);
    if (!counted.ok || counted.next != last) return 0;
    w.counts.push_back({static_cast<std::uint32_t>(k), count});
    return exactCount;
}

// Word k, [first, last), is not a whole number: if it is all numbers, their codes go on the side
// as the grammar would scan them in a block's entries.
void splitGluedWord(Words& w, std::size_t k, const char* first, const char* last) {
    const auto start = static_cast<std::uint32_t>(w.gluedCodes.size());
    for (const char* p = first; p != last;) {
        std::uint32_t code = 0;
        const ScanResult scan = scanNumberCode(p, last, code);
        if (!scan.ok) {
            w.gluedCodes.resize(start);
            return;
        }
        assert(scan.next > p);
        w.gluedCodes.push_back(code);
        p = scan.next;
    }
    w.glued.push_back({static_cast<std::uint32_t>(k), start,
                       static_cast<std::uint32_t>(w.gluedCodes.size()) - start});
}

// What a worker keeps of the entries the last block's count promised, as it packs them.
struct PromisedEntries {
    std::uint32_t left = 0;  // entries not yet packed; 0: no packing under way
    int numbers = 0;         // of the next entry, found so far
};

// Word k, whose code is in place if it is a whole number, among the promised entries: packs
// the entry it ends, and ends the packing at a word that is not a whole number.
void packPromisedEntry(Words& w, std::size_t k, bool whole, PromisedEntries& promised) {
    if (!whole) {
        promised.left = 0;
        return;
    }
    if (++promised.numbers < 5) return;
    promised.numbers = 0;
    BlockCount& blockCount = w.counts.back();
    // The entry's codes lie at or after the slot it takes: read before the slot is written.
    PackedEntry slot;
    if (!packInPlace(entryFromCodes(&w.codes[k - 4]), slot)) {
        promised.left = 0;
        return;
    }
    std::memcpy(&w.codes[blockCount.word + 1 + 4 * std::size_t{blockCount.packed}], &slot,
                sizeof slot);
    ++blockCount.packed;
    --promised.left;
}

// The words of the job's chunk, where scan takes a word that must be exactly one number
// (WholeNumberScan or its vector build): built once for each, inlining it.
template <class Scan>
[[gnu::always_inline]] inline Words readWordsWith(ChunkJob& job, Scan scan) {
    Words w = std::move(job.words);
    const char* const data = job.chunk->bytes.get();
    // An oversized chunk is read on the calling thread; its word ends would not fit 30 bits.
    const std::size_t n = job.chunk->oversized ? 0 : job.chunk->size;
    assert(n <= offsetBits);
    if (w.capacity < n / 2 + 1) {
        w.capacity = n / 2 + 1;
        w.codes = std::make_unique_for_overwrite<std::uint32_t[]>(w.capacity);
        w.ends = std::make_unique_for_overwrite<std::uint32_t[]>(w.capacity);
    }
    std::size_t count = 0;
    w.names.clear();
    std::fill(w.nameIndex.slots.begin(), w.nameIndex.slots.end(), NameIndex::Slot{});
    w.counts.clear();
    w.glued.clear();
    w.gluedCodes.clear();
    LineEnds lines{0, job.chunk->afterCR};
    std::uint64_t linesBeforeLast = 0;
    bool afterName = true;  // the word before, if any, is not a whole number
    PromisedEntries promised;
    for (std::size_t i = 0;;) {
        while (i < n && isSpace(data[i])) countSpace(lines, data[i++]);
        if (i == n) break;
        lines.afterCR = false;
        linesBeforeLast = lines.count;
        std::uint32_t code = 0;
        const ScanResult number = scan(data + i, data + n, code);
        const bool whole = number.ok;
        std::size_t end = static_cast<std::size_t>(number.next - data);
        while (end < n && !isSpace(data[end])) ++end;
        const std::uint32_t flags =
            whole ? wholeNumber | (afterName ? readBlockCount(w, count, data + i, data + end) : 0)
                  : nameWord(w, count, data, data + i, data + end);
        if (!whole) splitGluedWord(w, count, data + i, data + end);
        afterName = !whole;
        w.ends[count] = static_cast<std::uint32_t>(end) | flags;
        if (whole) w.codes[count] = code;
        if (promised.left > 0) {
            packPromisedEntry(w, count, whole, promised);
        } else if ((flags & exactCount) && w.counts.back().count > 0) {
            promised = {static_cast<std::uint32_t>(w.counts.back().count), 0};
        }
        ++count;
        i = end;
    }
    w.count = count;
    w.lines = lines;
    w.lineEndsBeforeLast = linesBeforeLast;
    makeSegments(w.entrySpace, *job.store, job.segments);
    return w;
}

Words readWords(ChunkJob& job) {
    return readWordsWith(job, WholeNumberScan{});
}

#if DUMP2OBJ_VECTOR_INSTRUCTIONS
[[gnu::target(DUMP2OBJ_VECTOR_TARGET), gnu::flatten]] Words readWordsWithVectors(ChunkJob& job) {
    return readWordsWith(job, WholeNumberScanWithVectors{});
}
#endif

// The workers' loop of the reading's code path.
Words (*wordReader([[maybe_unused]] CodePath path))(ChunkJob&) {
#if DUMP2OBJ_VECTOR_INSTRUCTIONS
    if (path == CodePath::vectors) return readWordsWithVectors;
#endif
    assert(path == CodePath::plain);
    return readWords;
}

// The calling thread's side of the reading on workers: it hands the pending chunks out as jobs,
// feeds the words the workers found to the grammar, and keeps what it recycles.
struct WordFeed {
    Reading& r;
    std::size_t inFlight;  // chunks, at most
    std::vector<Words> spareWords{};
    std::vector<StoreSegment> entrySpace{};  // made by the workers
    std::size_t segmentsWanted = 0;          // by the store since the last job was made
    std::size_t given = 0;                   // pending chunks given to the workers
    std::vector<std::uint32_t> objectOfName{};  // of the fed chunk's names, once looked up
};

constexpr std::uint32_t notLookedUp = UINT32_MAX;  // no object has that position

// A job for the next pending chunk, asking for as many segments as the store
// wanted lately, so that the space made ahead stays small.
std::optional<ChunkJob> nextJob(WordFeed& feed) {
    Input& in = feed.r.in;
    if (feed.given == in.pending.size() && !readNextChunk(in)) return std::nullopt;
    ChunkJob job{&in.pending[feed.given++],
                 &feed.r.grammar.result.entries.packed,
                 feed.segmentsWanted + feed.entrySpace.empty(),
                 {}};
    feed.segmentsWanted = 0;
    if (!feed.spareWords.empty()) {
        job.words = std::move(feed.spareWords.back());
        feed.spareWords.pop_back();
    }
    return job;
}

// The start of word i: after the end of the word before, past whitespace.
std::size_t wordStart(const char* data, const Words& w, std::size_t i) {
    std::size_t start = i == 0 ? 0 : w.ends[i - 1] & offsetBits;
    while (isSpace(data[start])) ++start;
    return start;
}

// Gives the store its next segment from the space the workers made. One the
// space lacks is counted all the same, so that the next jobs make it up.
void addSegment(WordFeed& feed, SegmentedList<PackedEntry>& entries) {
    ++feed.segmentsWanted;
    if (feed.entrySpace.empty()) return;
    entries.addSegment(std::move(feed.entrySpace.back()));
    feed.entrySpace.pop_back();
}

// How many whole entries, up to most, the words from i on make: five whole numbers each.
std::uint32_t wholeEntriesAt(const Words& w, std::size_t i, std::uint32_t most) {
    const std::uint32_t* const e = w.ends.get();
    std::uint32_t run = 0;
    for (std::size_t k = i; run < most && k + 5 <= w.count; k += 5, ++run)
        if (!(e[k] & e[k + 1] & e[k + 2] & e[k + 3] & e[k + 4] & wholeNumber)) break;
    return run;
}

// Puts n entries at the end of the store, a segment's space at a time: put(slots) fills slots
// with the next slots.size() of them.
template <class Put>
void putEntries(WordFeed& feed, std::size_t n, Put put) {
    SegmentedList<PackedEntry>& store = feed.r.grammar.result.entries.packed;
    for (std::size_t left = n; left > 0;) {
        if (store.needsSegment()) addSegment(feed, store);
        const std::span<PackedEntry> slots = store.extendLast(left);
        put(slots);
        left -= slots.size();
    }
}

// The first word of the next run of packed entries at or after word i, or the chunk's end;
// runsPassed counts the block counts behind it. The calling thread meets each run at its first
// word, where it takes the run or puts its codes back: it reads no code in a run.
std::size_t nextRunAt(const Words& w, [[maybe_unused]] std::size_t i, std::size_t& runsPassed) {
    for (; runsPassed < w.counts.size(); ++runsPassed) {
        const BlockCount& blockCount = w.counts[runsPassed];
        if (blockCount.packed == 0) continue;
        assert(blockCount.word + 1 >= i);
        return blockCount.word + 1;
    }
    return w.count;
}

// Takes whole entries from word i on while five whole numbers follow, a run
// of them into the store at once, up to the next run of packed entries. The
// block's state stays out of the loop: feeding the grammar is the one part
// of the reading that is not shared among the workers.
void takeWholeEntries(WordFeed& feed, const Words& w, std::size_t& i, std::size_t& runsPassed) {
    BlockGrammar& g = feed.r.grammar;
    const std::size_t wordsBeforeRun = nextRunAt(w, i, runsPassed) - i;
    const std::uint32_t most =
        static_cast<std::uint32_t>(std::min<std::size_t>(entriesLeft(g), wordsBeforeRun / 5));
    const std::uint32_t run = wholeEntriesAt(w, i, most);
    if (run == 0) return;
    EntryStore& entries = g.result.entries;
    const std::uint32_t* codes = w.codes.get() + i;
    putEntries(feed, run, [&](std::span<PackedEntry> slots) {
        for (PackedEntry& slot : slots) {
            slot = entries.pack(entryFromCodes(codes));
            codes += 5;
        }
    });
    i += 5 * std::size_t{run};
    tookEntries(g, run);
}

// Puts back the codes of the entries packed after blockCount's word, last first: each entry's
// codes lie at or after its slot.
void unpackRun(const EntryStore& entries, Words& w, BlockCount& blockCount) {
    std::uint32_t* const first = &w.codes[blockCount.word + 1];
    for (std::size_t j = blockCount.packed; j-- > 0;) {
        PackedEntry slot;
        std::memcpy(&slot, first + 4 * j, sizeof slot);
        const EntryCodes codes = codesOf(entries.unpack(slot));
        std::copy(codes.begin(), codes.end(), first + 5 * j);
    }
    blockCount.packed = 0;
}

// At the first word of a run of packed entries: copies them into the store
// where the block wants them all as whole entries, else puts their codes back.
void takePackedEntries(WordFeed& feed, Words& w, std::size_t& i, std::size_t& runsPassed) {
    if (nextRunAt(w, i, runsPassed) != i || i == w.count) return;
    BlockCount& blockCount = w.counts[runsPassed];
    BlockGrammar& g = feed.r.grammar;
    if (entriesLeft(g) < blockCount.packed) {
        unpackRun(g.result.entries, w, blockCount);
        return;
    }
    const auto* from = reinterpret_cast<const unsigned char*>(&w.codes[i]);
    putEntries(feed, blockCount.packed, [&from](std::span<PackedEntry> slots) {
        std::memcpy(slots.data(), from, slots.size_bytes());
        from += slots.size_bytes();
    });
    i += 5 * std::size_t{blockCount.packed};
    tookEntries(g, blockCount.packed);
    blockCount.packed = 0;
}

// How many numbers the block in hand takes yet.
std::uint64_t numbersLeft(const BlockGrammar& g) {
    assert(g.phase == Phase::entries);
    return 5 * std::uint64_t{static_cast<std::uint32_t>(g.count) - g.entries} -
           static_cast<std::uint64_t>(g.numbersTaken);
}

// At word i in a block's entries: takes the numbers the workers split it into where the block
// takes them all; false where the word is not all numbers or the block ends inside it, for the
// grammar to split. gluedPassed counts the glued words behind word i.
bool takeGluedWord(BlockGrammar& g, const Words& w, std::size_t i, std::size_t& gluedPassed) {
    while (gluedPassed < w.glued.size() && w.glued[gluedPassed].word < i) ++gluedPassed;
    if (gluedPassed == w.glued.size() || w.glued[gluedPassed].word != i) return false;
    const GluedWord& word = w.glued[gluedPassed];
    if (numbersLeft(g) < word.size) return false;
    for (std::uint32_t j = 0; j < word.size; ++j) takeNumber(g, w.gluedCodes[word.first + j]);
    return true;
}

// The worker that read the chunk holds its bytes in its cache: asking for
// the next block's name now, while the entries are taken, hides the wait.
void prefetchNextName(const char* data, const Words& w, std::size_t countWord,
                      const BlockGrammar& g) {
#if defined(__GNUC__)
    const std::uint64_t nameWord = countWord + 1 + 5 * std::uint64_t(g.count);
    if (g.phase == Phase::entries && nameWord < w.count)
        __builtin_prefetch(data + (w.ends[nameWord - 1] & offsetBits));
#else
    (void)data;
    (void)w;
    (void)countWord;
    (void)g;
#endif
}

// The count the workers read at word k, which they flagged exactCount; countsPassed counts
// those behind word k.
std::int32_t countAt(const Words& w, std::size_t k, std::size_t& countsPassed) {
    while (w.counts[countsPassed].word < k) ++countsPassed;
    assert(w.counts[countsPassed].word == k);
    return w.counts[countsPassed].count;
}

// Whether words i and i + 1 are a name and a count the workers read whole.
bool isBlockHead(const BlockGrammar& g, const Words& w, std::size_t i) {
    return g.phase == Phase::name && !(w.ends[i] & wholeNumber) && i + 1 < w.count &&
           (w.ends[i + 1] & exactCount);
}

// The object of the chunk's name at position, looked up in the table at the name's first
// block in the chunk. With many names the table is too large to stay in the cache: the slot
// of a name some positions ahead is asked for as each one is looked up.
std::uint32_t objectOfName(WordFeed& feed, const Words& w, const char* data,
                           std::uint32_t position) {
    std::uint32_t& object = feed.objectOfName[position];
    if (object != notLookedUp) return object;
    BlockGrammar& g = feed.r.grammar;
    constexpr std::size_t namesAhead = 8;
    if (position + namesAhead < w.names.size())
        prefetchSlot(g.index, w.names[position + namesAhead].hash);
    const ChunkName& name = w.names[position];
    object = objectNamed(g.result, g.index, {data + name.start, name.size}, name.hash);
    return object;
}

// Stops at the fault in the chunk's word that starts at start, at the line
// it is on: counted only now, as faults end the reading.
bool stopInWord(WordFeed& feed, const Chunk& chunk, std::size_t start, const char* at,
                const char* wordEnd) {
    LineEnds lines = feed.r.lines;
    countLineEnds(lines, chunk.bytes.get(), chunk.bytes.get() + start);
    stopReading(feed.r, chunk, lines.count + 1, at, wordEnd);
    return false;
}

void moveSpace(std::vector<StoreSegment>& to, std::vector<StoreSegment>& from) {
    for (StoreSegment& segment : from) to.push_back(std::move(segment));
    from.clear();
}

// Feeds the words of the first pending chunk to the grammar; false at a
// fault or at an oversized chunk, which the calling thread reads.
bool feedChunk(WordFeed& feed, Words& w) {
    Reading& r = feed.r;
    Input& in = r.in;
    const Chunk& chunk = in.pending.front();
    --feed.given;
    feed.spareWords.push_back(std::move(w));
    Words& words = feed.spareWords.back();
    if (chunk.oversized) return false;
    const char* const data = chunk.bytes.get();
    BlockGrammar& g = r.grammar;
    feed.objectOfName.assign(words.names.size(), notLookedUp);
    std::size_t countsPassed = 0;
    std::size_t runsPassed = 0;
    std::size_t gluedPassed = 0;
    for (std::size_t i = 0; i < words.count;) {
        takePackedEntries(feed, words, i, runsPassed);
        takeWholeEntries(feed, words, i, runsPassed);
        if (i == words.count) break;
        if (g.phase == Phase::entries && (words.ends[i] & wholeNumber)) {
            takeNumber(g, words.codes[i++]);
            continue;
        }
        if (g.phase == Phase::entries && takeGluedWord(g, words, i, gluedPassed)) {
            ++i;
            continue;
        }
        if (isBlockHead(g, words, i)) {
            const std::int32_t count = countAt(words, i + 1, countsPassed);
            takeObjectAndCount(g, objectOfName(feed, words, data, words.codes[i]), count);
            prefetchNextName(data, words, i + 1, g);
            i += 2;
            continue;
        }
        const std::size_t start = wordStart(data, words, i);
        const char* const end = data + (words.ends[i] & offsetBits);
        const bool isCount = g.phase == Phase::count;
        const ScanResult taken = takeWord(g, data + start, end);
        if (!taken.ok) return stopInWord(feed, chunk, start, taken.next, end);
        if (isCount) prefetchNextName(data, words, i, g);
        ++i;
    }
    if (words.count > 0) r.lastTokenLine = r.lines.count + words.lineEndsBeforeLast + 1;
    r.lines.count += words.lines.count;
    r.lines.afterCR = words.lines.afterCR;
    moveSpace(feed.entrySpace, words.entrySpace);
    dropFirstChunk(in);
    // The chunks read ahead before the workers started may outnumber those in flight: the
    // space of the others goes back to the store of entries.
    if (in.pending.size() + in.spareChunks.size() > feed.inFlight) in.spareChunks.pop_back();
    return true;
}

}  // namespace

void readRestOnWorkers(Reading& r, unsigned workers) {
    assert(workers > 1 && workers <= maxReadingWorkers);
    const std::size_t inFlight = chunksInFlight(workers);
    WordFeed feed{r, inFlight};
    for (;;) {
        runInOrder<ChunkJob>(
            workers, inFlight, [&feed] { return nextJob(feed); }, wordReader(r.codePath),
            [&feed](Words& w) { return feedChunk(feed, w); });
        if (r.grammar.result.syntaxError || r.in.pending.empty()) return;
        assert(feed.given == 0 && r.in.pending.size() == 1);
        if (!readOversizedChunk(r)) return;
    }
}

}  // namespace dump2obj::reading
