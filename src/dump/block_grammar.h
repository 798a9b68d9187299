#pragma once
// The blocks of a dump, NAME COUNT and COUNT entries of X Y Z U V, as one
// grammar that every way of reading feeds, one extraction at a time or five
// whole numbers at once: so all of them build the same result and stop at the
// same fault.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dump/dump_types.h"
#include "dump/name_index.h"
#include "dump/number_scan.h"
#include "dump/whitespace.h"
#include "model/number_code.h"

namespace dump2obj::reading {

// A diagnostic shows at most this many bytes of the token it found.
inline constexpr std::size_t shownTokenLength = 40;

// What the grammar takes next: a block's name, its count, or its entries' numbers.
enum class Phase { name, count, entries };

struct BlockGrammar {
    DumpReadResult& result;
    NameIndex& index;
    Phase phase = Phase::name;
    std::string name{};      // phase count: the block's name as the input spells it
    std::uint32_t hash = 0;  // of name
    // phase entries: the block's object and count, and what is taken so far
    std::uint32_t object = 0;
    std::int32_t count = 0;
    std::uint32_t entries = 0;      // complete entries so far
    std::uint32_t numbers[5] = {};  // the codes of the next entry's numbers taken so far
    int numbersTaken = 0;
};

// Ends a block of object that gave entries complete entries, the last ones in the store.
void endBlock(DumpReadResult& result, std::uint32_t object, std::uint32_t entries);

// Takes the rest of the word at first, up to whitespace or last, as a name.
ScanResult takeNameAt(BlockGrammar& g, const char* first, const char* last);
void takeCount(BlockGrammar& g, std::int32_t count);

// Takes a block's name, found to be object's, and its count at once.
void takeObjectAndCount(BlockGrammar& g, std::uint32_t object, std::int32_t count);

// Whether the next five numbers make a whole entry of the block.
inline bool wantsWholeEntry(const BlockGrammar& g) {
    return g.phase == Phase::entries && g.numbersTaken == 0;
}

// How many whole entries the block takes yet.
inline std::uint32_t entriesLeft(const BlockGrammar& g) {
    return wantsWholeEntry(g) ? static_cast<std::uint32_t>(g.count) - g.entries : 0;
}

// The block took n whole entries more, which the caller put in the store:
// it ends if they are its last.
inline void tookEntries(BlockGrammar& g, std::uint32_t n) {
    assert(n > 0 && n <= entriesLeft(g));
    g.entries += n;
    if (g.entries == static_cast<std::uint32_t>(g.count)) {
        endBlock(g.result, g.object, g.entries);
        g.phase = Phase::name;
    }
}

// A whole entry, which ends the block if it is the last.
inline void takeEntry(BlockGrammar& g, const Entry& entry) {
    assert(wantsWholeEntry(g));
    g.result.entries.push_back(entry);
    tookEntries(g, 1);
}

// The code of one number of an entry (model/number_code.h).
inline void takeNumber(BlockGrammar& g, std::uint32_t code) {
    assert(g.phase == Phase::entries);
    g.numbers[g.numbersTaken++] = code;
    if (g.numbersTaken == 5) {
        g.numbersTaken = 0;
        takeEntry(g, entryFromCodes(g.numbers));
    }
}

// Takes the extractions of the word that starts at first, as the stream would
// make them one after another: a word may hold several (glued numbers such as
// 1.5-2.5, a number and then a name as in 1.5Body, a count read in part as in
// 3.0). last is the end of the bytes at hand; the word ends at the first
// whitespace before it, or at it. Gives the end of the word, or, with ok
// false, where the extraction that failed started.
// Inline: on one thread every number of the input comes this way.
inline ScanResult takeWord(BlockGrammar& g, const char* first, const char* last) {
    assert(first < last && !isSpace(*first));
    for (const char* p = first;;) {
        ScanResult scan;
        if (g.phase == Phase::entries) {
            std::uint32_t code = 0;
            scan = scanNumberCode(p, last, code);
            if (scan.ok) takeNumber(g, code);
        } else if (g.phase == Phase::count) {
            std::int32_t count = 0;
            scan = scanInt32(p, last, count);
            if (scan.ok) takeCount(g, count);
        } else {
            return takeNameAt(g, p, last);
        }
        if (!scan.ok) return {p, false};
        p = scan.next;
        if (p == last || isSpace(*p)) return {p, true};
    }
}

// An extraction at first failed: the block in hand ends with its complete
// entries and reading stops at line. The word ends at or before last.
void stopAtFault(BlockGrammar& g, std::uint64_t line, const char* first, const char* last);

// The input ended; lastTokenLine is the line of its last token.
void endOfInput(BlockGrammar& g, std::uint64_t lastTokenLine);

}  // namespace dump2obj::reading
