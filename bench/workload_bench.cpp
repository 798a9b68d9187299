// Times dump2obj against the standard-library floor on generated dumps, each
// in the same run: on every workload the programs take turns, round after
// round, and the median wall time counts. Peak memory is the largest resident
// set the kernel reports for a finished run. W1 is timed on all the CPUs this
// process may use and pinned to one of them, the floor likewise; a baseline
// program (an earlier build of dump2obj, when given) is timed beside them on
// one-core W1 and on a 1 MB dump. dump2obj also takes turns with these on W1
// with a glued word every 1,000 entries, on all CPUs and on one. Then the
// outputs of W1, the glued W1, W2 and an odd but valid dump, converted on all
// CPUs and on one, are compared byte for byte with each other and with the
// plain reference converter of the tests.
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "reference.h"

namespace {

namespace fs = std::filesystem;

const fs::path workloadDir = WORKLOAD_DIR;
const std::string baselineProgram = BASELINE_PROGRAM;  // empty: none given

struct Workload {
    std::string name;
    std::uint64_t vertices;
    std::uint64_t block;
    std::uint64_t names;
    int rounds;
    std::uint64_t gluedEvery = 0;  // 0: no glued words
};

const Workload w1{"W1", 2'000'000, 8, 100, 5};
// W1 but for the first two numbers of every 1,000th entry, glued as "6.632043-12.794287".
const Workload w1Glued{"W1-glued", 2'000'000, 8, 100, 5, 1'000};
const Workload w2{"W2", 200'000, 4, 50'000, 5};
const Workload w3Small{"W3-small", 200'000, 8, 100, 5};
const Workload w3Large{"W3-large", 20'000'000, 8, 100, 5};
// Start-up dominates a small input: more rounds steady its median.
const Workload smallDump{"1MB", 20'000, 8, 100, 21};
constexpr std::uint64_t oddDumpBytes = 30'000'000;

// The CPUs this process may run on, and the one pinned runs use.
struct Cpus {
    int count = 0;
    int pinned = 0;
};

Cpus allowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return {1, 0};
    Cpus cpus{CPU_COUNT(&set), 0};
    while (!CPU_ISSET(cpus.pinned, &set)) ++cpus.pinned;
    return cpus;
}

const Cpus cpus = allowedCpus();

struct Launch {
    std::vector<std::string> args;
    bool pinned = false;
    fs::path out = "/dev/null";
    std::optional<fs::path> err;  // none: the benchmark's own
};

struct Sample {
    int status = -1;  // the exit status, -1 if the program did not exit
    double wall = 0;
    double systemCpu = 0;
    double peakMegabytes = 0;
};

[[noreturn]] void startChild(const Launch& launch) {
    if (launch.pinned) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpus.pinned, &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(125);
    }
    if (!std::freopen(launch.out.c_str(), "wb", stdout)) _exit(126);
    if (launch.err && !std::freopen(launch.err->c_str(), "wb", stderr)) _exit(126);
    std::vector<char*> argv;
    std::vector<std::string> args = launch.args;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

std::optional<Sample> run(const Launch& launch) {
    // The child must not write out what this process has buffered.
    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) return std::nullopt;
    if (child == 0) startChild(launch);
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child) return std::nullopt;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    Sample sample;
    sample.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    sample.wall = elapsed.count();
    sample.systemCpu = static_cast<double>(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec / 1e6;
    // ru_maxrss is in KiB on Linux.
    sample.peakMegabytes = static_cast<double>(usage.ru_maxrss) * 1024.0 / 1e6;
    return sample;
}

fs::path inputOf(const std::string& name) {
    return workloadDir / (name + ".txt");
}

// dump2obj's outputs, named after the input as it names them.
fs::path objOf(const std::string& name) {
    return workloadDir / (name + "_txt.obj");
}
fs::path mtlOf(const std::string& name) {
    return workloadDir / (name + "_txt.mtl");
}
fs::path floorOutputOf(const std::string& name) {
    return workloadDir / (name + ".floor.obj");
}

void removeOutputs(const std::string& name) {
    for (const fs::path& output : {objOf(name), mtlOf(name), floorOutputOf(name)})
        fs::remove(output);
}

// One program in one way (all CPUs or pinned) on one workload, and its runs.
struct Contestant {
    std::string label;
    std::string program;
    bool isFloor = false;
    bool pinned = false;
    // Another dump than the workload's, to take turns with the workload's contestants.
    std::optional<Workload> input;
    std::vector<Sample> samples;

    const Workload& inputOr(const Workload& w) const { return input ? *input : w; }
};

struct Summary {
    double wall = 0;         // median
    double spread = 0;       // the middle half of the wall times' range, over their median
    double systemShare = 0;  // median of system CPU time over wall time
    double peakMegabytes = 0;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Summary summarise(const Contestant& c) {
    std::vector<double> walls, shares;
    Summary s;
    for (const Sample& sample : c.samples) {
        walls.push_back(sample.wall);
        shares.push_back(sample.systemCpu / sample.wall);
        s.peakMegabytes = std::max(s.peakMegabytes, sample.peakMegabytes);
    }
    s.wall = median(walls);
    std::sort(walls.begin(), walls.end());
    s.spread = (walls[walls.size() * 3 / 4] - walls[walls.size() / 4]) / s.wall;
    s.systemShare = median(shares);
    return s;
}

struct Result {
    Workload workload;
    double inputMegabytes = 0;
    std::vector<Contestant> contestants;

    Summary of(const std::string& label) const {
        for (const Contestant& c : contestants)
            if (c.label == label) return summarise(c);
        return {};
    }
};

double inputMegabytes(const Workload& w) {
    return static_cast<double>(fs::file_size(inputOf(w.name))) / 1e6;
}

bool generate(const Workload& w) {
    Launch launch{{GENERATOR_PROGRAM, inputOf(w.name).string(), std::to_string(w.vertices),
                   std::to_string(w.block), std::to_string(w.names)}};
    if (w.gluedEvery != 0) launch.args.push_back(std::to_string(w.gluedEvery));
    std::optional<Sample> done = run(launch);
    if (done && done->status == 0) return true;
    std::fprintf(stderr, "workload_bench: generating %s failed\n", w.name.c_str());
    return false;
}

bool runOnce(const Workload& w, Contestant& c) {
    const std::string& name = c.inputOr(w).name;
    // Replacing an earlier output would charge freeing its pages to the run.
    removeOutputs(name);
    Launch launch{{c.program, inputOf(name).string()}, c.pinned};
    if (c.isFloor) launch.args.push_back(floorOutputOf(name).string());
    std::optional<Sample> sample = run(launch);
    if (!sample || sample->status != 0) {
        std::fprintf(stderr, "workload_bench: %s failed on %s\n", c.label.c_str(), name.c_str());
        return false;
    }
    c.samples.push_back(*sample);
    return true;
}

// Each round starts with the next program, so that none always runs first.
bool measure(Result& result) {
    const Workload& w = result.workload;
    std::fprintf(stderr, "measuring %s\n", w.name.c_str());
    std::vector<Contestant>& all = result.contestants;
    std::vector<std::string> generated;
    for (const Contestant& c : all) {
        const Workload& input = c.inputOr(w);
        if (std::find(generated.begin(), generated.end(), input.name) != generated.end()) continue;
        if (!generate(input)) return false;
        generated.push_back(input.name);
    }
    result.inputMegabytes = inputMegabytes(w);
    for (int round = 0; round < w.rounds; ++round) {
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (!runOnce(w, all[(round + i) % all.size()])) return false;
        }
    }
    for (const Contestant& c : all) removeOutputs(c.inputOr(w).name);
    return true;
}

std::vector<Contestant> againstFloor() {
    return {{"dump2obj", DUMP2OBJ_PROGRAM}, {"floor", FLOOR_PROGRAM, true}};
}

std::vector<Contestant> w1Contestants() {
    std::vector<Contestant> all = againstFloor();
    all.push_back({"dump2obj 1cpu", DUMP2OBJ_PROGRAM, false, true});
    all.push_back({"floor 1cpu", FLOOR_PROGRAM, true, true});
    if (!baselineProgram.empty()) all.push_back({"baseline 1cpu", baselineProgram, false, true});
    all.push_back({"dump2obj glued", DUMP2OBJ_PROGRAM, false, false, w1Glued});
    all.push_back({"dump2obj glued 1cpu", DUMP2OBJ_PROGRAM, false, true, w1Glued});
    return all;
}

std::vector<Contestant> smallDumpContestants() {
    std::vector<Contestant> all = againstFloor();
    if (!baselineProgram.empty()) all.push_back({"baseline", baselineProgram});
    return all;
}

void printRow(const Result& r, const Contestant& c) {
    const Summary s = summarise(c);
    const Workload& w = c.inputOr(r.workload);
    const double megabytes = c.input ? inputMegabytes(w) : r.inputMegabytes;
    std::printf("%-9s %-19s %9.1f %10llu %5zu %9.4f %6.1f%% %8.1f %8.1f %8.1f %7.2f %8.3f\n",
                w.name.c_str(), c.label.c_str(), megabytes,
                static_cast<unsigned long long>(w.vertices), c.samples.size(), s.wall,
                s.spread * 100, megabytes / s.wall, s.wall * 1e9 / static_cast<double>(w.vertices),
                s.peakMegabytes, s.peakMegabytes / megabytes, s.systemShare);
}

void printTable(const std::vector<Result>& results) {
    std::printf(
        "\n%d CPUs this process may use (sched_getaffinity); 1cpu runs are pinned to "
        "CPU %d\n",
        cpus.count, cpus.pinned);
    std::printf(
        "wall: the median of the interleaved runs; spread: the middle half of their range; "
        "RSS: the largest; sys/wall: the median share of wall time in system CPU "
        "time\n\n");
    std::printf("%-9s %-19s %9s %10s %5s %9s %7s %8s %8s %8s %7s %8s\n", "workload", "program",
                "input MB", "vertices", "runs", "wall s", "spread", "MB/s", "ns/vert", "RSS MB",
                "RSS/in", "sys/wall");
    for (const Result& r : results)
        for (const Contestant& c : r.contestants) printRow(r, c);
}

// A ratio against its bar: at most `bar`, or with `atLeast` at least.
void printRatio(const char* what, double ratio, double bar, const char* goal,
                bool atLeast = false) {
    const bool met = atLeast ? ratio >= bar : ratio <= bar;
    std::printf("  %-46s %8.3f   bar %s %-6g %-16s %s\n", what, ratio, atLeast ? ">=" : "<=", bar,
                goal, met ? "met" : "MISSED");
}

// Against an earlier build, a ratio above 1 by less than the runs' own spread
// is noise, not a slow-down.
void printNoSlower(const char* what, const Summary& ours, const Summary& baseline) {
    const double ratio = ours.wall / baseline.wall;
    const double noise = std::max(ours.spread, baseline.spread);
    char goal[32];
    std::snprintf(goal, sizeof goal, "(spread %.1f%%)", noise * 100);
    std::printf("  %-46s %8.3f   bar <= %-6g %-16s %s\n", what, ratio, 1.0, goal,
                ratio <= 1           ? "met"
                : ratio <= 1 + noise ? "within noise"
                                     : "MISSED");
}

void printRatios(const Result& one, const Result& two, const Result& small, const Result& large,
                 const Result& tiny) {
    const double oneCoreSpeedUp = one.of("dump2obj 1cpu").wall / one.of("dump2obj").wall;
    std::printf("\nbars\n");
    if (cpus.count >= 8) {
        printRatio("W1 all CPUs / floor", one.of("dump2obj").wall / one.of("floor").wall, 0.25,
                   "(goal 0.12)");
    } else {
        printRatio("W1 speed-up, 1 CPU time / all CPUs time", oneCoreSpeedUp, 1.5, "(< 8 CPUs)",
                   true);
    }
    printRatio("W1 1 CPU / floor 1 CPU", one.of("dump2obj 1cpu").wall / one.of("floor 1cpu").wall,
               0.7, "(goal 0.3)");
    printRatio("W1 peak RSS / input", one.of("dump2obj").peakMegabytes / one.inputMegabytes, 1.0,
               "(goal 0.5)");
    printRatio("W2 peak RSS / input", two.of("dump2obj").peakMegabytes / two.inputMegabytes, 1.5,
               "(goal 1.0)");
    printRatio("W3 large peak RSS / input",
               large.of("dump2obj").peakMegabytes / large.inputMegabytes, 1.0, "(goal 0.5)");
    printRatio("W2 all CPUs / floor W2", two.of("dump2obj").wall / two.of("floor").wall, 0.5,
               "(goal 0.3)");
    printRatio("W3 time, 20,000,000 / 200,000 vertices",
               large.of("dump2obj").wall / small.of("dump2obj").wall, 110, "(100x vertices)");
    printRatio("W1-glued all CPUs / W1 all CPUs",
               one.of("dump2obj glued").wall / one.of("dump2obj").wall, 1.15, "(1 in 1000)");
    printRatio("W1-glued speed-up, 1 CPU time / all CPUs time",
               one.of("dump2obj glued 1cpu").wall / one.of("dump2obj glued").wall, 2.5,
               "(1 in 1000)", true);
    if (!baselineProgram.empty()) {
        printNoSlower("W1 1 CPU / baseline 1 CPU", one.of("dump2obj 1cpu"),
                      one.of("baseline 1cpu"));
        printNoSlower("1 MB dump / baseline", tiny.of("dump2obj"), tiny.of("baseline"));
    }
    std::printf("\nfor comparison\n");
    if (cpus.count >= 8) {
        std::printf("  %-46s %8.3f\n", "W1 speed-up, 1 CPU time / all CPUs time", oneCoreSpeedUp);
    } else {
        std::printf("  %-46s %8.3f\n", "W1 all CPUs / floor",
                    one.of("dump2obj").wall / one.of("floor").wall);
    }
    std::printf("  %-46s %8.3f\n", "W1 1 CPU, system CPU time / wall time",
                one.of("dump2obj 1cpu").systemShare);
    std::printf("  %-46s %8.3f\n", "(floor) W3 time, 20,000,000 / 200,000 vertices",
                large.of("floor").wall / small.of("floor").wall);
    if (baselineProgram.empty())
        std::printf(
            "  no baseline: configure with -DDUMP2OBJ_BASELINE_PROGRAM=<an earlier "
            "dump2obj> to time one\n");
}

std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// What a user sees of one conversion.
struct Conversion {
    int status = -1;
    std::string obj, mtl, out, err;
};

std::optional<Conversion> convert(const std::string& name, bool pinned) {
    removeOutputs(name);
    const fs::path out = workloadDir / (name + ".stdout"), err = workloadDir / (name + ".stderr");
    std::optional<Sample> sample =
        run({{DUMP2OBJ_PROGRAM, inputOf(name).string()}, pinned, out, err});
    if (!sample) return std::nullopt;
    Conversion c{sample->status, readWhole(objOf(name)), readWhole(mtlOf(name)), readWhole(out),
                 readWhole(err)};
    for (const fs::path& scratch : {out, err}) fs::remove(scratch);
    removeOutputs(name);
    return c;
}

// Empty if equal, else where the texts first differ.
std::string difference(const std::string& what, const std::string& a, const std::string& b) {
    if (a == b) return "";
    const auto first = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
    const auto line = std::count(a.begin(), a.begin() + first, '\n') + 1;
    return what + " differs at byte " + std::to_string(first) + " (line " + std::to_string(line) +
           ")";
}

std::string firstDifference(const Conversion& all, const Conversion& one) {
    if (all.status != one.status) return "the exit status differs";
    for (const std::string& d :
         {difference("OBJ", all.obj, one.obj), difference("MTL", all.mtl, one.mtl),
          difference("standard output", all.out, one.out),
          difference("standard error", all.err, one.err)})
        if (!d.empty()) return d;
    return "";
}

std::string referenceDifference(const std::string& name, const Conversion& c) {
    const reference::Dump dump = reference::read(readWhole(inputOf(name)));
    if (c.status != (dump.failed ? 2 : 0)) return "the exit status is not the reference's";
    std::string d = difference("OBJ", c.obj, reference::objText(dump, mtlOf(name).filename()));
    return d.empty() ? difference("MTL", c.mtl, reference::mtlText(dump)) : d;
}

// Converts the workload on all CPUs and on one: false if anything a user sees differs
// between the two, or the OBJ and MTL from the reference converter's.
bool compare(const std::string& name) {
    std::fprintf(stderr, "comparing %s\n", name.c_str());
    std::optional<Conversion> all = convert(name, false);
    std::optional<Conversion> one = convert(name, true);
    std::string problem = !all || !one ? "dump2obj could not be run" : firstDifference(*all, *one);
    if (problem.empty()) problem = referenceDifference(name, *all);
    if (problem.empty()) {
        std::printf("  %-9s %9.1f MB in, %9.1f MB out, exit %d: identical\n", name.c_str(),
                    static_cast<double>(fs::file_size(inputOf(name))) / 1e6,
                    static_cast<double>(all->obj.size() + all->mtl.size()) / 1e6, all->status);
    } else {
        std::printf("  %-9s DIFFERENT: %s\n", name.c_str(), problem.c_str());
    }
    return problem.empty();
}

bool compareOutputs() {
    std::fprintf(stderr, "generating the odd dump\n");
    std::optional<Sample> odd =
        run({{ODD_GENERATOR_PROGRAM, inputOf("odd").string(), std::to_string(oddDumpBytes)}});
    if (!odd || odd->status != 0) {
        std::fprintf(stderr, "workload_bench: generating the odd dump failed\n");
        return false;
    }
    std::printf(
        "\nall CPUs against 1 CPU (OBJ, MTL, standard output and error, exit status) "
        "and against the reference converter (OBJ, MTL, exit status)\n");
    bool same = true;
    for (const std::string& name : {w1.name, w1Glued.name, w2.name, std::string("odd")})
        same = compare(name) && same;
    return same;
}

}  // namespace

int main() {
    fs::create_directories(workloadDir);
    std::vector<Result> results = {{w1, 0, w1Contestants()},
                                   {w2, 0, againstFloor()},
                                   {w3Small, 0, againstFloor()},
                                   {w3Large, 0, againstFloor()},
                                   {smallDump, 0, smallDumpContestants()}};
    for (Result& result : results)
        if (!measure(result)) return 1;
    printTable(results);
    printRatios(results[0], results[1], results[2], results[3], results[4]);
    // W3's large dump is not compared: its gigabyte would take the reference a minute.
    return compareOutputs() ? 0 : 1;
}
