// The parallel I/O floor: the I/O floor's reading and writing shared among THREADS threads,
// the least wall time any converter of a dump can take on that many CPUs.
//
//     parallel_io_floor INPUT OBJ OBJ_BYTES MTL MTL_BYTES THREADS
//
// The input is read with pread() in pieces of 1 MiB into one buffer, the threads taking the
// pieces in turn; then OBJ_BYTES and MTL_BYTES (what dump2obj's two outputs of that input
// hold) are written with pwrite() in pieces of 1 MiB, shared alike, into a file created
// afresh beside each output and renamed onto it, as dump2obj writes its outputs. The bytes
// written are the input's, over and over: their content costs nothing here.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t pieceBytes = std::size_t{1} << 20;

// Runs work(piece) for every piece of `bytes` bytes on `threads` threads, each taking the
// next piece left; false if any failed.
template <class Work>
bool shareOut(std::size_t bytes, int threads, Work work) {
    const std::size_t pieces = (bytes + pieceBytes - 1) / pieceBytes;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> ok{true};
    std::vector<std::thread> all;
    for (int t = 0; t < threads; ++t) {
        all.emplace_back([&] {
            for (std::size_t piece; (piece = next.fetch_add(1)) < pieces;) {
                const std::size_t offset = piece * pieceBytes;
                if (!work(offset, std::min(pieceBytes, bytes - offset))) ok = false;
            }
        });
    }
    for (std::thread& thread : all) thread.join();
    return ok;
}

bool readWhole(const char* path, int threads, std::unique_ptr<char[]>& buffer, std::size_t& size) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || fstat(fd, &status) != 0) return false;
    size = static_cast<std::size_t>(status.st_size);
    // Left uninitialised: the reading is the first to touch its pages.
    buffer.reset(new char[size]);
    char* const data = buffer.get();
    const bool read = shareOut(size, threads, [&](std::size_t offset, std::size_t bytes) {
        return pread(fd, data + offset, bytes, static_cast<off_t>(offset)) ==
               static_cast<ssize_t>(bytes);
    });
    return close(fd) == 0 && read;
}

// Writes `bytes` bytes, the source's over and over, to a fresh file renamed onto `path`.
bool writeNew(const char* path, std::size_t bytes, const char* source, std::size_t sourceSize,
              int threads) {
    const std::string fresh = std::string(path) + ".part";
    const int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 || (bytes > 0 && sourceSize == 0)) return false;
    const bool wrote = shareOut(bytes, threads, [&](std::size_t offset, std::size_t size) {
        for (std::size_t done = 0; done < size;) {
            const std::size_t from = (offset + done) % sourceSize;
            const std::size_t chunk = std::min(size - done, sourceSize - from);
            if (pwrite(fd, source + from, chunk, static_cast<off_t>(offset + done)) !=
                static_cast<ssize_t>(chunk))
                return false;
            done += chunk;
        }
        return true;
    });
    return close(fd) == 0 && wrote && std::rename(fresh.c_str(), path) == 0;
}

bool parseCount(const char* text, std::size_t& value) {
    char* end = nullptr;
    value = std::strtoull(text, &end, 10);
    return *text != '\0' && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t objBytes = 0, mtlBytes = 0, threads = 0;
    if (argc != 7 || !parseCount(argv[3], objBytes) || !parseCount(argv[5], mtlBytes) ||
        !parseCount(argv[6], threads) || threads == 0) {
        std::fputs("usage: parallel_io_floor INPUT OBJ OBJ_BYTES MTL MTL_BYTES THREADS\n", stderr);
        return 1;
    }
    std::unique_ptr<char[]> input;
    std::size_t size = 0;
    if (!readWhole(argv[1], static_cast<int>(threads), input, size)) {
        std::perror(argv[1]);
        return 1;
    }
    for (const auto& [path, bytes] : {std::pair{argv[2], objBytes}, std::pair{argv[4], mtlBytes}}) {
        if (!writeNew(path, bytes, input.get(), size, static_cast<int>(threads))) {
            std::perror(path);
            return 1;
        }
    }
    return 0;
}
