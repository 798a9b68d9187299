#include "dump/dump_reader.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

#include "dump/number_scan.h"
#include "dump/reading.h"
#include "model/number_code.h"

namespace dump2obj {
namespace reading {
namespace {

constexpr std::size_t chunkSize = std::size_t{1} << 20;
constexpr std::size_t shownTokenLength = 40;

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

void insertSlot(NameIndex& index, NameIndex::Slot slot) {
    const std::size_t mask = index.slots.size() - 1;
    std::size_t i = slot.hash & mask;
    while (index.slots[i].objectPlusOne != 0) i = (i + 1) & mask;
    index.slots[i] = slot;
}

}  // namespace

std::uint32_t nameHash(std::string_view name) {
    const std::size_t hash = std::hash<std::string_view>{}(name);
    return static_cast<std::uint32_t>(hash ^ (std::uint64_t{hash} >> 32));
}

std::uint32_t objectNamed(DumpReadResult& result, NameIndex& index, std::string_view name,
                          std::uint32_t hash) {
    const std::size_t mask = index.slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const NameIndex::Slot slot = index.slots[i];
        if (slot.objectPlusOne == 0) break;
        if (slot.hash != hash) continue;
        if (result.objects[slot.objectPlusOne - 1].name == name) return slot.objectPlusOne - 1;
    }
    // Slots number objects in 32 bits; far more objects than memory could hold.
    if (result.objects.size() == UINT32_MAX) throw std::bad_alloc();
    result.objects.push_back(DumpObject{std::string(name)});
    // At most half full, so that probe runs stay short.
    if (2 * result.objects.size() > index.slots.size()) {
        std::vector<NameIndex::Slot> old(index.slots.size() * 2);
        old.swap(index.slots);
        for (const NameIndex::Slot& slot : old)
            if (slot.objectPlusOne != 0) insertSlot(index, slot);
    }
    const auto objectPlusOne = static_cast<std::uint32_t>(result.objects.size());
    insertSlot(index, {hash, objectPlusOne});
    return objectPlusOne - 1;
}

void endBlock(DumpReadResult& result, std::uint32_t object, std::uint32_t entries) {
    // Faces are numbered in 32 bits; far more blocks than memory could hold.
    if (result.blocks.size() == UINT32_MAX) throw std::bad_alloc();
    result.blocks.push_back({object, entries});
}

namespace {

// Reads entries of object's current block until it holds count of them, and
// ends the block. Only complete entries are kept.
std::optional<DumpSyntaxError> readEntries(Cursor& c, DumpReadResult& result, std::uint32_t object,
                                           std::int32_t count, std::uint32_t entries) {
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
            endBlock(result, object, entries);
            return syntaxError(c, Expected::number, got);
        }
        result.entries.push_back({{encodeNumber(x), encodeNumber(y), encodeNumber(z)},
                                  {encodeNumber(u), encodeNumber(v)}});
    }
    endBlock(result, object, entries);
    return std::nullopt;
}

// Reads the rest of the block that starts with name: COUNT and COUNT entries,
// as one more block of the object called name.
std::optional<DumpSyntaxError> readBlock(Cursor& c, DumpReadResult& result, NameIndex& index,
                                         std::string_view name) {
    const std::uint32_t hash = nameHash(name);
    prefetchSlot(index, hash);
    std::int32_t count = 0;
    Extraction got = extract(c, count, scanInt32);
    const std::uint32_t object = objectNamed(result, index, name, hash);
    if (got != Extraction::ok) {
        endBlock(result, object, 0);
        return syntaxError(c, Expected::count, got);
    }
    return readEntries(c, result, object, count, 0);
}

// Reads the rest of the entries of the block that state describes.
std::optional<DumpSyntaxError> finishBlock(Cursor& c, DumpReadResult& result,
                                           const BlockState& state) {
    const std::uint32_t object = state.object;
    std::uint32_t entries = state.entries;
    if (state.numbersTaken > 0) {
        std::uint32_t n[5];
        std::copy_n(state.numbers, state.numbersTaken, n);
        for (int i = state.numbersTaken; i < 5; ++i) {
            double number;
            Extraction got = extract(c, number, scanDouble);
            if (got != Extraction::ok) {
                endBlock(result, object, entries);
                return syntaxError(c, Expected::number, got);
            }
            n[i] = encodeNumber(number);
        }
        result.entries.push_back(entryFromCodes(n));
        ++entries;
    }
    return readEntries(c, result, object, state.count, entries);
}

}  // namespace

void readRest(Cursor& c, DumpReadResult& result, NameIndex& index, BlockState& state) {
    if (state.phase == Phase::count) {
        result.syntaxError = readBlock(c, result, index, state.name);
    } else if (state.phase == Phase::entries) {
        result.syntaxError = finishBlock(c, result, state);
    }
    std::string& name = state.name;
    while (!result.syntaxError && skipSpace(c)) {
        takeName(c, name);
        dotsToUnderscoresInPlace(name);
        result.syntaxError = readBlock(c, result, index, name);
    }
    result.readFailed = c.readFailed;
}

}  // namespace reading

DumpReadResult readDump(const ReadChunk& readChunk, const ReadOptions& options) {
    assert(options.workers > 0 && options.chunkSize > 0);
    if (options.workers > 1) return reading::readDumpInParallel(readChunk, options);
    reading::Cursor c{readChunk, {}};
    DumpReadResult result;
    reading::NameIndex index;
    reading::BlockState state;
    reading::readRest(c, result, index, state);
    return result;
}

DumpReadResult readDump(std::string_view text, const ReadOptions& options) {
    return readDump(
        [&text](char* buffer, std::size_t size) {
            std::size_t n = std::min(size, text.size());
            if (n > 0) std::memcpy(buffer, text.data(), n);  // an empty view's data may be null
            text.remove_prefix(n);
            return static_cast<std::ptrdiff_t>(n);
        },
        options);
}

std::string describeFound(const DumpSyntaxError& error) {
    if (!error.found) return "end of input";
    static const char hex[] = "0123456789abcdef";
    std::string_view token = *error.found;
    std::string text = "\"";
    for (char ch : token.substr(0, reading::shownTokenLength)) {
        auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte >= 0x7f || ch == '"' || ch == '\\') {
            text += {'\\', 'x', hex[byte >> 4], hex[byte & 15]};
        } else {
            text += ch;
        }
    }
    text += token.size() > reading::shownTokenLength ? "\"..." : "\"";
    return text;
}

}  // namespace dump2obj
