// Runs every micro-benchmark, then prints how ours compare with the standard
// library's, pair by pair as paired.h declares them: each ratio is the other's
// time over ours, so above 1 is faster. With --benchmark_repetitions the
// medians are compared, else the single runs. A benchmark that failed ends
// the program with status 1; a pair left out by --benchmark_filter is named.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "paired.h"

namespace {

// Prints as usual and keeps each benchmark's time per iteration in seconds.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> single;
    std::map<std::string, double> median;
    std::map<std::string, std::string> failed;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string& name = run.run_name.function_name;
            if (run.error_occurred) {
                failed[name] = run.error_message;
                continue;
            }
            double seconds =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (run.run_type == Run::RT_Iteration) single[name] = seconds;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                median[name] = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    const double* timeOf(const std::string& name) const {
        for (const auto* times : {&median, &single}) {
            auto found = times->find(name);
            if (found != times->end()) return &found->second;
        }
        return nullptr;
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (const auto& [name, message] : reporter.failed)
        std::fprintf(stderr, "micro_bench: %s failed: %s\n", name.c_str(), message.c_str());
    std::printf("\nspeed-up of ours (other's time / ours)\n");
    for (const paired::Pair& p : paired::pairs()) {
        const double* ours = reporter.timeOf(p.ours.name);
        const double* other = reporter.timeOf(p.other.name);
        if (ours && other) {
            std::printf("  %-20s vs %-20s %7.2f  %s\n", p.ours.name, p.other.name, *other / *ours,
                        p.bar);
        } else {
            // Both cases of a pair are registered, so a missing time is a failure or the filter.
            const bool failed =
                reporter.failed.count(p.ours.name) + reporter.failed.count(p.other.name);
            std::printf("  %-20s vs %-20s %s\n", p.ours.name, p.other.name,
                        failed ? "failed" : "filtered out");
        }
    }
    return reporter.failed.empty() ? 0 : 1;
}
