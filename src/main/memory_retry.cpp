#include "main/memory_retry.h"

#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/platform.h"
#include "util/worker_thread.h"

namespace dump2obj {
namespace {

constexpr std::size_t toldLinesCapacity = 8;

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
TellLine skippingRepeats(ToldLines& told, const TellLine& tell) {
    return [&told, &tell](ConsoleStream stream, std::string_view text) {
        if (stream != ConsoleStream::progress && !told.diverged) {
            const bool same = told.repeated < told.lines.size() &&
                              told.lines[told.repeated].stream == stream &&
                              toldText(told, told.repeated) == text;
            if (same) {
                ++told.repeated;
                return;
            }
            told.diverged = true;
        }
        tell(stream, text);
    };
}

// A conversion on several workers, on a thread of its own: the allocator keeps a few freed
// blocks for each thread until it ends, and those left anywhere in the heap would keep its end
// from going back to the system for the second try. On this thread where no other can start.
std::optional<bool> convertOnItsOwnThread(const ArgumentPlan& plan, const ConvertOptions& options,
                                          const TellLine& tell) {
    std::optional<bool> clean;
    try {
        WorkerThread firstTry = startWorkerThread(
            [&] { clean = convertFile(plan.inputPath, plan.outputs, options, tell); });
        joinWorkerThread(firstTry);
    } catch (const std::system_error&) {
        clean = convertFile(plan.inputPath, plan.outputs, options, tell);
    }
    return clean;
}

ConvertOptions withBudget(const ConvertOptions& options, const WorkerBudget& budget) {
    ConvertOptions budgeted = options;
    budgeted.read.workers = budget.readers;
    budgeted.write.workers = budget.writers;
    budgeted.read.chunkSize = budget.readChunkSize;
    return budgeted;
}

}  // namespace

ToldLines reservedToldLines(const std::string& inputPath) {
    ToldLines told;
    told.text.reserve(4 * inputPath.size() + 512);
    told.lines.reserve(toldLinesCapacity);
    return told;
}

std::optional<bool> convertOnBudget(const ArgumentPlan& plan, const ConvertOptions& options,
                                    ToldLines& told, const TellLine& tell) {
    const ConvertOptions budgeted = withBudget(options, plan.budget);
    if (plan.budget.readers > 1 || plan.budget.writers > 1)
        return convertOnItsOwnThread(plan, budgeted, recording(told, tell));
    return convertFile(plan.inputPath, plan.outputs, budgeted, recording(told, tell));
}

bool convertAgainOnOneCpu(const ArgumentPlan& plan, const ConvertOptions& options, ToldLines& told,
                          const TellLine& tell) {
    giveBackFreeHeap();
    const std::optional<bool> clean =
        convertFile(plan.inputPath, plan.outputs, withBudget(options, WorkerBudget{}),
                    skippingRepeats(told, tell));
    if (!clean) tell(ConsoleStream::error, plan.inputPath + ": out of memory");
    return clean.value_or(false);
}

bool convertWithRetry(const ArgumentPlan& plan, const ConvertOptions& options,
                      const TellLine& tell) {
    ToldLines told = reservedToldLines(plan.inputPath);
    if (const std::optional<bool> clean = convertOnBudget(plan, options, told, tell)) return *clean;
    return convertAgainOnOneCpu(plan, options, told, tell);
}

}  // namespace dump2obj
