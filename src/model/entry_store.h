#pragma once
// The store of a file's entries: 16 bytes an entry where its five codes take 20, the largest
// part of a conversion's memory.
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "model/number_code.h"
#include "util/segmented_list.h"

namespace dump2obj {

// Coordinates are kept as the codes of their six-digit rounding (model/number_code.h): the
// output depends on nothing else, and a code takes half a double's room.
struct Point3 {
    std::uint32_t x, y, z;
};

struct TexCoord {
    std::uint32_t u, v;
};

// One entry of a dump: a vertex and its texture coordinate.
struct Entry {
    Point3 position;
    TexCoord texCoord;
};

// An entry as the store keeps it. The numbers of an entry mostly lie within a few powers of
// ten of each other, so the entry keeps the least decimal exponent of its nonzero numbers once,
// as a base in a byte, and each number its sign, its digits and its exponent's offset from the
// base in 24 bits (a lane): sign in bit 23, offset in bits 20..22, digits in bits 0..19 as in
// its code. Number i < 4 takes the low 24 bits of words[i]; number 4 the top bytes of words 0
// to 2, low byte first; the base the top byte of word 3. An entry whose exponents do not fit is
// kept whole in the store's list of spread entries: its slot holds its place there in words 0
// (low half) and 1, and spreadBase as its base.
struct PackedEntry {
    std::uint32_t words[4];
};

namespace detail {

inline constexpr int laneBits = 24;
inline constexpr int laneSignShift = 31 - (laneBits - 1);  // from the code's sign bit to 23
inline constexpr std::uint32_t mostOffset = 7;             // in 3 bits
static_assert(numberCodeExponentShift + 3 == laneBits - 1);
inline constexpr int baseShift = 32 - 8;
// A base is the exponent field (exponent + numberCodeExponentBias) less leastBaseField: the
// exponents -128 to 126, with 255 left for the mark.
inline constexpr std::uint32_t leastBaseField = numberCodeExponentBias - 128;
inline constexpr std::uint32_t spreadBase = 0xff;
inline constexpr std::uint32_t mostBase = spreadBase - 1;
static_assert(leastBaseField + mostBase + mostOffset <= numberCodeExponentMask);

inline std::uint32_t exponentField(std::uint32_t code) {
    return code >> numberCodeExponentShift & numberCodeExponentMask;
}

inline bool isZeroCode(std::uint32_t code) {
    return (code & numberCodeDigitsMask) == 0;
}

// The lane of code, a zero or a number whose exponent field lies in baseField..+mostOffset.
inline std::uint32_t laneOf(std::uint32_t code, std::uint32_t baseField) {
    const std::uint32_t offset = isZeroCode(code) ? 0 : exponentField(code) - baseField;
    assert(offset <= mostOffset);
    return (code & numberCodeSignBit) >> laneSignShift | offset << numberCodeExponentShift |
           (code & numberCodeDigitsMask);
}

// The code of lane, which may carry other bits above its 24. A zero's code has no exponent.
inline std::uint32_t codeOf(std::uint32_t lane, std::uint32_t baseField) {
    const std::uint32_t digits = lane & numberCodeDigitsMask;
    const std::uint32_t offset = lane >> numberCodeExponentShift & mostOffset;
    const std::uint32_t field = digits == 0 ? 0 : baseField + offset;
    return (lane << laneSignShift & numberCodeSignBit) | field << numberCodeExponentShift | digits;
}

inline PackedEntry spreadSlot(std::uint64_t place) {
    return {{static_cast<std::uint32_t>(place), static_cast<std::uint32_t>(place >> 32), 0,
             spreadBase << baseShift}};
}

inline std::uint64_t spreadPlace(const PackedEntry& slot) {
    return std::uint64_t{slot.words[1]} << 32 | slot.words[0];
}

}  // namespace detail

// The slot of entry, which goes to the end of spread if its exponents do not fit a base.
inline PackedEntry packEntry(const Entry& entry, SegmentedList<Entry>& spread) {
    using namespace detail;
    const std::uint32_t codes[5] = {entry.position.x, entry.position.y, entry.position.z,
                                    entry.texCoord.u, entry.texCoord.v};
    std::uint32_t least = numberCodeExponentMask;  // above every field: no nonzero number yet
    std::uint32_t most = 0;
    for (std::uint32_t code : codes) {
        if (isZeroCode(code)) continue;
        least = std::min(least, exponentField(code));
        most = std::max(most, exponentField(code));
    }
    if (least == numberCodeExponentMask) least = leastBaseField;  // all zeros: any base does
    const std::uint32_t base = least - leastBaseField;            // wraps for a smaller field
    if (base > mostBase || most > least + mostOffset) {
        spread.push_back(entry);
        return spreadSlot(spread.size() - 1);
    }
    const std::uint32_t fifth = laneOf(codes[4], least);
    PackedEntry slot;
    for (int i = 0; i < 3; ++i)
        slot.words[i] = laneOf(codes[i], least) | (fifth >> 8 * i & 0xff) << baseShift;
    slot.words[3] = laneOf(codes[3], least) | base << baseShift;
    return slot;
}

// The entry that packEntry gave slot for, with spread as it filled it.
inline Entry unpackEntry(const PackedEntry& slot, const SegmentedList<Entry>& spread) {
    using namespace detail;
    const std::uint32_t base = slot.words[3] >> baseShift;
    if (base == spreadBase) return spread[spreadPlace(slot)];
    const std::uint32_t field = base + leastBaseField;
    const std::uint32_t fifth = slot.words[0] >> baseShift | slot.words[1] >> baseShift << 8 |
                                slot.words[2] >> baseShift << 16;
    return {
        {codeOf(slot.words[0], field), codeOf(slot.words[1], field), codeOf(slot.words[2], field)},
        {codeOf(slot.words[3], field), codeOf(fifth, field)}};
}

// A file's entries in input order, one slot each, so that entry i is slot i.
struct EntryStore {
    SegmentedList<PackedEntry> packed;
    SegmentedList<Entry> spread;  // the entries whose slots say where they are, in order

    std::size_t size() const { return packed.size(); }
    Entry operator[](std::size_t i) const { return unpack(packed[i]); }
    Entry unpack(const PackedEntry& slot) const { return unpackEntry(slot, spread); }
    PackedEntry pack(const Entry& entry) { return packEntry(entry, spread); }
    void push_back(const Entry& entry) { packed.push_back(pack(entry)); }
};

}  // namespace dump2obj
