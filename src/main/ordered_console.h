#pragma once
// The console lines of files converted side by side, shown as they would be were the files
// converted one after another: a file's lines are held until every file opened before it has
// shown all of its own. The file at the head of the order shows its lines as they are told;
// a later file's lines wait in its record and are replayed, in the order told, when its turn
// comes.
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "util/console.h"

namespace dump2obj {

struct ConsoleLine {
    ConsoleStream stream;
    std::string text;
};

struct HeldLines {
    std::vector<ConsoleLine> lines;
    bool finished = false;
};

struct OrderedConsole {
    // Writes a line now; called with the lock held, one line at a time, in the final order,
    // for the file numbered head.
    std::function<void(ConsoleStream, std::string_view)> show;
    std::mutex lock;
    std::deque<HeldLines> files;  // the files not yet shown whole, the head first
    std::size_t head = 0;         // the number of files.front()
};

// The number of the next file in the order, from 0.
std::size_t openFile(OrderedConsole& console);
// A progress line is told only by the head, since it is never held.
void writeInOrder(OrderedConsole& console, std::size_t file, ConsoleStream stream,
                  std::string_view text);
bool isHead(OrderedConsole& console, std::size_t file);
// The file has told all of its lines; the files after it that are done show theirs now.
void finishFile(OrderedConsole& console, std::size_t file);

}  // namespace dump2obj
