/*
 * Plans one argument without opening or converting it: the path gives the output names, the file's
 * status gives its size and whether it runs alone, and the worker budget follows from both.
 */
#include "main/argument_plan.h"

#include <optional>
#include <utility>

#include "conversion/names.h"
#include "platform/file_io.h"
#include "platform/platform.h"

namespace dump2obj {

OutputPaths outputPathsFor(std::string_view inputPath) {
    const std::size_t nameStart = fileNameStart(inputPath);
    const std::string folder(inputPath.substr(0, nameStart));
    OutputNames names = outputNamesFor(inputPath.substr(nameStart));
    // Braced initializers run left to right, so names.mtl is copied into the second path before
    // the third moves it away; keep that order.
    return {folder + names.obj, folder + names.mtl, std::move(names.mtl)};
}

ArgumentPlan planArgument(const std::string& inputPath, const PlanOptions& options) {
    ArgumentPlan plan;
    plan.inputPath = inputPath;
    plan.outputs = outputPathsFor(inputPath);
    if (std::optional<FileStatus> input = fileStatus(inputPath)) {
        if (input->regularSize) {
            plan.inputBytes = *input->regularSize;
            plan.onItsOwn = plan.inputBytes >= options.largeInputBytes;
        } else {
            // A directory fails at once; a pipe or a device may take any time.
            plan.onItsOwn = !isDirectory(inputPath);
        }
    }
    // The first failure skips the files after it, leaving touched incomplete for ordering against
    // other arguments.
    const bool resolved = addFileTouched(plan.touched, inputPath, false) &&
                          addFileTouched(plan.touched, plan.outputs.obj, true) &&
                          addFileTouched(plan.touched, plan.outputs.mtl, true);
    if (!resolved) plan.onItsOwn = true;
    // Must come after the last change to onItsOwn, which the budget depends on.
    plan.budget = workerBudget(options.cpus, plan.onItsOwn, plan.inputBytes);
    return plan;
}

}  // namespace dump2obj
