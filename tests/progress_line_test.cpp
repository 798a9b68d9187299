// The line on a terminal that shows how far a long file has come.
#include "main/progress_line.h"

#include <gtest/gtest.h>

#include <string>

namespace dump2obj {
namespace {

using std::chrono::milliseconds;

struct ProgressLineTest : testing::Test {
    ProgressClock::time_point start{};
    ProgressLine line{"scans/chair.txt", start, 0, {}, {}};

    std::string update(std::string_view stage, std::uint64_t done, std::uint64_t total, int atMs) {
        return progressUpdate(line, stage, done, total, start + milliseconds(atMs));
    }
};

TEST_F(ProgressLineTest, ShowsNothingWhileTheFileIsQuick) {
    EXPECT_EQ(update("reading", 10, 100, 0), "");
    EXPECT_EQ(update("reading", 50, 100, 999), "");
    EXPECT_EQ(progressClear(line), "");
    EXPECT_EQ(update("reading", 60, 100, 1000), "\rdump2obj: scans/chair.txt: reading 60%");
}

TEST_F(ProgressLineTest, UpdatesAtMostTenTimesASecondAndOnlyWhenTheTextChanges) {
    EXPECT_EQ(update("reading", 42, 100, 1200), "\rdump2obj: scans/chair.txt: reading 42%");
    EXPECT_EQ(update("reading", 43, 100, 1299), "");  // too soon
    EXPECT_EQ(update("reading", 44, 100, 1300), "\rdump2obj: scans/chair.txt: reading 44%");
    EXPECT_EQ(update("reading", 44, 100, 1500), "");    // nothing new
    EXPECT_EQ(update("reading", 449, 1000, 1600), "");  // still 44%
    EXPECT_EQ(update("reading", 450, 1000, 1601), "\rdump2obj: scans/chair.txt: reading 45%");
}

TEST_F(ProgressLineTest, PercentsAreWholeAndReachAHundredOnlyAtTheEnd) {
    struct Case {
        std::uint64_t done;
        std::uint64_t total;
        const char* percent;
    };
    const Case cases[] = {{0, 1, "0%"},
                          {999, 1000, "99%"},
                          {1000, 1000, "100%"},
                          {1001, 1000, "100%"},
                          {(std::uint64_t{1} << 40) - 1, std::uint64_t{1} << 40, "99%"}};
    int at = 1000;
    for (const Case& c : cases) {
        at += 100;
        EXPECT_EQ(update("writing", c.done, c.total, at),
                  std::string("\rdump2obj: scans/chair.txt: writing ") + c.percent);
        progressClear(line);
    }
}

// A pipe has no size: what has been read so far shows instead.
TEST_F(ProgressLineTest, AnUnknownTotalShowsTheMegabytesDone) {
    EXPECT_EQ(update("reading", 12'345'678, 0, 1000), "\rdump2obj: scans/chair.txt: reading 12 MB");
    EXPECT_EQ(update("reading", 12'999'999, 0, 1100), "");
    EXPECT_EQ(update("reading", 0, 0, 1200), "\rdump2obj: scans/chair.txt: reading 0 MB ");
}

TEST_F(ProgressLineTest, AShorterTextCoversTheLongerOneBeforeIt) {
    const std::string longer = update("writing the obj file", 5, 10, 1000);
    const std::string shorter = update("reading", 5, 10, 1100);
    EXPECT_EQ(shorter, "\rdump2obj: scans/chair.txt: reading 50%             ");
    EXPECT_EQ(shorter.size(), longer.size());
}

// Cleared with spaces and a carriage return, so that the next line starts clean; the next
// stage shows at once, as the file has long been running.
TEST_F(ProgressLineTest, ClearingCoversTheLineAndTheNextStageShowsAtOnce) {
    const std::string shown = update("reading", 100, 100, 1000);
    std::string cleared(shown.size() + 1, ' ');
    cleared.front() = '\r';
    cleared.back() = '\r';
    EXPECT_EQ(progressClear(line), cleared);
    EXPECT_EQ(progressClear(line), "");
    EXPECT_EQ(update("writing the obj file", 1, 100, 1001),
              "\rdump2obj: scans/chair.txt: writing the obj file 1%");
}

// A line wider than the terminal would wrap, and a carriage return would go back to its last
// row alone: the name gives way, keeping its end, and a column stays free for the cursor.
TEST_F(ProgressLineTest, ANameTooLongForTheTerminalShowsItsEnd) {
    struct Case {
        std::size_t columns;
        const char* name;
        const char* shown;
    };
    const Case cases[] = {
        {0, "scans/v1.2/chair.txt", "dump2obj: scans/v1.2/chair.txt: reading 5%"},
        {43, "scans/v1.2/chair.txt", "dump2obj: scans/v1.2/chair.txt: reading 5%"},
        {42, "scans/v1.2/chair.txt", "dump2obj: ...s/v1.2/chair.txt: reading 5%"},
        {30, "scans/v1.2/chair.txt", "dump2obj: ....txt: reading 5%"},
        {10, "scans/v1.2/chair.txt", "dump2obj: ...: reading 5%"},
        // A column for each of these characters: they fit as they are, or lose whole ones.
        {37, "сканы/стул.txt", "dump2obj: сканы/стул.txt: reading 5%"},
        {36, "сканы/стул.txt", "dump2obj: ...ы/стул.txt: reading 5%"},
        // Two for each wide one: the line's 35 columns fit in 36, not in 35, where a wide
        // character goes whole, and a column more than needed may stay free.
        {36, "模型/椅子.txt", "dump2obj: 模型/椅子.txt: reading 5%"},
        {35, "模型/椅子.txt", "dump2obj: .../椅子.txt: reading 5%"},
        {34, "模型/椅子.txt", "dump2obj: ...椅子.txt: reading 5%"},
        {33, "模型/椅子.txt", "dump2obj: ...子.txt: reading 5%"},
        // None for a combining mark, which goes with the letter before it.
        {38, "Mes mode\u0300les.txt", "dump2obj: Mes mode\u0300les.txt: reading 5%"},
        {34, "Mes mode\u0300les.txt", "dump2obj: ...e\u0300les.txt: reading 5%"},
        {33, "Mes mode\u0300les.txt", "dump2obj: ...les.txt: reading 5%"},
    };
    for (const Case& c : cases) {
        ProgressLine narrow{c.name, start, c.columns, {}, {}};
        SCOPED_TRACE(c.columns);
        EXPECT_EQ(progressUpdate(narrow, "reading", 5, 100, start + milliseconds(1000)),
                  std::string("\r") + c.shown);
    }
}

// The spaces that cover a line count its characters, not its bytes, lest they wrap.
TEST_F(ProgressLineTest, CoveringSpacesCountCharacters) {
    ProgressLine cyrillic{"стул.txt", start, 0, {}, {}};
    const std::string longer =
        progressUpdate(cyrillic, "writing the obj file", 1, 100, start + milliseconds(1000));
    EXPECT_EQ(progressUpdate(cyrillic, "reading", 1, 100, start + milliseconds(1100)),
              "\rdump2obj: стул.txt: reading 1%             ");
    std::string cleared(std::string_view("dump2obj: стул.txt: reading 1%").size() - 4 + 2, ' ');
    cleared.front() = '\r';
    cleared.back() = '\r';
    EXPECT_EQ(progressClear(cyrillic), cleared);
}

// Wide characters take two columns each: the covering spaces and the clearing count them so.
TEST_F(ProgressLineTest, CoveringSpacesCountTheColumnsOfWideCharacters) {
    ProgressLine wide{"椅子.txt", start, 0, {}, {}};
    progressUpdate(wide, "writing the obj file", 1, 100, start + milliseconds(1000));
    EXPECT_EQ(progressUpdate(wide, "reading", 1, 100, start + milliseconds(1100)),
              "\rdump2obj: 椅子.txt: reading 1%             ");
    // "dump2obj: 椅子.txt: reading 1%" takes 30 columns.
    std::string cleared(30 + 2, ' ');
    cleared.front() = '\r';
    cleared.back() = '\r';
    EXPECT_EQ(progressClear(wide), cleared);
}

}  // namespace
}  // namespace dump2obj
