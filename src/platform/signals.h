#pragma once
// Signals. Those that end the program over a failed write (SIGPIPE, SIGXFSZ) are
// ignored, so that the write fails and is told instead; those that end it from
// outside (SIGINT, SIGTERM, SIGHUP, SIGQUIT, the user's, the timers' and the CPU limit's;
// on Windows the console's events, its closing and the user's logging off included) first
// remove every temporary file of the program, then end it as they end any program.

namespace dump2obj {

// How many temporary files may be recorded at once.
inline constexpr int temporaryRecordCount = 128;

// A signal ignored at start (under nohup, say) stays ignored.
void handleSignals();

// While a guard lives, the handler cannot remove the temporary files (it waits for the guards
// of every thread), so a temporary file and its record are made, and go, together. Guards do
// not nest.
class TemporaryGuard {
public:
    TemporaryGuard();
    ~TemporaryGuard();
    TemporaryGuard(const TemporaryGuard&) = delete;
    TemporaryGuard& operator=(const TemporaryGuard&) = delete;
};

// Records a temporary file, open as fd, for the handler to remove; path must stay
// as it is until the record is cleared. Call both with a guard held. The record's
// number, or -1 when the table is full.
int recordTemporary(const char* path, int fd);
void clearTemporary(int record);

// For the handler: calls remove with each recorded temporary file, touching nothing else,
// so that it is async-signal-safe where remove is.
void forEachTemporary(void (*remove)(const char* path, int fd));

}  // namespace dump2obj
