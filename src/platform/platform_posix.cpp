#include "platform/platform.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#ifdef __linux__
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#endif

#include "util/console.h"

namespace dump2obj {
namespace {

// The limit on the process's address space, in bytes; none where nothing limits it.
std::optional<std::uint64_t> addressSpaceLimit() {
    rlimit addressSpace{};
    if (getrlimit(RLIMIT_AS, &addressSpace) != 0 || addressSpace.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    return addressSpace.rlim_cur;
}

}  // namespace

// Opening takes the lowest free descriptor, which is the closed one as those below are open.
void openMissingStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (fd == 1) countStandardOutputAsClosed();
    }
}

#ifdef __GLIBC__
// A worker's calls go a few frames deep with small locals: 256 KiB leaves it ample space.
constexpr std::size_t workerStackBytes = std::size_t{256} << 10;
// Blocks from this size on are mapped alone, and unmapped when freed.
constexpr int mappedBlockBytes = 128 << 10;
#endif

// Under a limit, glibc's defaults reserve address space per thread beyond its use: an arena of
// its own for each thread that allocates (128 MiB whatever it holds) and an 8 MiB stack. On
// many CPUs those alone can use up a limit at which one CPU converts. One arena for all threads
// reserves nothing ahead (the threads then take turns at its lock, which costs only a run under
// a limit), and small stacks keep the threads' share near what they use; the workers' stacks
// go back to the system as they are joined (util/worker_thread.h). A fixed threshold
// for mapped blocks (glibc raises it as large blocks are freed) gives what a conversion that
// ran out of memory held back to the limit, for the conversion tried again on one worker.
void fitAllocatorToAddressSpaceLimit() {
#ifdef __GLIBC__
    if (!addressSpaceLimit()) return;
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, mappedBlockBytes);
    // The heap keeps no free space beyond its top, which giveBackFreeHeap could not return.
    mallopt(M_TOP_PAD, 0);
    pthread_attr_t threads;
    pthread_attr_init(&threads);
    pthread_attr_setstacksize(&threads, workerStackBytes);
    pthread_setattr_default_np(&threads);
    pthread_attr_destroy(&threads);
#endif
}

// Under a sanitizer the allocator is the sanitizer's own: the C library's has no heap to trim.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool cLibraryAllocates = false;
#elif defined(__has_feature)
constexpr bool cLibraryAllocates =
    !(__has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||
      __has_feature(memory_sanitizer));
#else
constexpr bool cLibraryAllocates = true;
#endif

void giveBackFreeHeap() {
#ifdef __GLIBC__
    if (cLibraryAllocates) malloc_trim(0);
#endif
}

namespace {

// Maps twice size, so that an aligned slab lies within, and unmaps the rest at once.
void* mapLargePageSlab(std::size_t size) {
    assert(std::has_single_bit(size));
    void* const area =
        mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) return nullptr;  // no address space left under a limit, say
    const auto start = reinterpret_cast<std::uintptr_t>(area);
    const std::uintptr_t slab = (start + size - 1) & ~(size - 1);
    if (slab > start) munmap(area, slab - start);
    if (slab + size < start + 2 * size)
        munmap(reinterpret_cast<void*>(slab + size), start + size - slab);
#ifdef MADV_HUGEPAGE
    // A hint alone: where the kernel declines, the slab serves with small pages.
    madvise(reinterpret_cast<void*>(slab), size, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(slab);
}

void unmapLargePageSlab(void* slab, std::size_t size) {
    munmap(slab, size);
}

void discardPages(void* from, std::size_t size) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(from);
    const std::uintptr_t firstWhole = (start + page - 1) & ~(page - 1);
    const std::uintptr_t end = (start + size) & ~(page - 1);
    // Splits a large page where it must; failing, the memory merely stays in use.
    if (firstWhole < end)
        madvise(reinterpret_cast<void*>(firstWhole), end - firstWhole, MADV_DONTNEED);
}

}  // namespace

LargePageSlabs largePageSlabs() {
    return {mapLargePageSlab, unmapLargePageSlab, discardPages};
}

unsigned allowedCpuCount() {
#ifdef DUMP2OBJ_TRAINING_CPUS
    // The profile training's conversions take the same paths on every building machine.
    return DUMP2OBJ_TRAINING_CPUS;
#endif
    unsigned cpus = 0;
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = static_cast<unsigned>(CPU_COUNT(&set));
#endif
    if (cpus == 0) cpus = std::thread::hardware_concurrency();
    return cpus > 0 ? cpus : 1;
}

// The free numbers below the limit, found one by one: a few calls where the limit is high.
unsigned spareDescriptors(unsigned wanted) {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0) return wanted;
    const rlim_t end =
        files.rlim_cur == RLIM_INFINITY ? INT_MAX : std::min<rlim_t>(files.rlim_cur, INT_MAX);
    unsigned spare = 0;
    for (rlim_t fd = 0; fd < end && spare < wanted; ++fd)
        if (fcntl(static_cast<int>(fd), F_GETFD) == -1 && errno == EBADF) ++spare;
    return spare;
}

// The size of what is mapped now is the first figure of /proc/self/statm, in pages.
std::uint64_t spareAddressSpace(std::uint64_t wanted) {
    const std::optional<std::uint64_t> limit = addressSpaceLimit();
    if (!limit) return wanted;
    std::uint64_t mapped = 0;
#ifdef __linux__
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        unsigned long long pages = 0;
        if (std::fscanf(statm, "%llu", &pages) == 1)
            mapped = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
        std::fclose(statm);
    }
#endif
    return std::min(*limit > mapped ? *limit - mapped : 0, wanted);
}

bool standardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

std::size_t standardErrorColumns() {
    winsize size{};
    return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

// Opening a directory succeeds here, so it is refused as reading it would fail.
int openForReading(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (fd >= 0 && fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        close(fd);
        errno = EISDIR;
        return -1;
    }
    return fd;
}

// 0666 less the umask: the permissions any newly created file gets.
int createNew(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

long long readSome(int fd, char* buffer, std::size_t size) {
    return read(fd, buffer, size);
}

long long writeSome(int fd, const char* data, std::size_t size) {
    return write(fd, data, size);
}

int closeFile(int fd) {
    return close(fd);
}

void removeFile(const std::string& path) {
    unlink(path.c_str());
}

std::string replaceFile(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return {};
    return std::strerror(errno);
}

// A file the user made private stays private when replaced.
int keepPermissions(const std::string& target, int fd) {
    struct stat info;
    if (lstat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    return fchmod(fd, info.st_mode & 0777);
}

// Every commit into the folder takes turns, other pairs' too: a commit is two renames.
CommitLock lockCommit(const std::string& targetPath) {
    const std::size_t nameStart = targetPath.find_last_of('/') + 1;
    const std::string folder = nameStart == 0 ? "." : targetPath.substr(0, nameStart);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {};
    int locked;
    do {
        locked = flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        close(fd);
        return {};
    }
    return {fd};
}

void unlockCommit(const CommitLock& lock) {
    if (lock.handle >= 0) close(static_cast<int>(lock.handle));  // which releases the lock
}

std::optional<std::uint64_t> regularFileSize(int fd) {
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

std::optional<FileStatus> fileStatus(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return std::nullopt;
    FileStatus status;
    status.identity = {static_cast<std::uint64_t>(info.st_dev),
                       static_cast<std::uint64_t>(info.st_ino)};
    if (S_ISREG(info.st_mode)) status.regularSize = static_cast<std::uint64_t>(info.st_size);
    return status;
}

namespace {

enum class EntryKind { folder, file, special };

// A link is followed; a broken one counts as a file, which fails to open as it is told.
EntryKind kindIn(const DIR* folder, const dirent& entry) {
    unsigned char type = entry.d_type;
    if (type == DT_LNK || type == DT_UNKNOWN) {
        struct stat info;
        if (fstatat(dirfd(const_cast<DIR*>(folder)), entry.d_name, &info, 0) != 0)
            return EntryKind::file;
        type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_FIFO;
    }
    if (type == DT_DIR) return EntryKind::folder;
    return type == DT_REG ? EntryKind::file : EntryKind::special;
}

}  // namespace

std::optional<FolderListing> listFolder(const std::string& path) {
    struct stat info;
    if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    FolderListing listing;
    DIR* folder = opendir(path.c_str());
    if (folder == nullptr) {
        listing.problem = std::strerror(errno);
        return listing;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(folder);
        if (entry == nullptr) break;
        switch (kindIn(folder, *entry)) {
        case EntryKind::folder: break;
        case EntryKind::file: listing.fileNames.emplace_back(entry->d_name); break;
        case EntryKind::special: listing.specialFileNames.emplace_back(entry->d_name); break;
        }
    }
    if (errno != 0) listing.problem = std::strerror(errno);
    closedir(folder);
    return listing;
}

}  // namespace dump2obj
