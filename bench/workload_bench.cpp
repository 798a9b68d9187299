// Times dump2obj and the standard-library floor side by side on generated
// dumps: for each workload, each program runs three times, taking turns, and
// the best wall time counts. Peak memory is the largest resident set of the
// runs, as the kernel reports it for the finished child.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int rounds = 3;

struct Workload {
    std::string name;
    std::uint64_t vertices;
    std::uint64_t block;
    std::uint64_t names;
};

struct Measure {
    double seconds = 1e300;  // best of the rounds
    double peakMegabytes = 0;
};

struct Result {
    Workload workload;
    double inputMegabytes = 0;
    Measure converter;
    Measure floor;
};

// Runs args[0] with args, standard output discarded; false if it did not exit 0.
bool run(const std::vector<std::string>& args, Measure& measure) {
    std::vector<char*> argv;
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        if (!std::freopen("/dev/null", "w", stdout)) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child) return false;
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    measure.seconds = std::min(measure.seconds, elapsed.count());
    // ru_maxrss is in KiB on Linux.
    measure.peakMegabytes = std::max(measure.peakMegabytes, usage.ru_maxrss * 1024.0 / 1e6);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool measureWorkload(const fs::path& dir, Result& result) {
    const Workload& w = result.workload;
    fs::path input = dir / (w.name + ".txt");
    fs::path floorOutput = dir / (w.name + ".floor.obj");
    // dump2obj's outputs, named after the input as it names them.
    const fs::path outputs[] = {dir / (w.name + "_txt.obj"), dir / (w.name + "_txt.mtl"),
                                floorOutput};
    Measure generation;
    if (!run({GENERATOR_PROGRAM, input.string(), std::to_string(w.vertices),
              std::to_string(w.block), std::to_string(w.names)},
             generation)) {
        std::fprintf(stderr, "generating %s failed\n", input.c_str());
        return false;
    }
    result.inputMegabytes = static_cast<double>(fs::file_size(input)) / 1e6;
    for (int round = 0; round < rounds; ++round) {
        // Replacing an earlier output would charge freeing its pages to the run.
        for (const fs::path& output : outputs) fs::remove(output);
        if (!run({DUMP2OBJ_PROGRAM, input.string()}, result.converter)) {
            std::fprintf(stderr, "dump2obj failed on %s\n", input.c_str());
            return false;
        }
        for (const fs::path& output : outputs) fs::remove(output);
        if (!run({FLOOR_PROGRAM, input.string(), floorOutput.string()}, result.floor)) {
            std::fprintf(stderr, "the floor failed on %s\n", input.c_str());
            return false;
        }
    }
    for (const fs::path& output : outputs) fs::remove(output);
    return true;
}

double nsPerVertex(const Result& r, const Measure& m) {
    return m.seconds * 1e9 / static_cast<double>(r.workload.vertices);
}

void printRow(const Result& r, const char* program, const Measure& m) {
    std::printf("%-9s %-8s %9.1f %10llu %9.3f %9.1f %9.1f %9.1f %8.2f\n", r.workload.name.c_str(),
                program, r.inputMegabytes, static_cast<unsigned long long>(r.workload.vertices),
                m.seconds, r.inputMegabytes / m.seconds, nsPerVertex(r, m), m.peakMegabytes,
                m.peakMegabytes / r.inputMegabytes);
}

void printRatio(const char* what, double ratio, const char* bar) {
    std::printf("  %-44s %7.3f   (%s)\n", what, ratio, bar);
}

}  // namespace

int main() {
    const fs::path dir = WORKLOAD_DIR;
    fs::create_directories(dir);
    std::vector<Result> results;
    for (Workload w : {Workload{"W1", 2'000'000, 8, 100}, Workload{"W2", 200'000, 4, 50'000},
                       Workload{"W3-small", 200'000, 8, 100},
                       Workload{"W3-large", 20'000'000, 8, 100}}) {
        Result result{w};
        std::fprintf(stderr, "measuring %s\n", w.name.c_str());
        if (!measureWorkload(dir, result)) return 1;
        results.push_back(result);
    }

    std::printf("best of %d runs; workloads in %s\n\n", rounds, dir.c_str());
    std::printf("%-9s %-8s %9s %10s %9s %9s %9s %9s %8s\n", "workload", "program", "input MB",
                "vertices", "wall s", "MB/s", "ns/vert", "RSS MB", "RSS/in");
    for (const Result& r : results) {
        printRow(r, "dump2obj", r.converter);
        printRow(r, "floor", r.floor);
    }
    const Result& w1 = results[0];
    const Result& w2 = results[1];
    const Result& small = results[2];
    const Result& large = results[3];
    std::printf("\nratios\n");
    printRatio("W1 wall time, dump2obj / floor", w1.converter.seconds / w1.floor.seconds,
               "bar <= 0.7, stretch <= 0.5");
    printRatio("W1 peak RSS / input size", w1.converter.peakMegabytes / w1.inputMegabytes,
               "bar <= 1.0");
    printRatio("W2 ns per vertex / W1 ns per vertex",
               nsPerVertex(w2, w2.converter) / nsPerVertex(w1, w1.converter), "bar <= 1.3");
    printRatio("W3 time, 20,000,000 / 200,000 vertices",
               large.converter.seconds / small.converter.seconds, "bar <= 110 for 100x");
    printRatio("W3 peak RSS / input size, 20,000,000 vertices",
               large.converter.peakMegabytes / large.inputMegabytes, "bounded");
    printRatio("(floor) W2 ns per vertex / W1 ns per vertex",
               nsPerVertex(w2, w2.floor) / nsPerVertex(w1, w1.floor), "for comparison");
    printRatio("(floor) W3 time, 20,000,000 / 200,000 vertices",
               large.floor.seconds / small.floor.seconds, "for comparison");
    return 0;
}
