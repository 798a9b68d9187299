// Replacing an output: what is left when writing stops before the commit.
#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <set>
#include <utility>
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
        OutputFile file(target);
        ASSERT_TRUE(createOutput(file)) << file.error;
        writeOutput(file, "half of the new");
        EXPECT_EQ(listFiles(dir.path).size(), 2u);  // the temporary file beside the target
    }
    EXPECT_EQ(readFile(target), "earlier\n");
    EXPECT_EQ(listFiles(dir.path), std::vector<std::string>{"model.obj"});
}

TEST(FileIo, ACommittedPairReplacesBothEarlierFiles) {
    ScratchDir dir;
    const std::string obj = (dir.path / "model.obj").string();
    const std::string mtl = (dir.path / "model.mtl").string();
    testing_support::writeFile(obj, "earlier obj\n");
    testing_support::writeFile(mtl, "earlier mtl\n");
    OutputFile objFile(obj);
    OutputFile mtlFile(mtl);
    for (auto [file, text] : {std::pair{&objFile, "new obj\n"}, std::pair{&mtlFile, "new mtl\n"}}) {
        ASSERT_TRUE(createOutput(*file)) << file->error;
        writeOutput(*file, text);
        ASSERT_TRUE(closeOutput(*file)) << file->error;
    }
    EXPECT_EQ(readFile(obj), "earlier obj\n");
    ASSERT_TRUE(commitOutputs(objFile, mtlFile)) << objFile.error << mtlFile.error;
    EXPECT_EQ(readFile(obj), "new obj\n");
    EXPECT_EQ(readFile(mtl), "new mtl\n");
    EXPECT_EQ(listFiles(dir.path), (std::vector<std::string>{"model.mtl", "model.obj"}));
}

// A folder at the first target fails its rename: the second is not tried, and both
// temporary files go.
TEST(FileIo, APairWhoseFirstRenameFailsLeavesTheSecondAsItWas) {
    ScratchDir dir;
    const std::string obj = (dir.path / "model.obj").string();
    const std::string mtl = (dir.path / "model.mtl").string();
    std::filesystem::create_directory(obj);
    testing_support::writeFile(obj + "/inside", "");
    testing_support::writeFile(mtl, "earlier mtl\n");
    OutputFile objFile(obj);
    OutputFile mtlFile(mtl);
    ASSERT_TRUE(createOutput(objFile) && closeOutput(objFile)) << objFile.error;
    ASSERT_TRUE(createOutput(mtlFile) && closeOutput(mtlFile)) << mtlFile.error;
    EXPECT_FALSE(commitOutputs(objFile, mtlFile));
    EXPECT_NE(objFile.error, "");
    EXPECT_EQ(mtlFile.error, "");
    EXPECT_EQ(readFile(mtl), "earlier mtl\n");
    EXPECT_EQ(listFiles(dir.path),
              (std::vector<std::string>{"model.mtl", "model.obj", "model.obj/inside"}));
}

// Short, so that a temporary name fits wherever the target's does, and fresh for
// each output, so that outputs written side by side never meet.
TEST(FileIo, TemporaryNamesAreShortHiddenAndFresh) {
    ScratchDir dir;
    const std::string target = (dir.path / "model.obj").string();
    std::deque<OutputFile> files;
    std::set<std::string> names;
    while (files.size() < 8) {
        OutputFile& file = files.emplace_back(target);
        ASSERT_TRUE(createOutput(file)) << file.error;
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
