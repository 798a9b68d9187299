#include "platform/file_io.h"

#include <cassert>
#include <cerrno>
#include <cstring>
#include <random>

#include "platform/platform.h"
#include "platform/signals.h"

namespace dump2obj {
namespace {

std::string lastError() {
    return std::strerror(errno);
}

// A short hidden name, so that it fits wherever the target's name fits; the random
// part makes a name taken by anyone else unlikely, and each try draws a new one. Its 12
// letters are the digits of one 64-bit draw from the system in base 36 (36^12 < 2^64), the
// same steps whatever is drawn (cmake/profile_guided.cmake).
std::string temporaryName() {
    constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::random_device device;
    std::uint64_t draw = std::uint64_t{device()} << 32 | device();
    std::string name = ".";
    for (int i = 0; i < 12; ++i) {
        name += letters[draw % letters.size()];
        draw /= letters.size();
    }
    return name + ".tmp";
}

// Makes file.tempPath and records it for the signal handler, both or neither;
// 0, or the errno value of the failure.
int createRecorded(OutputFile& file) {
    TemporaryGuard guard;
    file.fd = createNew(file.tempPath);
    if (file.fd < 0) return errno;
    file.record = recordTemporary(file.tempPath.c_str(), file.fd);
    if (file.record >= 0) return 0;
    closeFile(file.fd);
    file.fd = -1;
    removeFile(file.tempPath);
    return EMFILE;
}

// Renames the temporary file over the target and drops its record, both or neither: call with
// a guard held.
std::string replaceRecorded(OutputFile& file) {
    std::string error = replaceFile(file.tempPath, file.targetPath);
    if (error.empty()) {
        clearTemporary(file.record);
        file.record = -1;
        file.tempPath.clear();
    }
    return error;
}

void discardTemporary(OutputFile& file) {
    if (file.fd >= 0) closeFile(file.fd);
    file.fd = -1;
    if (file.record >= 0) {
        TemporaryGuard guard;
        removeFile(file.tempPath);
        clearTemporary(file.record);
        file.record = -1;
    }
    file.tempPath.clear();
}

}  // namespace

bool openInput(const std::string& path, InputFile& file) {
    file.error.clear();
    file.fd = openForReading(path);
    if (file.fd < 0) {
        file.error = lastError();
        return false;
    }
    return true;
}

std::ptrdiff_t readInput(InputFile& file, char* buffer, std::size_t size) {
    for (;;) {
        long long got = readSome(file.fd, buffer, size);
        if (got >= 0) return static_cast<std::ptrdiff_t>(got);
        if (errno != EINTR) {
            file.error = lastError();
            return -1;
        }
    }
}

std::optional<std::uint64_t> inputSize(const InputFile& file) {
    return regularFileSize(file.fd);
}

void closeInput(InputFile& file) {
    if (file.fd >= 0) closeFile(file.fd);
    file.fd = -1;
}

InputFile::~InputFile() {
    closeInput(*this);
}

OutputFile::~OutputFile() {
    discardTemporary(*this);
}

bool createOutput(OutputFile& file) {
    file.error.clear();
    const std::string directory = file.targetPath.substr(0, fileNameStart(file.targetPath));
    int error = EEXIST;
    for (unsigned attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        file.tempPath = directory + temporaryName();
        error = createRecorded(file);
    }
    if (error == 0 && keepPermissions(file.targetPath, file.fd) != 0) error = errno;
    if (error == 0) return true;
    file.error = std::strerror(error);
    discardTemporary(file);
    return false;
}

void writeOutput(OutputFile& file, std::string_view text) {
    while (!text.empty() && file.error.empty()) {
        long long written = writeSome(file.fd, text.data(), text.size());
        if (written >= 0) {
            text.remove_prefix(static_cast<std::size_t>(written));
        } else if (errno != EINTR) {
            file.error = lastError();
        }
    }
}

bool closeOutput(OutputFile& file) {
    const int closed = closeFile(file.fd);
    file.fd = -1;
    if (file.error.empty() && closed != 0) file.error = lastError();
    if (file.error.empty()) return true;
    discardTemporary(file);
    return false;
}

bool commitOutputs(OutputFile& first, OutputFile& second) {
    assert(first.fd < 0 && second.fd < 0 && first.record >= 0 && second.record >= 0);
    const CommitLock lock = lockCommit(first.targetPath);
    {
        TemporaryGuard guard;
        first.error = replaceRecorded(first);
        if (first.error.empty()) second.error = replaceRecorded(second);
    }
    unlockCommit(lock);
    discardTemporary(first);
    discardTemporary(second);
    return first.error.empty() && second.error.empty();
}

}  // namespace dump2obj
