#include "main/file_console.h"

#include <string>

namespace dump2obj {

void showProgress(FileConsole& console, std::string_view stage, std::uint64_t done,
                  std::uint64_t total) {
    const std::string update =
        progressUpdate(console.progress.line, stage, done, total, ProgressClock::now());
    if (!update.empty()) console.tell(ConsoleStream::progress, update);
}

void clearProgress(FileConsole& console) {
    const std::string clear = progressClear(console.progress.line);
    if (!clear.empty()) console.tell(ConsoleStream::progress, clear);
}

void writeStandardOutput(FileConsole& console, std::string_view text) {
    console.tell(ConsoleStream::output, text);
}

void writeDiagnostic(FileConsole& console, std::string_view text) {
    console.tell(ConsoleStream::error, text);
}

}  // namespace dump2obj
