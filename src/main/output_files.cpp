/*
 * Copies the writer's options and, on a terminal only, sets a callback that passes the byte counts
 * on to the progress line.
 */
#include "main/output_files.h"

#include <cstdint>
#include <string_view>

#include "main/file_console.h"
#include "wavefront/obj_writer.h"

namespace dump2obj {

WriteOptions writeOptions(const WriteOptions& options, FileConsole& console,
                          std::string_view stage) {
    WriteOptions withProgress = options;
    if (console.progress.onTerminal) {
        // Holds console by reference and stage as a view, so both must outlive the returned
        // options.
        withProgress.progress = [&console, stage](std::uint64_t done, std::uint64_t total) {
            showProgress(console, stage, done, total);
        };
    }
    return withProgress;
}

}  // namespace dump2obj
