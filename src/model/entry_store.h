#pragma once
// The store of a file's entries: 16 bytes an entry where its five codes take 20, the largest
// part of a conversion's memory.
#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "model/number_code.h"
#include "util/segmented_list.h"

namespace dump2obj {

// Coordinates are kept as the codes of their six-digit rounding (model/number_code.h): the
// output depends on nothing else, and a code takes half a double's space.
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

// An entry's codes in the order the dump gives its numbers: X Y Z U V.
using EntryCodes = std::array<std::uint32_t, 5>;

inline EntryCodes codesOf(const Entry& e) {
    return {e.position.x, e.position.y, e.position.z, e.texCoord.u, e.texCoord.v};
}

// The entry whose codes are the five from codes on.
inline Entry entryFromCodes(const std::uint32_t* codes) {
    return {{codes[0], codes[1], codes[2]}, {codes[3], codes[4]}};
}

// An entry as the store keeps it. The numbers of an entry mostly lie within a few powers of
// ten of each other, so the entry keeps an exponent once, as a base in a byte, and each number
// its sign, its digits and its exponent's offset above the base in 24 bits (a lane): sign in
// bit 23, offset in bits 20..22, digits in bits 0..19 as in its code; a zero's offset is
// whatever packing left there. The five lanes lie one after another from bit 0 of low on
// through high, and the base in the top byte of high. An entry whose exponents do not fit, a
// wide entry, is kept whole in the store's list of wide entries: low holds its index there, and
// the base byte is wideEntryBase.
struct PackedEntry {
    std::uint64_t low, high;
};

namespace detail {

inline constexpr int laneBits = 24;
inline constexpr std::uint32_t laneMask = (std::uint32_t{1} << laneBits) - 1;
inline constexpr int laneSignShift = 31 - (laneBits - 1);  // from the code's sign bit to 23
inline constexpr std::uint32_t offsetAndDigitsMask = laneMask >> 1;
inline constexpr std::uint32_t mostOffset = 7;  // in 3 bits
static_assert(numberCodeExponentShift + 3 == laneBits - 1);
inline constexpr int baseShift = 64 - 8;
// A base is an exponent field (exponent + numberCodeExponentBias) less leastBaseField: the
// exponents -128 to 126, with 255 left for the mark.
inline constexpr std::uint32_t leastBaseField = numberCodeExponentBias - 128;
inline constexpr std::uint32_t wideEntryBase = 0xff;
inline constexpr std::uint32_t mostBase = wideEntryBase - 1;
static_assert(leastBaseField + mostBase + mostOffset <= numberCodeExponentMask);

// The lane of code, whose exponent field lies in baseField..+mostOffset unless it is a zero.
inline std::uint32_t laneOf(std::uint32_t code, std::uint32_t baseField) {
    assert((code & numberCodeDigitsMask) == 0 ||
           (code >> numberCodeExponentShift & numberCodeExponentMask) - baseField <= mostOffset);
    return ((code - (baseField << numberCodeExponentShift)) & offsetAndDigitsMask) |
           (code & numberCodeSignBit) >> laneSignShift;
}

// The code of lane, which may carry other bits above its 24, for a base whose exponent field
// is baseBits >> numberCodeExponentShift.
inline std::uint32_t codeOf(std::uint32_t lane, std::uint32_t baseBits) {
    const std::uint32_t sign = lane << laneSignShift & numberCodeSignBit;
    if ((lane & numberCodeDigitsMask) == 0) return sign;  // a zero's code is only its sign
    return sign | ((lane & offsetAndDigitsMask) + baseBits);
}

// Adds entry to the end of wideEntries and gives the slot that says where it is. Out of line,
// so that the common path of packEntry stays small enough to inline.
PackedEntry wideEntrySlot(const Entry& entry, SegmentedList<Entry>& wideEntries);

}  // namespace detail

// The slot of entry, where its nonzero numbers' exponents lie within mostOffset of each other
// and within -128..133, about the base its greatest exponent gives; false else. Inline, and
// branching only for that: the reader packs every entry, and its workers most of them.
inline bool packInPlace(const Entry& entry, PackedEntry& slot) {
    using namespace detail;
    const EntryCodes codes = codesOf(entry);
    // Without its sign a code orders as its exponent field does, and a zero's, only its sign,
    // comes lowest.
    std::uint32_t most = 0;
    for (std::uint32_t code : codes) {
        assert((code & numberCodeDigitsMask) != 0 || (code & ~numberCodeSignBit) == 0);
        most = std::max(most, code & ~numberCodeSignBit);
    }
    const std::uint32_t mostField = most >> numberCodeExponentShift;
    const std::uint32_t baseField = std::max(mostField, leastBaseField + mostOffset) - mostOffset;
    // A nonzero number below the base: less one, its magnitude keeps its field (the digits are
    // at least 100000), and a zero's wraps above every other.
    const std::uint32_t baseMagnitude = baseField << numberCodeExponentShift;
    bool below = false;
    for (std::uint32_t code : codes) below |= (code & ~numberCodeSignBit) - 1 < baseMagnitude - 1;
    const std::uint64_t base = baseField - leastBaseField;
    if (below || base > mostBase) [[unlikely]]
        return false;
    const std::uint64_t lanes[5] = {laneOf(codes[0], baseField), laneOf(codes[1], baseField),
                                    laneOf(codes[2], baseField), laneOf(codes[3], baseField),
                                    laneOf(codes[4], baseField)};
    slot = {lanes[0] | lanes[1] << laneBits | lanes[2] << 2 * laneBits,
            lanes[2] >> (64 - 2 * laneBits) | lanes[3] << (3 * laneBits - 64) |
                lanes[4] << (4 * laneBits - 64) | base << baseShift};
    return true;
}

// The slot of entry: packed in place where it can be, else kept whole at the end of wideEntries.
inline PackedEntry packEntry(const Entry& entry, SegmentedList<Entry>& wideEntries) {
    PackedEntry slot;
    if (!packInPlace(entry, slot)) [[unlikely]]
        return detail::wideEntrySlot(entry, wideEntries);
    return slot;
}

// The entry that packEntry gave slot for, with wideEntries as it filled it.
inline Entry unpackEntry(const PackedEntry& slot, const SegmentedList<Entry>& wideEntries) {
    using namespace detail;
    const auto base = static_cast<std::uint32_t>(slot.high >> baseShift);
    if (base == wideEntryBase) [[unlikely]]
        return wideEntries[slot.low];
    const std::uint32_t baseBits = (base + leastBaseField) << numberCodeExponentShift;
    const auto lane = [&slot](int i) {
        const int at = i * laneBits;
        const std::uint64_t bits = at + laneBits <= 64 ? slot.low >> at
                                   : at >= 64          ? slot.high >> (at - 64)
                                                       : slot.low >> at | slot.high << (64 - at);
        return static_cast<std::uint32_t>(bits);
    };
    return {{codeOf(lane(0), baseBits), codeOf(lane(1), baseBits), codeOf(lane(2), baseBits)},
            {codeOf(lane(3), baseBits), codeOf(lane(4), baseBits)}};
}

// A file's entries in input order, one slot each, so that entry i is slot i.
struct EntryStore {
    SegmentedList<PackedEntry> packed;
    SegmentedList<Entry> wideEntries;  // those too wide to pack, in order; their slots index it

    std::size_t size() const { return packed.size(); }
    Entry operator[](std::size_t i) const { return unpack(packed[i]); }
    Entry unpack(const PackedEntry& slot) const { return unpackEntry(slot, wideEntries); }
    PackedEntry pack(const Entry& entry) { return packEntry(entry, wideEntries); }
    void push_back(const Entry& entry) { packed.push_back(pack(entry)); }
};

}  // namespace dump2obj
