/*
 * Collects problem lines as they are shown and turns them into the closing summary. Memory stays
 * bounded in the number of lines: past the limit they are only counted.
 */
#include "main/problem_summary.h"

#include <cassert>

namespace dump2obj {

void noteProblem(ProblemSummary& summary, std::size_t input, std::string_view text) {
    // lastInput starts at 0, which is also a valid input number, so the count tells whether
    // anything was noted yet.
    const bool first = summary.inputsWithProblems == 0;
    assert(first || input >= summary.lastInput);
    // Lines of one input arrive together, so comparing with the last is enough: inputs 0, 0, 2
    // count as 2.
    if (first || input != summary.lastInput) ++summary.inputsWithProblems;
    summary.lastInput = input;
    if (summary.first.size() < repeatedProblems) {
        summary.first.emplace_back(text);
    } else {
        ++summary.more;
    }
}

std::vector<std::string> summaryLines(const ProblemSummary& summary, std::size_t inputs) {
    assert(summary.inputsWithProblems <= inputs);
    if (inputs < 2 || summary.inputsWithProblems == 0) return {};
    std::vector<std::string> lines;
    lines.push_back(std::to_string(summary.inputsWithProblems) + " of " + std::to_string(inputs) +
                    " inputs had problems:");
    lines.insert(lines.end(), summary.first.begin(), summary.first.end());
    if (summary.more > 0)
        lines.push_back("and " + std::to_string(summary.more) +
                        (summary.more == 1 ? " more problem" : " more problems"));
    return lines;
}

}  // namespace dump2obj
