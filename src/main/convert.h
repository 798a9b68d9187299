#pragma once
// One file's conversion: its input read, its meshes assembled, its OBJ and MTL written.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "dump/dump_reader.h"
#include "main/argument_plan.h"
#include "main/file_console.h"
#include "util/console.h"
#include "wavefront/obj_writer.h"

namespace dump2obj {

struct ConvertOptions {
    ReadOptions read;
    WriteOptions write;
    // A line on standard error, rewritten in place, that shows how far a file taking a while
    // has come: for a terminal alone, since anywhere else it would be text nobody asked for.
    bool showProgress = false;
    std::size_t terminalColumns = 0;  // the terminal's width, 0 when unknown
};

// Converts one input into its OBJ and MTL files, telling progress (for standard
// output) and problems (for standard error) to tell. false when a problem was told; none when
// it ran out of memory, which is left to the caller to tell.
std::optional<bool> convertFile(const std::string& inputPath, const OutputPaths& outputs,
                                const ConvertOptions& options, const TellLine& tell);

}  // namespace dump2obj
