#include "main/convert.h"

#include <new>
#include <optional>
#include <string>

#include "dump/dump_reader.h"
#include "dump/mesh_assembly.h"
#include "util/console.h"
#include "main/output_files.h"
#include "main/platform.h"
#include "main/file_console.h"
#include "main/progress_line.h"
#include "main/read_dump_file.h"
#include "model/mesh.h"
#include "wavefront/obj_writer.h"

namespace dump2obj {
namespace {

// A file whose entries take this much leaves enough in the heap to give back.
constexpr std::size_t entriesWorthGivingBack = (std::size_t{2} << 20) / sizeof(PackedEntry);

bool convert(const std::string& inputPath, const OutputPaths& paths, const ConvertOptions& options,
             FileConsole& console) {
    DumpReadResult dump;
    if (!readDumpFile(inputPath, options.read, console, dump)) return false;
    bool clean = !dump.syntaxError;
    // What the reading and then the assembly held only for a while (the workers' chunks and
    // words, the blocks) lies in the heap between what stays: its pages go back at once, so
    // that they do not add to the writing's peak. That walks the heap and calls the kernel in a
    // way every CPU feels: worth it after a large file, not after each of many small ones.
    const bool large = dump.entries.size() >= entriesWorthGivingBack;
    if (large) giveBackFreeHeap();
    const MeshFile meshes = assembleMeshes(std::move(dump));
    if (large) giveBackFreeHeap();

    writeStandardOutput(console, "Outputting obj file to " + paths.obj + "\n");
    const WriteOptions objOptions = writeOptions(options.write, console, "writing the obj file");
    bool objWritten = writeFile(paths.obj, console, [&](const TextSink& sink) {
        writeObjFile(sink, paths.mtlName, meshes, objOptions);
    });
    writeStandardOutput(console, objWritten
                                     ? "Output of obj file successful.\n Outputting mtl file.\n"
                                     : " Outputting mtl file.\n");
    const WriteOptions mtlOptions = writeOptions(options.write, console, "writing the mtl file");
    bool mtlWritten = writeFile(
        paths.mtl, console, [&](const TextSink& sink) { writeMtlFile(sink, meshes, mtlOptions); });
    if (mtlWritten) writeStandardOutput(console, "Output of mtl file successful.\n");
    return clean && objWritten && mtlWritten;
}

}  // namespace

std::optional<bool> convertFile(const std::string& inputPath, const OutputPaths& outputs,
                                const ConvertOptions& options, const TellLine& tell) {
    FileConsole console{tell, {options.showProgress, {}}};
    console.progress.line.name = inputPath;
    console.progress.line.start = ProgressClock::now();
    console.progress.line.columns = options.terminalColumns;
    try {
        return convert(inputPath, outputs, options, console);
    } catch (const std::bad_alloc&) {
        clearProgress(console);
        return std::nullopt;
    }
}

}  // namespace dump2obj
