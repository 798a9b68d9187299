#include "main/argument_plan.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/files_touched.h"

namespace dump2obj {
namespace {

// Where file names ignore case, names that differ in case alone are one file, and no other
// change of a name makes it another's.
TEST(ArgumentPlan, FoldsTheCaseOfWindowsNames) {
    struct Case {
        std::wstring name;
        std::wstring key;
    };
    const Case cases[] = {
        {L"C:\\Scans\\Chair.TXT", L"c:\\scans\\chair.txt"},
        {L"chair_txt.obj", L"chair_txt.obj"},
        {L"ABCDEFGHIJKLMNOPQRSTUVWXYZ", L"abcdefghijklmnopqrstuvwxyz"},
        // The bytes beside the letters in ASCII, digits and a path's own marks stay.
        {L"@[`{0129 ._-~\\/:", L"@[`{0129 ._-~\\/:"},
        {L"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(foldedCase<wchar_t>(c.name), c.key);
    EXPECT_EQ(foldedCase<wchar_t>(L"Model.Obj"), foldedCase<wchar_t>(L"MODEL.obj"));
    EXPECT_NE(foldedCase<wchar_t>(L"model1.obj"), foldedCase<wchar_t>(L"model2.obj"));
}

TEST(ArgumentPlan, PutsTheOutputsBesideTheInputUnderItsNameWithoutFullStops) {
    struct Case {
        std::string input, obj, mtl, mtlName;
    };
    const Case cases[] = {
        {"chair.txt", "chair_txt.obj", "chair_txt.mtl", "chair_txt.mtl"},
        {"scans/v1.2/chair.txt", "scans/v1.2/chair_txt.obj", "scans/v1.2/chair_txt.mtl",
         "chair_txt.mtl"},
        {"part.obj", "part_obj.obj", "part_obj.mtl", "part_obj.mtl"},
        {"noext", "noext.obj", "noext.mtl", "noext.mtl"},
        {"./.hidden", "./_hidden.obj", "./_hidden.mtl", "_hidden.mtl"},
        {"-x", "-x.obj", "-x.mtl", "-x.mtl"},
    };
    for (const Case& c : cases) {
        const OutputPaths paths = outputPathsFor(c.input);
        EXPECT_EQ(paths.obj, c.obj) << c.input;
        EXPECT_EQ(paths.mtl, c.mtl) << c.input;
        EXPECT_EQ(paths.mtlName, c.mtlName) << c.input;
    }
}

// A large input alone on several CPUs is read in large chunks; a smaller one, one of unknown
// size, one beside others or one on a single CPU in chunks whose memory in flight stays small
// beside its input.
TEST(ArgumentPlan, ReadsInLargeChunksOnlyALargeInputOnSeveralCpus) {
    struct Case {
        unsigned cpus;
        bool alone;
        std::uint64_t inputBytes;
        WorkerBudget budget;
    };
    const Case cases[] = {
        {15, true, largeReadInputBytes, {14, 6, largeReadChunkSize}},
        {2, true, std::uint64_t{1} << 30, {2, 2, largeReadChunkSize}},
        {15, true, largeReadInputBytes - 1, {14, 6, defaultReadChunkSize}},
        {15, true, 0, {14, 6, defaultReadChunkSize}},
        {1, true, std::uint64_t{1} << 30, {1, 1, defaultReadChunkSize}},
        {15, false, largeReadInputBytes, {1, 1, defaultReadChunkSize}},
    };
    for (const Case& c : cases) {
        const WorkerBudget budget = workerBudget(c.cpus, c.alone, c.inputBytes);
        const std::string what = std::to_string(c.cpus) + " CPUs, " +
                                 (c.alone ? "alone, " : "beside others, ") +
                                 std::to_string(c.inputBytes) + " bytes";
        EXPECT_EQ(budget.readers, c.budget.readers) << what;
        EXPECT_EQ(budget.writers, c.budget.writers) << what;
        EXPECT_EQ(budget.readChunkSize, c.budget.readChunkSize) << what;
    }
}

}  // namespace
}  // namespace dump2obj
