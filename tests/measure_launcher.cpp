// Runs a program as its only child and reports the child's peak memory, as /usr/bin/time does:
//
//     measure_launcher FD PROGRAM [ARG...]
//
// The peak that wait4 reports for a child counts what it held between fork and exec, which for
// a child of a large test process is that process's copy. This launcher is small, so the peak
// of its child is the program's own. It writes that peak in KiB, as decimal digits, on the
// descriptor FD, which the program does not inherit, and then ends as the program ended: with
// its exit status or by its signal. The signals that end a program from outside (forwardedSignals)
// sent to the launcher are passed on to the program. Everything else the launcher started with
// (descriptors, limits, the signal mask and dispositions) is the program's as it was.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int forwardedSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGUSR1,
                                    SIGUSR2, SIGALRM, SIGPROF, SIGVTALRM, SIGXCPU};
constexpr int forwardedCount = sizeof forwardedSignals / sizeof forwardedSignals[0];

// A signal handler can reach only a global; it is set once, before the signals are let in.
volatile sig_atomic_t programPid = 0;

void forward(int signal) {
    kill(programPid, signal);
}

struct SignalState {
    sigset_t mask;
    struct sigaction actions[forwardedCount];
};

sigset_t forwardedSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : forwardedSignals) sigaddset(&set, signal);
    return set;
}

// Blocks the forwarded signals and installs their forwarding, returning the state before, so
// that a signal arriving before the program's pid is known waits until it is.
SignalState startForwarding() {
    SignalState before{};
    const sigset_t forwarded = forwardedSet();
    sigprocmask(SIG_BLOCK, &forwarded, &before.mask);
    struct sigaction forwarding {};
    forwarding.sa_handler = forward;
    forwarding.sa_mask = forwarded;
    forwarding.sa_flags = SA_RESTART;
    for (int i = 0; i < forwardedCount; ++i)
        sigaction(forwardedSignals[i], &forwarding, &before.actions[i]);
    return before;
}

// In the child: what it inherits across exec is again what the launcher was given.
void restoreSignals(const SignalState& before) {
    for (int i = 0; i < forwardedCount; ++i)
        sigaction(forwardedSignals[i], &before.actions[i], nullptr);
    sigprocmask(SIG_SETMASK, &before.mask, nullptr);
}

void report(int fd, long peakKiB) {
    char text[24];
    const char* end = std::to_chars(text, text + sizeof text, peakKiB).ptr;
    const auto length = static_cast<size_t>(end - text);
    // A pipe takes so few bytes whole; a failed report shows as a missing figure.
    [[maybe_unused]] const ssize_t written = write(fd, text, length);
}

// Ends this process by the program's signal, so that whoever waits for it sees the same.
[[noreturn]] void endBy(int signal) {
    // The program left its own core, if it might; one of the launcher would only mislead.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);  // a signal whose default is not to end a process
}

}  // namespace

int main(int argc, char** argv) {
    int reportFd = -1;
    if (argc < 3 ||
        std::from_chars(argv[1], argv[1] + std::strlen(argv[1]), reportFd).ec != std::errc{}) {
        static const char usage[] = "usage: measure_launcher FD PROGRAM [ARG...]\n";
        [[maybe_unused]] const ssize_t written = write(2, usage, sizeof usage - 1);
        return 126;
    }
    fcntl(reportFd, F_SETFD, FD_CLOEXEC);

    const SignalState before = startForwarding();
    const pid_t child = fork();
    if (child < 0) return 126;
    if (child == 0) {
        restoreSignals(before);
        execv(argv[2], argv + 2);
        _exit(127);
    }
    programPid = child;
    sigprocmask(SIG_SETMASK, &before.mask, nullptr);

    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) return 126;
    }
    report(reportFd, usage.ru_maxrss);
    if (WIFSIGNALED(status)) endBy(WTERMSIG(status));
    return WEXITSTATUS(status);
}
