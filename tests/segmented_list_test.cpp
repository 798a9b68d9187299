#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "util/segmented_list.h"

namespace dump2obj {
namespace {

using List = SegmentedList<std::string>;
constexpr std::size_t segment = List::segmentSize;

std::vector<std::string> contents(const List& list) {
    std::vector<std::string> values;
    list.forEach([&values](const std::string& value) { values.push_back(value); });
    return values;
}

// A list of n entries, made with the makeSpace calls the reader makes: space for a
// block of `block` entries before each block.
List filled(std::size_t n, std::size_t block, std::vector<std::string>& expected) {
    List list;
    for (std::size_t i = 0; i < n; ++i) {
        if (i % block == 0) list.makeSpace(block);
        expected.push_back(std::to_string(i));
        EXPECT_EQ(list.push_back(expected.back()), expected.back());
    }
    return list;
}

// Sizes around the end of the first segment and of the next ones, where a
// list changes how it grows.
TEST(SegmentedList, HoldsWhatAVectorHoldsAcrossSegmentEnds) {
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, segment - 1, segment, segment + 1,
                          2 * segment, 3 * segment + 7}) {
        for (std::size_t block : {std::size_t{1}, std::size_t{8}, 2 * segment}) {
            std::vector<std::string> expected;
            List list = filled(n, block, expected);
            SCOPED_TRACE("n = " + std::to_string(n) + ", blocks of " + std::to_string(block));
            ASSERT_EQ(list.size(), n);
            EXPECT_EQ(list.empty(), n == 0);
            EXPECT_EQ(contents(list), expected);
            for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(list[i], expected[i]) << i;
        }
    }
}

TEST(SegmentedList, CopiesAreDeepAndMovesKeepTheEntries) {
    std::vector<std::string> expected;
    List original = filled(2 * segment + 3, 8, expected);
    List copy = original;
    copy[0] = "first";
    copy[2 * segment + 2] = "last";
    copy.push_back("more");
    EXPECT_EQ(contents(original), expected);
    EXPECT_EQ(copy.size(), expected.size() + 1);
    EXPECT_EQ(copy[2 * segment + 2], "last");

    List assigned;
    assigned = original;
    EXPECT_EQ(contents(assigned), expected);
    List moved = std::move(original);
    EXPECT_EQ(contents(moved), expected);
    moved.forEach([](std::string& value) { value += "!"; });
    EXPECT_EQ(moved[segment], expected[segment] + "!");
}

TEST(SegmentedList, DrainsItsEntriesInOrderAndEndsEmpty) {
    for (std::size_t n : {std::size_t{0}, segment - 1, 2 * segment + 3}) {
        std::vector<std::string> expected;
        List list = filled(n, 8, expected);
        std::vector<std::string> drained;
        list.drain([&drained](std::string& value) { drained.push_back(std::move(value)); });
        EXPECT_EQ(drained, expected);
        EXPECT_TRUE(list.empty());
        EXPECT_EQ(list.size(), 0u);
        list.push_back("again");
        EXPECT_EQ(contents(list), std::vector<std::string>{"again"});
    }
}

// Runs of entries added at once, each cut where the last segment ends, with
// segments given ahead for some and made by the list for others.
TEST(SegmentedList, ExtendsTheLastSegmentByRunsUpToItsEnd) {
    for (std::size_t run : {std::size_t{1}, std::size_t{8}, segment - 1, segment + 3}) {
        for (bool giveSegments : {false, true}) {
            SCOPED_TRACE("runs of " + std::to_string(run) + (giveSegments ? ", given" : ""));
            List list;
            std::vector<std::string> expected;
            while (expected.size() < 3 * segment + 5) {
                if (giveSegments && list.needsSegment()) {
                    List::Segment space = list.madeSegment();
                    space.clear();
                    list.addSegment(std::move(space));
                }
                const std::size_t before = list.size();
                const std::span<std::string> added = list.extendLast(run);
                ASSERT_FALSE(added.empty());
                const std::size_t segmentEnd = (before / segment + 1) * segment;
                EXPECT_EQ(added.size(), std::min(run, segmentEnd - before));
                for (std::string& value : added) {
                    EXPECT_TRUE(value.empty());
                    value = std::to_string(expected.size());
                    expected.push_back(value);
                }
                ASSERT_EQ(list.size(), expected.size());
            }
            EXPECT_EQ(contents(list), expected);
            for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(list[i], expected[i]);
        }
    }
}

// Segments made ahead are the ones the list fills, in the order given.
TEST(SegmentedList, FillsTheSegmentsItIsGiven) {
    List list;
    std::vector<std::string> expected;
    std::vector<const std::string*> given;
    for (std::size_t i = 0; i < 3 * segment + 5; ++i) {
        EXPECT_EQ(list.needsSegment(), i >= segment && i % segment == 0) << i;
        if (list.needsSegment()) {
            List::Segment space = list.madeSegment();
            space.clear();
            given.push_back(space.data());
            list.addSegment(std::move(space));
        }
        expected.push_back(std::to_string(i));
        list.push_back(expected.back());
    }
    ASSERT_EQ(given.size(), 3u);
    for (std::size_t s = 0; s < given.size(); ++s) EXPECT_EQ(&list[(s + 1) * segment], given[s]);
    EXPECT_EQ(contents(list), expected);
}

// Slabs from the heap in place of the system's, counted, so that the tests see which
// segments come from slabs and that every slab goes back. Function pointers carry no state,
// hence the one fake of the test program.
struct FakeSlabs {
    static inline std::mutex lock;
    static inline std::set<std::uintptr_t> live;
    static inline std::size_t mapped = 0;
    static inline std::size_t unmapped = 0;
    static inline bool failing = false;
    static inline std::vector<std::pair<std::uintptr_t, std::size_t>> discarded;

    static void* map(std::size_t size) {
        std::lock_guard held(lock);
        if (failing) return nullptr;
        void* slab = std::aligned_alloc(size, size);
        live.insert(reinterpret_cast<std::uintptr_t>(slab));
        ++mapped;
        return slab;
    }
    static void unmap(void* slab, std::size_t size) {
        std::lock_guard held(lock);
        EXPECT_EQ(size, slabSize);
        EXPECT_EQ(live.erase(reinterpret_cast<std::uintptr_t>(slab)), 1u);
        ++unmapped;
        std::free(slab);
    }
    static void discard(void* from, std::size_t size) {
        std::lock_guard held(lock);
        EXPECT_TRUE(inSlabLocked(from) && inSlabLocked(static_cast<char*>(from) + size - 1));
        discarded.emplace_back(reinterpret_cast<std::uintptr_t>(from), size);
        std::memset(from, 0, size);
    }
    static bool inSlab(const void* p) {
        std::lock_guard held(lock);
        return inSlabLocked(p);
    }
    static bool inSlabLocked(const void* p) {
        const auto at = reinterpret_cast<std::uintptr_t>(p);
        const auto slab = live.upper_bound(at);
        return slab != live.begin() && at - *std::prev(slab) < slabSize;
    }
};

struct PooledList : ::testing::Test {
    using Numbers = SegmentedList<std::uint64_t>;
    static constexpr std::size_t segmentBytes = Numbers::segmentSize * sizeof(std::uint64_t);
    static constexpr std::size_t segmentsASlab = slabSize / segmentBytes;

    void SetUp() override {
        FakeSlabs::mapped = FakeSlabs::unmapped = 0;
        FakeSlabs::failing = false;
        FakeSlabs::discarded.clear();
        ASSERT_TRUE(FakeSlabs::live.empty());
    }
    void TearDown() override { EXPECT_TRUE(FakeSlabs::live.empty()) << "slabs left behind"; }

    static Numbers pooled(std::size_t plainBytes) {
        return Numbers(std::make_shared<SlabPool>(
            LargePageSlabs{FakeSlabs::map, FakeSlabs::unmap, FakeSlabs::discard}, plainBytes));
    }
    // Fills list up to n entries.
    static void fill(Numbers& list, std::size_t n) {
        for (std::size_t i = list.size(); i < n; ++i) list.push_back(i * 7919);
    }
    static void expectFilled(const Numbers& list, std::size_t n) {
        ASSERT_EQ(list.size(), n);
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(list[i], i * 7919) << i;
    }
};

// The first segment and those within the plain bytes are plain; the rest lie in slabs, packed
// one after another, and every slab goes back when the list does.
TEST_F(PooledList, TakesSegmentsFromSlabsPastThePlainBytesAndGivesThemBack) {
    const std::size_t plainSegments = 3;
    const std::size_t segments = 1 + plainSegments + segmentsASlab + 5;  // into a second slab
    {
        Numbers list = pooled(plainSegments * segmentBytes);
        fill(list, segments * Numbers::segmentSize);
        expectFilled(list, segments * Numbers::segmentSize);
        for (std::size_t s = 0; s < segments; ++s) {
            const bool plain = s <= plainSegments;
            EXPECT_EQ(FakeSlabs::inSlab(&list[s * Numbers::segmentSize]), !plain) << s;
        }
        EXPECT_EQ(FakeSlabs::mapped, 2u);
        EXPECT_EQ(&list[(1 + plainSegments + 1) * Numbers::segmentSize],
                  &list[(1 + plainSegments) * Numbers::segmentSize] + Numbers::segmentSize);
        EXPECT_EQ(FakeSlabs::unmapped, 0u);
    }
    EXPECT_EQ(FakeSlabs::unmapped, 2u);
}

// A list done growing gives back the space of its last slab after its last segment, and can
// still grow after.
TEST_F(PooledList, DiscardsTheUnusedSpaceOfItsLastSlab) {
    Numbers list = pooled(0);
    const std::size_t n = (1 + segmentsASlab + 3) * Numbers::segmentSize - 5;
    fill(list, n);
    list.discardUnusedSpace();
    ASSERT_EQ(FakeSlabs::discarded.size(), 1u);
    const auto [from, size] = FakeSlabs::discarded[0];
    EXPECT_EQ(from, reinterpret_cast<std::uintptr_t>(&list[n - 1] + 6));
    EXPECT_EQ((from + size) % slabSize, 0u);
    EXPECT_EQ(size, slabSize - 3 * segmentBytes);
    fill(list, n + 2 * Numbers::segmentSize);
    expectFilled(list, n + 2 * Numbers::segmentSize);

    Numbers plain = pooled(plainBytesBeforeSlabs);
    fill(plain, Numbers::segmentSize + 1);
    plain.discardUnusedSpace();
    EXPECT_EQ(FakeSlabs::discarded.size(), 1u);  // nothing in a slab to give back
}

TEST_F(PooledList, KeepsASmallListOffSlabs) {
    Numbers list = pooled(plainBytesBeforeSlabs);
    const std::size_t n = plainBytesBeforeSlabs / sizeof(std::uint64_t) + Numbers::segmentSize;
    fill(list, n);
    expectFilled(list, n);
    EXPECT_EQ(FakeSlabs::mapped, 0u);
}

// Under a limit on address space a slab may not be had: the list goes on plainly, and asks
// the system no more.
TEST_F(PooledList, GoesOnPlainlyWhereNoSlabCanBeHad) {
    FakeSlabs::failing = true;
    Numbers list = pooled(0);
    const std::size_t n = 3 * segmentsASlab * Numbers::segmentSize;
    fill(list, n);
    expectFilled(list, n);
    EXPECT_EQ(FakeSlabs::mapped, 0u);
    EXPECT_FALSE(FakeSlabs::inSlab(&list[n - 1]));
}

// A drained list gives each slab back once all its segments are visited, not at the end; the
// slab still carved from goes with the list.
TEST_F(PooledList, GivesSlabsBackAsItDrains) {
    Numbers list = pooled(0);
    const std::size_t n = (1 + 3 * segmentsASlab) * Numbers::segmentSize;
    fill(list, n);
    ASSERT_EQ(FakeSlabs::mapped, 3u);
    std::size_t visited = 0;
    std::size_t unmappedHalfway = 0;
    list.drain([&](std::uint64_t value) {
        EXPECT_EQ(value, visited * 7919);
        if (++visited == n / 2) unmappedHalfway = FakeSlabs::unmapped;
    });
    EXPECT_EQ(visited, n);
    EXPECT_EQ(unmappedHalfway, 1u);
    EXPECT_EQ(FakeSlabs::unmapped, 2u);
}

TEST_F(PooledList, CopiesOutliveTheOriginal) {
    std::optional<Numbers> original = pooled(0);
    const std::size_t n = 2 * segmentsASlab * Numbers::segmentSize;
    fill(*original, n);
    Numbers copy = *original;
    original.reset();
    expectFilled(copy, n);
    copy.push_back(1);
    EXPECT_EQ(copy.size(), n + 1);
}

// Workers make segments at once from one pool, as the reader's do; the list fills them all,
// none overlapping another.
TEST_F(PooledList, TakesSegmentsMadeOnSeveralThreads) {
    constexpr std::size_t threads = 4;
    constexpr std::size_t each = 150;
    Numbers list = pooled(0);
    std::vector<std::vector<Numbers::Segment>> made(threads);
    {
        std::vector<std::jthread> workers;
        for (std::vector<Numbers::Segment>& space : made)
            workers.emplace_back([&list, &space] {
                for (std::size_t i = 0; i < each; ++i) {
                    space.push_back(list.madeSegment());
                    space.back().clear();
                }
            });
    }
    std::set<const std::uint64_t*> starts;
    std::size_t n = 0;
    fill(list, Numbers::segmentSize);
    n += Numbers::segmentSize;
    for (std::vector<Numbers::Segment>& space : made)
        for (Numbers::Segment& segment : space) {
            ASSERT_TRUE(list.needsSegment());
            starts.insert(segment.data());
            list.addSegment(std::move(segment));
            for (std::size_t i = 0; i < Numbers::segmentSize; ++i, ++n) list.push_back(n * 7919);
        }
    expectFilled(list, n);
    ASSERT_EQ(starts.size(), threads * each);
    for (auto s = starts.begin(); std::next(s) != starts.end(); ++s)
        EXPECT_GE(*std::next(s) - *s, static_cast<std::ptrdiff_t>(Numbers::segmentSize));
    EXPECT_EQ(FakeSlabs::mapped, (threads * each + segmentsASlab - 1) / segmentsASlab);
}

}  // namespace
}  // namespace dump2obj
