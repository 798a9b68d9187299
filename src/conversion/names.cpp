/*
 * Derives the output names from an input's, recognises dumps by their suffix and words the stages,
 * keeping no state between calls.
 */
#include "conversion/names.h"

#include <algorithm>

#include "model/mesh.h"

namespace dump2obj {
namespace {

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

OutputNames outputNamesFor(std::string_view fileName) {
    const std::string name = dotsToUnderscores(fileName);
    // Added after the replacement, so these full stops stay.
    return {name + ".obj", name + ".mtl"};
}

bool isDumpName(std::string_view name) {
    constexpr std::string_view suffix = ".txt";
    // A shorter name would start the comparison before its first character.
    if (name.size() < suffix.size()) return false;
    // Only the name's side is lowered, so suffix must stay in lower case.
    return std::equal(suffix.begin(), suffix.end(), name.end() - suffix.size(),
                      [](char a, char b) { return a == asciiLower(b); });
}

std::string_view stageName(Stage stage) {
    switch (stage) {
    case Stage::reading: return "reading";
    case Stage::writingObj: return "writing the obj file";
    case Stage::writingMtl: return "writing the mtl file";
    }
    return {};
}

}  // namespace dump2obj
