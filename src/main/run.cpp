#include "main/run.h"

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <system_error>

#include "dump/dump_reader.h"
#include "main/argument_plan.h"
#include "main/convert.h"
#include "main/folder_arguments.h"
#include "main/memory_retry.h"
#include "main/ordered_console.h"
#include "main/problem_summary.h"
#include "platform/platform.h"
#include "platform/signals.h"
#include "util/console.h"
#include "util/worker_thread.h"

namespace dump2obj {
namespace {

// The reader works on several chunks of an input at once only from chunksWorthWorkers of them
// on, so a smaller file gains nothing from more CPUs: several such files convert side by side,
// each on one CPU, while a larger one gets every CPU to itself.
constexpr std::uint64_t largeInputBytes = std::uint64_t{chunksWorthWorkers} * defaultReadChunkSize;
// The small files in flight hold no more input together than a large file's pieces would.
constexpr std::uint64_t smallInputBytesInFlight = std::uint64_t{32} << 20;
// A file in flight has its two temporary files at the most; two records each leave space.
constexpr unsigned maxFilesInFlight = temporaryRecordCount / 2;
static_assert(2 * maxFilesInFlight <= temporaryRecordCount);
// A file in flight holds one descriptor at a time: its input, then each temporary file, then
// the commit's lock; its thread may need two more meanwhile for what the libraries open of
// their own (a sanitizer's check of an object's memory opens a pipe, and reports a fault where
// it cannot). So that files side by side never fail for want of descriptors where one at a
// time would not, no more are in flight than the spare descriptors cover.
constexpr unsigned descriptorsPerFile = 3;

unsigned filesInFlightForDescriptors() {
    const unsigned spare = spareDescriptors(maxFilesInFlight * descriptorsPerFile);
    return std::max(spare / descriptorsPerFile, 1U);
}

struct InFlight {
    ArgumentPlan plan;
    std::size_t file;  // its number in the console's order
    ToldLines told;    // by its first try
    // Its stack goes back to the system at the join where the address space is limited, so that
    // a file that goes again alone has the space a one-CPU run has.
    WorkerThread thread;
    bool done = false;
    bool shortOfMemory = false;  // its first try ran out: it goes again once alone
};

struct RunState {
    ConvertOptions options;  // all but the workers, which each file's plan budgets
    unsigned cpus = 1;
    unsigned maxInFlight = 1;
    bool repeatProblems = false;  // at the end, where they would have scrolled away
    ProblemSummary problems;      // noted as they show, under the console's lock
    OrderedConsole console;
    std::mutex lock;  // for what follows
    std::condition_variable fileDone;
    std::list<InFlight> inFlight;
    std::uint64_t inputBytesInFlight = 0;
    unsigned shortOfMemory = 0;  // files in flight to go again
    bool allClean = true;
};

// The options of file's conversion: the progress line shows for the file at the head of the
// order alone, which stays there until it is done, so never two at once, never one held back.
ConvertOptions optionsFor(RunState& run, std::size_t file) {
    ConvertOptions options = run.options;
    options.showProgress = options.showProgress && isHead(run.console, file);
    return options;
}

TellLine tellInOrder(RunState& run, std::size_t file) {
    return [&run, file](ConsoleStream stream, std::string_view text) {
        writeInOrder(run.console, file, stream, text);
    };
}

void convertInFlight(RunState& run, InFlight& entry) {
    const std::optional<bool> clean = convertOnBudget(entry.plan, optionsFor(run, entry.file),
                                                      entry.told, tellInOrder(run, entry.file));
    if (clean) finishFile(run.console, entry.file);
    const std::lock_guard held(run.lock);
    if (!clean.value_or(true)) run.allClean = false;
    entry.shortOfMemory = !clean;
    run.shortOfMemory += entry.shortOfMemory;
    entry.done = true;
    run.fileDone.notify_all();
}

// Converts again, on this thread, the first file in flight that ran short of memory, where
// every other one is done and joined: as a one-CPU run converts it. run.lock held.
void convertAgainAlone(RunState& run, std::unique_lock<std::mutex>& held) {
    const auto first =
        std::min_element(run.inFlight.begin(), run.inFlight.end(),
                         [](const InFlight& a, const InFlight& b) { return a.file < b.file; });
    InFlight& entry = *first;
    held.unlock();
    const bool clean = convertAgainOnOneCpu(entry.plan, optionsFor(run, entry.file), entry.told,
                                            tellInOrder(run, entry.file));
    finishFile(run.console, entry.file);
    held.lock();
    if (!clean) run.allClean = false;
    --run.shortOfMemory;
    run.inputBytesInFlight -= entry.plan.inputBytes;
    run.inFlight.erase(first);
}

// Waits, with run.lock held, until ready() holds, joining the files done meanwhile and
// converting again those that ran short of memory, once they are all that is left.
template <class Ready>
void waitUntil(RunState& run, std::unique_lock<std::mutex>& held, Ready ready) {
    for (;;) {
        for (auto entry = run.inFlight.begin(); entry != run.inFlight.end();) {
            if (entry->done && joinable(entry->thread)) joinWorkerThread(entry->thread);
            if (!entry->done || entry->shortOfMemory) {
                ++entry;
                continue;
            }
            run.inputBytesInFlight -= entry->plan.inputBytes;
            entry = run.inFlight.erase(entry);
        }
        if (run.shortOfMemory > 0 && run.shortOfMemory == run.inFlight.size()) {
            convertAgainAlone(run, held);
            continue;
        }
        if (ready()) return;
        run.fileDone.wait(held);
    }
}

// A small file starts once a worker and space for its input are free, no file waits to go again
// alone, and no file in flight reads or replaces any of its files (which must change in the
// order given).
bool canStart(const RunState& run, const ArgumentPlan& plan) {
    if (run.inFlight.size() >= run.maxInFlight || run.shortOfMemory > 0) return false;
    if (!run.inFlight.empty() && run.inputBytesInFlight + plan.inputBytes > smallInputBytesInFlight)
        return false;
    return std::none_of(run.inFlight.begin(), run.inFlight.end(),
                        [&plan](const InFlight& entry) { return touchesFileOf(plan, entry.plan); });
}

void startInFlight(RunState& run, std::unique_lock<std::mutex>& held, ArgumentPlan plan,
                   std::size_t file) {
    waitUntil(run, held, [&] { return canStart(run, plan); });
    run.inputBytesInFlight += plan.inputBytes;
    ToldLines told = reservedToldLines(plan.inputPath);
    InFlight& entry = run.inFlight.emplace_back(
        InFlight{std::move(plan), file, std::move(told), {}, false, false});
    held.unlock();
    try {
        entry.thread = startWorkerThread([&run, &entry] { convertInFlight(run, entry); });
    } catch (const std::system_error&) {
        convertInFlight(run, entry);  // no thread to spare: this one converts it
    }
    held.lock();
}

// A file converted with nothing beside it, on the CPUs its budget gives it.
void convertAlone(RunState& run, std::unique_lock<std::mutex>& held, const ArgumentPlan& plan,
                  std::size_t file) {
    waitUntil(run, held, [&] { return run.inFlight.empty(); });
    held.unlock();
    const bool clean = convertWithRetry(plan, optionsFor(run, file), tellInOrder(run, file));
    finishFile(run.console, file);
    held.lock();
    if (!clean) run.allClean = false;
}

// What stands in place of an argument that gives nothing to convert (a folder without dumps).
void writeArgumentProblem(RunState& run, const Argument& argument) {
    const std::size_t file = openFile(run.console);
    writeInOrder(run.console, file, ConsoleStream::error, argument.path + ": " + argument.problem);
    finishFile(run.console, file);
    run.allClean = false;
}

// Shows a line of the console's head, noting it where it tells a problem.
void showLine(RunState& run, ConsoleStream stream, std::string_view text) {
    writeConsoleLine(stream, text);
    if (stream == ConsoleStream::error) noteProblem(run.problems, run.console.head, text);
}

}  // namespace

void setUpProcess() {
    openMissingStandardStreams();
    fitAllocatorToAddressSpaceLimit();
    handleSignals();
}

int run(const std::vector<std::string>& inputPaths) {
    if (inputPaths.empty()) {
        writeStandardOutput("Drag and drop a file to execute the utility.");
        return 1;
    }
    RunState run;
    run.cpus = allowedCpuCount();
    // Decided once for every file: the build of the hot loops this processor runs, where a
    // large store's memory comes from, the line end, and whether progress shows.
    run.options.read.codePath = processorCodePath();
    run.options.write.codePath = run.options.read.codePath;
    run.options.read.largePageSlabs = largePageSlabs();
    run.options.write.lineEnd = textLineEnd;
    run.options.showProgress = standardErrorIsTerminal();
    run.repeatProblems = run.options.showProgress;
    if (run.options.showProgress) run.options.terminalColumns = standardErrorColumns();
    run.maxInFlight = std::min({run.cpus, maxFilesInFlight, filesInFlightForDescriptors()});
    assert(run.maxInFlight >= 1 && 2 * run.maxInFlight <= temporaryRecordCount);
    run.console.show = [&run](ConsoleStream stream, std::string_view text) {
        showLine(run, stream, text);
    };

    std::unique_lock held(run.lock);
    for (const Argument& argument : expandFolderArguments(inputPaths)) {
        if (!argument.problem.empty()) {
            writeArgumentProblem(run, argument);
            continue;
        }
        ArgumentPlan plan = planArgument(argument.path, {largeInputBytes, run.cpus});
        const std::size_t file = openFile(run.console);
        if (plan.alone) {
            convertAlone(run, held, plan, file);
        } else {
            startInFlight(run, held, std::move(plan), file);
        }
    }
    waitUntil(run, held, [&] { return run.inFlight.empty(); });
    // Every file is shown whole by now, so the head's number is how many there were.
    if (run.repeatProblems) {
        for (const std::string& line : summaryLines(run.problems, run.console.head))
            writeDiagnostic(line);
    }
    return run.allClean && !standardOutputLost() ? 0 : 2;
}

}  // namespace dump2obj
