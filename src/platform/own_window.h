#pragma once
// A console window that Windows made for the program alone (started from Explorer or the Start
// menu, say) closes with it, taking any diagnostic with it before anyone could read it; and a
// Start menu item started it with no files, since nothing can be dropped on one.
#include <cstddef>

namespace dump2obj {

struct ProgramConsole {
    unsigned attachedProcesses;  // all those attached to the console, this one included
    bool inputIsConsole;         // standard input reads from that console
};

// A console of the program's own that someone can answer; never one other processes share (a
// shell's, a script's) nor with standard input redirected, so nothing can hang there.
inline bool ownWindow(const ProgramConsole& console) {
    return console.attachedProcesses == 1 && console.inputIsConsole;
}

// Whether to wait for Enter before ending with status: only after a problem.
inline bool waitsForEnter(const ProgramConsole& console, int status) {
    return ownWindow(console) && (status == 1 || status == 2);
}

// Whether to ask for the files to convert with the Open dialog, where a window of its own would
// only say to drop them; from a command prompt the usage stays as it is.
inline bool asksForFiles(const ProgramConsole& console, std::size_t inputCount) {
    return ownWindow(console) && inputCount == 0;
}

}  // namespace dump2obj
