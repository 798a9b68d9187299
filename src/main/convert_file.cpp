#include "main/convert_file.h"

#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include "conversion/convert_dump.h"
#include "conversion/names.h"
#include "platform/file_io.h"
#include "platform/platform.h"
#include "util/console.h"

namespace dump2obj {
namespace {

// The input as the conversion reads it: its reading's progress, where the console shows it, in
// bytes of the input's size; closed once read.
DumpInput dumpInput(InputFile& input, FileConsole& console) {
    ReadChunk read = [&input](char* buffer, std::size_t size) {
        return readInput(input, buffer, size);
    };
    if (console.showsProgress) {
        read = [&input, &console, total = inputSize(input).value_or(0), done = std::uint64_t{0}](
                   char* buffer, std::size_t size) mutable {
            const std::ptrdiff_t got = readInput(input, buffer, size);
            if (got > 0) done += static_cast<std::uint64_t>(got);
            showProgress(console, Stage::reading, done, total);
            return got;
        };
    }
    return {std::move(read),
            [&] {
                closeInput(input);
                clearProgress(console);
            },
            [&input] { return input.error; }};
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

void reportLeftAsItWas(FileConsole& console, const OutputFile& failed, const OutputFile& other) {
    addProblemLine(console, failed.targetPath + ": cannot write: " + failed.error + "; " +
                                other.targetPath + " left as it was too");
}

// Tells line and makes the output's temporary file, as the OBJ's and the MTL's sinks both do
// first; false after telling why it failed.
bool openTemporary(OutputFile& file, const OutputFile& other, FileConsole& console,
                   std::string_view line) {
    addOutputLine(console, line);
    if (createOutput(file)) return true;
    clearProgress(console);
    reportLeftAsItWas(console, file, other);
    return false;
}

// Closes an output's temporary file once its text is written, as the OBJ's and the MTL's sinks
// both do; false after telling why it failed.
bool closeTemporary(OutputFile& file, const OutputFile& other, FileConsole& console) {
    const bool written = closeOutput(file);
    clearProgress(console);
    if (!written) reportLeftAsItWas(console, file, other);
    return written;
}

// Neither output replaces its earlier file unless both were written, so that an OBJ never
// stands beside an MTL of another run or input.
bool commitPair(OutputFile& obj, OutputFile& mtl, FileConsole& console) {
    if (!commitOutputs(obj, mtl)) {
        // The OBJ stays as it was unless its own rename went through.
        if (!obj.error.empty()) {
            reportLeftAsItWas(console, obj, mtl);
        } else {
            addProblemLine(console, mtl.targetPath + ": cannot write: " + mtl.error);
        }
        return false;
    }
    addOutputLine(console, "Output of mtl file successful.\n");
    return true;
}

OutputSink objSink(OutputFile& obj, const OutputFile& mtl, FileConsole& console) {
    return {[&] {
                return openTemporary(
                    obj, mtl, console,
                    "Outputting obj file to " + withControlsEscaped(obj.targetPath) + "\n");
            },
            [&obj](std::string_view text) { writeOutput(obj, text); },
            [&] { return closeTemporary(obj, mtl, console); }};
}

OutputSink mtlSink(OutputFile& obj, OutputFile& mtl, FileConsole& console) {
    return {[&] {
                return openTemporary(mtl, obj, console,
                                     "Output of obj file successful.\n Outputting mtl file.\n");
            },
            [&mtl](std::string_view text) { writeOutput(mtl, text); },
            [&] { return closeTemporary(mtl, obj, console) && commitPair(obj, mtl, console); }};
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
        if (!openConvertible(plan, input, console)) return false;
        // Each output knows its target from here on, for its temporary file and its messages.
        OutputFile objFile(plan.outputs.obj);
        OutputFile mtlFile(plan.outputs.mtl);
        return convertDump(
            plan.inputPath, plan.outputs.mtlName, dumpInput(input, console),
            objSink(objFile, mtlFile, console), mtlSink(objFile, mtlFile, console),
            [&console](std::string_view text) { addProblemLine(console, text); }, options);
    } catch (const std::bad_alloc&) {
        clearProgress(console);
        return std::nullopt;
    }
}

}  // namespace dump2obj
