#pragma once
// One file's input read whole, its progress shown while it is read and its problems told.
#include <string>

#include "dump/dump_reader.h"
#include "main/file_console.h"

namespace dump2obj {

// Reads the whole input; false (after telling why) when it could not be read.
bool readDumpFile(const std::string& path, const ReadOptions& options, FileConsole& console,
                  DumpReadResult& result);

}  // namespace dump2obj
