#pragma once
// Windows' own Open dialog, for the dump files to convert when the program was started in a
// window of its own with none.
#include <string>
#include <string_view>
#include <vector>

namespace dump2obj {

// The paths in the dialog's answer: a folder and each name chosen in it, each ended by a nul
// and the last by a second one; where a single file was chosen, its path alone.
std::vector<std::wstring> chosenPaths(std::wstring_view answer);

struct ChosenFiles {
    bool cancelled = false;
    std::vector<std::wstring> paths;  // none also where the dialog could not open
};

// Windows alone: the files chosen, several at once if need be.
ChosenFiles askForDumpFiles();

}  // namespace dump2obj
