#include "main/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <climits>
#include <io.h>
#include <windows.h>

#include "main/utf16.h"
#else
#include <unistd.h>
#endif

#include "main/signals.h"

namespace dump2obj {
namespace {

std::string lastError() {
    return std::strerror(errno);
}

// The platform's calls. Each returns what its POSIX namesake does and sets errno alike,
// except replaceFile, which gives the reason for a failure as text (empty on success).
#ifdef _WIN32

// The wide calls take any name; binary mode keeps the bytes exactly as written.
int openForReading(const std::string& path) {
    return _wopen(toUtf16(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int createNew(const std::string& path) {
    return _wopen(toUtf16(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
}

long long readSome(int fd, char* buffer, std::size_t size) {
    return _read(fd, buffer, static_cast<unsigned>(size < INT_MAX ? size : INT_MAX));
}

long long writeSome(int fd, const char* data, std::size_t size) {
    return _write(fd, data, static_cast<unsigned>(size < INT_MAX ? size : INT_MAX));
}

int closeFile(int fd) {
    return _close(fd);
}

void removeFile(const std::string& path) {
    _wunlink(toUtf16(path).c_str());
}

std::string systemMessage(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0) return "system error " + std::to_string(code);
    std::string message = toUtf8({text, length});
    LocalFree(text);
    // The system's text ends in a full stop and a line end, which a diagnostic line has of its own.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message;
}

std::string replaceFile(const std::string& from, const std::string& to) {
    if (MoveFileExW(toUtf16(from).c_str(), toUtf16(to).c_str(), MOVEFILE_REPLACE_EXISTING))
        return {};
    return systemMessage(GetLastError());
}

// Permission bits beyond read-only are not Windows' own, so there are none to keep.
int keepPermissions(const std::string&, int) {
    return 0;
}

#else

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
    return lastError();
}

// A file the user made private stays private when replaced. A link at the target
// is replaced, not followed, so its target's bits do not count.
int keepPermissions(const std::string& target, int fd) {
    struct stat info;
    if (lstat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    return fchmod(fd, info.st_mode & 0777);
}

#endif

// A short hidden name, so that it fits wherever the target's name fits; the random
// part makes a name taken by anyone else unlikely, and each try draws a new one.
std::string temporaryName() {
    constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    std::string name = ".";
    for (int i = 0; i < 12; ++i) name += letters[pick(random)];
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

// Renames the temporary file over the target and drops its record, both or neither.
std::string replaceRecorded(OutputFile& file) {
    TemporaryGuard guard;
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

bool createOutput(const std::string& targetPath, OutputFile& file) {
    file.targetPath = targetPath;
    file.error.clear();
    const std::string directory = targetPath.substr(0, fileNameStart(targetPath));
    int error = EEXIST;
    for (unsigned attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        file.tempPath = directory + temporaryName();
        error = createRecorded(file);
    }
    if (error == 0 && keepPermissions(targetPath, file.fd) != 0) error = errno;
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

bool commitOutput(OutputFile& file) {
    int closed = closeFile(file.fd);
    file.fd = -1;
    if (file.error.empty() && closed != 0) file.error = lastError();
    if (file.error.empty()) file.error = replaceRecorded(file);
    if (!file.error.empty()) {
        discardTemporary(file);
        return false;
    }
    return true;
}

}  // namespace dump2obj
