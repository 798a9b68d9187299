#include "dump/block_grammar.h"

#include <algorithm>
#include <new>

namespace dump2obj::reading {
namespace {

// Ends the block in hand, which a fault or the end of input cut short.
void stop(BlockGrammar& g, std::uint64_t line, std::optional<std::string> found) {
    assert(g.phase != Phase::name && !g.result.syntaxError);
    if (g.phase == Phase::count) {
        // A block cut short before its count has no entries; its name still makes its object.
        objectNamed(g.result, g.index, g.name, g.hash);
        g.result.syntaxError = DumpSyntaxError{line, Expected::count, std::move(found)};
    } else {
        endBlock(g.result, g.object, g.entries);
        g.result.syntaxError = DumpSyntaxError{line, Expected::number, std::move(found)};
    }
}

const char* wordEnd(const char* first, const char* last) {
    return std::find_if(first, last, isSpace);
}

// The block of object has count entries: none, and the next block follows, or its entries.
void beginBlock(BlockGrammar& g, std::uint32_t object, std::int32_t count) {
    if (count <= 0) {
        g.phase = Phase::name;
        return;
    }
    g.phase = Phase::entries;
    g.object = object;
    g.count = count;
    g.entries = 0;
    g.numbersTaken = 0;
}

}  // namespace

void endBlock(DumpReadResult& result, std::uint32_t object, std::uint32_t entries) {
    // A block of no entries has no element: its name, already among the objects, is all it
    // shows, and a dump of many such blocks costs no face for each.
    if (entries == 0) return;
    // Faces are numbered in 32 bits; far more blocks than memory could hold.
    if (result.blocks.size() == UINT32_MAX) throw std::bad_alloc();
    result.blocks.push_back({object, entries});
}

ScanResult takeNameAt(BlockGrammar& g, const char* first, const char* last) {
    assert(g.phase == Phase::name && first < last);
    const char* end = wordEnd(first, last);
    g.name.assign(first, end);
    g.hash = nameHash(g.name);
    prefetchSlot(g.index, g.hash);
    g.phase = Phase::count;
    return {end, true};
}

void takeCount(BlockGrammar& g, std::int32_t count) {
    assert(g.phase == Phase::count);
    beginBlock(g, objectNamed(g.result, g.index, g.name, g.hash), count);
}

void takeObjectAndCount(BlockGrammar& g, std::uint32_t object, std::int32_t count) {
    assert(g.phase == Phase::name && object < g.result.objects.size());
    beginBlock(g, object, count);
}

void stopAtFault(BlockGrammar& g, std::uint64_t line, const char* first, const char* last) {
    // One byte past what a diagnostic shows tells it that the token goes on.
    const char* shown = wordEnd(first, std::min(last, first + shownTokenLength + 1));
    stop(g, line, std::string(first, shown));
}

void endOfInput(BlockGrammar& g, std::uint64_t lastTokenLine) {
    if (g.phase != Phase::name) stop(g, lastTokenLine, std::nullopt);
}

}  // namespace dump2obj::reading
