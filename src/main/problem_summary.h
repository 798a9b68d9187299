#pragma once
// A batch's problems told again at its end: among the progress lines of many inputs they
// scroll out of the window that closes after the run, and far up a terminal.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dump2obj {

// The problems told again at most; past them, only how many more there were.
inline constexpr std::size_t repeatedProblems = 20;

struct ProblemSummary {
    std::vector<std::string> first;  // the first repeatedProblems lines, in the order shown
    std::size_t more = 0;            // the lines past them
    std::size_t inputsWithProblems = 0;
    std::size_t lastInput = 0;  // that of the last line noted, once there is one
};

// A problem line of the input numbered input (from 0), as it shows: the inputs come in order.
void noteProblem(ProblemSummary& summary, std::size_t input, std::string_view text);

// The diagnostics that end a run of inputs inputs: none for a single input, whose problems
// are the last it told anyway, nor for a run without problems.
std::vector<std::string> summaryLines(const ProblemSummary& summary, std::size_t inputs);

}  // namespace dump2obj
