// The real binary against failing disks, unreadable inputs, hostile contents,
// exhausted memory, a lost standard output and signals: each problem is told,
// the rest of the run goes on and no earlier output is damaged.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>

#include "platform/platform.h"
#include "reference.h"
#include "run_converter.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using namespace std::string_literals;

const std::string cubeInput = "Cube 3\n0 0 0 0 0\n1 0 0 1 0\n0 1 0 0 1\n";

using Names = std::vector<std::string>;

// A tmpfs on a new directory for one test, mounted in a mount namespace of the
// test process's own, so that neither the machine nor other tests see it.
class Tmpfs {
public:
    // Empty when a tmpfs can be mounted here, else why not.
    static std::string unavailableReason() {
        static const std::string reason = []() -> std::string {
            if (geteuid() != 0) return "mounting a tmpfs needs root";
            if (unshare(CLONE_NEWNS) != 0 ||
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return "no private mount namespace: "s + std::strerror(errno);
            return "";
        }();
        return reason;
    }

    Tmpfs(const fs::path& where, const std::string& options) : where_(where) {
        fs::create_directory(where_);
        if (mount("tmpfs", where_.c_str(), "tmpfs", 0, options.c_str()) != 0)
            throw std::runtime_error("mounting a tmpfs failed: "s + std::strerror(errno));
    }
    ~Tmpfs() { umount2(where_.c_str(), MNT_DETACH); }
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;

    void makeReadOnly() {
        if (mount(nullptr, where_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            throw std::runtime_error("remounting read-only failed: "s + std::strerror(errno));
    }

private:
    fs::path where_;
};

// The OBJ fails, or it fits and then the MTL fails: either way the earlier pair stays whole.
TEST(OutputFaults, AFullDiskKeepsTheEarlierPairAndLeavesNoTemporaryFile) {
    if (std::string why = Tmpfs::unavailableReason(); !why.empty())
        GTEST_SKIP() << why
                     << "; Cli.AFailedWriteLeavesTheEarlierOutputsAsTheyWere fails a write "
                        "with a file-size limit instead";
    std::string longObject = "A 10000\n";
    for (int i = 0; i < 10000; ++i) longObject += "0 0 0 0 0\n";
    // Each empty object takes a few bytes of the OBJ and a material of a hundred in the MTL.
    std::string manyObjects;
    for (int i = 0; i < 2000; ++i) manyObjects.append("o").append(std::to_string(i)).append(" 0\n");
    struct Case {
        std::string what, input, failing, other, out;
    };
    const Case cases[] = {
        // 64 pages: the input takes 25 of them, its OBJ would need about 62.
        {"the obj does not fit", longObject, "model_txt.obj", "model_txt.mtl",
         "Outputting obj file to disk/model_txt.obj\n"},
        // The input takes 4 pages, its OBJ 10 and its MTL 50.
        {"the obj fits, the mtl does not", manyObjects, "model_txt.mtl", "model_txt.obj",
         "Outputting obj file to disk/model_txt.obj\nOutput of obj file successful.\n "
         "Outputting mtl file.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        Tmpfs disk(dir.path / "disk", "size=256k");
        writeFile(dir.path / "disk/model.txt", c.input);
        writeFile(dir.path / "disk/model_txt.obj", "earlier obj\n");
        writeFile(dir.path / "disk/model_txt.mtl", "earlier mtl\n");

        RunResult run = runConverter(dir.path, {"disk/model.txt"});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "dump2obj: disk/" + c.failing +
                               ": cannot write: No space left on device; disk/" + c.other +
                               " left as it was too\n");
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(readFile(dir.path / "disk/model_txt.obj"), "earlier obj\n");
        EXPECT_EQ(readFile(dir.path / "disk/model_txt.mtl"), "earlier mtl\n");
        EXPECT_EQ(listFiles(dir.path / "disk"),
                  (Names{"model.txt", "model_txt.mtl", "model_txt.obj"}));
    }
}

// As root a read-only tmpfs, otherwise a directory without write permission.
TEST(OutputFaults, AReadOnlyPlaceKeepsBothEarlierOutputs) {
    const std::string noTmpfs = Tmpfs::unavailableReason();
    if (geteuid() == 0 && !noTmpfs.empty())
        GTEST_SKIP() << "root writes to any directory, and " << noTmpfs;
    ScratchDir dir;
    std::optional<Tmpfs> disk;
    if (noTmpfs.empty()) {
        disk.emplace(dir.path / "ro", "size=64k");
    } else {
        fs::create_directory(dir.path / "ro");
    }
    writeFile(dir.path / "ro/model.txt", cubeInput);
    writeFile(dir.path / "ro/model_txt.obj", "earlier obj\n");
    writeFile(dir.path / "ro/model_txt.mtl", "earlier mtl\n");
    if (disk) {
        disk->makeReadOnly();
    } else {
        fs::permissions(dir.path / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    }
    const std::string reason = disk ? "Read-only file system" : "Permission denied";

    RunResult run = runConverter(dir.path, {"ro/model.txt"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "dump2obj: ro/model_txt.obj: cannot write: " + reason +
                           "; ro/model_txt.mtl left as it was too\n");
    EXPECT_EQ(run.out, "Outputting obj file to ro/model_txt.obj\n");
    EXPECT_EQ(readFile(dir.path / "ro/model_txt.obj"), "earlier obj\n");
    EXPECT_EQ(readFile(dir.path / "ro/model_txt.mtl"), "earlier mtl\n");
    EXPECT_EQ(listFiles(dir.path / "ro"), (Names{"model.txt", "model_txt.mtl", "model_txt.obj"}));
}

// The input is a pipe in scans/. While the program reads it, scans/ is moved
// away and a regular file takes its name, so the output paths beside the
// input now run through a file.
TEST(OutputFaults, AnOutputPathThroughARegularFileFailsBothOutputs) {
    ScratchDir dir;
    fs::create_directory(dir.path / "scans");
    const fs::path pipe = dir.path / "scans/model.txt";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);
    std::thread feeder([&] {
        int fd = open(pipe.c_str(), O_WRONLY);  // returns once the program has opened the pipe
        if (fd < 0) return;
        fs::rename(dir.path / "scans", dir.path / "moved");
        writeFile(dir.path / "scans", "a file\n");
        EXPECT_EQ(write(fd, cubeInput.data(), cubeInput.size()),
                  static_cast<ssize_t>(cubeInput.size()));
        close(fd);
    });
    RunResult run = runConverter(dir.path, {"scans/model.txt"});
    // Should the program never have opened the pipe, release the feeder.
    int release = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    feeder.join();
    if (release >= 0) close(release);

    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "dump2obj: scans/model_txt.obj: cannot write: Not a directory; "
              "scans/model_txt.mtl left as it was too\n");
    EXPECT_EQ(run.out, "Outputting obj file to scans/model_txt.obj\n");
    EXPECT_EQ(readFile(dir.path / "scans"), "a file\n");
    EXPECT_EQ(listFiles(dir.path), (Names{"moved", "moved/model.txt", "scans"}));
}

void redirectStandardOutput(const char* path, int flags) {
    int fd = open(path, flags);
    dup2(fd, 1);
    close(fd);
}

TEST(StandardOutputFaults, ALostStandardOutputIsToldOnceAndEveryInputIsConverted) {
    struct Case {
        std::string what;
        std::function<void()> setUp;  // in the child
        std::string reason;
        Names args;
        int status;
    };
    const Names inputs{"a.txt", "b.txt", "c.txt"};
    const Case cases[] = {
        {"a pipe its reader has closed",
         [] {
             signal(SIGPIPE, SIG_DFL);
             int ends[2];
             if (pipe(ends) != 0) _exit(126);
             close(ends[0]);
             dup2(ends[1], 1);
             close(ends[1]);
         },
         "Broken pipe", inputs, 2},
        {"a full device", [] { redirectStandardOutput("/dev/full", O_WRONLY); },
         "No space left on device", inputs, 2},
        {"open for reading only", [] { redirectStandardOutput("/dev/null", O_RDONLY); },
         "Bad file descriptor", inputs, 2},
        {"closed at start, standard input too",
         [] {
             close(0);
             close(1);
         },
         "Bad file descriptor", inputs, 2},
        {"closed at start, no argument", [] { close(1); }, "Bad file descriptor", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        Names expectedFiles;
        for (const std::string& input : inputs) writeFile(dir.path / input, cubeInput);
        RunResult run = runConverter(dir.path, c.args, c.setUp);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, "dump2obj: standard output: cannot write: " + c.reason + "\n");
        EXPECT_EQ(run.out, "");
        for (const std::string& input : c.args) {
            const std::string stem = input.substr(0, 1) + "_txt";
            EXPECT_EQ(readFile(dir.path / (stem + ".obj")),
                      reference::objText(reference::read(cubeInput), stem + ".mtl"));
            EXPECT_EQ(readFile(dir.path / (stem + ".mtl")),
                      reference::mtlText(reference::read(cubeInput)));
            expectedFiles.insert(expectedFiles.end(), {stem + ".mtl", stem + ".obj"});
        }
        expectedFiles.insert(expectedFiles.end(), inputs.begin(), inputs.end());
        std::sort(expectedFiles.begin(), expectedFiles.end());
        EXPECT_EQ(listFiles(dir.path), expectedFiles);
    }
}

// One object of a million entries: tens of MB of text, so that the program is
// still writing its OBJ when a test sees the temporary file and signals.
const std::string& bigInput() {
    static const std::string text = [] {
        std::string t = "Big 1000000\n";
        for (int i = 0; i < 1'000'000; ++i) t += "0.123456 1.5 -2.25 0.5 0.75\n";
        return t;
    }();
    return text;
}

bool hasHiddenFile(const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().starts_with(".")) return true;
    return false;
}

// Sends signal once ready() holds and a temporary file is in dir; false if the
// program ended, or a generous time passed, first.
bool signalWhileWriting(pid_t child, const fs::path& dir, int signal,
                        const std::function<bool()>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (ready() && hasHiddenFile(dir)) return kill(child, signal) == 0;
        siginfo_t info{};
        if (waitid(P_PID, child, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return false;
}

// Every signal that ends a program from outside; QUIT and XCPU leave a core by default.
constexpr int endingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGUSR1,
                                 SIGUSR2, SIGALRM, SIGPROF, SIGVTALRM, SIGXCPU};

void restoreEndingSignals() {
    for (int signal : endingSignals) ::signal(signal, SIG_DFL);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
}

TEST(Signals, AnEndingSignalRemovesTheTemporaryFileAndEndsTheProgramAsItWould) {
    for (int signal : endingSignals) {
        SCOPED_TRACE(strsignal(signal));
        ScratchDir dir;
        writeFile(dir.path / "small.txt", cubeInput);
        writeFile(dir.path / "big.txt", bigInput());
        writeFile(dir.path / "big_txt.obj", "earlier obj\n");
        writeFile(dir.path / "big_txt.mtl", "earlier mtl\n");
        bool signalled = false;
        RunResult run = runConverter(
            dir.path, {"small.txt", "big.txt"}, restoreEndingSignals, [&](pid_t child) {
                signalled = signalWhileWriting(child, dir.path, signal, [&] {
                    return fs::exists(dir.path / "small_txt.mtl");
                });
            });
        ASSERT_TRUE(signalled);
        EXPECT_EQ(run.status, 128 + signal);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, progressFor("small_txt.obj") + "Outputting obj file to big_txt.obj\n");
        EXPECT_EQ(listFiles(dir.path), (Names{"big.txt", "big_txt.mtl", "big_txt.obj", "small.txt",
                                              "small_txt.mtl", "small_txt.obj"}));
        EXPECT_EQ(readFile(dir.path / "big_txt.obj"), "earlier obj\n");
        EXPECT_EQ(readFile(dir.path / "big_txt.mtl"), "earlier mtl\n");
        EXPECT_EQ(readFile(dir.path / "small_txt.obj"),
                  reference::objText(reference::read(cubeInput), "small_txt.mtl"));
    }
}

// Inputs changed since the last run, and a signal at a random moment of the run: each pair is
// the old one or the new one, whichever the signal left, never one file of each.
TEST(Signals, EveryPairIsWholeWhereverASignalEndsTheRun) {
    ScratchDir dir;
    constexpr int files = 100;
    Names inputs;
    for (int i = 0; i < files; ++i) inputs.push_back("in" + std::to_string(i) + ".txt");
    const auto writeInputs = [&](const std::string& object) {
        for (const std::string& input : inputs)
            writeFile(dir.path / input, object + " 3\n0 0 0 0 0\n1 0 0 1 0\n0 1 0 0 1\n");
    };
    const auto start = std::chrono::steady_clock::now();
    writeInputs("Old");
    ASSERT_EQ(runConverter(dir.path, inputs).status, 0);
    const auto runTime = std::chrono::steady_clock::now() - start;
    std::mt19937 random(27);
    bool generation = false;
    int cut = 0;
    for (int trial = 0; trial < 20; ++trial) {
        const std::string object = (generation = !generation) ? "New" : "Old";
        writeInputs(object);
        const auto delay = runTime * (random() % 1000) / 1000;
        const RunResult run =
            runConverter(dir.path, inputs, restoreEndingSignals, [&](pid_t child) {
                std::this_thread::sleep_for(delay);
                kill(child, SIGINT);
            });
        cut += run.status == 128 + SIGINT;
        for (const std::string& name : listFiles(dir.path))
            ASSERT_FALSE(name.starts_with(".")) << "trial " << trial << ": " << name;
        for (int i = 0; i < files; ++i) {
            const std::string stem = dir.path / ("in" + std::to_string(i) + "_txt");
            const bool objNew = readFile(stem + ".obj").find("g " + object) != std::string::npos;
            const bool mtlNew = readFile(stem + ".mtl").find("mat_" + object) != std::string::npos;
            ASSERT_EQ(objNew, mtlNew) << "trial " << trial << ", file " << i;
        }
    }
    EXPECT_GT(cut, 0);  // some signal came while the run went on
}

// Two quick drops whose outputs are one pair: whichever instance commits last, its OBJ stands
// beside its own MTL.
TEST(OutputFaults, TwoInstancesWritingOnePairLeaveOneInputsPair) {
    ScratchDir dir;
    writeFile(dir.path / "a.b.txt", "First 1 0 0 0 0 0\n");
    writeFile(dir.path / "a_b.txt", "Second 1 0 0 0 0 0\n");
    const Names firstArgs(10, "a.b.txt"), secondArgs(10, "a_b.txt");
    for (int trial = 0; trial < 10; ++trial) {
        std::thread other([&] { EXPECT_EQ(runConverter(dir.path, secondArgs).status, 0); });
        EXPECT_EQ(runConverter(dir.path, firstArgs).status, 0);
        other.join();
        const bool objFirst =
            readFile(dir.path / "a_b_txt.obj").find("g First") != std::string::npos;
        const bool mtlFirst =
            readFile(dir.path / "a_b_txt.mtl").find("mat_First") != std::string::npos;
        ASSERT_EQ(objFirst, mtlFirst) << "trial " << trial;
    }
}

// Read from a folder, a FIFO would wait for a writer forever and a device never end: both are
// passed over, and the dumps beside them convert.
TEST(InputFaults, AFolderPassesOverAFifoAndADevice) {
    ScratchDir dir;
    fs::create_directory(dir.path / "d");
    writeFile(dir.path / "d/a.txt", cubeInput);
    ASSERT_EQ(mkfifo((dir.path / "d/b.txt").c_str(), 0600), 0) << std::strerror(errno);
    fs::create_symlink("/dev/zero", dir.path / "d/c.txt");
    writeFile(dir.path / "d/e.txt", cubeInput);
    RunResult run = runConverter(dir.path, {"d"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "dump2obj: d/b.txt: passed over (not a regular file)\n"
              "dump2obj: d/c.txt: passed over (not a regular file)\n");
    EXPECT_EQ(run.out, progressFor("d/a_txt.obj") + progressFor("d/e_txt.obj"));
    EXPECT_EQ(listFiles(dir.path / "d"), (Names{"a.txt", "a_txt.mtl", "a_txt.obj", "b.txt", "c.txt",
                                                "e.txt", "e_txt.mtl", "e_txt.obj"}));
}

// From 6 on, one CPU converts every file, under a sanitizer too (the launcher keeps a
// descriptor beside the standard three, and a sanitizer's check opens a pipe beside the file's
// own): so do all CPUs, which then keep fewer files in flight.
TEST(InputFaults, FilesSideBySideConvertUnderADescriptorLimit) {
    ScratchDir dir;
    Names inputs;
    for (int i = 0; i < 100; ++i) {
        inputs.push_back("in" + std::to_string(i) + ".txt");
        writeFile(dir.path / inputs.back(), cubeInput);
    }
    for (rlim_t limit : {6, 7, 8}) {
        SCOPED_TRACE("descriptor limit " + std::to_string(limit));
        RunResult run = runConverter(dir.path, inputs, [limit] {
            const rlimit files{limit, limit};
            setrlimit(RLIMIT_NOFILE, &files);
        });
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(listFiles(dir.path).size(), 3 * inputs.size());
    }
}

// As under nohup: SIG_IGN set before exec survives it.
TEST(Signals, ASignalIgnoredAtStartStaysIgnored) {
    ScratchDir dir;
    writeFile(dir.path / "big.txt", bigInput());
    bool signalled = false;
    RunResult run = runConverter(
        dir.path, {"big.txt"},
        [] {
            restoreEndingSignals();
            signal(SIGHUP, SIG_IGN);
        },
        [&](pid_t child) {
            signalled = signalWhileWriting(child, dir.path, SIGHUP, [] { return true; });
        });
    ASSERT_TRUE(signalled);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, progressFor("big_txt.obj"));
    EXPECT_EQ(listFiles(dir.path), (Names{"big.txt", "big_txt.mtl", "big_txt.obj"}));
    EXPECT_TRUE(
        readFile(dir.path / "big_txt.obj").ends_with(" 999999/999999 1000000/1000000 \n\n"));
}

// Root reads any file: run as root, the program runs as the user without rights, whom
// permissions stop, in a directory that user may write.
std::function<void()> withoutRoot(const ScratchDir& dir) {
    if (geteuid() != 0) return {};
    const passwd* nobody = getpwnam("nobody");
    const uid_t user = nobody != nullptr ? nobody->pw_uid : 65534;
    const gid_t group = nobody != nullptr ? nobody->pw_gid : 65534;
    fs::permissions(dir.path, fs::perms::all);
    return [user, group] {
        if (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(user) != 0) _exit(125);
    };
}

// The build may lie in a folder of root's alone, which that user cannot enter: run as root,
// copies of the launcher and the program in place, which that user may reach.
Programs reachableWithoutRoot(const ScratchDir& place) {
    if (geteuid() != 0) return builtPrograms();
    const Programs built = builtPrograms();
    const Programs copies{place.path / "launcher", place.path / "dump2obj"};
    fs::copy_file(built.launcher, copies.launcher);
    fs::copy_file(built.converter, copies.converter);
    fs::permissions(place.path, fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    return copies;
}

TEST(InputFaults, AnInputWithoutReadPermissionIsToldAndTheRunGoesOn) {
    ScratchDir dir, programsDir;
    writeFile(dir.path / "secret.txt", cubeInput);
    fs::permissions(dir.path / "secret.txt", fs::perms::none);
    writeFile(dir.path / "good.txt", cubeInput);
    RunResult run = runConverter(dir.path, {"secret.txt", "good.txt"}, withoutRoot(dir), {},
                                 reachableWithoutRoot(programsDir));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "dump2obj: secret.txt: cannot open: Permission denied\n");
    EXPECT_EQ(run.out, progressFor("good_txt.obj"));
    EXPECT_EQ(listFiles(dir.path),
              (Names{"good.txt", "good_txt.mtl", "good_txt.obj", "secret.txt"}));
}

// Reading a process's own memory at offset 0, where nothing is mapped, fails
// with EIO: a real read error after a successful open.
TEST(InputFaults, AReadErrorIsToldAndNothingIsWrittenForThatInput) {
    ScratchDir dir;
    fs::create_symlink("/proc/self/mem", dir.path / "mem.txt");
    writeFile(dir.path / "good.txt", cubeInput);
    RunResult run = runConverter(dir.path, {"mem.txt", "good.txt"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "dump2obj: mem.txt: cannot read: Input/output error\n");
    EXPECT_EQ(run.out, progressFor("good_txt.obj"));
    EXPECT_EQ(listFiles(dir.path), (Names{"good.txt", "good_txt.mtl", "good_txt.obj", "mem.txt"}));
}

struct Converted {
    RunResult run;
    std::string obj, mtl;
};

Converted convert(const std::string& text) {
    ScratchDir dir;
    writeFile(dir.path / "model.txt", text);
    Converted result{runConverter(dir.path, {"model.txt"}), "", ""};
    result.obj = readFile(dir.path / "model_txt.obj");
    result.mtl = readFile(dir.path / "model_txt.mtl");
    return result;
}

// Both outputs are what the standard-stream reader makes of the text.
void expectAsTheStreamsRead(const Converted& got, const std::string& text) {
    reference::Dump expected = reference::read(text);
    EXPECT_EQ(got.run.status, expected.failed ? 2 : 0);
    EXPECT_EQ(got.run.out, progressFor("model_txt.obj"));
    // Not EXPECT_EQ: a failure would print both files, which may be huge.
    EXPECT_TRUE(got.obj == reference::objText(expected, "model_txt.mtl")) << got.obj.substr(0, 200);
    EXPECT_TRUE(got.mtl == reference::mtlText(expected)) << got.mtl.substr(0, 200);
}

TEST(HostileInput, StrangeTokensAreReadAsTheStreamsReadThem) {
    struct Case {
        std::string text, diagnostic;  // no diagnostic for a clean dump
    };
    const Case cases[] = {
        {"N\0ul.x 1 1 2 3 4 5 \0 1 6 7 8 9 10"s, ""},
        {"A 2 1 2 3 4 5 1\0"
         "2 3 4 5"s,
         "model.txt:1: expected a number, found \"\\x002\""},
        {"A 1 1 2 3\0 4 5"s, "model.txt:1: expected a number, found \"\\x00\""},
        {"A -5 B -2147483648 C 0 D 1 1 2 3 4 5", ""},
        {"A 2147483648 1 2 3 4 5", "model.txt:1: expected a count, found \"2147483648\""},
        {"A -2147483649 1 2 3 4 5", "model.txt:1: expected a count, found \"-2147483649\""},
        {"A 99999999999999999999999 1",
         "model.txt:1: expected a count, found \"99999999999999999999999\""},
        {"A 1\r1 2\r3 4\r5\rB 1\r1 x\r", "model.txt:6: expected a number, found \"x\""},
        {"A 1\r\r\n\n1 2 3 4 5\rB 1\r\n1 2 3 4\r",
         "model.txt:6: expected a number, found end of input"},
        {"A 1 0." + std::string(9998, '0') + "1 2 3 4 5", ""},
        {"A 1 1" + std::string(9999, '0') + " 2 3 4 5",
         "model.txt:1: expected a number, found \"1" + std::string(39, '0') + "\"..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text.substr(0, 60)));
        Converted got = convert(c.text);
        EXPECT_EQ(got.run.err, c.diagnostic.empty() ? "" : "dump2obj: " + c.diagnostic + "\n");
        expectAsTheStreamsRead(got, c.text);
    }
}

// A name's control bytes reach no message unescaped; one whose OBJ would name its MTL with a
// line break, which would start lines of the OBJ's own, is refused and writes nothing.
TEST(HostileInput, NamesWithControlBytesWriteNoLinesOfTheirOwn) {
    struct Case {
        std::string input;  // written with cubeInput unless it ends in "missing.txt"
        std::string err, out;
        Names outputs;
    };
    const std::string refused =
        ": not converted: its obj file would have to name its mtl file "
        "with a line break\n";
    const Case cases[] = {
        {"a\nusemtl x\nmtllib evil.txt",
         "dump2obj: a\\x0ausemtl x\\x0amtllib evil.txt" + refused,
         "",
         {}},
        {"no\ndump2obj: chair.txt: out of memory",
         "dump2obj: no\\x0adump2obj: chair.txt: out of memory" + refused,
         "",
         {}},
        {"cr\rhere.txt", "dump2obj: cr\\x0dhere.txt" + refused, "", {}},
        {"tab\tand\x7f.txt",
         "",
         progressFor("tab\\x09and\\x7f_txt.obj"),
         {"tab\tand\x7f_txt.mtl", "tab\tand\x7f_txt.obj"}},
        {"line\nbreak/missing.txt",
         "dump2obj: line\\x0abreak/missing.txt: cannot open: No such file or directory\n",
         "",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        ScratchDir dir;
        if (!c.input.ends_with("missing.txt")) writeFile(dir.path / c.input, cubeInput);
        RunResult run = runConverter(dir.path, {c.input});
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.status, c.err.empty() ? 0 : 2);
        Names expected = c.outputs;
        if (!c.input.ends_with("missing.txt")) expected.push_back(c.input);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listFiles(dir.path), expected);
    }
}

TEST(HostileInput, RandomBytesAreReadAsTheStreamsReadThem) {
    std::mt19937 random(4711);
    for (int round = 0; round < 8; ++round) {
        std::string text(64 * 1024, '\0');
        // Half the rounds mostly digits and whitespace, so that reading gets past the first block.
        const bool numeric = round % 2 == 1;
        for (char& byte : text)
            byte = numeric && random() % 8 ? " \n\r\t0123456789-.e"[random() % 17]
                                           : static_cast<char>(random());
        SCOPED_TRACE("round " + std::to_string(round));
        Converted got = convert(text);
        const std::string prefix = "dump2obj: model.txt:";
        if (reference::read(text).failed) {
            EXPECT_EQ(got.run.err.substr(0, prefix.size()), prefix);
            EXPECT_EQ(std::count(got.run.err.begin(), got.run.err.end(), '\n'), 1);
        } else {
            EXPECT_EQ(got.run.err, "");
        }
        expectAsTheStreamsRead(got, text);
    }
}

TEST(HostileInput, AHugeCountFollowedByThreeEntriesKeepsThemInLittleMemory) {
    const std::string text = "A 2147483647\n1 2 3 4 5\n6 7 8 9 10\n11 12 13 14 15\n";
    Converted got = convert(text);
    EXPECT_EQ(got.run.err, "dump2obj: model.txt:4: expected a number, found end of input\n");
    EXPECT_NE(got.obj.find("\nf 1/1 2/2 3/3 \n"), std::string::npos);
    expectAsTheStreamsRead(got, text);
    EXPECT_LT(got.run.maxRssKiB, 64 * 1024);
}

TEST(HostileInput, ANameOf64MiBIsKeptWhole) {
    std::string name;
    while (name.size() < (std::size_t{64} << 20)) name += "name.of.a.huge.object.";
    const std::string text = name + " 1 1 2 3 4 5\n";
    Converted got = convert(text);
    EXPECT_EQ(got.run.err, "");
    const std::string objName = reference::read(text).objects.at(0).name;
    EXPECT_EQ(objName.size(), name.size());
    EXPECT_TRUE(got.obj.starts_with("mtllib model_txt.mtl\ng " + objName + "\nusemtl mat_" +
                                    objName + "\nv 1 2 3\n"));
    expectAsTheStreamsRead(got, text);
}

TEST(HostileInput, AMillionObjectsOfOneVertexEach) {
    constexpr int objects = 1'000'000;
    std::string text;
    reference::Dump expected;  // built directly: the reference reader's lookup is quadratic
    for (int i = 0; i < objects; ++i) {
        const std::string name = std::string("o").append(std::to_string(i));
        text += name + " 1 " + std::to_string(i) + " 0 0 0 1\n";
        expected.objects.push_back({name, {{{static_cast<double>(i), 0, 0, 0, 1}}}});
    }
    Converted got = convert(text);
    EXPECT_EQ(got.run.status, 0);
    EXPECT_EQ(got.run.err, "");
    EXPECT_TRUE(got.obj == reference::objText(expected, "model_txt.mtl")) << got.obj.substr(0, 200);
    EXPECT_TRUE(got.mtl == reference::mtlText(expected)) << got.mtl.substr(0, 200);
    EXPECT_NE(got.obj.find("\ng o999999\nusemtl mat_o999999\nv 999999 0 0\nvt 0 1\n"
                           "p 1000000 \n\n"),
              std::string::npos);
}

// These sanitizers reserve far more address space than any limit that makes a dump too large.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool underAddressSpaceSanitizer = true;
#elif defined(__has_feature)
constexpr bool underAddressSpaceSanitizer =
    __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool underAddressSpaceSanitizer = false;
#endif

// What a limit on the address space leaves is the limit less what is mapped, which each mapping
// takes from; with no limit, all that is wanted. In a child, whose limit goes with it.
TEST(MemoryExhaustion, TheSpareAddressSpaceIsTheLimitLessWhatIsMapped) {
    if (underAddressSpaceSanitizer)
        GTEST_SKIP() << "AddressSanitizer and ThreadSanitizer reserve far more address space "
                        "than the limit";
    constexpr std::uint64_t wanted = std::uint64_t{1} << 40;
    constexpr std::size_t mapped = std::size_t{64} << 20;
    const pid_t child = fork();
    if (child == 0) {
        rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &unlimited) == 0 && dump2obj::spareAddressSpace(wanted) != wanted)
            _exit(1);
        rlimit limit{rlim_t{1} << 30, rlim_t{1} << 30};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
        const std::uint64_t before = dump2obj::spareAddressSpace(wanted);
        if (before == 0 || before >= limit.rlim_cur || dump2obj::spareAddressSpace(4096) != 4096)
            _exit(3);
        if (mmap(nullptr, mapped, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) == MAP_FAILED)
            _exit(4);
        _exit(before - dump2obj::spareAddressSpace(wanted) == mapped ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(MemoryExhaustion, ADumpTooLargeToHoldIsToldAndTheRunGoesOn) {
    if (underAddressSpaceSanitizer)
        GTEST_SKIP() << "AddressSanitizer and ThreadSanitizer reserve far more address space "
                        "than the limit";
    ScratchDir dir;
    // 20 MB of text that takes 80 MB to hold, well beyond the limit on any CPU count.
    std::string big = "A 2000000\n";
    for (int i = 0; i < 2'000'000; ++i) big += "0 0 0 0 0\n";
    writeFile(dir.path / "big.txt", big);
    writeFile(dir.path / "good.txt", cubeInput);
    RunResult run = runConverter(dir.path, {"big.txt", "big.txt", "big.txt", "good.txt"}, [] {
        rlimit memory{32 << 20, 32 << 20};
        setrlimit(RLIMIT_AS, &memory);
        // Two descriptors beyond the standard three: a failed input must not keep its own open.
        rlimit files{5, 5};
        setrlimit(RLIMIT_NOFILE, &files);
    });
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "dump2obj: big.txt: out of memory\ndump2obj: big.txt: out of memory\n"
              "dump2obj: big.txt: out of memory\n");
    EXPECT_EQ(run.out, progressFor("good_txt.obj"));
    EXPECT_EQ(listFiles(dir.path), (Names{"big.txt", "good.txt", "good_txt.mtl", "good_txt.obj"}));
}

// A dump of blocks of one size under names that recur, each number a random integer within
// +-range and the same fraction: text that converts without a fault.
struct BlockShape {
    int blocks;
    int names;
    int entries;
    int range;
    const char* fraction;
};

std::string randomBlocks(unsigned seed, const BlockShape& shape) {
    std::mt19937 random(seed);
    std::string dump;
    for (int block = 0; block < shape.blocks; ++block) {
        dump += "part" + std::to_string(block % shape.names) + " " + std::to_string(shape.entries) +
                "\n";
        for (int value = 0; value < 5 * shape.entries; ++value)
            dump += std::to_string(static_cast<int>(random() % (2 * shape.range)) - shape.range) +
                    shape.fraction;
        dump += '\n';
    }
    return dump;
}

// Under a memory limit the writers' threads may not start, or a worker may run out of memory:
// either the text is what it is without a limit, or the conversion ends as out of memory and
// leaves neither output, not even an OBJ whose MTL ran short. Never an abort.
TEST(MemoryExhaustion, WorkersShortOfMemoryGiveTheSameTextOrOutOfMemory) {
    if (underAddressSpaceSanitizer)
        GTEST_SKIP() << "AddressSanitizer and ThreadSanitizer reserve far more address space "
                        "than the limit";
    ScratchDir dir;
    // About 2 MB of many small objects: text of several slices, which the writers share out.
    writeFile(dir.path / "in.txt", randomBlocks(5, {12'000, 3'000, 4, 10'000, ".125 "}));
    ASSERT_EQ(runConverter(dir.path, {"in.txt"}).status, 0);
    const std::string obj = readFile(dir.path / "in_txt.obj");
    const std::string mtl = readFile(dir.path / "in_txt.mtl");
    int converted = 0;
    for (rlim_t megabytes = 8; megabytes <= 160; megabytes += 4) {
        fs::remove(dir.path / "in_txt.obj");
        fs::remove(dir.path / "in_txt.mtl");
        RunResult run = runConverter(dir.path, {"in.txt"}, [megabytes] {
            rlimit memory{megabytes << 20, megabytes << 20};
            setrlimit(RLIMIT_AS, &memory);
        });
        SCOPED_TRACE(std::to_string(megabytes) + " MiB");
        if (run.status == 0) {
            ++converted;
            EXPECT_TRUE(readFile(dir.path / "in_txt.obj") == obj);
            EXPECT_TRUE(readFile(dir.path / "in_txt.mtl") == mtl);
        } else {
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.err, "dump2obj: in.txt: out of memory\n");
            EXPECT_EQ(listFiles(dir.path), Names{"in.txt"});
        }
    }
    EXPECT_GT(converted, 0);
}

// Pins the calling process to the first CPU it may use, as a one-CPU machine would run it.
void runOnOneCpu() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
        return;
    }
}

std::function<void()> limitAddressSpace(rlim_t megabytes, bool oneCpu) {
    return [megabytes, oneCpu] {
        if (oneCpu) runOnOneCpu();
        rlimit memory{megabytes << 20, megabytes << 20};
        setrlimit(RLIMIT_AS, &memory);
    };
}

// Every limit at which one CPU converts a file read on every worker lets every CPU count
// convert it, with the same bytes: more memory never turns a conversion into "out of memory".
TEST(MemoryExhaustion, AnyLimitAtWhichOneCpuConvertsLetsAllCpusConvert) {
    if (underAddressSpaceSanitizer)
        GTEST_SKIP() << "AddressSanitizer and ThreadSanitizer reserve far more address space "
                        "than the limit";
    ScratchDir dir;
    // About 20 MB in blocks of 8 entries under 100 names: large enough for all the workers.
    writeFile(dir.path / "in.txt", randomBlocks(11, {50'000, 100, 8, 100'000, ".5 "}));
    ASSERT_EQ(runConverter(dir.path, {"in.txt"}).status, 0);
    const std::string obj = readFile(dir.path / "in_txt.obj");
    const std::string mtl = readFile(dir.path / "in_txt.mtl");
    // Either the same files and lines as without a limit, or out of memory; true for the former.
    const auto converts = [&](rlim_t megabytes, bool oneCpu) {
        fs::remove(dir.path / "in_txt.obj");
        fs::remove(dir.path / "in_txt.mtl");
        RunResult run = runConverter(dir.path, {"in.txt"}, limitAddressSpace(megabytes, oneCpu));
        SCOPED_TRACE(std::to_string(megabytes) + " MiB" + (oneCpu ? " on one CPU" : ""));
        if (run.status != 0) {
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.err, "dump2obj: in.txt: out of memory\n");
            // What was told before the writing ran out, and no temporary file.
            EXPECT_TRUE(progressFor("in_txt.obj").starts_with(run.out)) << run.out;
            for (const std::string& name : listFiles(dir.path))
                EXPECT_TRUE(name == "in.txt" || name == "in_txt.obj" || name == "in_txt.mtl")
                    << name;
            return false;
        }
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, progressFor("in_txt.obj"));  // a file tried again is told once
        EXPECT_TRUE(readFile(dir.path / "in_txt.obj") == obj);
        EXPECT_TRUE(readFile(dir.path / "in_txt.mtl") == mtl);
        return true;
    };
    rlim_t oneCpuLimit = 8;
    while (!converts(oneCpuLimit, true)) {
        ++oneCpuLimit;
        ASSERT_LE(oneCpuLimit, rlim_t{512}) << "no limit converts on one CPU";
    }
    // MiB by MiB where the workers' first try runs out and the second, on one worker, must
    // find all the space a one-CPU run has; then in larger steps, where the first try's workers
    // may run out or not.
    for (rlim_t megabytes = oneCpuLimit; megabytes <= 4 * oneCpuLimit;
         megabytes += megabytes < oneCpuLimit + 16 ? 1 : 4)
        EXPECT_TRUE(converts(megabytes, false))
            << megabytes << " MiB, one CPU from " << oneCpuLimit << " MiB";
}

// What a run leaves and tells: its status, its lines, and every file beside the inputs.
struct RunOutcome {
    int status;
    std::string out, err;
    std::vector<std::pair<std::string, std::string>> files;  // names and contents

    bool operator==(const RunOutcome&) const = default;
};

RunOutcome outcomeOf(const ScratchDir& dir, const std::vector<std::string>& inputs,
                     const std::function<void()>& setUp) {
    for (const std::string& name : listFiles(dir.path))
        if (name.ends_with(".obj") || name.ends_with(".mtl")) fs::remove(dir.path / name);
    const RunResult run = runConverter(dir.path, inputs, setUp);
    RunOutcome outcome{run.status, run.out, run.err, {}};
    for (const std::string& name : listFiles(dir.path))
        outcome.files.emplace_back(name, readFile(dir.path / name));
    return outcome;
}

// Small files on all CPUs convert at any limit as on one: no more go side by side than the
// address space left covers, and one that runs short all the same goes again on its own, so that
// the run leaves and tells what a one-CPU run of the same command does.
TEST(MemoryExhaustion, SmallFilesOnAllCpusConvertWhereOneCpuConvertsThem) {
    if (underAddressSpaceSanitizer)
        GTEST_SKIP() << "AddressSanitizer and ThreadSanitizer reserve far more address space "
                        "than the limit";
    ScratchDir dir;
    // Three files of about 1.9 MB, just under the size from which a file is converted alone.
    std::vector<std::string> inputs;
    for (unsigned seed : {1U, 2U, 3U}) {
        const std::string name = "in" + std::to_string(seed) + ".txt";
        writeFile(dir.path / name, randomBlocks(seed, {3'600, 20, 8, 100'000, ".503911 "}));
        ASSERT_LT(fs::file_size(dir.path / name), std::uintmax_t{2} << 20);
        inputs.push_back(name);
    }
    rlim_t oneCpuLimit = 4;
    while (outcomeOf(dir, inputs, limitAddressSpace(oneCpuLimit, true)).status != 0) {
        ++oneCpuLimit;
        ASSERT_LE(oneCpuLimit, rlim_t{512}) << "no limit converts on one CPU";
    }
    // From a limit where every file runs short on one CPU to where none does.
    for (rlim_t megabytes = oneCpuLimit - 2; megabytes <= oneCpuLimit + 4; ++megabytes) {
        const RunOutcome oneCpu = outcomeOf(dir, inputs, limitAddressSpace(megabytes, true));
        const RunOutcome allCpus = outcomeOf(dir, inputs, limitAddressSpace(megabytes, false));
        EXPECT_TRUE(allCpus == oneCpu)
            << megabytes << " MiB: status " << allCpus.status << " and " << allCpus.files.size()
            << " files on all CPUs, " << oneCpu.status << " and " << oneCpu.files.size()
            << " on one; told on all CPUs:\n"
            << allCpus.err;
    }
}

// From the lowest limit at which the program starts at all, up to where every input converts, a
// run of many inputs ends with a status and its messages: running out of memory in its own
// bookkeeping (the list of inputs, their plans) is told, never a crash.
TEST(MemoryExhaustion, ARunOfManyInputsEndsWithAStatusAtEveryLimit) {
    if (underAddressSpaceSanitizer)
        GTEST_SKIP() << "AddressSanitizer and ThreadSanitizer reserve far more address space "
                        "than the limit";
    ScratchDir dir;
    std::vector<std::string> inputs;
    for (int i = 0; i < 300; ++i) {
        inputs.push_back("input number " + std::to_string(i) + " of many.txt");
        writeFile(dir.path / inputs.back(), "o\n3\n0 0 0 0 0\n1 0 0 1 0\n0 1 0 0 1\n");
    }
    auto limitKiB = [](rlim_t kib) {
        return [kib] {
            rlimit memory{kib << 10, kib << 10};
            setrlimit(RLIMIT_AS, &memory);
        };
    };
    // Below some limit the launcher cannot start the program, or the loader cannot load it with
    // its arguments (status 127): the sweep starts where the program itself runs.
    auto runAt = [&](rlim_t kib) -> std::optional<RunResult> {
        try {
            return runConverter(dir.path, inputs, limitKiB(kib));
        } catch (const std::runtime_error&) {
            return std::nullopt;
        }
    };
    rlim_t kib = 1024;
    std::optional<RunResult> run = runAt(kib);
    while (!run || run->status == 127) {
        kib += 8;
        ASSERT_LE(kib, rlim_t{512} << 10) << "the program starts at no limit";
        run = runAt(kib);
    }
    for (;; kib += 8, run = runAt(kib)) {
        SCOPED_TRACE(std::to_string(kib) + " KiB");
        ASSERT_TRUE(run && (run->status == 0 || run->status == 2))
            << (run ? run->status : -1) << "\n" << (run ? run->err : "");
        std::istringstream lines(run->err);
        for (std::string line; std::getline(lines, line);)
            EXPECT_TRUE(line.starts_with("dump2obj: ")) << line;
        if (run->status == 0) break;
    }
}

}  // namespace
