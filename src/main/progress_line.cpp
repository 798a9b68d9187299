#include "main/progress_line.h"

#include <algorithm>

namespace dump2obj {
namespace {

std::string progressText(const ProgressLine& line, std::string_view stage, std::uint64_t done,
                         std::uint64_t total) {
    std::string text = "dump2obj: " + line.name + ": ";
    text += stage;
    if (total == 0) return text + " " + std::to_string(done / 1000000) + " MB";
    // Whole percents, so that 100% shows only once all is done.
    const std::uint64_t percent = std::min(done, total) * 100 / total;
    return text + " " + std::to_string(percent) + "%";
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
    if (line.shown.size() > text.size()) update.append(line.shown.size() - text.size(), ' ');
    line.shown = std::move(text);
    line.shownAt = now;
    return update;
}

std::string progressClear(ProgressLine& line) {
    if (line.shown.empty()) return {};
    std::string clear(line.shown.size() + 2, ' ');
    clear.front() = '\r';
    clear.back() = '\r';
    line.shown.clear();
    return clear;
}

}  // namespace dump2obj
