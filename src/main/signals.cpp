#include "main/signals.h"

#include <atomic>
#include <iterator>

#ifdef _WIN32
#include <io.h>
#include <mutex>
#include <windows.h>

#include "main/utf16.h"
#else
#include <pthread.h>
#include <unistd.h>
#endif

namespace dump2obj {
namespace {

// The handler reads this table and nothing else. A record is taken by one thread
// and published by storing its path last, so the handler sees whole records only.
struct Record {
    std::atomic<bool> taken{false};
    int fd = -1;
    std::atomic<const char*> path{nullptr};
};
static_assert(std::atomic<const char*>::is_always_lock_free);

// One temporary file exists at a time today; the room is for outputs written side by side.
Record records[16];

#ifdef _WIN32

// Held by the guards, and by the handler until the process ends, so that no file is
// made or renamed while the handler removes them.
std::mutex tableLock;

// A file open in this process cannot be removed on Windows, so it is closed first.
BOOL WINAPI removeTemporariesOnEvent(DWORD) {
    tableLock.lock();
    for (Record& record : records) {
        if (const char* path = record.path.load(std::memory_order_acquire)) {
            _close(record.fd);
            _wunlink(toUtf16(path).c_str());
        }
    }
    return FALSE;  // the default handler ends the process as the event ends any program
}

#else

constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t endingSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : endingSignals) sigaddset(&set, signal);
    return set;
}

// Only async-signal-safe calls. The signal raised again stays pending until the
// handler returns, and then ends the process with its default action.
void removeTemporariesAndEnd(int signal) {
    for (Record& record : records) {
        if (const char* path = record.path.load(std::memory_order_acquire)) unlink(path);
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
}

#endif

}  // namespace

#ifdef _WIN32

// Ctrl-C ignored at start (by a parent's choice) is not delivered to handlers either.
void handleSignals() {
    SetConsoleCtrlHandler(removeTemporariesOnEvent, TRUE);
}

TemporaryGuard::TemporaryGuard() {
    tableLock.lock();
}

TemporaryGuard::~TemporaryGuard() {
    tableLock.unlock();
}

#else

void handleSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGXFSZ, &ignore, nullptr);

    struct sigaction handle {};
    handle.sa_handler = removeTemporariesAndEnd;
    handle.sa_mask = endingSet();  // one handler at a time
    for (int signal : endingSignals) {
        struct sigaction previous {};
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN)
            sigaction(signal, &handle, nullptr);
    }
}

TemporaryGuard::TemporaryGuard() {
    const sigset_t set = endingSet();
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

TemporaryGuard::~TemporaryGuard() {
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

#endif

int recordTemporary(const char* path, int fd) {
    for (int i = 0; i < static_cast<int>(std::size(records)); ++i) {
        bool free = false;
        if (records[i].taken.compare_exchange_strong(free, true)) {
            records[i].fd = fd;
            records[i].path.store(path, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void clearTemporary(int record) {
    records[record].path.store(nullptr, std::memory_order_release);
    records[record].taken.store(false);
}

}  // namespace dump2obj
