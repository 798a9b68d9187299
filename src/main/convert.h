#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "dump/dump_reader.h"
#include "util/console.h"
#include "wavefront/obj_writer.h"

namespace dump2obj {

struct OutputPaths {
    std::string obj;
    std::string mtl;
    std::string mtlName;  // the MTL's file name alone, as the OBJ refers to it
};

// The outputs sit beside the input: its file name with every full stop turned
// into an underscore, plus ".obj" or ".mtl"; the directories stay as given.
OutputPaths outputPathsFor(std::string_view inputPath);

struct ConvertOptions {
    ReadOptions read;
    WriteOptions write;
    // A line on standard error, rewritten in place, that shows how far a file taking a while
    // has come: for a terminal alone, since anywhere else it would be text nobody asked for.
    bool showProgress = false;
    std::size_t terminalColumns = 0;  // the terminal's width, 0 when unknown
};

// Where one file's console lines go, in the order told.
using TellLine = std::function<void(ConsoleStream, std::string_view)>;

// Converts one input into its OBJ and MTL files, telling progress (for standard
// output) and problems (for standard error) to tell. false when a problem was told.
bool convertFile(const std::string& inputPath, const ConvertOptions& options, const TellLine& tell);

}  // namespace dump2obj
