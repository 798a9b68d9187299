#include <cstdio>
#include <string>
#include <vector>

#include "main/convert.h"
#include "main/platform.h"
#include "main/signals.h"
#include "util/console.h"

#ifdef _WIN32
#include <windows.h>

#include "main/utf16.h"
#endif

namespace {

int run(const std::vector<std::string>& inputPaths) {
    if (inputPaths.empty()) {
        dump2obj::say("Drag and drop a file to execute the utility.");
        return 1;
    }
    // Each file is read and written on all the CPUs this process may use.
    const unsigned cpus = dump2obj::allowedCpuCount();
    dump2obj::ConvertOptions options;
    options.read.workers = cpus;
    options.write.workers = cpus;
    options.write.lineEnd = dump2obj::textLineEnd;
    bool allClean = true;
    for (const std::string& path : inputPaths) {
        if (!dump2obj::convertFile(path, options)) allClean = false;
    }
    return allClean && !dump2obj::standardOutputLost() ? 0 : 2;
}

// Before anything else opens a file, and before any temporary file is made.
void setUpProcess() {
    dump2obj::openMissingStandardStreams();
    dump2obj::handleSignals();
}

}  // namespace

#ifdef _WIN32
// The arguments arrive as UTF-16, so any file name gets through. The program's text
// is UTF-8, which the console shows as such only while set to that code page; the
// console's own setting comes back afterwards, since it outlives this program.
int wmain(int argc, wchar_t** argv) {
    setUpProcess();
    std::vector<std::string> inputPaths;
    for (int i = 1; i < argc; ++i) inputPaths.push_back(dump2obj::toUtf8(argv[i]));
    const UINT consoleCodePage = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    const int status = run(inputPaths);
    std::fflush(stdout);
    if (consoleCodePage != 0) SetConsoleOutputCP(consoleCodePage);
    return status;
}
#else
int main(int argc, char** argv) {
    setUpProcess();
    return run({argv + 1, argv + argc});
}
#endif
