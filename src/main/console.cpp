#include "main/console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace dump2obj {
namespace {

struct StandardOutput {
    bool closedAtStart = false;
    bool lost = false;
};

StandardOutput standardOutput;

}  // namespace

#ifdef _WIN32

void openMissingStandardStreams() {
    struct Stream {
        DWORD id;
        FILE* file;
        const wchar_t* mode;
    };
    const Stream streams[] = {{STD_INPUT_HANDLE, stdin, L"r"},
                              {STD_OUTPUT_HANDLE, stdout, L"w"},
                              {STD_ERROR_HANDLE, stderr, L"w"}};
    for (const Stream& stream : streams) {
        HANDLE handle = GetStdHandle(stream.id);
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
        _wfreopen(L"NUL", stream.mode, stream.file);
        if (stream.file == stdout) standardOutput.closedAtStart = true;
    }
}

#else

// Opening takes the lowest free descriptor, which is the closed one as those below are open.
void openMissingStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (fd == 1) standardOutput.closedAtStart = true;
    }
}

#endif

// Both streams are in text mode, so on Windows each "\n" goes out as CR LF.
void say(std::string_view text) {
    if (standardOutput.lost) return;
    int error = standardOutput.closedAtStart ? EBADF : 0;
    if (error == 0 && (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
                       std::fflush(stdout) != 0))
        error = errno;
    if (error == 0) return;
    standardOutput.lost = true;
    complain(std::string("standard output: cannot write: ") + std::strerror(error));
}

// Progress said before a problem shows before it, where both streams go to one place.
void complain(std::string_view text) {
    if (!standardOutput.lost) std::fflush(stdout);
    std::string line = "dump2obj: ";
    line += text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

bool standardOutputLost() {
    return standardOutput.lost;
}

}  // namespace dump2obj
