#pragma once
// A conversion that runs out of memory is tried again on one CPU with nothing beside it: a file
// converts wherever a one-CPU run of the same command would convert it. Every worker, and every
// file beside it, holds memory of its own (its chunk, its allocator's reserve), so where they
// run out together, one alone may still convert the file.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "main/argument_plan.h"
#include "main/convert.h"

namespace dump2obj {

// The lines a try that ran out of memory has told already, which the second try does not tell
// again. They are kept in space made before the first try, so that the try leaves no block of
// its own in the heap: a few lines, each at most a path or two long.
struct ToldLine {
    ConsoleStream stream;
    std::size_t end;  // in the text
};

struct ToldLines {
    std::string text;  // the lines one after another
    std::vector<ToldLine> lines;
    std::size_t repeated = 0;  // how many of them the second try has repeated so far
    bool diverged = false;     // the second try has told a line of its own
};

ToldLines reservedToldLines(const std::string& inputPath);

// The first try, on the plan's budget of workers: whether it ran clean, or none when it ran out
// of memory; told keeps what it told.
std::optional<bool> convertOnBudget(const ArgumentPlan& plan, const ConvertOptions& options,
                                    ToldLines& told, const TellLine& tell);

// The second try, on one CPU, for the caller to make once nothing else is in flight: its lines
// but those that repeat, in order, what told holds; "PATH: out of memory" where it runs out too.
// false when a problem was told.
bool convertAgainOnOneCpu(const ArgumentPlan& plan, const ConvertOptions& options, ToldLines& told,
                          const TellLine& tell);

// Both tries, for a file converted with nothing beside it.
bool convertWithRetry(const ArgumentPlan& plan, const ConvertOptions& options,
                      const TellLine& tell);

}  // namespace dump2obj
