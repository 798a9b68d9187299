/*
 * Keeps a queue of records for the files not yet shown whole, the front one numbered head. Text
 * for the front goes straight to show, text for later files is stored. Each function takes the
 * lock, so show must not call back into them.
 */
#include "main/ordered_console.h"

#include <cassert>

namespace dump2obj {

std::size_t openFile(OrderedConsole& console) {
    const std::lock_guard held(console.lock);
    console.files.emplace_back();
    return console.head + console.files.size() - 1;
}

void writeInOrder(OrderedConsole& console, std::size_t file, ConsoleStream stream,
                  std::string_view text) {
    const std::lock_guard held(console.lock);
    assert(file >= console.head && file - console.head < console.files.size());
    assert(!console.files[file - console.head].finished);
    if (file == console.head) {
        console.show(stream, text);
        return;
    }
    assert(stream != ConsoleStream::progress);
    console.files[file - console.head].lines.push_back({stream, std::string(text)});
}

bool isHead(OrderedConsole& console, std::size_t file) {
    // A true answer holds until that file is finished; a false one may be out of date on return.
    const std::lock_guard held(console.lock);
    return file == console.head;
}

void finishFile(OrderedConsole& console, std::size_t file) {
    const std::lock_guard held(console.lock);
    assert(file >= console.head && file - console.head < console.files.size());
    console.files[file - console.head].finished = true;
    // If 1 is done and 2 is not, finishing 0 pops it, replays and pops 1, then replays 2's lines
    // so far and stops.
    while (!console.files.empty() && console.files.front().finished) {
        console.files.pop_front();
        ++console.head;
        if (console.files.empty()) break;
        // The new head's lines so far; those it tells from now on pass straight through.
        std::vector<ConsoleLine> held = std::move(console.files.front().lines);
        console.files.front().lines.clear();
        for (const ConsoleLine& line : held) console.show(line.stream, line.text);
    }
}

}  // namespace dump2obj
