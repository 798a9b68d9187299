#include "main/run.h"

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

#include "dump/dump_reader.h"
#include "main/argument_plan.h"
#include "main/convert.h"
#include "main/folder_arguments.h"
#include "main/ordered_console.h"
#include "main/platform.h"
#include "main/signals.h"
#include "util/console.h"

namespace dump2obj {
namespace {

// The reader works on several chunks of an input at once only from chunksWorthWorkers of them
// on, so a smaller file gains nothing from more CPUs: several such files convert side by side,
// each on one CPU, while a larger one gets every CPU to itself.
constexpr std::uint64_t largeInputBytes = std::uint64_t{chunksWorthWorkers} * defaultReadChunkSize;
// The small files in flight hold no more input together than a large file's pieces would.
constexpr std::uint64_t smallInputBytesInFlight = std::uint64_t{32} << 20;
// A file in flight has at most one temporary file at a time; two records each leave room.
constexpr unsigned maxFilesInFlight = temporaryRecordCount / 2;
static_assert(2 * maxFilesInFlight <= temporaryRecordCount);

struct InFlight {
    ArgumentPlan plan;
    std::size_t file;  // its number in the console's order
    // A plain thread, whose stack the C library keeps for the next file's: a stack mapped and
    // unmapped for each of many small files costs every CPU of the process a fifth more time.
    std::thread thread;
    bool done = false;
};

struct RunState {
    ConvertOptions aloneOptions;  // every CPU for one file
    ConvertOptions sideBySideOptions;
    unsigned maxInFlight;
    OrderedConsole console;
    std::mutex lock;  // for what follows
    std::condition_variable fileDone;
    std::list<InFlight> inFlight;
    std::uint64_t inputBytesInFlight = 0;
    bool allClean = true;
};

// The progress line shows for the file at the head of the order alone, which stays there
// until it is done: never two at once, never one held back.
bool convertInOrder(RunState& run, const std::string& path, std::size_t file,
                    ConvertOptions options) {
    options.showProgress = options.showProgress && isHead(run.console, file);
    const bool clean =
        convertFile(path, options, [&run, file](ConsoleStream stream, std::string_view text) {
            tellLine(run.console, file, stream, text);
        });
    finishFile(run.console, file);
    return clean;
}

void convertInFlight(RunState& run, InFlight& entry) {
    const bool clean = convertInOrder(run, entry.plan.inputPath, entry.file, run.sideBySideOptions);
    const std::lock_guard held(run.lock);
    if (!clean) run.allClean = false;
    entry.done = true;
    run.fileDone.notify_all();
}

// Waits, with run.lock held, until ready() holds, joining the files done meanwhile.
template <class Ready>
void waitUntil(RunState& run, std::unique_lock<std::mutex>& held, Ready ready) {
    for (;;) {
        for (auto entry = run.inFlight.begin(); entry != run.inFlight.end();) {
            if (!entry->done) {
                ++entry;
                continue;
            }
            if (entry->thread.joinable()) entry->thread.join();
            run.inputBytesInFlight -= entry->plan.inputBytes;
            entry = run.inFlight.erase(entry);
        }
        if (ready()) return;
        run.fileDone.wait(held);
    }
}

// A small file starts once a worker and room for its input are free, and no file in flight
// reads or replaces any of its files (which must change in the order given).
bool canStart(const RunState& run, const ArgumentPlan& plan) {
    if (run.inFlight.size() >= run.maxInFlight) return false;
    if (!run.inFlight.empty() && run.inputBytesInFlight + plan.inputBytes > smallInputBytesInFlight)
        return false;
    return std::none_of(run.inFlight.begin(), run.inFlight.end(),
                        [&plan](const InFlight& entry) { return touchesFileOf(plan, entry.plan); });
}

void startInFlight(RunState& run, std::unique_lock<std::mutex>& held, ArgumentPlan plan,
                   std::size_t file) {
    waitUntil(run, held, [&] { return canStart(run, plan); });
    run.inputBytesInFlight += plan.inputBytes;
    InFlight& entry = run.inFlight.emplace_back(InFlight{std::move(plan), file, {}, false});
    held.unlock();
    try {
        entry.thread = std::thread(convertInFlight, std::ref(run), std::ref(entry));
    } catch (const std::system_error&) {
        convertInFlight(run, entry);  // no thread to spare: this one converts it
    }
    held.lock();
}

void convertAlone(RunState& run, std::unique_lock<std::mutex>& held, const ArgumentPlan& plan,
                  std::size_t file) {
    waitUntil(run, held, [&] { return run.inFlight.empty(); });
    held.unlock();
    const bool clean = convertInOrder(run, plan.inputPath, file, run.aloneOptions);
    held.lock();
    if (!clean) run.allClean = false;
}

// What stands in place of an argument that gives nothing to convert (a folder without dumps).
void tellInPlace(RunState& run, const Argument& argument) {
    const std::size_t file = openFile(run.console);
    tellLine(run.console, file, ConsoleStream::error, argument.path + ": " + argument.problem);
    finishFile(run.console, file);
    run.allClean = false;
}

}  // namespace

void setUpProcess() {
    openMissingStandardStreams();
    fitAllocatorToAddressSpaceLimit();
    handleSignals();
}

int run(const std::vector<std::string>& inputPaths) {
    if (inputPaths.empty()) {
        say("Drag and drop a file to execute the utility.");
        return 1;
    }
    const unsigned cpus = allowedCpuCount();
    RunState run;
    run.aloneOptions.read.workers = cpus;
    run.aloneOptions.write.workers = cpus;
    run.aloneOptions.read.largePageSlabs = largePageSlabs();
    run.aloneOptions.write.lineEnd = textLineEnd;
    run.aloneOptions.showProgress = standardErrorIsTerminal();
    if (run.aloneOptions.showProgress) run.aloneOptions.terminalColumns = standardErrorColumns();
    run.sideBySideOptions = run.aloneOptions;
    run.sideBySideOptions.read.workers = 1;
    run.sideBySideOptions.write.workers = 1;
    run.maxInFlight = std::min(cpus, maxFilesInFlight);
    assert(run.maxInFlight >= 1 && 2 * run.maxInFlight <= temporaryRecordCount);
    run.console.show = tellNow;

    std::unique_lock held(run.lock);
    for (const Argument& argument : expandFolderArguments(inputPaths)) {
        if (!argument.problem.empty()) {
            tellInPlace(run, argument);
            continue;
        }
        ArgumentPlan plan = planArgument(argument.path, {largeInputBytes});
        const std::size_t file = openFile(run.console);
        if (plan.alone) {
            convertAlone(run, held, plan, file);
        } else {
            startInFlight(run, held, std::move(plan), file);
        }
    }
    waitUntil(run, held, [&] { return run.inFlight.empty(); });
    return run.allClean && !standardOutputLost() ? 0 : 2;
}

}  // namespace dump2obj
