#pragma once
// What the run needs to know of an argument before converting it: its outputs, how large its
// input is and so on how many threads it takes, and every file it reads or replaces, so that
// arguments touching one file keep their order.
#include <cstdint>
#include <string>
#include <string_view>

#include "conversion/worker_budget.h"
#include "platform/files_touched.h"

namespace dump2obj {

struct OutputPaths {
    std::string obj;
    std::string mtl;
    std::string mtlName;  // the MTL's file name alone, as the OBJ refers to it
};

// The outputs sit beside the input, named for its file name (outputNamesFor); the directories
// stay as given.
OutputPaths outputPathsFor(std::string_view inputPath);

struct ArgumentPlan {
    std::string inputPath;
    OutputPaths outputs;
    // The input's size; 0 where there is no input to read (it fails at once).
    std::uint64_t inputBytes = 0;
    // Converted on its own, on every CPU: a large input, one of unknown size (a pipe, say), or
    // one whose files could not all be resolved.
    bool onItsOwn = false;
    WorkerBudget budget;
    FilesTouched touched;  // the input, read, and the outputs, replaced
};

struct PlanOptions {
    std::uint64_t largeInputBytes;  // from this size on an input is converted on its own
    unsigned cpus;                  // that the process may run on
};

ArgumentPlan planArgument(const std::string& inputPath, const PlanOptions& options);

}  // namespace dump2obj
