#include "util/console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace dump2obj {
namespace {

// The state of the process's one standard output, which every part of the program shares.
struct StandardOutput {
    bool closedAtStart = false;
    bool lost = false;
};

StandardOutput standardOutput;

}  // namespace

void countStandardOutputAsClosed() {
    standardOutput.closedAtStart = true;
}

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
