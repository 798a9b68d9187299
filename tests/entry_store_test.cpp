// The store of entries against the codes it was given: every entry comes back with the same
// five codes, whether it was packed about a base or kept whole as a wide one, and only those
// whose exponents do not fit a base are kept whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "model/entry_store.h"

namespace dump2obj {
namespace {

using Random = std::mt19937_64;
using Codes = EntryCodes;

// The exponents an entry's nonzero numbers may have, and how far apart.
constexpr int leastExponent = -128;
constexpr int mostExponent = 133;
constexpr int mostOffset = 7;

int uniform(Random& random, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}

// A code made from its parts, apart from the code's own helpers.
std::uint32_t code(bool negative, std::uint32_t digits, int exponent) {
    if (digits == 0) return negative ? 0x80000000u : 0;
    return (negative ? 0x80000000u : 0) | static_cast<std::uint32_t>(exponent + 324) << 20 | digits;
}

Entry entryOf(const Codes& c) {
    return entryFromCodes(c.data());
}

std::string hex(const Codes& c) {
    char text[64];
    std::snprintf(text, sizeof text, "%08x %08x %08x %08x %08x", c[0], c[1], c[2], c[3], c[4]);
    return text;
}

// Whether an entry of these codes must be kept whole: its nonzero numbers' exponents lie too
// far apart, or beyond the bases' reach.
bool mustKeepWhole(const Codes& c) {
    int least = 1000, most = -1000;
    for (std::uint32_t one : c) {
        if ((one & 0xfffff) == 0) continue;
        const int exponent = static_cast<int>(one >> 20 & 0x7ff) - 324;
        least = std::min(least, exponent);
        most = std::max(most, exponent);
    }
    if (least == 1000) return false;
    return least < leastExponent || most > mostExponent || most - least > mostOffset;
}

// Codes whose numbers lie offsets[i] above exponent base, some of them zeros (of either sign).
Codes codesAbout(Random& random, int base, const std::array<int, 5>& offsets) {
    Codes c;
    for (int i = 0; i < 5; ++i) {
        const bool zero = uniform(random, 0, 7) == 0;
        const auto digits = zero ? 0u : static_cast<std::uint32_t>(uniform(random, 100000, 999999));
        c[i] = code(uniform(random, 0, 1) == 1, digits, base + offsets[i]);
    }
    return c;
}

// Packs entries one after another beside one list of wide entries, and checks that each
// comes back as it went in and that just those too wide to pack were kept whole.
struct RoundTrip {
    SegmentedList<Entry> wideEntries;
    std::vector<PackedEntry> slots;
    std::vector<Codes> expected;

    void pack(const Codes& c) {
        const std::size_t wideBefore = wideEntries.size();
        slots.push_back(packEntry(entryOf(c), wideEntries));
        expected.push_back(c);
        EXPECT_EQ(wideEntries.size() - wideBefore, mustKeepWhole(c) ? 1u : 0u) << hex(c);
    }

    void expectUnpacked() const {
        for (std::size_t i = 0; i < slots.size(); ++i) {
            const Codes back = codesOf(unpackEntry(slots[i], wideEntries));
            ASSERT_EQ(back, expected[i]) << "entry " << i << ": " << hex(expected[i]);
        }
    }
};

// Every offset at every place, above exponents in the middle of their range and at and past
// its ends, where the entries that reach beyond it are kept whole.
TEST(EntryStore, EveryOffsetAtEveryPlaceComesBack) {
    Random random(14);
    for (int base : {leastExponent - 1, leastExponent, -7, 0, mostExponent - mostOffset,
                     mostExponent - mostOffset + 1, mostExponent + 1}) {
        RoundTrip trip;
        std::array<int, 5> offsets{};
        for (int combination = 0; combination < 1 << 15; ++combination) {
            for (int i = 0; i < 5; ++i) offsets[i] = combination >> 3 * i & 7;
            trip.pack(codesAbout(random, base, offsets));
        }
        SCOPED_TRACE("base " + std::to_string(base));
        trip.expectUnpacked();
        if (base >= leastExponent && base + mostOffset <= mostExponent) {
            EXPECT_EQ(trip.wideEntries.size(), 0u);
        } else {
            EXPECT_GT(trip.wideEntries.size(), std::size_t{10'000});
        }
        if (HasFailure()) return;
    }
}

// Zeros of both signs beside every kind of number, and the exponents at the ends of a code's
// range, which are kept whole.
TEST(EntryStore, ZerosAndTheEndsOfTheExponentsComeBack) {
    const std::uint32_t zero = code(false, 0, 0), minusZero = code(true, 0, 0);
    const std::uint32_t tiny = encodeNumber(4.9406564584124654e-324);  // exponent -324
    const std::uint32_t huge = encodeNumber(-DBL_MAX);                 // exponent 308
    const std::uint32_t one = encodeNumber(1), minusHalf = encodeNumber(-0.5);
    const Codes cases[] = {
        {zero, zero, zero, zero, zero},
        {minusZero, minusZero, minusZero, minusZero, minusZero},
        {zero, minusZero, one, zero, minusZero},
        {one, minusHalf, zero, minusZero, encodeNumber(1234567)},   // exponents 0, -1, 6
        {one, minusHalf, zero, minusZero, encodeNumber(12345678)},  // 0, -1, 7: whole
        {tiny, zero, zero, zero, zero},
        {huge, minusZero, huge, zero, huge},
        {tiny, huge, one, zero, minusZero},
        {encodeNumber(1e-30), encodeNumber(1e30), encodeNumber(-1e-30), one, zero},
        {encodeNumber(1e-128), encodeNumber(5e-121), zero, zero, zero},  // -128 and 7 above
        {encodeNumber(9e-129), encodeNumber(1e-125), zero, zero, zero},  // -129: whole
        {encodeNumber(1e126), encodeNumber(-9e133), zero, zero, zero},   // 133 and 7 below
        {encodeNumber(1e134), zero, zero, zero, zero},                   // 134: whole
    };
    RoundTrip trip;
    for (const Codes& c : cases) trip.pack(c);
    trip.expectUnpacked();
    EXPECT_EQ(trip.wideEntries.size(), 7u);
}

// Entries as a dump's might come, mostly about one base and now and then far apart, in a store
// of many segments and many wide ones: each entry i is the i-th pushed, and the store keeps no
// entry that packs in its list of wide ones.
TEST(EntryStore, AStoreOfMixedEntriesGivesEachBackByItsPlace) {
    Random random(1231);
    EntryStore store;
    std::vector<Codes> expected;
    std::size_t wideCount = 0;
    const std::size_t n = 5 * SegmentedList<PackedEntry>::segmentSize + 17;
    for (std::size_t i = 0; i < n; ++i) {
        Codes c;
        if (uniform(random, 0, 3) == 0) {
            for (std::uint32_t& one : c) {
                const int digits = uniform(random, 99999, 999999);  // now and then a zero
                one = code(uniform(random, 0, 1) == 1, digits < 100000 ? 0 : digits,
                           uniform(random, -324, 308));
            }
        } else {
            std::array<int, 5> offsets;
            for (int& offset : offsets) offset = uniform(random, 0, mostOffset);
            c = codesAbout(random, uniform(random, -8, 2), offsets);
        }
        store.push_back(entryOf(c));
        expected.push_back(c);
        wideCount += mustKeepWhole(c);
    }
    ASSERT_EQ(store.size(), n);
    EXPECT_EQ(store.wideEntries.size(), wideCount);
    EXPECT_GT(wideCount, SegmentedList<Entry>::segmentSize);
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(codesOf(store[i]), expected[i]) << i;
}

}  // namespace
}  // namespace dump2obj
