#pragma once
// One file's conversion by the program: its input opened, the conversion run with its outputs
// written to temporary files beside their targets, and the pair put in place together.
#include <cstddef>
#include <optional>
#include <string_view>

#include "main/argument_plan.h"
#include "main/file_console.h"
#include "util/slab_pool.h"
#include "util/vector_instructions.h"

namespace dump2obj {

// What every file's conversion shares, decided once for the run.
struct RunSettings {
    CodePath codePath{};              // the build of the hot loops this processor runs
    LargePageSlabs largePageSlabs{};  // where a large store's memory comes from
    std::string_view lineEnd = "\n";  // of the outputs' lines
    // A line on standard error, rewritten in place, that shows how far a file taking a while
    // has come: for a terminal alone, since anywhere else it would be text nobody asked for.
    bool showProgress = false;
    std::size_t terminalColumns = 0;  // the terminal's width, 0 when unknown
};

// Converts the plan's input into its OBJ and MTL files on budget's workers, telling progress
// (for standard output) and problems (for standard error) to console. false when a problem was
// told; none when it ran out of memory, which is left to the caller to tell.
std::optional<bool> convertFile(const ArgumentPlan& plan, const WorkerBudget& budget,
                                const RunSettings& settings, FileConsole& console);

}  // namespace dump2obj
