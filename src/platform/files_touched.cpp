#include "platform/files_touched.h"

#include <cwctype>
#include <optional>
#include <system_error>

namespace dump2obj {
namespace {

namespace fs = std::filesystem;

// The program's paths are UTF-8 on every platform.
fs::path pathOf(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// Names that differ in case alone are one file where the file system ignores case.
fs::path::string_type comparisonKey(const fs::path& path) {
    if constexpr (fileNamesIgnoreCase) return foldedCase<fs::path::value_type>(path.native());
    return path.native();
}

// path with its links followed, also a link whose target does not exist yet (which a
// conversion before may make); none on any error.
std::optional<fs::path> followedPath(fs::path path) {
    constexpr int maxLinks = 40;  // beyond this the system itself gives up on a loop
    std::error_code error;
    for (int links = 0;; ++links) {
        const fs::file_status status = fs::symlink_status(path, error);
        if (status.type() == fs::file_type::none || links == maxLinks) return std::nullopt;
        if (status.type() != fs::file_type::symlink) break;
        fs::path target = fs::read_symlink(path, error);
        if (error) return std::nullopt;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    fs::path followed = fs::weakly_canonical(path, error);
    if (error) return std::nullopt;
    return followed;
}

// The name that is replaced: the last part of path, unfollowed, in its directory resolved.
std::optional<fs::path> replacedPath(const fs::path& path) {
    std::error_code error;
    fs::path directory = fs::weakly_canonical(fs::absolute(path, error).parent_path(), error);
    if (error) return std::nullopt;
    return directory / path.filename();
}

}  // namespace

bool addFileTouched(FilesTouched& touched, const std::string& path, bool replaced) {
    const fs::path asGiven = pathOf(path);
    std::optional<fs::path> followed = followedPath(asGiven);
    if (!followed) return false;
    touched.resolvedPaths.push_back(comparisonKey(*followed));
    if (replaced) {
        std::optional<fs::path> own = replacedPath(asGiven);
        if (!own) return false;
        touched.resolvedPaths.push_back(comparisonKey(*own));
    }
    if (std::optional<FileStatus> status = fileStatus(path))
        touched.identities.push_back(status->identity);
    return true;
}

bool isDirectory(const std::string& path) {
    std::error_code error;
    return fs::is_directory(pathOf(path), error);
}

template <class Char>
std::basic_string<Char> foldedCase(std::basic_string_view<Char> name) {
    std::basic_string<Char> key(name);
    for (Char& c : key) c = static_cast<Char>(std::towlower(static_cast<std::wint_t>(c)));
    return key;
}
template std::string foldedCase(std::string_view name);
template std::wstring foldedCase(std::wstring_view name);

}  // namespace dump2obj
