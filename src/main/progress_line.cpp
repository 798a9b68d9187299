#include "main/progress_line.h"

#include <algorithm>
#include <vector>

#include "main/display_width.h"
#include "util/console.h"

namespace dump2obj {
namespace {

// The end of name that takes at most columns columns, "..." before it where some is left out.
std::string nameTail(std::string_view name, std::size_t columns) {
    constexpr std::string_view cut = "...";
    if (displayColumns(name) <= columns) return std::string(name);
    const std::size_t columnsForTail = columns > cut.size() ? columns - cut.size() : 0;
    // Where name's characters start, each with the marks after it that take no column of
    // their own (a combining accent, say), which are cut away together.
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t length = characterLength(name.substr(at));
        if (starts.empty() || displayColumns(name.substr(at, length)) > 0) starts.push_back(at);
        at += length;
    }
    std::size_t start = name.size();
    std::size_t used = 0;
    for (auto at = starts.rbegin(); at != starts.rend(); ++at) {
        const std::size_t columnsOfIt = displayColumns(name.substr(*at, start - *at));
        if (used + columnsOfIt > columnsForTail) break;
        used += columnsOfIt;
        start = *at;
    }
    return std::string(cut) + std::string(name.substr(start));
}

std::string progressText(const ProgressLine& line, std::string_view stage, std::uint64_t done,
                         std::uint64_t total) {
    // Whole percents, so that 100% shows only once all is done.
    std::string amount = total == 0 ? std::to_string(done / 1000000) + " MB"
                                    : std::to_string(std::min(done, total) * 100 / total) + "%";
    std::string rest = ": " + std::string(stage) + " " + amount;
    constexpr std::string_view head = "dump2obj: ";
    std::string name = withControlsEscaped(line.name);
    // A line longer than the terminal is wide would wrap, and a carriage return goes back
    // only to the start of its last row; the last column stays free for the cursor.
    const std::size_t fixed = head.size() + displayColumns(rest) + 1;
    if (line.columns > 0) name = nameTail(name, line.columns > fixed ? line.columns - fixed : 0);
    return std::string(head) + name + rest;
}

}  // namespace

std::string progressUpdate(ProgressLine& line, std::string_view stage, std::uint64_t done,
                           std::uint64_t total, ProgressClock::time_point now) {
    if (now - line.start < progressDelay) return {};
    if (!line.shown.empty() && now - line.shownAt < progressInterval) return {};
    std::string text = progressText(line, stage, done, total);
    if (text == line.shown) return {};
    std::string update = "\r";
    update += text;
    const std::size_t shownWidth = displayColumns(line.shown);
    const std::size_t textWidth = displayColumns(text);
    if (shownWidth > textWidth) update.append(shownWidth - textWidth, ' ');
    line.shown = std::move(text);
    line.shownAt = now;
    return update;
}

std::string progressClear(ProgressLine& line) {
    if (line.shown.empty()) return {};
    std::string clear(displayColumns(line.shown) + 2, ' ');
    clear.front() = '\r';
    clear.back() = '\r';
    line.shown.clear();
    return clear;
}

}  // namespace dump2obj
