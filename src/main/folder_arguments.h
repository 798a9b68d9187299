#pragma once
// A folder among the arguments stands for the dumps directly in it: the files whose names end
// in ".txt" (in any case), in byte order of their names, each converted as if given in its
// place. Folders inside it are not entered, so that a folder dropped by mistake touches one
// level alone.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace dump2obj {

// What to convert for one argument, or the problem to tell in its place (then not empty).
struct Argument {
    std::string path;
    std::string problem;
    bool operator==(const Argument&) const = default;
};

// Each argument as it stands, but for those whose listing is given (listings[i] for
// arguments[i]; none where it is not a folder): their dumps, each path the folder's, a
// separator where the folder's own does not end in one of pathSeparators, and the name; a
// FIFO, socket or device among them is passed over, with that problem. A folder without any
// gives its problem, as does one that could not be listed.
std::vector<Argument> expandFolders(const std::vector<std::string>& arguments,
                                    const std::vector<std::optional<FolderListing>>& listings,
                                    char separator);

// expandFolders on the folders among arguments as the file system lists them now.
std::vector<Argument> expandFolderArguments(const std::vector<std::string>& arguments);

}  // namespace dump2obj
