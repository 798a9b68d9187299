#pragma once
// A console window that Windows made for the program alone (started from Explorer, say)
// closes with it, taking any diagnostic with it before anyone could read it.

namespace dump2obj {

struct ConsoleAtExit {
    unsigned attachedProcesses;  // all those attached to the console, this one included
    bool inputIsConsole;         // standard input reads from that console
};

// Whether to wait for Enter before ending with status: only after a problem, and only in a
// console of the program's own that someone can answer; never in a console other processes
// share (a shell's, a script's) nor with standard input redirected, so nothing can hang there.
inline bool waitsForEnter(const ConsoleAtExit& console, int status) {
    return console.attachedProcesses == 1 && console.inputIsConsole && (status == 1 || status == 2);
}

}  // namespace dump2obj
