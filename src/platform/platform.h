#pragma once
// What the program asks of the operating system beyond the standard library. Each platform has
// source files of its own with these calls (CMake picks them); the rest of the program is the
// same on all.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/slab_pool.h"

namespace dump2obj {

// The line end of the platform's text files, which both outputs carry; what ends a
// directory part of a path: on Windows also a backslash and a drive's colon; and whether
// names that differ in case alone are one file, as Windows' file systems have them.
// The separator the program puts between a folder and a name is the one the platform's own
// programs write.
#ifdef _WIN32
inline constexpr std::string_view textLineEnd = "\r\n";
inline constexpr std::string_view pathSeparators = "/\\:";
inline constexpr char preferredPathSeparator = '\\';
inline constexpr bool fileNamesIgnoreCase = true;
#else
inline constexpr std::string_view textLineEnd = "\n";
inline constexpr std::string_view pathSeparators = "/";
inline constexpr char preferredPathSeparator = '/';
inline constexpr bool fileNamesIgnoreCase = false;
#endif

// Opens each of the standard input, output and error that is closed at start on the null
// device, so that no file the program opens takes its place. Call before opening any file.
void openMissingStandardStreams();

// Under a limit on address space, keeps what the memory allocator and the threads' stacks
// reserve beyond what they use small, so that the workers of a conversion do not use up the
// limit between them.
// Call before starting any thread.
void fitAllocatorToAddressSpaceLimit();

// Gives the allocator's free memory back to the system: the pages of free blocks anywhere in
// its heap, and its free end, so that what a conversion freed counts no longer against a
// limit on address space.
void giveBackFreeHeap();

// Slabs of memory backed by large pages, for a large store of entries: on Linux, anonymous
// mappings the kernel is asked to back with transparent huge pages; none on Windows, where
// large pages need a privilege a user seldom holds.
LargePageSlabs largePageSlabs();

// The CPUs this process may run on (a CPU set given with taskset is honoured; never the
// machine's count alone), at least 1.
unsigned allowedCpuCount();

// How many more descriptors the process may open now, counted up to wanted (at most wanted).
unsigned spareDescriptors(unsigned wanted);

// How many more bytes of address space the process may map now, counted up to wanted (at most
// wanted): what a limit on it leaves beyond what is mapped already.
std::uint64_t spareAddressSpace(std::uint64_t wanted);

// Whether standard error is a terminal (a console on Windows), where a line can be rewritten,
// and how many columns wide it is (0 when unknown).
bool standardErrorIsTerminal();
std::size_t standardErrorColumns();

// Files, by descriptor. Paths are UTF-8. Each call returns what its POSIX namesake does and
// sets errno alike, except replaceFile, which gives the reason for a failure as text (empty on
// success). A directory cannot be opened for reading.
int openForReading(const std::string& path);
// A new file, failing with EEXIST where one is; it gets the permissions of any new file.
int createNew(const std::string& path);
long long readSome(int fd, char* buffer, std::size_t size);
long long writeSome(int fd, const char* data, std::size_t size);
int closeFile(int fd);
void removeFile(const std::string& path);
std::string replaceFile(const std::string& from, const std::string& to);
// Gives the file open as fd the permission bits of the regular file at target, if there is one
// (a link there does not count: it is replaced, not followed).
int keepPermissions(const std::string& target, int fd);
// The size of the regular file open as fd; none for a pipe, a device or when unknown.
std::optional<std::uint64_t> regularFileSize(int fd);

// Held while an output pair is renamed into place, so that two instances replacing the same
// pair take turns and the last one's pair stands whole. On POSIX a lock on the output's folder
// (released by the system should the process end), on Windows a mutex named after the
// output's full path. None held where it cannot be taken (a folder that cannot be opened, say):
// the commit then goes ahead alone.
struct CommitLock {
    std::intptr_t handle = -1;
};
CommitLock lockCommit(const std::string& targetPath);
void unlockCommit(const CommitLock& lock);

// What tells a file apart whatever path names it (a link, say): equal for one file alone.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t node = 0;
    bool operator==(const FileIdentity&) const = default;
};

struct FileStatus {
    FileIdentity identity;
    std::optional<std::uint64_t> regularSize;  // none for a directory, a pipe or a device
};

// The file at path, links followed; none where there is none (or it cannot be seen).
std::optional<FileStatus> fileStatus(const std::string& path);

// What a folder holds, but for the folders in it (links followed): their names, in UTF-8, in
// the order the system lists them; or, where it could not be listed, why. FIFOs, sockets and
// devices (links followed) are listed apart, as reading one may never end.
struct FolderListing {
    std::vector<std::string> fileNames;
    std::vector<std::string> specialFileNames;
    std::string problem;
};

// The folder at path, links followed; none where path names no folder.
std::optional<FolderListing> listFolder(const std::string& path);

}  // namespace dump2obj
