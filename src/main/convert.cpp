#include "main/convert.h"

#include <new>
#include <optional>
#include <string>

#include "dump/dump_reader.h"
#include "dump/mesh_assembly.h"
#include "util/console.h"
#include "main/file_io.h"
#include "main/platform.h"
#include "main/file_console.h"
#include "main/progress_line.h"
#include "model/mesh.h"
#include "wavefront/obj_writer.h"

namespace dump2obj {
namespace {

// A file whose entries take this much leaves enough in the heap to give back.
constexpr std::size_t entriesWorthGivingBack = (std::size_t{2} << 20) / sizeof(PackedEntry);

std::string syntaxMessage(const std::string& path, const DumpSyntaxError& error) {
    return path + ":" + std::to_string(error.line) + ": expected " +
           (error.expected == Expected::count ? "a count" : "a number") + ", found " +
           describeFound(error);
}

// Reads the whole input; false (after telling why) when it could not be read.
bool readDumpFile(const std::string& path, const ReadOptions& options, FileConsole& console,
                  DumpReadResult& result) {
    InputFile input;
    if (!openInput(path, input)) {
        writeDiagnostic(console, path + ": cannot open: " + input.error);
        // Every argument is a path, but one that fails and looks like an option was most
        // likely meant as one.
        if (path.starts_with('-'))
            writeDiagnostic(console, "dump2obj takes no options; usage: dump2obj FILE...");
        return false;
    }
    ReadChunk readChunk = [&input](char* buffer, std::size_t size) {
        return readInput(input, buffer, size);
    };
    if (console.progress.onTerminal) {
        readChunk = [&input, &console, total = inputSize(input).value_or(0),
                     done = std::uint64_t{0}](char* buffer, std::size_t size) mutable {
            const std::ptrdiff_t got = readInput(input, buffer, size);
            if (got > 0) done += static_cast<std::uint64_t>(got);
            showProgress(console, "reading", done, total);
            return got;
        };
    }
    result = readDump(readChunk, options);
    closeInput(input);
    clearProgress(console);
    if (result.readFailed) {
        writeDiagnostic(console, path + ": cannot read: " + input.error);
        return false;
    }
    if (result.syntaxError) writeDiagnostic(console, syntaxMessage(path, *result.syntaxError));
    return true;
}

// Writes one output through a temporary file; false (after telling why) on failure.
template <class Write>
bool writeFile(const std::string& path, FileConsole& console, Write write) {
    OutputFile file;
    bool written = false;
    if (createOutput(path, file)) {
        write([&file](std::string_view text) { writeOutput(file, text); });
        written = commitOutput(file);
    }
    clearProgress(console);
    if (!written) writeDiagnostic(console, path + ": cannot write: " + file.error);
    return written;
}

// The writer's options, telling the progress line how far it has come with stage.
WriteOptions writeOptions(const WriteOptions& options, FileConsole& console,
                          std::string_view stage) {
    WriteOptions withProgress = options;
    if (console.progress.onTerminal) {
        withProgress.progress = [&console, stage](std::uint64_t done, std::uint64_t total) {
            showProgress(console, stage, done, total);
        };
    }
    return withProgress;
}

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
