#include "main/convert.h"

#include <new>
#include <optional>
#include <string>

#include "dump/dump_reader.h"
#include "dump/mesh_assembly.h"
#include "main/file_console.h"
#include "main/output_files.h"
#include "main/progress_line.h"
#include "main/read_dump_file.h"
#include "model/mesh.h"
#include "platform/file_io.h"
#include "platform/platform.h"
#include "util/console.h"
#include "wavefront/obj_writer.h"

namespace dump2obj {
namespace {

// A file whose entries take this much leaves enough in the heap to give back.
constexpr std::size_t entriesWorthGivingBack = (std::size_t{2} << 20) / sizeof(PackedEntry);

void tellLeftAsItWas(FileConsole& console, const std::string& failed, const OutputFile& file,
                     const std::string& other) {
    writeDiagnostic(
        console, failed + ": cannot write: " + file.error + "; " + other + " left as it was too");
}

// Neither output replaces its earlier file unless both were written, so that an OBJ never
// stands beside an MTL of another run or input.
bool writeOutputs(const OutputPaths& paths, const MeshFile& meshes, const WriteOptions& options,
                  FileConsole& console) {
    writeStandardOutput(console, "Outputting obj file to " + withControlsEscaped(paths.obj) + "\n");
    OutputFile obj;
    const WriteOptions objOptions = writeOptions(options, console, "writing the obj file");
    if (!writeTemporary(paths.obj, obj, console, [&](const TextSink& sink) {
            writeObjFile(sink, paths.mtlName, meshes, objOptions);
        })) {
        tellLeftAsItWas(console, paths.obj, obj, paths.mtl);
        return false;
    }
    writeStandardOutput(console, "Output of obj file successful.\n Outputting mtl file.\n");
    OutputFile mtl;
    const WriteOptions mtlOptions = writeOptions(options, console, "writing the mtl file");
    if (!writeTemporary(paths.mtl, mtl, console,
                        [&](const TextSink& sink) { writeMtlFile(sink, meshes, mtlOptions); })) {
        tellLeftAsItWas(console, paths.mtl, mtl, paths.obj);
        return false;
    }
    if (!commitOutputs(obj, mtl)) {
        // The OBJ stays as it was unless its own rename went through.
        if (!obj.error.empty()) {
            tellLeftAsItWas(console, paths.obj, obj, paths.mtl);
        } else {
            writeDiagnostic(console, paths.mtl + ": cannot write: " + mtl.error);
        }
        return false;
    }
    writeStandardOutput(console, "Output of mtl file successful.\n");
    return true;
}

bool convert(const std::string& inputPath, const OutputPaths& paths, const ConvertOptions& options,
             FileConsole& console) {
    // The OBJ names its MTL on a line of its own, which such a name would end early.
    if (paths.mtlName.find_first_of("\r\n") != std::string::npos) {
        writeDiagnostic(console, inputPath +
                                     ": not converted: its obj file would have to name "
                                     "its mtl file with a line break");
        return false;
    }
    DumpReadResult dump;
    if (!readDumpFile(inputPath, options.read, console, dump)) return false;
    const bool clean = !dump.syntaxError;
    // What the reading and then the assembly held only for a while (the workers' chunks and
    // words, the blocks) lies in the heap between what stays: its pages go back at once, so
    // that they do not add to the writing's peak. That walks the heap and calls the kernel in a
    // way every CPU feels: worth it after a large file, not after each of many small ones.
    const bool large = dump.entries.size() >= entriesWorthGivingBack;
    if (large) giveBackFreeHeap();
    const MeshFile meshes = assembleMeshes(std::move(dump));
    if (large) giveBackFreeHeap();
    return writeOutputs(paths, meshes, options.write, console) && clean;
}

}  // namespace

std::optional<bool> convertFile(const std::string& inputPath, const OutputPaths& outputs,
                                const ConvertOptions& options, const TellLine& tell) {
    FileConsole console{tell, {options.showProgress, {}}};
    console.progress.line.name = withControlsEscaped(inputPath);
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
