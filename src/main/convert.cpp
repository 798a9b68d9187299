#include "main/convert.h"

#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "dump/dump_reader.h"
#include "dump/mesh_assembly.h"
#include "util/console.h"
#include "util/worker_thread.h"
#include "main/file_io.h"
#include "main/ordered_console.h"
#include "main/platform.h"
#include "main/progress_line.h"
#include "model/mesh.h"
#include "wavefront/obj_writer.h"

namespace dump2obj {
namespace {

// A file whose entries take this much leaves enough in the heap to give back.
constexpr std::size_t entriesWorthGivingBack = (std::size_t{2} << 20) / sizeof(PackedEntry);

// The progress line of the file being converted; shown only where options.showProgress says.
struct FileProgress {
    bool onTerminal;
    ProgressLine line;
};

// The file's console lines, and its progress line, which lines on either stream clear first.
struct FileConsole {
    const TellLine& tell;
    FileProgress progress;
};

void showProgress(FileConsole& console, std::string_view stage, std::uint64_t done,
                  std::uint64_t total) {
    const std::string update =
        progressUpdate(console.progress.line, stage, done, total, ProgressClock::now());
    if (!update.empty()) console.tell(ConsoleStream::progress, update);
}

// Before anything else is told, on either stream, since both may go to the one terminal.
void clearProgress(FileConsole& console) {
    const std::string clear = progressClear(console.progress.line);
    if (!clear.empty()) console.tell(ConsoleStream::progress, clear);
}

void say(FileConsole& console, std::string_view text) {
    console.tell(ConsoleStream::output, text);
}

void complain(FileConsole& console, std::string_view text) {
    console.tell(ConsoleStream::error, text);
}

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
        complain(console, path + ": cannot open: " + input.error);
        // Every argument is a path, but one that fails and looks like an option was most
        // likely meant as one.
        if (path.starts_with('-'))
            complain(console, "dump2obj takes no options; usage: dump2obj FILE...");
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
        complain(console, path + ": cannot read: " + input.error);
        return false;
    }
    if (result.syntaxError) complain(console, syntaxMessage(path, *result.syntaxError));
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
    if (!written) complain(console, path + ": cannot write: " + file.error);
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

bool convert(const std::string& inputPath, const ConvertOptions& options, FileConsole& console) {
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
    OutputPaths paths = outputPathsFor(inputPath);

    say(console, "Outputting obj file to " + paths.obj + "\n");
    const WriteOptions objOptions = writeOptions(options.write, console, "writing the obj file");
    bool objWritten = writeFile(paths.obj, console, [&](const TextSink& sink) {
        writeObjFile(sink, paths.mtlName, meshes, objOptions);
    });
    say(console, objWritten ? "Output of obj file successful.\n Outputting mtl file.\n"
                            : " Outputting mtl file.\n");
    const WriteOptions mtlOptions = writeOptions(options.write, console, "writing the mtl file");
    bool mtlWritten = writeFile(
        paths.mtl, console, [&](const TextSink& sink) { writeMtlFile(sink, meshes, mtlOptions); });
    if (mtlWritten) say(console, "Output of mtl file successful.\n");
    return clean && objWritten && mtlWritten;
}

}  // namespace

OutputPaths outputPathsFor(std::string_view inputPath) {
    const std::size_t nameStart = fileNameStart(inputPath);
    std::string stem(inputPath.substr(0, nameStart));
    std::string name = dotsToUnderscores(inputPath.substr(nameStart));
    return {stem + name + ".obj", stem + name + ".mtl", name + ".mtl"};
}

namespace {

// Converts once: whether it ran clean, or none when it ran out of memory.
std::optional<bool> tryConvert(const std::string& inputPath, const ConvertOptions& options,
                               const TellLine& tell) {
    FileConsole console{tell, {options.showProgress, {}}};
    console.progress.line.name = inputPath;
    console.progress.line.start = ProgressClock::now();
    console.progress.line.columns = options.terminalColumns;
    try {
        return convert(inputPath, options, console);
    } catch (const std::bad_alloc&) {
        clearProgress(console);
        return std::nullopt;
    }
}

// A conversion that ran out of memory, told as such.
bool convertOrTellOutOfMemory(const std::string& inputPath, const ConvertOptions& options,
                              const TellLine& tell) {
    const std::optional<bool> clean = tryConvert(inputPath, options, tell);
    if (!clean) tell(ConsoleStream::error, inputPath + ": out of memory");
    return clean.value_or(false);
}

// The lines a try that ran out of memory has told already, which a later try tells again.
// They are kept in room made before the try, so that the try leaves no block of its own in the
// heap: a few lines, each at most a path or two long.
struct ToldLine {
    ConsoleStream stream;
    std::size_t end;  // in the text
};

struct ToldLines {
    std::string text;  // the lines one after another
    std::vector<ToldLine> lines;
    std::size_t retold = 0;  // how many of them the later try has told again so far
    bool diverged = false;   // the later try has told a line of its own
};

constexpr std::size_t toldLinesRoom = 8;

ToldLines roomForToldLines(const std::string& inputPath) {
    ToldLines told;
    told.text.reserve(4 * inputPath.size() + 512);
    told.lines.reserve(toldLinesRoom);
    return told;
}

// Tells each line, keeping those for the console streams in told.
TellLine recording(ToldLines& told, const TellLine& tell) {
    return [&told, &tell](ConsoleStream stream, std::string_view text) {
        if (stream != ConsoleStream::progress) {
            told.text += text;
            told.lines.push_back({stream, told.text.size()});
        }
        tell(stream, text);
    };
}

std::string_view toldText(const ToldLines& told, std::size_t line) {
    const std::size_t start = line == 0 ? 0 : told.lines[line - 1].end;
    return std::string_view(told.text).substr(start, told.lines[line].end - start);
}

// Tells the lines of a later try but those that repeat, in order, what told holds: those were
// shown already. From the first line that differs on, every line is told.
TellLine retelling(ToldLines& told, const TellLine& tell) {
    return [&told, &tell](ConsoleStream stream, std::string_view text) {
        if (stream != ConsoleStream::progress && !told.diverged) {
            const bool same = told.retold < told.lines.size() &&
                              told.lines[told.retold].stream == stream &&
                              toldText(told, told.retold) == text;
            if (same) {
                ++told.retold;
                return;
            }
            told.diverged = true;
        }
        tell(stream, text);
    };
}

// The first try of a conversion on several workers, on a thread of its own: the allocator
// keeps a few freed blocks for each thread until it ends, and those left anywhere in the heap
// would keep its end from going back to the system for the second try. On this thread where
// no other can start.
std::optional<bool> tryOnItsOwnThread(const std::string& inputPath, const ConvertOptions& options,
                                      const TellLine& tell) {
    std::optional<bool> clean;
    try {
        WorkerThread firstTry =
            startWorkerThread([&] { clean = tryConvert(inputPath, options, tell); });
        joinWorkerThread(firstTry);
    } catch (const std::system_error&) {
        clean = tryConvert(inputPath, options, tell);
    }
    return clean;
}

}  // namespace

bool convertFile(const std::string& inputPath, const ConvertOptions& options,
                 const TellLine& tell) {
    if (options.read.workers <= 1 && options.write.workers <= 1)
        return convertOrTellOutOfMemory(inputPath, options, tell);
    // Every worker holds memory of its own (its chunk, its allocator's reserve), so where
    // they run out together, one alone may still convert the file, as a one-CPU run would.
    ToldLines told = roomForToldLines(inputPath);
    if (const std::optional<bool> clean =
            tryOnItsOwnThread(inputPath, options, recording(told, tell)))
        return *clean;
    giveBackFreeHeap();
    ConvertOptions oneWorker = options;
    oneWorker.read.workers = 1;
    oneWorker.write.workers = 1;
    return convertOrTellOutOfMemory(inputPath, oneWorker, retelling(told, tell));
}

}  // namespace dump2obj
