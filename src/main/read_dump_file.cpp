/*
 * Opens the input, hands the dump reader a callback that fetches its bytes, then closes the file
 * and tells what went wrong. On a terminal the callback also counts the bytes for the progress
 * line.
 */
#include "main/read_dump_file.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "dump/dump_reader.h"
#include "main/file_console.h"
#include "platform/file_io.h"

namespace dump2obj {

bool readDumpFile(const std::string& path, const ReadOptions& options, FileConsole& console,
                  DumpReadResult& result) {
    InputFile input;
    if (!openInput(path, input)) {
        writeDiagnostic(console, path + ": cannot open: " + input.error);
        // Every argument is a path, but one that fails and looks like an option was most
        // likely meant as one.
        if (path.starts_with('-'))
            writeDiagnostic(console, "dump2obj takes no options; usage: dump2obj FILE...");
        return false;
    }
    ReadChunk readChunk = [&input](char* buffer, std::size_t size) {
        return readInput(input, buffer, size);
    };
    if (console.progress.onTerminal) {
        // The lambda carries its own running count, hence mutable; a size that is not known
        // becomes a total of 0, which shows megabytes instead of percents.
        readChunk = [&input, &console, total = inputSize(input).value_or(0),
                     done = std::uint64_t{0}](char* buffer, std::size_t size) mutable {
            const std::ptrdiff_t got = readInput(input, buffer, size);
            // Only a positive result is added, as a negative one would wrap to a huge unsigned
            // count.
            if (got > 0) done += static_cast<std::uint64_t>(got);
            showProgress(console, "reading", done, total);
            return got;
        };
    }
    result = readDump(readChunk, options);
    closeInput(input);
    // Comes before the diagnostics below, so that they don't land on the progress text.
    clearProgress(console);
    if (result.readFailed) {
        writeDiagnostic(console, path + ": cannot read: " + input.error);
        return false;
    }
    // A syntax error is told but still returns true, with result left for the caller.
    if (result.syntaxError) writeDiagnostic(console, syntaxErrorMessage(path, *result.syntaxError));
    return true;
}

}  // namespace dump2obj
