#pragma once
// One file's outputs, each written through a temporary file, the progress line told how far
// the writing has come.
#include <string>
#include <string_view>

#include "main/file_console.h"
#include "main/file_io.h"
#include "wavefront/obj_writer.h"

namespace dump2obj {

// Writes one output through a temporary file; false (after telling why) on failure.
template <class Write>
bool writeFile(const std::string& path, FileConsole& console, Write write) {
    OutputFile file;
    bool written = false;
    if (createOutput(path, file)) {
        write([&file](std::string_view text) { writeOutput(file, text); });
        written = commitOutput(file);
    }
    clearProgress(console);
    if (!written) writeDiagnostic(console, path + ": cannot write: " + file.error);
    return written;
}

// The writer's options, telling the progress line how far it has come with stage.
WriteOptions writeOptions(const WriteOptions& options, FileConsole& console,
                          std::string_view stage);

}  // namespace dump2obj
