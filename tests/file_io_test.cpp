// Replacing an output: what is left when writing stops before the commit.
#include "main/file_io.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "run_converter.h"

namespace dump2obj {
namespace {

using testing_support::listFiles;
using testing_support::readFile;
using testing_support::ScratchDir;

// As when an exception (running out of memory, say) unwinds past an output
// being written: the temporary file goes, the earlier output stays.
TEST(FileIo, AnOutputAbandonedBeforeItsCommitLeavesTheEarlierFile) {
    ScratchDir dir;
    const std::string target = (dir.path / "model.obj").string();
    testing_support::writeFile(target, "earlier\n");
    {
        OutputFile file;
        ASSERT_TRUE(createOutput(target, file)) << file.error;
        writeOutput(file, "half of the new");
        EXPECT_EQ(listFiles(dir.path).size(), 2u);  // the temporary file beside the target
    }
    EXPECT_EQ(readFile(target), "earlier\n");
    EXPECT_EQ(listFiles(dir.path), std::vector<std::string>{"model.obj"});
}

TEST(FileIo, ACommittedOutputReplacesTheEarlierFile) {
    ScratchDir dir;
    const std::string target = (dir.path / "model.obj").string();
    testing_support::writeFile(target, "earlier\n");
    OutputFile file;
    ASSERT_TRUE(createOutput(target, file)) << file.error;
    writeOutput(file, "new\n");
    EXPECT_EQ(readFile(target), "earlier\n");
    ASSERT_TRUE(commitOutput(file)) << file.error;
    EXPECT_EQ(readFile(target), "new\n");
    EXPECT_EQ(listFiles(dir.path), std::vector<std::string>{"model.obj"});
}

// Short, so that a temporary name fits wherever the target's does, and fresh for
// each output, so that outputs written side by side never meet.
TEST(FileIo, TemporaryNamesAreShortHiddenAndFresh) {
    ScratchDir dir;
    const std::string target = (dir.path / "model.obj").string();
    std::vector<OutputFile> files(8);
    std::set<std::string> names;
    for (OutputFile& file : files) {
        ASSERT_TRUE(createOutput(target, file)) << file.error;
        const std::filesystem::path temp = file.tempPath;
        EXPECT_EQ(temp.parent_path(), dir.path);
        const std::string name = temp.filename().string();
        EXPECT_LE(name.size(), 20u) << name;
        EXPECT_EQ(name[0], '.') << name;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), files.size());
    EXPECT_EQ(listFiles(dir.path).size(), files.size());
    files.clear();
    EXPECT_TRUE(listFiles(dir.path).empty());
}

}  // namespace
}  // namespace dump2obj
