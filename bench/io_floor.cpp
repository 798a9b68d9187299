// The I/O floor: the least input and output any converter of a dump must do, with no
// conversion at all, the yardstick for how close dump2obj's wall time comes to its I/O.
//
//     io_floor INPUT OBJ OBJ_BYTES MTL MTL_BYTES
//
// It reads the whole input with read() into one buffer, then writes OBJ_BYTES and
// MTL_BYTES (what dump2obj's two outputs of that input hold) into the new files OBJ and
// MTL as dump2obj writes its outputs: a file created afresh, written in large writes, closed.
// The bytes written are the input's, over and over: their content costs nothing here.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>

namespace {

// dump2obj writes its outputs in pieces of at most 1 MiB.
constexpr std::size_t writeBytes = std::size_t{1} << 20;

struct Input {
    std::unique_ptr<char[]> buffer;
    std::size_t size = 0;
};

bool readWhole(const char* path, Input& input) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || fstat(fd, &status) != 0) return false;
    const auto size = static_cast<std::size_t>(status.st_size);
    // Left uninitialised: the reading is the first to touch its pages.
    input.buffer.reset(new char[size]);
    while (input.size < size) {
        const ssize_t got = read(fd, input.buffer.get() + input.size, size - input.size);
        if (got <= 0) break;
        input.size += static_cast<std::size_t>(got);
    }
    return close(fd) == 0;
}

// Writes `bytes` bytes taken from `source` in turn, which must not be empty if any are due.
bool writeNew(const char* path, std::size_t bytes, std::string_view source) {
    assert(bytes == 0 || !source.empty());
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    std::size_t from = 0;
    while (bytes > 0) {
        const std::size_t size = std::min({bytes, writeBytes, source.size() - from});
        const ssize_t wrote = write(fd, source.data() + from, size);
        if (wrote <= 0) break;
        bytes -= static_cast<std::size_t>(wrote);
        from = (from + static_cast<std::size_t>(wrote)) % source.size();
    }
    return close(fd) == 0 && bytes == 0;
}

bool parseBytes(const char* text, std::size_t& value) {
    char* end = nullptr;
    value = std::strtoull(text, &end, 10);
    return *text != '\0' && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t objBytes = 0, mtlBytes = 0;
    if (argc != 6 || !parseBytes(argv[3], objBytes) || !parseBytes(argv[5], mtlBytes)) {
        std::fputs("usage: io_floor INPUT OBJ OBJ_BYTES MTL MTL_BYTES\n", stderr);
        return 1;
    }
    Input input;
    if (!readWhole(argv[1], input) || (input.size == 0 && objBytes + mtlBytes > 0)) {
        std::perror(argv[1]);
        return 1;
    }
    const std::string_view source(input.buffer.get(), input.size);
    for (const auto& [path, bytes] : {std::pair{argv[2], objBytes}, std::pair{argv[4], mtlBytes}}) {
        if (!writeNew(path, bytes, source)) {
            std::perror(path);
            return 1;
        }
    }
    return 0;
}
