#include "main/progress_line.h"

#include <algorithm>

namespace dump2obj {
namespace {

bool startsCharacter(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

// Columns on the terminal, one for each UTF-8 character.
std::size_t width(std::string_view text) {
    return static_cast<std::size_t>(std::ranges::count_if(text, startsCharacter));
}

// The last columns characters of name, "..." before them where some are left out.
std::string nameTail(std::string_view name, std::size_t columns) {
    constexpr std::string_view cut = "...";
    if (width(name) <= columns) return std::string(name);
    std::size_t keep = columns > cut.size() ? columns - cut.size() : 0;
    std::size_t start = name.size();
    while (start > 0 && keep > 0) {
        --start;
        if (startsCharacter(name[start])) --keep;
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
    std::string name = line.name;
    // A line longer than the terminal is wide would wrap, and a carriage return goes back
    // only to the start of its last row; the last column stays free for the cursor.
    const std::size_t fixed = head.size() + width(rest) + 1;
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
    const std::size_t shownWidth = width(line.shown);
    const std::size_t textWidth = width(text);
    if (shownWidth > textWidth) update.append(shownWidth - textWidth, ' ');
    line.shown = std::move(text);
    line.shownAt = now;
    return update;
}

std::string progressClear(ProgressLine& line) {
    if (line.shown.empty()) return {};
    std::string clear(width(line.shown) + 2, ' ');
    clear.front() = '\r';
    clear.back() = '\r';
    line.shown.clear();
    return clear;
}

}  // namespace dump2obj
