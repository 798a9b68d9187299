#pragma once
// What tells whether two paths touch one file, whatever names it: each path with its links
// followed, as a key that compares as the file system compares names, and the identities of
// the files that exist.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace dump2obj {

struct FilesTouched {
    // The paths with their links followed, and for a replaced file also its own name, which is
    // replaced rather than followed.
    std::vector<std::filesystem::path::string_type> resolvedPaths;
    std::vector<FileIdentity> identities;  // of those that exist
};

// Adds what names path (UTF-8), a file read or, where replaced, one replaced; false when path
// could not be resolved.
bool addFileTouched(FilesTouched& touched, const std::string& path, bool replaced);

// Whether path (UTF-8) names a directory, links followed.
bool isDirectory(const std::string& path);

// name as where file names ignore case (fileNamesIgnoreCase): each unit lowered, so that names
// that differ in case alone give one key. Windows' names are UTF-16; a char name is lowered
// byte by byte.
template <class Char>
std::basic_string<Char> foldedCase(std::basic_string_view<Char> name);

}  // namespace dump2obj
