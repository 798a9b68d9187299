#pragma once
// The names the program and the page share: the outputs' of an input, the dumps among a
// folder's files, and the stages' that a progress line shows.
#include <string>
#include <string_view>

namespace dump2obj {

struct OutputNames {
    std::string obj;
    std::string mtl;  // as the OBJ refers to it
};

// The outputs of the input named fileName (without its folders): the name with every full stop
// turned into an underscore, plus ".obj" or ".mtl".
OutputNames outputNamesFor(std::string_view fileName);

// Whether a file of a folder given to convert is a dump: its name ends in ".txt", in any case.
bool isDumpName(std::string_view name);

enum class Stage { reading, writingObj, writingMtl };

// The stage as a progress line names it, as in "dump2obj: NAME: reading 42%"; a literal, so
// that its text ends in a nul.
std::string_view stageName(Stage stage);

}  // namespace dump2obj
