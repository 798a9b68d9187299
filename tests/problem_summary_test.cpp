// What ends a batch with problems: the inputs counted once however many lines each told.
#include "main/problem_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dump2obj {
namespace {

// Inputs 0 and 3 have problems, so the heading says 2 although three lines follow it; the 4 comes
// from the caller, since inputs 1 and 2 are never noted.
TEST(ProblemSummary, CountsEachInputOnceAndKeepsItsLinesInOrder) {
    ProblemSummary summary;
    noteProblem(summary, 0, "a.obj: cannot write: No space left on device");
    noteProblem(summary, 0, "a.mtl: cannot write: No space left on device");
    noteProblem(summary, 3, "d.txt:2: expected a count, found end of input");
    EXPECT_EQ(summaryLines(summary, 4),
              (std::vector<std::string>{
                  "2 of 4 inputs had problems:", "a.obj: cannot write: No space left on device",
                  "a.mtl: cannot write: No space left on device",
                  "d.txt:2: expected a count, found end of input"}));
}

TEST(ProblemSummary, NothingAfterASingleInputOrARunWithoutProblems) {
    ProblemSummary alone;
    noteProblem(alone, 0, "a.obj: cannot write: No space left on device");
    noteProblem(alone, 0, "a.mtl: cannot write: No space left on device");
    EXPECT_EQ(summaryLines(alone, 1).size(), 0u) << "its lines are the last already";
    // A large batch alone brings no summary either: with nothing noted there is not even a
    // heading.
    EXPECT_EQ(summaryLines(ProblemSummary{}, 30).size(), 0u);
}

TEST(ProblemSummary, PastTwentyLinesCountsTheRestOfThem) {
    ProblemSummary summary;
    // Two lines from each of 12 inputs make 24, four past the limit of twenty.
    for (std::size_t input = 0; input < 12; ++input) {
        noteProblem(summary, input, "first of " + std::to_string(input));
        noteProblem(summary, input, "second of " + std::to_string(input));
    }
    const std::vector<std::string> lines = summaryLines(summary, 12);
    // The heading, twenty problem lines and the closing count.
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_EQ(lines.front(), "12 of 12 inputs had problems:");
    // The heading takes index 0, so index 20 holds the twentieth problem line, the second of the
    // tenth input.
    EXPECT_EQ(lines[20], "second of 9");
    // Lines are counted here, not inputs: 24 - 20 = 4, from inputs 10 and 11, which the heading
    // still includes in its 12.
    EXPECT_EQ(lines.back(), "and 4 more problems");
}

}  // namespace
}  // namespace dump2obj
