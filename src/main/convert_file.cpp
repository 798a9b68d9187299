#include "main/convert_file.h"

#include <cstdint>
#include <new>
#include <string>

#include "conversion/convert_dump.h"
#include "conversion/names.h"
#include "platform/file_io.h"
#include "platform/platform.h"
#include "util/console.h"

namespace dump2obj {
namespace {

// The reading's progress, where the console shows it, in bytes of the input's size.
ReadChunk readWithProgress(InputFile& input, FileConsole& console) {
    if (!console.showsProgress) {
        return [&input](char* buffer, std::size_t size) { return readInput(input, buffer, size); };
    }
    return [&input, &console, total = inputSize(input).value_or(0), done = std::uint64_t{0}](
               char* buffer, std::size_t size) mutable {
        const std::ptrdiff_t got = readInput(input, buffer, size);
        if (got > 0) done += static_cast<std::uint64_t>(got);
        showProgress(console, Stage::reading, done, total);
        return got;
    };
}

WriteOptions writeOptions(const WorkerBudget& budget, const RunSettings& settings,
                          FileConsole& console, Stage stage) {
    WriteOptions options{budget.writers, 0, settings.lineEnd, {}, settings.codePath};
    if (console.showsProgress) {
        options.progress = [&console, stage](std::uint64_t done, std::uint64_t total) {
            showProgress(console, stage, done, total);
        };
    }
    return options;
}

// This file's options, made once from the run's and the budget's.
ConversionOptions conversionOptions(const WorkerBudget& budget, const RunSettings& settings,
                                    FileConsole& console) {
    return {{budget.readers, budget.readChunkSize, settings.largePageSlabs, settings.codePath},
            writeOptions(budget, settings, console, Stage::writingObj),
            writeOptions(budget, settings, console, Stage::writingMtl),
            giveBackFreeHeap};
}

void reportLeftAsItWas(FileConsole& console, const std::string& failed, const OutputFile& file,
                       const std::string& other) {
    addProblemLine(console,
                   failed + ": cannot write: " + file.error + "; " + other + " left as it was too");
}

// Closes an output's temporary file once its text is written, as the OBJ's and the MTL's sinks
// both do; false after telling why it failed.
bool closeTemporary(OutputFile& file, FileConsole& console, const std::string& failed,
                    const std::string& other) {
    const bool written = closeOutput(file);
    clearProgress(console);
    if (!written) reportLeftAsItWas(console, failed, file, other);
    return written;
}

bool createTemporary(OutputFile& file, FileConsole& console, const std::string& failed,
                     const std::string& other) {
    if (createOutput(failed, file)) return true;
    clearProgress(console);
    reportLeftAsItWas(console, failed, file, other);
    return false;
}

// Neither output replaces its earlier file unless both were written, so that an OBJ never
// stands beside an MTL of another run or input.
bool commitPair(const OutputPaths& paths, OutputFile& obj, OutputFile& mtl, FileConsole& console) {
    if (!commitOutputs(obj, mtl)) {
        // The OBJ stays as it was unless its own rename went through.
        if (!obj.error.empty()) {
            reportLeftAsItWas(console, paths.obj, obj, paths.mtl);
        } else {
            addProblemLine(console, paths.mtl + ": cannot write: " + mtl.error);
        }
        return false;
    }
    addOutputLine(console, "Output of mtl file successful.\n");
    return true;
}

OutputSink objSink(const OutputPaths& paths, OutputFile& obj, FileConsole& console) {
    return {[&] {
                addOutputLine(console,
                              "Outputting obj file to " + withControlsEscaped(paths.obj) + "\n");
                return createTemporary(obj, console, paths.obj, paths.mtl);
            },
            [&obj](std::string_view text) { writeOutput(obj, text); },
            [&] { return closeTemporary(obj, console, paths.obj, paths.mtl); }};
}

OutputSink mtlSink(const OutputPaths& paths, OutputFile& obj, OutputFile& mtl,
                   FileConsole& console) {
    return {[&] {
                addOutputLine(console, "Output of obj file successful.\n Outputting mtl file.\n");
                return createTemporary(mtl, console, paths.mtl, paths.obj);
            },
            [&mtl](std::string_view text) { writeOutput(mtl, text); },
            [&] {
                return closeTemporary(mtl, console, paths.mtl, paths.obj) &&
                       commitPair(paths, obj, mtl, console);
            }};
}

bool convertOpened(const ArgumentPlan& plan, InputFile& input, const ConversionOptions& options,
                   FileConsole& console) {
    const DumpInput dump{readWithProgress(input, console),
                         [&] {
                             closeInput(input);
                             clearProgress(console);
                         },
                         [&input] { return input.error; }};
    OutputFile objFile;
    OutputFile mtlFile;
    OutputSink obj = objSink(plan.outputs, objFile, console);
    OutputSink mtl = mtlSink(plan.outputs, objFile, mtlFile, console);
    return convertDump(
        plan.inputPath, plan.outputs.mtlName, dump, obj, mtl,
        [&console](std::string_view text) { addProblemLine(console, text); }, options);
}

// Opens the input where the outputs can be named; false after telling why not.
bool openConvertible(const ArgumentPlan& plan, InputFile& input, FileConsole& console) {
    const std::string& path = plan.inputPath;
    // The OBJ names its MTL on a line of its own, which such a name would end early.
    if (plan.outputs.mtlName.find_first_of("\r\n") != std::string::npos) {
        addProblemLine(console, path +
                                    ": not converted: its obj file would have to name "
                                    "its mtl file with a line break");
        return false;
    }
    if (openInput(path, input)) return true;
    addProblemLine(console, path + ": cannot open: " + input.error);
    // Every argument is a path, but one that fails and looks like an option was most likely
    // meant as one.
    if (path.starts_with('-'))
        addProblemLine(console, "dump2obj takes no options; usage: dump2obj FILE...");
    return false;
}

}  // namespace

std::optional<bool> convertFile(const ArgumentPlan& plan, const WorkerBudget& budget,
                                const RunSettings& settings, FileConsole& console) {
    try {
        const ConversionOptions options = conversionOptions(budget, settings, console);
        InputFile input;
        return openConvertible(plan, input, console) &&
               convertOpened(plan, input, options, console);
    } catch (const std::bad_alloc&) {
        clearProgress(console);
        return std::nullopt;
    }
}

}  // namespace dump2obj
