#include "main/run.h"

#include "main/convert.h"
#include "main/platform.h"
#include "main/signals.h"
#include "util/console.h"

namespace dump2obj {

void setUpProcess() {
    openMissingStandardStreams();
    handleSignals();
}

int run(const std::vector<std::string>& inputPaths) {
    if (inputPaths.empty()) {
        say("Drag and drop a file to execute the utility.");
        return 1;
    }
    // Each file is read and written on all the CPUs this process may use.
    const unsigned cpus = allowedCpuCount();
    ConvertOptions options;
    options.read.workers = cpus;
    options.write.workers = cpus;
    options.write.lineEnd = textLineEnd;
    options.showProgress = standardErrorIsTerminal();
    if (options.showProgress) options.terminalColumns = standardErrorColumns();
    bool allClean = true;
    for (const std::string& path : inputPaths) {
        if (!convertFile(path, options)) allClean = false;
    }
    return allClean && !standardOutputLost() ? 0 : 2;
}

}  // namespace dump2obj
