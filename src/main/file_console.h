#pragma once
// One try's console for one file: its lines, which take the file's place in the run's order,
// and its progress line, which the file clears before it tells anything more. A second try
// after running out of memory shows its lines but those that repeat the first try's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/names.h"
#include "main/ordered_console.h"
#include "main/progress_line.h"
#include "util/console.h"

namespace dump2obj {

struct ShownLine {
    ConsoleStream stream;
    std::size_t end;  // in the text
};

// The lines a first try has shown, which a second try does not show again.
struct FirstTryLines {
    // Space for them is made before the first try, so that the try leaves no block of its own in
    // the heap: a few lines, each at most a path (of pathBytes) or two long.
    explicit FirstTryLines(std::size_t pathBytes);

    std::string text;  // the lines one after another
    std::vector<ShownLine> lines;
    std::size_t repeated = 0;  // how many of them the second try has repeated so far
    bool diverged = false;     // the second try has shown a line of its own
};

struct FileConsole {
    OrderedConsole& console;
    std::size_t file;  // its number in the console's order
    FirstTryLines& firstTryLines;
    bool secondTry;
    bool showsProgress;
    ProgressLine progress;
};

void addOutputLine(FileConsole& console, std::string_view text);
void addProblemLine(FileConsole& console, std::string_view text);

void showProgress(FileConsole& console, Stage stage, std::uint64_t done, std::uint64_t total);

// Before anything else is told, on either stream, since both may go to the one terminal.
void clearProgress(FileConsole& console);

}  // namespace dump2obj
