#pragma once
// The program's run, the same on every platform: the paths given are converted, several at
// once where they touch no file in common, and everything told shows in the order given.
#include <string>
#include <vector>

namespace dump2obj {

// Before anything else opens a file, and before any temporary file is made.
void setUpProcess();

// Converts every input and gives the exit status: 0 when all went well, 1 when there was
// nothing to convert, 2 when any problem was told.
int run(const std::vector<std::string>& inputPaths);

}  // namespace dump2obj
