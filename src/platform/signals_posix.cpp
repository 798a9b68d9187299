#include <atomic>
#include <cassert>
#include <ctime>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "platform/signals.h"

namespace dump2obj {
namespace {

// Every signal whose default ends the process and that comes from outside it: from a terminal,
// another process, a timer or a limit. Those a fault raises (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT, SIGTRAP, SIGSYS) keep their defaults, as nothing can be trusted after them.
constexpr int endingSignals[] = {
    SIGINT,    SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

sigset_t makeEndingSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : endingSignals) sigaddset(&set, signal);
#ifdef SIGRTMIN
    // The real-time signals end the process too; their range is known only when running.
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&set, signal);
#endif
    return set;
}

const sigset_t& endingSet() {
    static const sigset_t set = makeEndingSet();
    return set;
}

// The guards held in any thread, and whether the handler has begun: a guard begun after it
// never ends, so that no file is made that the handler would miss.
std::atomic<int> guardsHeld{0};
std::atomic<bool> ending{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// Only async-signal-safe calls. The guards of other threads end soon, and the handler cannot
// have interrupted one (a guard blocks the signals in its thread). The signal raised again
// stays pending until the handler returns, and then ends the process with its default action.
void removeTemporariesAndEnd(int signal) {
    ending.store(true);
    while (guardsHeld.load() > 0) {
        const timespec shortWhile{0, 100000};
        nanosleep(&shortWhile, nullptr);
    }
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
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction previous {};
        if (sigismember(&handle.sa_mask, signal) == 1 &&
            sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN)
            sigaction(signal, &handle, nullptr);
    }
}

TemporaryGuard::TemporaryGuard() {
    assert(!guardHeld);
    pthread_sigmask(SIG_BLOCK, &endingSet(), &maskOutsideGuard);
    guardHeld = true;
    guardsHeld.fetch_add(1);
    if (ending.load()) {
        // The handler is ending the process; this thread waits for it, having made nothing.
        guardsHeld.fetch_sub(1);
        for (;;) pause();
    }
}

TemporaryGuard::~TemporaryGuard() {
    guardsHeld.fetch_sub(1);
    guardHeld = false;
    pthread_sigmask(SIG_SETMASK, &maskOutsideGuard, nullptr);
}

}  // namespace dump2obj
