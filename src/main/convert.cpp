#include "main/convert.h"

#include <new>

#include "dump/dump_reader.h"
#include "dump/mesh_assembly.h"
#include "util/console.h"
#include "main/file_io.h"
#include "model/mesh.h"
#include "wavefront/obj_writer.h"

namespace dump2obj {
namespace {

std::string syntaxMessage(const std::string& path, const DumpSyntaxError& error) {
    return path + ":" + std::to_string(error.line) + ": expected " +
           (error.expected == Expected::count ? "a count" : "a number") + ", found " +
           describeFound(error);
}

// Reads the whole input; false (after telling why) when it could not be read.
bool readDumpFile(const std::string& path, const ReadOptions& options, DumpReadResult& result) {
    InputFile input;
    if (!openInput(path, input)) {
        complain(path + ": cannot open: " + input.error);
        // Every argument is a path, but one that fails and looks like an option was most
        // likely meant as one.
        if (path.starts_with('-')) complain("dump2obj takes no options; usage: dump2obj FILE...");
        return false;
    }
    result = readDump(
        [&input](char* buffer, std::size_t size) { return readInput(input, buffer, size); },
        options);
    closeInput(input);
    if (result.readFailed) {
        complain(path + ": cannot read: " + input.error);
        return false;
    }
    if (result.syntaxError) complain(syntaxMessage(path, *result.syntaxError));
    return true;
}

// Writes one output through a temporary file; false (after telling why) on failure.
template <class Write>
bool writeFile(const std::string& path, Write write) {
    OutputFile file;
    if (createOutput(path, file)) {
        write([&file](std::string_view text) { writeOutput(file, text); });
        if (commitOutput(file)) return true;
    }
    complain(path + ": cannot write: " + file.error);
    return false;
}

bool convert(const std::string& inputPath, const ConvertOptions& options) {
    DumpReadResult dump;
    if (!readDumpFile(inputPath, options.read, dump)) return false;
    bool clean = !dump.syntaxError;
    const MeshFile meshes = assembleMeshes(std::move(dump));
    OutputPaths paths = outputPathsFor(inputPath);

    say("Outputting obj file to " + paths.obj + "\n");
    bool objWritten = writeFile(paths.obj, [&](const TextSink& sink) {
        writeObjFile(sink, paths.mtlName, meshes, options.write);
    });
    say(objWritten ? "Output of obj file successful.\n Outputting mtl file.\n"
                   : " Outputting mtl file.\n");
    bool mtlWritten = writeFile(
        paths.mtl, [&](const TextSink& sink) { writeMtlFile(sink, meshes, options.write); });
    if (mtlWritten) say("Output of mtl file successful.\n");
    return clean && objWritten && mtlWritten;
}

}  // namespace

OutputPaths outputPathsFor(std::string_view inputPath) {
    const std::size_t nameStart = fileNameStart(inputPath);
    std::string stem(inputPath.substr(0, nameStart));
    std::string name = dotsToUnderscores(inputPath.substr(nameStart));
    return {stem + name + ".obj", stem + name + ".mtl", name + ".mtl"};
}

bool convertFile(const std::string& inputPath, const ConvertOptions& options) {
    try {
        return convert(inputPath, options);
    } catch (const std::bad_alloc&) {
        complain(inputPath + ": out of memory");
        return false;
    }
}

}  // namespace dump2obj
