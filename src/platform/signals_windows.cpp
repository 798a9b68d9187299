#include <io.h>
#include <mutex>
#include <windows.h>

#include "platform/signals.h"
#include "platform/utf16.h"

namespace dump2obj {
namespace {

// Held by the guards, and by the handler until the process ends, so that no file is
// made or renamed while the handler removes them.
std::mutex tableLock;

// A file open in this process cannot be removed on Windows, so it is closed first. The
// handler runs on a thread of its own, where any call may be made.
BOOL WINAPI removeTemporariesOnEvent(DWORD) {
    tableLock.lock();
    forEachTemporary([](const char* path, int fd) {
        _close(fd);
        _wunlink(systemPath(path).c_str());
    });
    return FALSE;  // the default handler ends the process as the event ends any program
}

}  // namespace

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

}  // namespace dump2obj
