// Runs every micro-benchmark, then prints how ours compare with the standard
// library's: each ratio is the other's time over ours, so above 1 is faster.
// With --benchmark_repetitions the medians are compared, else the single runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

struct Comparison {
    const char* ours;
    const char* other;
    const char* bar;
};

const Comparison comparisons[] = {
    {"formatNumber", "toCharsGeneral6", "bar >= 2"},
    {"formatNumber", "snprintfLg", ""},
    {"BM_ScanDouble", "BM_FromCharsDouble", "bar >= 1"},
    {"BM_ScanDouble", "BM_StreamDouble", ""},
    {"BM_ScanInt32", "BM_FromCharsInt32", ""},
    {"BM_ScanInt32", "BM_StreamInt32", ""},
    {"faceCornersCounted", "faceCornersToChars", ""},
};

// Prints as usual and keeps each benchmark's time per iteration in seconds.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> single;
    std::map<std::string, double> median;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            double seconds =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const std::string& name = run.run_name.function_name;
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

    std::printf("\nspeed-up of ours (other's time / ours)\n");
    for (const Comparison& c : comparisons) {
        const double* ours = reporter.timeOf(c.ours);
        const double* other = reporter.timeOf(c.other);
        if (ours && other) {
            std::printf("  %-20s vs %-20s %7.2f  %s\n", c.ours, c.other, *other / *ours, c.bar);
        } else {
            std::printf("  %-20s vs %-20s not measured\n", c.ours, c.other);
        }
    }
    return 0;
}
