#include <cassert>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "main/signals.h"

namespace dump2obj {
namespace {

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
    forEachTemporary([](const char* path, int) { unlink(path); });
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
}

// The signal mask of this thread outside its guard.
thread_local sigset_t maskOutsideGuard;
thread_local bool guardHeld = false;

}  // namespace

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
    assert(!guardHeld);
    const sigset_t set = endingSet();
    pthread_sigmask(SIG_BLOCK, &set, &maskOutsideGuard);
    guardHeld = true;
}

TemporaryGuard::~TemporaryGuard() {
    guardHeld = false;
    pthread_sigmask(SIG_SETMASK, &maskOutsideGuard, nullptr);
}

}  // namespace dump2obj
