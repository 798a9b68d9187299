#include "platform/platform.h"

#include <windows.h>

#include <bit>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <thread>

#include "platform/utf16.h"
#include "util/console.h"

namespace dump2obj {
namespace {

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

}  // namespace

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
        if (stream.file == stdout) countStandardOutputAsClosed();
    }
}

// Windows puts no limit of this kind on a process' address space.
void fitAllocatorToAddressSpaceLimit() {}

void giveBackFreeHeap() {}

LargePageSlabs largePageSlabs() {
    return {};
}

unsigned allowedCpuCount() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    unsigned cpus = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0)
        cpus = static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
    if (cpus == 0) cpus = std::thread::hardware_concurrency();
    return cpus > 0 ? cpus : 1;
}

// The C library's descriptors run to thousands, more than the run ever keeps open.
unsigned spareDescriptors(unsigned wanted) {
    return wanted;
}

// No limit is set on a process's address space but its architecture's.
std::uint64_t spareAddressSpace(std::uint64_t wanted) {
    return wanted;
}

bool standardErrorIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::size_t standardErrorColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
    return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

// Binary mode keeps the bytes exactly as written.
int openForReading(const std::string& path) {
    return _wopen(systemPath(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int createNew(const std::string& path) {
    return _wopen(systemPath(path).c_str(),
                  _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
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
    _wunlink(systemPath(path).c_str());
}

std::string replaceFile(const std::string& from, const std::string& to) {
    if (MoveFileExW(systemPath(from).c_str(), systemPath(to).c_str(), MOVEFILE_REPLACE_EXISTING))
        return {};
    return systemMessage(GetLastError());
}

// Permission bits beyond read-only are not Windows' own, so there are none to keep.
int keepPermissions(const std::string&, int) {
    return 0;
}

// Named by a hash of the target's full path, cased as the file system ignores case: any
// spelling of the path names the one mutex. The session's namespace alone would miss an
// instance of another session writing to a share, so the global one.
CommitLock lockCommit(const std::string& targetPath) {
    std::wstring place = systemPath(targetPath);
    CharLowerBuffW(place.data(), static_cast<DWORD>(place.size()));
    std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
    for (const wchar_t unit : place) {
        hash ^= static_cast<std::uint16_t>(unit);
        hash *= 1099511628211ULL;
    }
    wchar_t name[64];
    swprintf(name, 64, L"Global\\dump2obj-commit-%016llx", static_cast<unsigned long long>(hash));
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    if (mutex == nullptr) return {};
    // Abandoned by an instance that ended while holding it: it is this one's now all the same.
    const DWORD waited = WaitForSingleObject(mutex, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(mutex);
        return {};
    }
    return {reinterpret_cast<std::intptr_t>(mutex)};
}

void unlockCommit(const CommitLock& lock) {
    if (lock.handle == -1) return;
    const auto mutex = reinterpret_cast<HANDLE>(lock.handle);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

std::optional<std::uint64_t> regularFileSize(int fd) {
    struct _stat64 info;
    if (_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

// Opened for its attributes alone, sharing everything, so that it disturbs no one using it; a
// directory opens only with backup semantics.
std::optional<FileStatus> fileStatus(const std::string& path) {
    HANDLE file = CreateFileW(systemPath(path).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL known = GetFileInformationByHandle(file, &info);
    const DWORD type = GetFileType(file);
    CloseHandle(file);
    if (!known) return std::nullopt;
    FileStatus status;
    status.identity = {info.dwVolumeSerialNumber,
                       std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
    if (type == FILE_TYPE_DISK && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        status.regularSize = std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
    return status;
}

std::optional<FolderListing> listFolder(const std::string& path) {
    if (path.empty()) return std::nullopt;
    std::wstring folder = systemPath(path);
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    // An extended-length path is taken as it stands: one backslash before the pattern.
    if (folder.back() != L'\\') folder += L'\\';
    folder += L'*';
    FolderListing listing;
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileExW(folder.c_str(), FindExInfoBasic, &entry,
                                           FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        listing.problem = systemMessage(GetLastError());
        return listing;
    }
    do {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            listing.fileNames.push_back(toUtf8(entry.cFileName));
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return listing;
}

}  // namespace dump2obj
