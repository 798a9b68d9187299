#include "main/run.h"

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include "dump/dump_reader.h"
#include "main/argument_plan.h"
#include "main/convert_file.h"
#include "main/file_console.h"
#include "main/folder_arguments.h"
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

// A small file's conversion maps a few MiB beside what the process maps of its own: a dump of
// 2 MB with a new name in every block, the costliest, about 4 MiB. Under a limit on the address
// space, no more files are in flight than the space left covers at four times that, so that
// files side by side never run out where one at a time would not: a file that ran out beside
// others would go again with less space than on one CPU, as the allocator's caches and the
// other files' records then lie above the memory it gave back.
constexpr std::uint64_t addressSpacePerFile = std::uint64_t{16} << 20;

unsigned filesInFlightForAddressSpace() {
    const std::uint64_t spare = spareAddressSpace(maxFilesInFlight * addressSpacePerFile);
    return std::max(static_cast<unsigned>(spare / addressSpacePerFile), 1U);
}

struct FileInFlight {
    ArgumentPlan plan;
    std::size_t file;  // its number in the console's order
    FirstTryLines firstTryLines;
    // Its stack goes back to the system at the join where the address space is limited, so that
    // a file that goes again on its own has the space a one-CPU run has.
    WorkerThread thread;
    bool done = false;
    bool shortOfMemory = false;  // its first try ran out: it goes again once on its own
};

struct RunState {
    RunSettings settings;
    unsigned cpus = 1;
    unsigned maxInFlight = 1;
    bool repeatProblems = false;  // at the end, where they would have scrolled away
    ProblemSummary problems;      // noted as they show, under the console's lock
    OrderedConsole console;
    std::mutex lock;  // for what follows
    std::condition_variable fileDone;
    std::list<FileInFlight> inFlight;
    std::uint64_t inputBytesInFlight = 0;
    unsigned shortOfMemory = 0;  // files in flight to go again
    bool allClean = true;
};

template <class T>
bool shareAny(const std::vector<T>& a, const std::vector<T>& b) {
    return std::any_of(a.begin(), a.end(),
                       [&b](const T& x) { return std::find(b.begin(), b.end(), x) != b.end(); });
}

// Whether two files read or replace a file in common, so that the later must wait; one
// converted on its own waits for every other, and every other for it.
bool touchesFileOf(const ArgumentPlan& later, const ArgumentPlan& earlier) {
    return earlier.onItsOwn || later.onItsOwn ||
           shareAny(later.touched.resolvedPaths, earlier.touched.resolvedPaths) ||
           shareAny(later.touched.identities, earlier.touched.identities);
}

// A file starts once a worker and space for its input are free, no file waits to go again on
// its own, and no file in flight reads or replaces any of its files (which must change in the
// order given).
bool canStart(const RunState& run, const ArgumentPlan& plan) {
    if (run.inFlight.size() >= run.maxInFlight || run.shortOfMemory > 0) return false;
    if (!run.inFlight.empty() && run.inputBytesInFlight + plan.inputBytes > smallInputBytesInFlight)
        return false;
    return std::none_of(
        run.inFlight.begin(), run.inFlight.end(),
        [&plan](const FileInFlight& entry) { return touchesFileOf(plan, entry.plan); });
}

// One try at a file's conversion on budget's workers: whether it ran clean, none where it ran
// out of memory. The progress line shows for the file at the head of the order alone, which
// stays there until it is done, so never two at once, never one held back.
std::optional<bool> tryConverting(RunState& run, FileInFlight& entry, const WorkerBudget& budget,
                                  bool secondTry) {
    FileConsole console{
        run.console,
        entry.file,
        entry.firstTryLines,
        secondTry,
        run.settings.showProgress && isHead(run.console, entry.file),
        {entry.plan.inputPath, ProgressClock::now(), run.settings.terminalColumns, {}, {}}};
    return convertFile(entry.plan, budget, run.settings, console);
}

// The first try, on the plan's budget. One on several workers runs on a thread of its own: the
// allocator keeps a few freed blocks for each thread until it ends, and those left anywhere in
// the heap would keep its end from going back to the system for a second try. On this thread
// where no other can start.
std::optional<bool> firstTry(RunState& run, FileInFlight& entry) {
    std::optional<bool> clean;
    const auto convert = [&] { clean = tryConverting(run, entry, entry.plan.budget, false); };
    if (entry.plan.budget.readers == 1 && entry.plan.budget.writers == 1) {
        convert();
        return clean;
    }
    try {
        WorkerThread thread = startWorkerThread(convert);
        joinWorkerThread(thread);
    } catch (const std::system_error&) {
        convert();
    }
    return clean;
}

// A conversion that runs out of memory is tried again on one CPU with nothing beside it, so
// that a file converts wherever a one-CPU run of the same command would convert it: every
// worker, and every file beside it, holds memory of its own (its chunk, its allocator's
// reserve), so where they run out together, one on its own may still convert the file. Its
// lines but those that repeat the first try's show; "PATH: out of memory" where it runs out
// too. false when a problem was told.
bool secondTry(RunState& run, FileInFlight& entry) {
    giveBackFreeHeap();
    const std::optional<bool> clean = tryConverting(run, entry, WorkerBudget{}, true);
    if (!clean) {
        writeInOrder(run.console, entry.file, ConsoleStream::error,
                     entry.plan.inputPath + ": out of memory");
    }
    return clean.value_or(false);
}

// A file's first try, on its own thread where it converts beside others.
void runFirstTry(RunState& run, FileInFlight& entry) {
    const std::optional<bool> clean = firstTry(run, entry);
    if (clean) finishFile(run.console, entry.file);
    const std::lock_guard held(run.lock);
    if (!clean.value_or(true)) run.allClean = false;
    entry.shortOfMemory = !clean;
    run.shortOfMemory += entry.shortOfMemory;
    entry.done = true;
    run.fileDone.notify_all();
}

// The second try, on this thread, of the first file in flight that ran short of memory, where
// every other one is done and joined: as a one-CPU run converts it. run.lock held.
void runSecondTry(RunState& run, std::unique_lock<std::mutex>& held) {
    const auto first = std::min_element(
        run.inFlight.begin(), run.inFlight.end(),
        [](const FileInFlight& a, const FileInFlight& b) { return a.file < b.file; });
    FileInFlight& entry = *first;
    held.unlock();
    const bool clean = secondTry(run, entry);
    finishFile(run.console, entry.file);
    held.lock();
    if (!clean) run.allClean = false;
    --run.shortOfMemory;
    run.inputBytesInFlight -= entry.plan.inputBytes;
    run.inFlight.erase(first);
}

// Waits, with run.lock held, until ready() holds, joining the files done meanwhile and
// trying again those that ran short of memory, once they are all that is left.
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
            runSecondTry(run, held);
            continue;
        }
        if (ready()) return;
        run.fileDone.wait(held);
    }
}

// Starts a file's conversion once it can start. One converted on its own converts on this
// thread, which then waits until it is done (and tried again where it ran out of memory); one
// beside others on a thread of its own. run.lock held.
void startFile(RunState& run, std::unique_lock<std::mutex>& held, ArgumentPlan plan,
               std::size_t file) {
    waitUntil(run, held, [&] { return canStart(run, plan); });
    run.inputBytesInFlight += plan.inputBytes;
    const bool onItsOwn = plan.onItsOwn;
    FirstTryLines firstTryLines(plan.inputPath.size());
    FileInFlight& entry = run.inFlight.emplace_back(
        FileInFlight{std::move(plan), file, std::move(firstTryLines), {}, false, false});
    held.unlock();
    if (onItsOwn) {
        runFirstTry(run, entry);
    } else {
        try {
            entry.thread = startWorkerThread([&run, &entry] { runFirstTry(run, entry); });
        } catch (const std::system_error&) {
            runFirstTry(run, entry);  // no thread to spare: this one converts it
        }
    }
    held.lock();
    if (onItsOwn) waitUntil(run, held, [&] { return run.inFlight.empty(); });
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
    run.settings.codePath = processorCodePath();
    run.settings.largePageSlabs = largePageSlabs();
    run.settings.lineEnd = textLineEnd;
    run.settings.showProgress = standardErrorIsTerminal();
    run.repeatProblems = run.settings.showProgress;
    if (run.settings.showProgress) run.settings.terminalColumns = standardErrorColumns();
    run.maxInFlight = std::min({run.cpus, maxFilesInFlight, filesInFlightForDescriptors(),
                                filesInFlightForAddressSpace()});
    assert(run.maxInFlight >= 1 && 2 * run.maxInFlight <= temporaryRecordCount);
    run.console.show = [&run](ConsoleStream stream, std::string_view text) {
        showLine(run, stream, text);
    };

    std::vector<Argument> arguments;
    try {
        arguments = expandFolderArguments(inputPaths);
    } catch (const std::bad_alloc&) {
        writeDiagnostic("out of memory");
        return 2;
    }
    std::unique_lock held(run.lock);
    for (const Argument& argument : arguments) {
        if (!argument.problem.empty()) {
            writeArgumentProblem(run, argument);
            continue;
        }
        ArgumentPlan plan = planArgument(argument.path, {largeInputBytes, run.cpus});
        startFile(run, held, std::move(plan), openFile(run.console));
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
