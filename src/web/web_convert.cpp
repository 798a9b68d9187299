// One file's conversion as a worker of the page runs it: the same reading, assembly and
// writing as the program's, with the file read from the browser and the outputs handed to it.
// The page names a file by its path in what the user gave (a bare name, or "folder/name" for
// a file of a dropped folder); the outputs take the bare name's, as the program's outputs
// beside their input do.
#include <emscripten.h>

#include <algorithm>
#include <cassert>
#include <new>
#include <string>
#include <string_view>

#include "dump/dump_reader.h"
#include "dump/mesh_assembly.h"
#include "model/mesh.h"
#include "wavefront/obj_writer.h"
#include "web/browser.h"

namespace dump2obj {
namespace {

// What convertDump returns.
enum Status : int { clean = 0, problem = 2, outOfMemory = 3 };

WriteOptions writeOptions(browser::Output output, unsigned cpus) {
    WriteOptions options;
    options.workers = std::min(cpus, maxWritingWorkers);
    options.progress = [output](std::uint64_t done, std::uint64_t total) {
        browser::showProgress(output, done, total);
    };
    return options;
}

void writeOutputs(const MeshFile& meshes, std::string_view path, unsigned cpus) {
    const std::string name = dotsToUnderscores(path.substr(path.rfind('/') + 1));
    const std::string mtlName = name + ".mtl";
    browser::nameOutputs(name + ".obj", mtlName);
    writeObjFile([](std::string_view piece) { browser::writeOutput(browser::Output::obj, piece); },
                 mtlName, meshes, writeOptions(browser::Output::obj, cpus));
    writeMtlFile([](std::string_view piece) { browser::writeOutput(browser::Output::mtl, piece); },
                 meshes, writeOptions(browser::Output::mtl, cpus));
}

// As the program converts a file alone on cpus CPUs: as many workers as each stage keeps busy.
Status convert(const std::string& path, unsigned cpus) {
    DumpReadResult dump =
        readDump([](char* buffer, std::size_t size) { return browser::readInput(buffer, size); },
                 {.workers = std::min(cpus, maxReadingWorkers)});
    if (dump.readFailed) {
        browser::tellProblem(path + ": cannot read: " + browser::readError());
        return problem;
    }
    const bool faultless = !dump.syntaxError;
    if (dump.syntaxError) browser::tellProblem(syntaxErrorMessage(path, *dump.syntaxError));
    writeOutputs(assembleMeshes(std::move(dump)), path, cpus);
    return faultless ? clean : problem;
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
