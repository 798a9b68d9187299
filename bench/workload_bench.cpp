// Times dump2obj against the standard-library floor on generated dumps, each
// in the same run: on every workload the programs take turns, round after
// round, and the median wall time counts. Peak memory is the largest resident
// set the kernel reports for a finished run. W1 is timed on all the CPUs this
// process may use and pinned to one of them, the floor likewise, and against
// the I/O floor; a baseline program (an earlier build of dump2obj, when given)
// is timed beside them on one-core W1 and on a 1 MB dump. dump2obj also takes
// turns with these on W1 with a glued word every 1,000 entries, on all CPUs
// and on one. The 1 GB dump is converted on one CPU in turns with W1 on one
// CPU, for their user CPU times; 300 small dumps given to one run take turns
// with one dump of the same bytes. Then the outputs of W1, the glued W1, W2,
// the 300 small dumps and an odd but valid dump, converted on all CPUs and on
// one, are compared byte for byte with each other and with the plain
// reference converter of the tests.
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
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
    // More than 1: the dump is cut at blocks into this many files of about the same
    // size, all given to one run; their concatenation is the dump.
    int files = 1;
    // A shape of generate_shape_dump's, made at shapeBytes, in place of the counts above.
    const char* shape = nullptr;
};

// W1's rows hold the one-CPU bar, where a shared machine's noise is a large part of a 0.3 s
// run: more rounds steady their medians.
const Workload w1{"W1", 2'000'000, 8, 100, 11};
// W1 but for the first two numbers of every 1,000th entry, glued as "6.632043-12.794287".
const Workload w1Glued{"W1-glued", 2'000'000, 8, 100, 5, 1'000};
const Workload w2{"W2", 200'000, 4, 50'000, 5};
const Workload w3Small{"W3-small", 200'000, 8, 100, 5};
const Workload w3Large{"W3-large", 20'000'000, 8, 100, 7};
// Start-up dominates a small input: more rounds steady its median.
const Workload smallDump{"1MB", 20'000, 8, 100, 21};
// W1's shape at 600,000 vertices, whole and in 300 files of 2,000 vertices (about 100 KB).
const Workload w4{"W4", 600'000, 8, 100, 11};
const Workload w4Files{"W4-300", 600'000, 8, 100, 11, 0, 300};
constexpr std::uint64_t oddDumpBytes = 30'000'000;
// Made by its own generator, from its size alone; only compared, not timed.
const Workload oddDump{"odd", 0, 0, 0, 0};

// The shapes that cost more per byte than plain dumps, each timed against a plain dump of the
// same size, on all CPUs and on one.
// A speed-up is a ratio of two times and is held to a ratio of two more: a run of 0.06 s on a
// shared machine needs more rounds than 5 for steady medians.
constexpr std::uint64_t shapeBytes = 32 << 20;
Workload shapeWorkload(const char* shape) {
    return {shape, 0, 0, 0, 9, 0, 1, shape};
}
const Workload plainShape = shapeWorkload("plain");
struct ShapeBar {
    const char* shape;
    bool oneCpuBar;   // its one-CPU time is held to the plain dump's
    bool speedUpBar;  // its speed-up from all CPUs is held to the plain dump's
};
const ShapeBar shapeBars[] = {
    {"far-exponents", true, false},
    {"subnormals", true, false},
    {"float32-mix", true, false},
    {"near-exponents", true, false},
    {"halfways", true, false},
    {"round-ups", true, false},
    {"glued", true, false},
    {"glued-entries", true, false},
    {"one-entry-blocks", true, false},
    {"empty-blocks", false, true},
    {"distinct-names", false, true},
};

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
    double userCpu = 0;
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
    sample.userCpu = static_cast<double>(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec / 1e6;
    sample.systemCpu = static_cast<double>(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec / 1e6;
    // ru_maxrss is in KiB on Linux.
    sample.peakMegabytes = static_cast<double>(usage.ru_maxrss) * 1024.0 / 1e6;
    return sample;
}

fs::path inputOf(const std::string& name) {
    return workloadDir / (name + ".txt");
}

// The names of the workload's dumps: its own, or those of its files in order.
std::vector<std::string> namesOf(const Workload& w) {
    if (w.files == 1) return {w.name};
    std::vector<std::string> names;
    for (int i = 0; i < w.files; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "-%03d", i);
        names.push_back(w.name + number);
    }
    return names;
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
fs::path ioFloorObjOf(const std::string& name) {
    return workloadDir / (name + ".io.obj");
}
fs::path ioFloorMtlOf(const std::string& name) {
    return workloadDir / (name + ".io.mtl");
}

void removeOutputs(const Workload& w) {
    for (const std::string& name : namesOf(w))
        for (const fs::path& output : {objOf(name), mtlOf(name), floorOutputOf(name),
                                       ioFloorObjOf(name), ioFloorMtlOf(name)})
            fs::remove(output);
}

enum class Kind { converter, floor, ioFloor, parallelIoFloor };

// One program in one way (all CPUs or pinned) on one workload, and its runs.
struct Contestant {
    std::string label;
    std::string program;
    Kind kind = Kind::converter;
    bool pinned = false;
    // Another dump than the workload's, to take turns with the workload's contestants.
    std::optional<Workload> input;
    std::vector<Sample> samples;
    // For the I/O floor: the sizes of dump2obj's OBJ and MTL of the input.
    std::uintmax_t objBytes = 0, mtlBytes = 0;

    const Workload& inputOr(const Workload& w) const { return input ? *input : w; }
};

struct Summary {
    double wall = 0;         // median
    double userCpu = 0;      // median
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
    std::vector<double> walls, users, shares;
    Summary s;
    for (const Sample& sample : c.samples) {
        walls.push_back(sample.wall);
        users.push_back(sample.userCpu);
        shares.push_back(sample.systemCpu / sample.wall);
        s.peakMegabytes = std::max(s.peakMegabytes, sample.peakMegabytes);
    }
    s.wall = median(walls);
    s.userCpu = median(users);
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
    std::uintmax_t bytes = 0;
    for (const std::string& name : namesOf(w)) bytes += fs::file_size(inputOf(name));
    return static_cast<double>(bytes) / 1e6;
}

std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Cuts the whole dump before every block that starts a file: every block is "NAME COUNT"
// and entries, so each piece is a dump and the pieces in order are the whole.
bool cutIntoFiles(const Workload& w) {
    const std::string text = readWhole(inputOf(w.name));
    std::vector<std::size_t> blockStarts;
    // A block's name, "Part.N", and nothing else begins a line with a P.
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == 'P') blockStarts.push_back(at);
        const std::size_t lineEnd = text.find('\n', at);
        if (lineEnd == std::string::npos) break;
        at = lineEnd + 1;
    }
    const std::size_t blocksPerFile = (blockStarts.size() + w.files - 1) / w.files;
    const std::vector<std::string> names = namesOf(w);
    const auto offsetOf = [&](std::size_t block) {
        return block < blockStarts.size() ? blockStarts[block] : text.size();
    };
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::size_t begin = offsetOf(i * blocksPerFile);
        const std::size_t end = offsetOf((i + 1) * blocksPerFile);
        std::ofstream(inputOf(names[i]), std::ios::binary).write(text.data() + begin, end - begin);
    }
    fs::remove(inputOf(w.name));
    std::uintmax_t bytes = 0;
    for (const std::string& name : names) bytes += fs::file_size(inputOf(name));
    return bytes == text.size();
}

bool generate(const Workload& w) {
    Launch launch{{GENERATOR_PROGRAM, inputOf(w.name).string(), std::to_string(w.vertices),
                   std::to_string(w.block), std::to_string(w.names)}};
    if (w.gluedEvery != 0) launch.args.push_back(std::to_string(w.gluedEvery));
    if (w.shape)
        launch.args = {SHAPE_GENERATOR_PROGRAM, inputOf(w.name).string(), w.shape,
                       std::to_string(shapeBytes)};
    std::optional<Sample> done = run(launch);
    if (done && done->status == 0 && (w.files == 1 || cutIntoFiles(w))) return true;
    std::fprintf(stderr, "workload_bench: generating %s failed\n", w.name.c_str());
    return false;
}

std::vector<std::string> inputPathsOf(const Workload& w) {
    std::vector<std::string> paths;
    for (const std::string& name : namesOf(w)) paths.push_back(inputOf(name).string());
    return paths;
}

Launch launchOf(const Workload& w, const Contestant& c) {
    Launch launch{{c.program}, c.pinned};
    const std::vector<std::string> inputs = inputPathsOf(w);
    launch.args.insert(launch.args.end(), inputs.begin(), inputs.end());
    if (c.kind == Kind::converter) return launch;
    // The floors read one dump.
    assert(w.files == 1);
    if (c.kind == Kind::floor) {
        launch.args.push_back(floorOutputOf(w.name).string());
        return launch;
    }
    launch.args.insert(launch.args.end(),
                       {ioFloorObjOf(w.name).string(), std::to_string(c.objBytes),
                        ioFloorMtlOf(w.name).string(), std::to_string(c.mtlBytes)});
    if (c.kind == Kind::parallelIoFloor) launch.args.push_back(std::to_string(cpus.count));
    return launch;
}

bool runOnce(const Workload& w, Contestant& c) {
    const Workload& input = c.inputOr(w);
    // Replacing an earlier output would charge freeing its pages to the run.
    removeOutputs(input);
    std::optional<Sample> sample = run(launchOf(input, c));
    if (!sample || sample->status != 0) {
        std::fprintf(stderr, "workload_bench: %s failed on %s\n", c.label.c_str(),
                     input.name.c_str());
        return false;
    }
    c.samples.push_back(*sample);
    return true;
}

// The I/O floor writes as many bytes as dump2obj's outputs hold: one conversion tells.
bool learnOutputSizes(const Workload& w, Contestant& c) {
    assert(w.files == 1);
    removeOutputs(w);
    std::optional<Sample> done = run({{DUMP2OBJ_PROGRAM, inputOf(w.name).string()}});
    if (!done || done->status != 0) {
        std::fprintf(stderr, "workload_bench: dump2obj failed on %s\n", w.name.c_str());
        return false;
    }
    c.objBytes = fs::file_size(objOf(w.name));
    c.mtlBytes = fs::file_size(mtlOf(w.name));
    removeOutputs(w);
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
    for (Contestant& c : all)
        if ((c.kind == Kind::ioFloor || c.kind == Kind::parallelIoFloor) &&
            !learnOutputSizes(c.inputOr(w), c))
            return false;
    result.inputMegabytes = inputMegabytes(w);
    for (int round = 0; round < w.rounds; ++round) {
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (!runOnce(w, all[(round + i) % all.size()])) return false;
        }
    }
    for (const Contestant& c : all) removeOutputs(c.inputOr(w));
    return true;
}

std::vector<Contestant> againstFloor() {
    return {{"dump2obj", DUMP2OBJ_PROGRAM}, {"floor", FLOOR_PROGRAM, Kind::floor}};
}

std::vector<Contestant> w1Contestants() {
    std::vector<Contestant> all = againstFloor();
    all.push_back({"dump2obj 1cpu", DUMP2OBJ_PROGRAM, Kind::converter, true});
    all.push_back({"floor 1cpu", FLOOR_PROGRAM, Kind::floor, true});
    all.push_back({"I/O floor", IO_FLOOR_PROGRAM, Kind::ioFloor});
    all.push_back({"parallel I/O floor", PARALLEL_IO_FLOOR_PROGRAM, Kind::parallelIoFloor});
    if (!baselineProgram.empty())
        all.push_back({"baseline 1cpu", baselineProgram, Kind::converter, true});
    all.push_back({"dump2obj glued", DUMP2OBJ_PROGRAM, Kind::converter, false, w1Glued});
    all.push_back({"dump2obj glued 1cpu", DUMP2OBJ_PROGRAM, Kind::converter, true, w1Glued});
    return all;
}

// The 1 GB dump on one CPU takes turns with W1 on one CPU, whose user CPU times it grows from.
std::vector<Contestant> w3LargeContestants() {
    std::vector<Contestant> all = againstFloor();
    all.push_back({"dump2obj 1cpu", DUMP2OBJ_PROGRAM, Kind::converter, true});
    all.push_back({"dump2obj 1cpu (W3)", DUMP2OBJ_PROGRAM, Kind::converter, true, w1});
    all.push_back({"parallel I/O floor", PARALLEL_IO_FLOOR_PROGRAM, Kind::parallelIoFloor});
    return all;
}

std::vector<Contestant> manyFilesContestants() {
    return {{"dump2obj", DUMP2OBJ_PROGRAM},
            {"dump2obj 300 files", DUMP2OBJ_PROGRAM, Kind::converter, false, w4Files}};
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
    std::printf("%-9s %-19s %9.1f %10llu %5zu %9.4f %6.1f%% %8.3f %8.1f %8.1f %8.1f %7.2f %8.3f\n",
                w.name.c_str(), c.label.c_str(), megabytes,
                static_cast<unsigned long long>(w.vertices), c.samples.size(), s.wall,
                s.spread * 100, s.userCpu, megabytes / s.wall,
                s.wall * 1e9 / static_cast<double>(w.vertices), s.peakMegabytes,
                s.peakMegabytes / megabytes, s.systemShare);
}

void printTable(const std::vector<Result>& results) {
    std::printf(
        "\n%d CPUs this process may use (sched_getaffinity); 1cpu runs are pinned to "
        "CPU %d\n",
        cpus.count, cpus.pinned);
    std::printf(
        "wall: the median of the interleaved runs; spread: the middle half of their range; "
        "user: the median user CPU time; RSS: the largest; sys/wall: the median share of "
        "wall time in system CPU time\n\n");
    std::printf("%-9s %-19s %9s %10s %5s %9s %7s %8s %8s %8s %8s %7s %8s\n", "workload", "program",
                "input MB", "vertices", "runs", "wall s", "spread", "user s", "MB/s", "ns/vert",
                "RSS MB", "RSS/in", "sys/wall");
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
                 const Result& tiny, const Result& many) {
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
               0.3, "(both pinned)");
    printRatio("W1 all CPUs / I/O floor", one.of("dump2obj").wall / one.of("I/O floor").wall, 2.0,
               "(goal 1.2)");
    printRatio("W1 all CPUs / parallel I/O floor",
               one.of("dump2obj").wall / one.of("parallel I/O floor").wall, 1.6, "(goal 1.2)");
    printRatio("W3 large all CPUs / parallel I/O floor",
               large.of("dump2obj").wall / large.of("parallel I/O floor").wall, 1.6, "");
    printRatio("W3 large 1 CPU user time / W1 1 CPU user time",
               large.of("dump2obj 1cpu").userCpu / large.of("dump2obj 1cpu (W3)").userCpu, 10.5,
               "(10x vertices)");
    printRatio("W4 in 300 files / in one file, all CPUs",
               many.of("dump2obj 300 files").wall / many.of("dump2obj").wall, 1.3, "(same bytes)");
    printRatio("W1 peak RSS / input", one.of("dump2obj").peakMegabytes / one.inputMegabytes, 0.5,
               "");
    printRatio("W2 peak RSS / input", two.of("dump2obj").peakMegabytes / two.inputMegabytes, 1.2,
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

// What a user sees of one run of dump2obj: the OBJ and MTL of every input in turn.
struct Conversion {
    int status = -1;
    std::vector<std::string> objs, mtls;
    std::string out, err;
};

std::optional<Conversion> convert(const Workload& w, bool pinned) {
    removeOutputs(w);
    const fs::path out = workloadDir / (w.name + ".stdout"),
                   err = workloadDir / (w.name + ".stderr");
    Launch launch{{DUMP2OBJ_PROGRAM}, pinned, out, err};
    const std::vector<std::string> inputs = inputPathsOf(w);
    launch.args.insert(launch.args.end(), inputs.begin(), inputs.end());
    std::optional<Sample> sample = run(launch);
    if (!sample) return std::nullopt;
    Conversion c{sample->status, {}, {}, readWhole(out), readWhole(err)};
    for (const std::string& name : namesOf(w)) {
        c.objs.push_back(readWhole(objOf(name)));
        c.mtls.push_back(readWhole(mtlOf(name)));
    }
    for (const fs::path& scratch : {out, err}) fs::remove(scratch);
    removeOutputs(w);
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

std::string firstDifference(const std::vector<std::string>& names, const Conversion& all,
                            const Conversion& one) {
    if (all.status != one.status) return "the exit status differs";
    for (std::size_t i = 0; i < names.size(); ++i)
        for (const std::string& d : {difference("OBJ of " + names[i], all.objs[i], one.objs[i]),
                                     difference("MTL of " + names[i], all.mtls[i], one.mtls[i])})
            if (!d.empty()) return d;
    for (const std::string& d : {difference("standard output", all.out, one.out),
                                 difference("standard error", all.err, one.err)})
        if (!d.empty()) return d;
    return "";
}

std::string referenceDifference(const std::vector<std::string>& names, const Conversion& c) {
    bool anyFailed = false;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const reference::Dump dump = reference::read(readWhole(inputOf(names[i])));
        anyFailed = anyFailed || dump.failed;
        const std::string objText = reference::objText(dump, mtlOf(names[i]).filename());
        for (const std::string& d :
             {difference("OBJ of " + names[i], c.objs[i], objText),
              difference("MTL of " + names[i], c.mtls[i], reference::mtlText(dump))})
            if (!d.empty()) return d;
    }
    return c.status == (anyFailed ? 2 : 0) ? "" : "the exit status is not the reference's";
}

// Converts the workload on all CPUs and on one: false if anything a user sees differs
// between the two, or the OBJ and MTL from the reference converter's.
bool compare(const Workload& w) {
    std::fprintf(stderr, "comparing %s\n", w.name.c_str());
    const std::vector<std::string> names = namesOf(w);
    std::optional<Conversion> all = convert(w, false);
    std::optional<Conversion> one = convert(w, true);
    std::string problem =
        !all || !one ? "dump2obj could not be run" : firstDifference(names, *all, *one);
    if (problem.empty()) problem = referenceDifference(names, *all);
    if (!problem.empty()) {
        std::printf("  %-9s DIFFERENT: %s\n", w.name.c_str(), problem.c_str());
        return false;
    }
    std::uintmax_t outBytes = 0;
    for (std::size_t i = 0; i < names.size(); ++i)
        outBytes += all->objs[i].size() + all->mtls[i].size();
    std::printf("  %-9s %9.1f MB in, %9.1f MB out, %3zu file(s), exit %d: identical\n",
                w.name.c_str(), inputMegabytes(w), static_cast<double>(outBytes) / 1e6,
                names.size(), all->status);
    return true;
}

bool compareOutputs() {
    std::fprintf(stderr, "generating the odd dump\n");
    std::optional<Sample> odd = run(
        {{ODD_GENERATOR_PROGRAM, inputOf(oddDump.name).string(), std::to_string(oddDumpBytes)}});
    if (!odd || odd->status != 0) {
        std::fprintf(stderr, "workload_bench: generating the odd dump failed\n");
        return false;
    }
    std::printf(
        "\nall CPUs against 1 CPU (OBJ, MTL, standard output and error, exit status) "
        "and against the reference converter (OBJ, MTL, exit status)\n");
    bool same = true;
    for (const Workload& w : {w1, w1Glued, w2, w4Files, oddDump}) same = compare(w) && same;
    return same;
}

std::vector<Contestant> shapeContestants() {
    return {{"dump2obj", DUMP2OBJ_PROGRAM},
            {"dump2obj 1cpu", DUMP2OBJ_PROGRAM, Kind::converter, true},
            {"plain", DUMP2OBJ_PROGRAM, Kind::converter, false, plainShape},
            {"plain 1cpu", DUMP2OBJ_PROGRAM, Kind::converter, true, plainShape}};
}

// Each shape against the plain dump it took turns with: the ratios of their median times on
// one CPU and on all, and of their speed-ups from all CPUs.
bool measureShapes() {
    std::vector<Result> results;
    for (const ShapeBar& bar : shapeBars) {
        results.push_back({shapeWorkload(bar.shape), 0, shapeContestants()});
        if (!measure(results.back())) return false;
    }
    std::printf(
        "\nshapes of %llu MiB against a plain dump of the same size, in turns (%d CPUs)\n\n",
        static_cast<unsigned long long>(shapeBytes >> 20), cpus.count);
    std::printf("%-17s %9s %9s %9s %9s %10s %10s %12s\n", "shape", "1cpu s", "plain s", "all s",
                "plain s", "1cpu/plain", "all/plain", "speed-up/pl");
    bool met = true;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const Result& r = results[i];
        const double one = r.of("dump2obj 1cpu").wall, plainOne = r.of("plain 1cpu").wall;
        const double all = r.of("dump2obj").wall, plainAll = r.of("plain").wall;
        const double speedUps = (one / all) / (plainOne / plainAll);
        std::printf("%-17s %9.4f %9.4f %9.4f %9.4f %10.3f %10.3f %12.3f\n", r.workload.name.c_str(),
                    one, plainOne, all, plainAll, one / plainOne, all / plainAll, speedUps);
        met = met && (!shapeBars[i].oneCpuBar || one / plainOne <= 2.0) &&
              (!shapeBars[i].speedUpBar || speedUps >= 0.7);
    }
    std::printf(
        "bars: 1cpu/plain <= 2 (goal 1.2) for the number and block shapes, speed-up/pl "
        ">= 0.7 for empty blocks and distinct names: %s\n",
        met ? "met" : "MISSED");
    return true;
}

}  // namespace

// With "shapes", only the shapes' table.
int main(int argc, char** argv) {
    fs::create_directories(workloadDir);
    if (argc == 2 && std::string(argv[1]) == "shapes") return measureShapes() ? 0 : 1;
    std::vector<Result> results = {{w1, 0, w1Contestants()},
                                   {w2, 0, againstFloor()},
                                   {w3Small, 0, againstFloor()},
                                   {w3Large, 0, w3LargeContestants()},
                                   {smallDump, 0, smallDumpContestants()},
                                   {w4, 0, manyFilesContestants()}};
    for (Result& result : results)
        if (!measure(result)) return 1;
    printTable(results);
    printRatios(results[0], results[1], results[2], results[3], results[4], results[5]);
    if (!measureShapes()) return 1;
    // W3's large dump is not compared: its gigabyte would take the reference a minute.
    return compareOutputs() ? 0 : 1;
}
