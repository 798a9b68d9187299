#pragma once
// One file's console: its lines, told in the order the run shows them, and its progress line,
// which any other line clears first.
#include <cstdint>
#include <functional>
#include <string_view>

#include "main/progress_line.h"
#include "util/console.h"

namespace dump2obj {

// Where one file's console lines go, in the order told.
using TellLine = std::function<void(ConsoleStream, std::string_view)>;

// The progress line of the file being converted; shown only where options.showProgress says.
struct FileProgress {
    bool onTerminal;
    ProgressLine line;
};

// The file's console lines, and its progress line, which lines on either stream clear first.
struct FileConsole {
    const TellLine& tell;
    FileProgress progress;
};

void showProgress(FileConsole& console, std::string_view stage, std::uint64_t done,
                  std::uint64_t total);

// Before anything else is told, on either stream, since both may go to the one terminal.
void clearProgress(FileConsole& console);

void writeStandardOutput(FileConsole& console, std::string_view text);
void writeDiagnostic(FileConsole& console, std::string_view text);

}  // namespace dump2obj
