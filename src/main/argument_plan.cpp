#include "main/argument_plan.h"

#include <algorithm>
#include <cwctype>
#include <optional>
#include <system_error>

#include "model/mesh.h"
#include "platform/file_io.h"
#include "platform/platform.h"

namespace dump2obj {
namespace {

namespace fs = std::filesystem;

// The program's paths are UTF-8 on every platform.
fs::path pathOf(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// Names that differ in case alone are one file where the file system ignores case.
fs::path::string_type placeKey(const fs::path& place) {
    if constexpr (fileNamesIgnoreCase) return foldedCase<fs::path::value_type>(place.native());
    return place.native();
}

// path with its links followed, also a link whose target does not exist yet (which a
// conversion before may make); none on any error.
std::optional<fs::path> followedPlace(fs::path path) {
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
    fs::path place = fs::weakly_canonical(path, error);
    if (error) return std::nullopt;
    return place;
}

// The name that is replaced: the last part of path, unfollowed, in its directory's place.
std::optional<fs::path> ownPlace(const fs::path& path) {
    std::error_code error;
    fs::path directory = fs::weakly_canonical(fs::absolute(path, error).parent_path(), error);
    if (error) return std::nullopt;
    return directory / path.filename();
}

// Adds what names path; false when a place could not be found.
bool addFile(ArgumentPlan& plan, const std::string& path, bool replaced) {
    const fs::path asGiven = pathOf(path);
    std::optional<fs::path> followed = followedPlace(asGiven);
    if (!followed) return false;
    plan.places.push_back(placeKey(*followed));
    if (replaced) {
        std::optional<fs::path> own = ownPlace(asGiven);
        if (!own) return false;
        plan.places.push_back(placeKey(*own));
    }
    if (std::optional<FileStatus> status = fileStatus(path)) plan.files.push_back(status->identity);
    return true;
}

template <class T>
bool shareAny(const std::vector<T>& a, const std::vector<T>& b) {
    return std::any_of(a.begin(), a.end(),
                       [&b](const T& x) { return std::find(b.begin(), b.end(), x) != b.end(); });
}

}  // namespace

OutputPaths outputPathsFor(std::string_view inputPath) {
    const std::size_t nameStart = fileNameStart(inputPath);
    std::string stem(inputPath.substr(0, nameStart));
    std::string name = dotsToUnderscores(inputPath.substr(nameStart));
    return {stem + name + ".obj", stem + name + ".mtl", name + ".mtl"};
}

ArgumentPlan planArgument(const std::string& inputPath, const PlanOptions& options) {
    ArgumentPlan plan;
    plan.inputPath = inputPath;
    plan.outputs = outputPathsFor(inputPath);
    if (std::optional<FileStatus> input = fileStatus(inputPath)) {
        if (input->regularSize) {
            plan.inputBytes = *input->regularSize;
            plan.alone = plan.inputBytes >= options.largeInputBytes;
        } else {
            // A directory fails at once; a pipe or a device may take any time.
            std::error_code error;
            plan.alone = !fs::is_directory(pathOf(inputPath), error);
        }
    }
    const bool placed = addFile(plan, inputPath, false) && addFile(plan, plan.outputs.obj, true) &&
                        addFile(plan, plan.outputs.mtl, true);
    if (!placed) plan.alone = true;
    plan.budget = workerBudget(options.cpus, plan.alone, plan.inputBytes);
    return plan;
}

template <class Char>
std::basic_string<Char> foldedCase(std::basic_string_view<Char> name) {
    std::basic_string<Char> key(name);
    for (Char& c : key) c = static_cast<Char>(std::towlower(static_cast<std::wint_t>(c)));
    return key;
}
template std::string foldedCase(std::string_view name);
template std::wstring foldedCase(std::wstring_view name);

bool touchesFileOf(const ArgumentPlan& later, const ArgumentPlan& earlier) {
    return earlier.alone || later.alone || shareAny(later.places, earlier.places) ||
           shareAny(later.files, earlier.files);
}

}  // namespace dump2obj
