/*
 * Sends one file's output, problem and progress lines to writeInOrder under the file's number. A
 * first try also records its output and problem lines in FirstTryLines, and a second try reads
 * that record back to drop the lines it repeats. Both tries must therefore share one
 * FirstTryLines; progress lines bypass it.
 */
#include "main/file_console.h"

namespace dump2obj {
namespace {

constexpr std::size_t firstTryLinesCapacity = 8;

std::string_view shownText(const FirstTryLines& shown, std::size_t line) {
    const std::size_t start = line == 0 ? 0 : shown.lines[line - 1].end;
    return std::string_view(shown.text).substr(start, shown.lines[line].end - start);
}

// Whether a second try's line repeats, in order, what the first try showed: those lines were
// shown already. From the first line that differs on, every line shows.
bool repeatsFirstTry(FirstTryLines& shown, ConsoleStream stream, std::string_view text) {
    if (shown.diverged) return false;
    if (shown.repeated < shown.lines.size() && shown.lines[shown.repeated].stream == stream &&
        shownText(shown, shown.repeated) == text) {
        ++shown.repeated;
        return true;
    }
    // Also reached once the recorded lines run out. Nothing here resets it, so a later line that
    // equals a recorded one still shows.
    shown.diverged = true;
    return false;
}

void addLine(FileConsole& console, ConsoleStream stream, std::string_view text) {
    if (stream != ConsoleStream::progress) {
        FirstTryLines& shown = console.firstTryLines;
        if (console.secondTry) {
            if (repeatsFirstTry(shown, stream, text)) return;
        } else {
            shown.text += text;
            shown.lines.push_back({stream, shown.text.size()});
        }
    }
    writeInOrder(console.console, console.file, stream, text);
}

}  // namespace

FirstTryLines::FirstTryLines(std::size_t pathBytes) {
    text.reserve(4 * pathBytes + 512);
    lines.reserve(firstTryLinesCapacity);
}

void addOutputLine(FileConsole& console, std::string_view text) {
    addLine(console, ConsoleStream::output, text);
}

void addProblemLine(FileConsole& console, std::string_view text) {
    addLine(console, ConsoleStream::error, text);
}

void showProgress(FileConsole& console, Stage stage, std::uint64_t done, std::uint64_t total) {
    const std::string update =
        progressUpdate(console.progress, stageName(stage), done, total, ProgressClock::now());
    if (!update.empty()) addLine(console, ConsoleStream::progress, update);
}

void clearProgress(FileConsole& console) {
    const std::string clear = progressClear(console.progress);
    if (!clear.empty()) addLine(console, ConsoleStream::progress, clear);
}

}  // namespace dump2obj
