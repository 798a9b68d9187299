#pragma once
// One file's outputs, each written to a temporary file, the progress line told how far the
// writing has come.
#include <string>
#include <string_view>

#include "main/file_console.h"
#include "platform/file_io.h"
#include "wavefront/obj_writer.h"

namespace dump2obj {

// Writes one output's new contents to its temporary file and closes it, for the pair's commit;
// false, with file.error set, on failure.
template <class Write>
bool writeTemporary(const std::string& path, OutputFile& file, FileConsole& console, Write write) {
    bool written = false;
    if (createOutput(path, file)) {
        write([&file](std::string_view text) { writeOutput(file, text); });
        written = closeOutput(file);
    }
    clearProgress(console);
    return written;
}

// The writer's options, telling the progress line how far it has come with stage.
WriteOptions writeOptions(const WriteOptions& options, FileConsole& console,
                          std::string_view stage);

}  // namespace dump2obj
