/*
 * Turns the arguments into the list of paths to convert, with a problem text on entries that
 * cannot be. expandFolderArguments gets a listing for each argument, then expandFolders walks
 * arguments and listings in step, so the order of the arguments is kept. For a folder, addFolder
 * appends its dumps, or one problem entry under the folder's own path.
 */
#include "main/folder_arguments.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "conversion/names.h"

namespace dump2obj {
namespace {

void addFolder(std::vector<Argument>& expanded, const std::string& folder,
               const FolderListing& listing, char separator) {
    if (!listing.problem.empty()) {
        expanded.push_back({folder, "cannot open: " + listing.problem});
        return;
    }
    // Each name with the problem told in its place, if any.
    std::vector<std::pair<std::string, std::string>> names;
    for (const std::string& name : listing.fileNames)
        if (isDumpName(name)) names.emplace_back(name, "");
    for (const std::string& name : listing.specialFileNames)
        if (isDumpName(name)) names.emplace_back(name, "passed over (not a regular file)");
    // A folder whose only dumps are special files does not end here: it yields their passed-over
    // entries.
    if (names.empty()) {
        expanded.push_back({folder, "holds no .txt file"});
        return;
    }
    // std::string compares as unsigned bytes, which for UTF-8 is the order of the characters.
    std::ranges::sort(names);
    // back() needs a character, hence the test for empty first. Where / is a separator, both "a"
    // and "a/" give "a/b.txt".
    const bool endsInSeparator =
        !folder.empty() && pathSeparators.find(folder.back()) != std::string_view::npos;
    const std::string prefix = endsInSeparator ? folder : folder + separator;
    for (const auto& [name, problem] : names) expanded.push_back({prefix + name, problem});
}

}  // namespace

std::vector<Argument> expandFolders(const std::vector<std::string>& arguments,
                                    const std::vector<std::optional<FolderListing>>& listings,
                                    char separator) {
    // Listings are matched to arguments by index alone, so a non-folder needs its empty place too.
    assert(arguments.size() == listings.size());
    std::vector<Argument> expanded;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (listings[i]) {
            addFolder(expanded, arguments[i], *listings[i], separator);
        } else {
            expanded.push_back({arguments[i], {}});
        }
    }
    return expanded;
}

std::vector<Argument> expandFolderArguments(const std::vector<std::string>& arguments) {
    std::vector<std::optional<FolderListing>> listings;
    for (const std::string& argument : arguments) listings.push_back(listFolder(argument));
    return expandFolders(arguments, listings, preferredPathSeparator);
}

}  // namespace dump2obj
