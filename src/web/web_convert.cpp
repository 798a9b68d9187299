// One file's conversion as a worker of the page runs it: the program's conversion, with the
// file read from the browser and the outputs handed to it. The page names a file by its path in
// what the user gave (a bare name, or "folder/name" for a file of a dropped folder); the
// outputs take the bare name's, as the program's outputs beside their input do.
#include <emscripten.h>

#include <cassert>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "conversion/convert_dump.h"
#include "conversion/names.h"
#include "conversion/worker_budget.h"
#include "web/browser.h"

namespace dump2obj {
namespace {

// What convertDump returns.
enum Status : int { clean = 0, problem = 2, outOfMemory = 3 };

WriteOptions writeOptions(browser::Output output, unsigned writers) {
    WriteOptions options;
    options.workers = writers;
    options.progress = [output](std::uint64_t done, std::uint64_t total) {
        browser::showProgress(output, done, total);
    };
    return options;
}

OutputSink outputSink(browser::Output output, std::function<bool()> open) {
    return {std::move(open),
            [output](std::string_view piece) { browser::writeOutput(output, piece); },
            [] { return true; }};
}

// As the program converts a file on its own on cpus CPUs: as many workers as each stage keeps
// busy. The input's size is not known here, so it is read in the chunks of an input of unknown
// size.
Status convert(const std::string& path, unsigned cpus) {
    const WorkerBudget budget = workerBudget(cpus, true, 0);
    const OutputNames names = outputNamesFor(std::string_view(path).substr(path.rfind('/') + 1));
    const DumpInput input{
        [](char* buffer, std::size_t size) { return browser::readInput(buffer, size); },
        {},
        browser::readError};
    OutputSink obj = outputSink(browser::Output::obj, [&names] {
        browser::nameOutputs(names.obj, names.mtl);
        return true;
    });
    OutputSink mtl = outputSink(browser::Output::mtl, [] { return true; });
    const ConversionOptions options{
        {.workers = budget.readers, .chunkSize = budget.readChunkSize},
        writeOptions(browser::Output::obj, budget.writers),
        writeOptions(browser::Output::mtl, budget.writers)};
    return convertDump(path, names.mtl, input, obj, mtl, browser::tellProblem, options) ? clean
                                                                                        : problem;
}

}  // namespace
}  // namespace dump2obj

// Converts the file the worker has opened, named path (UTF-8), on cpus CPUs (1 in the build
// without threads): 0 without a problem, 2 after one was told, 3 when it ran out of memory
// (told too; the outputs are then incomplete).
extern "C" EMSCRIPTEN_KEEPALIVE int convertDump(const char* path, unsigned cpus) {
    assert(cpus >= 1);
    const std::string name(path);
    try {
        return dump2obj::convert(name, cpus);
    } catch (const std::bad_alloc&) {
        dump2obj::browser::tellProblem(name + ": out of memory");
        return dump2obj::outOfMemory;
    }
}

// The name of a stage (0 reading, 1 writing the OBJ, 2 the MTL) as the program's progress line
// shows it, for the page to show the same.
extern "C" EMSCRIPTEN_KEEPALIVE const char* stageName(int stage) {
    assert(stage >= 0 && stage <= 2);
    // Each name is a literal, and so ends in a nul.
    return dump2obj::stageName(static_cast<dump2obj::Stage>(stage)).data();
}
