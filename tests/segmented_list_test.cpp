#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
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

// A list of n entries, made with the room calls the reader makes: room for a
// block of `block` entries before each block.
List filled(std::size_t n, std::size_t block, std::vector<std::string>& expected) {
    List list;
    for (std::size_t i = 0; i < n; ++i) {
        if (i % block == 0) list.makeRoom(block);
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
                    std::vector<std::string> room;
                    room.reserve(segment);
                    list.addSegment(std::move(room));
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
            std::vector<std::string> room;
            room.reserve(segment);
            given.push_back(room.data());
            list.addSegment(std::move(room));
        }
        expected.push_back(std::to_string(i));
        list.push_back(expected.back());
    }
    ASSERT_EQ(given.size(), 3u);
    for (std::size_t s = 0; s < given.size(); ++s) EXPECT_EQ(&list[(s + 1) * segment], given[s]);
    EXPECT_EQ(contents(list), expected);
}

}  // namespace
}  // namespace dump2obj
