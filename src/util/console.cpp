#include "util/console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "util/console_write.h"
#include "util/hex_escape.h"

namespace dump2obj {
namespace {

// The state of the process's one standard output, which every part of the program shares.
struct StandardOutput {
    std::mutex lock;  // held for each whole write, and for the state below
    bool closedAtStart = false;
    bool lost = false;
};

StandardOutput standardOutput;

// Progress said before a problem shows before it, where both streams go to one place.
void writeDiagnosticLocked(std::string_view text) {
    if (!standardOutput.lost) std::fflush(stdout);
    std::string line = "dump2obj: ";
    line += withControlsEscaped(text);
    line += '\n';
    writeText(stderr, line);
}

// Both streams are in text mode, so on Windows each "\n" goes out as CR LF.
void writeStandardOutputLocked(std::string_view text) {
    if (standardOutput.lost) return;
    int error = standardOutput.closedAtStart ? EBADF : 0;
    if (error == 0 && (!writeText(stdout, text) || std::fflush(stdout) != 0)) error = errno;
    if (error == 0) return;
    standardOutput.lost = true;
    writeDiagnosticLocked(std::string("standard output: cannot write: ") + std::strerror(error));
}

}  // namespace

std::string withControlsEscaped(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte == 0x7f) {
            appendHexEscape(escaped, byte);
        } else {
            escaped += ch;
        }
    }
    return escaped;
}

void countStandardOutputAsClosed() {
    const std::lock_guard held(standardOutput.lock);
    standardOutput.closedAtStart = true;
}

void writeStandardOutput(std::string_view text) {
    const std::lock_guard held(standardOutput.lock);
    writeStandardOutputLocked(text);
}

void writeDiagnostic(std::string_view text) {
    const std::lock_guard held(standardOutput.lock);
    writeDiagnosticLocked(text);
}

void writeConsoleLine(ConsoleStream stream, std::string_view text) {
    const std::lock_guard held(standardOutput.lock);
    switch (stream) {
    case ConsoleStream::output: writeStandardOutputLocked(text); break;
    case ConsoleStream::error: writeDiagnosticLocked(text); break;
    case ConsoleStream::progress: writeText(stderr, text); break;
    }
}

bool standardOutputLost() {
    const std::lock_guard held(standardOutput.lock);
    return standardOutput.lost;
}

}  // namespace dump2obj
