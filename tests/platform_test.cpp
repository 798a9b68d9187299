#include "platform/platform.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace dump2obj {
namespace {

// The CPU set is that of the calling thread: narrowing it to one CPU means one worker.
TEST(AllowedCpuCount, IsTheSizeOfTheCpuSet) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(allowedCpuCount(), static_cast<unsigned>(CPU_COUNT(&all)));
    int cpu = 0;
    while (!CPU_ISSET(cpu, &all)) ++cpu;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(allowedCpuCount(), 1u);
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

// Everything but folders, links followed: a link to a file counts, one to a folder does not,
// nor does a folder named like a dump; a dangling link is still a name the folder holds.
TEST(ListFolder, GivesWhatIsNotAFolderAndNoneForAFile) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("list-folder-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "d" / "sub.txt");
    std::ofstream(dir / "d" / "a.txt") << "A 0";
    std::ofstream(dir / "d" / "notes.md") << "";
    std::ofstream(dir / "file.txt") << "A 0";
    fs::create_directory_symlink("sub.txt", dir / "d" / "folder-link.txt");
    fs::create_symlink("a.txt", dir / "d" / "file-link.txt");
    fs::create_symlink("missing", dir / "d" / "dangling.txt");
    fs::create_directory_symlink("d", dir / "d-link");

    for (const char* folder : {"d", "d-link", "d/"}) {
        std::optional<FolderListing> listing = listFolder((dir / folder).string());
        ASSERT_TRUE(listing) << folder;
        EXPECT_EQ(listing->problem, "") << folder;
        std::vector<std::string> names = listing->fileNames;
        std::ranges::sort(names);
        EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "dangling.txt", "file-link.txt",
                                                   "notes.md"}))
            << folder;
    }
    for (const char* notFolder : {"file.txt", "missing", "d/a.txt", "d/dangling.txt"}) {
        EXPECT_FALSE(listFolder((dir / notFolder).string())) << notFolder;
    }
    EXPECT_FALSE(listFolder(""));
    fs::remove_all(dir);
}

// Whether a folder that the caller may not read is listed with the reason and no names.
bool listedAsUnreadable(const std::string& folder) {
    std::optional<FolderListing> listing = listFolder(folder);
    return listing && listing->problem == "Permission denied" && listing->fileNames.empty();
}

// Root reads any folder: run as root, the listing is made in a child that runs as the user
// without rights, whom permissions stop.
bool listedAsUnreadableWithoutRoot(const std::string& folder) {
    if (geteuid() != 0) return listedAsUnreadable(folder);
    const passwd* nobody = getpwnam("nobody");
    const uid_t user = nobody != nullptr ? nobody->pw_uid : 65534;
    const gid_t group = nobody != nullptr ? nobody->pw_gid : 65534;
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(user) != 0) _exit(125);
        _exit(listedAsUnreadable(folder) ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

TEST(ListFolder, AFolderThatCannotBeReadGivesTheReason) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("locked-folder-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::owner_exec);
    const bool told = listedAsUnreadableWithoutRoot(dir.string());
    fs::permissions(dir, fs::perms::owner_all);
    fs::remove_all(dir);
    EXPECT_TRUE(told);
}

}  // namespace
}  // namespace dump2obj
