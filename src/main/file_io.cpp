#include "main/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dump2obj {
namespace {

std::string lastError() {
    return std::strerror(errno);
}

// A hidden name beside the target that no other run picks at the same time.
std::string temporaryName(const std::string& targetPath, unsigned attempt) {
    std::size_t nameStart = targetPath.rfind('/') + 1;  // 0 when there is no directory part
    return targetPath.substr(0, nameStart) + "." + targetPath.substr(nameStart) + "." +
           std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
}

void discardTemporary(OutputFile& file) {
    if (file.fd >= 0) close(file.fd);
    file.fd = -1;
    if (!file.tempPath.empty()) unlink(file.tempPath.c_str());
    file.tempPath.clear();
}

}  // namespace

bool openInput(const std::string& path, InputFile& file) {
    file.error.clear();
    file.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) {
        file.error = lastError();
        return false;
    }
    struct stat info;
    if (fstat(file.fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        file.error = std::strerror(EISDIR);
        closeInput(file);
        return false;
    }
    return true;
}

std::ptrdiff_t readInput(InputFile& file, char* buffer, std::size_t size) {
    for (;;) {
        ssize_t got = read(file.fd, buffer, size);
        if (got >= 0) return got;
        if (errno != EINTR) {
            file.error = lastError();
            return -1;
        }
    }
}

void closeInput(InputFile& file) {
    if (file.fd >= 0) close(file.fd);
    file.fd = -1;
}

InputFile::~InputFile() {
    closeInput(*this);
}

OutputFile::~OutputFile() {
    discardTemporary(*this);
}

bool createOutput(const std::string& targetPath, OutputFile& file) {
    file.targetPath = targetPath;
    file.error.clear();
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string name = temporaryName(targetPath, attempt);
        // 0666 less the umask: the permissions any newly created file gets.
        file.fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file.fd >= 0) {
            file.tempPath = name;
            return true;
        }
        if (errno != EEXIST) break;
    }
    file.error = lastError();
    return false;
}

void writeOutput(OutputFile& file, std::string_view text) {
    while (!text.empty() && file.error.empty()) {
        ssize_t written = write(file.fd, text.data(), text.size());
        if (written >= 0) {
            text.remove_prefix(static_cast<std::size_t>(written));
        } else if (errno != EINTR) {
            file.error = lastError();
        }
    }
}

bool commitOutput(OutputFile& file) {
    int closed = close(file.fd);
    file.fd = -1;
    if (file.error.empty() && closed != 0) file.error = lastError();
    if (file.error.empty() && std::rename(file.tempPath.c_str(), file.targetPath.c_str()) != 0)
        file.error = lastError();
    if (!file.error.empty()) {
        discardTemporary(file);
        return false;
    }
    file.tempPath.clear();
    return true;
}

}  // namespace dump2obj
