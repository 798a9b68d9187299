// Many inputs at once through the real binary: whatever runs side by side, the run shows and
// leaves exactly what converting the inputs one after another on one CPU does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "reference.h"
#include "run_converter.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using Names = std::vector<std::string>;

// A dump of about `entries` entries in blocks of a few names; seed makes each file its own.
std::string dumpText(int entries, unsigned seed) {
    // The same seed gives the same text again, which the tests need when they fill two directories
    // alike.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(-100000, 100000);
    std::string text;
    for (int done = 0; done < entries;) {
        // One to six entries a block, cut to what is left so that the total is exact: with 48 of
        // 50 done, at most 2.
        const int count = std::min(entries - done, 1 + static_cast<int>(random() % 6));
        // Four names at most, so a longer dump has several blocks of the same name.
        text += "Part." + std::to_string(random() % 4) + " " + std::to_string(count) + "\n";
        for (int i = 0; i < count; ++i) {
            // Five numbers an entry, each from -100 to 100 in thousandths: 12345 is written as
            // 12.345000.
            for (int k = 0; k < 5; ++k) text += std::to_string(value(random) / 1000.0) + " ";
            text += "\n";
        }
        done += count;
    }
    return text;
}

// For the child before it becomes the converter, as the CPUs allowed are inherited across exec. On
// failure the child ends with 125, since a run on several CPUs would be no reference.
void pinToOneCpu() {
    cpu_set_t one;
    CPU_ZERO(&one);
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) _exit(125);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        // Takes the first CPU this process may use; CPU 0 may not be among them.
        if (!CPU_ISSET(cpu, &allowed)) continue;
        CPU_SET(cpu, &one);
        break;
    }
    if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(125);
}

// Every file in dir and below with its contents (a directory's as empty).
std::map<std::string, std::string> contentsOf(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const std::string& name : listFiles(dir))
        files[name] = fs::is_regular_file(dir / name) ? readFile(dir / name) : "";
    return files;
}

// One command line that is run twice, in two directories of its own, so make must produce the same
// files at each call.
struct Mix {
    const char* name;
    std::function<void(const fs::path&)> make;  // fills a fresh directory
    std::vector<std::string> args;
    std::function<void()> inChild;  // besides the CPUs given
};

// Names the files that makeNumberedInputs writes; give both the same count, or some arguments have
// no file.
std::vector<std::string> numberedInputs(int count) {
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) args.push_back("in" + std::to_string(i) + ".txt");
    return args;
}

// The sizes grow with the index, from 50 entries for in0.txt to 2010 for in49.txt, so the
// conversions take different times. The index is also the seed.
void makeNumberedInputs(const fs::path& dir, int count) {
    for (int i = 0; i < count; ++i)
        writeFile(dir / ("in" + std::to_string(i) + ".txt"), dumpText(50 + 40 * i, i));
}

std::vector<Mix> mixes() {
    std::vector<std::string> mixed = numberedInputs(12);
    // Each position counts the names inserted before it. The list ends up as in0, missing, in1,
    // broken, in2, folder, -x, in3, blocked, in4, sub/in, then in5 to in11 and broken once more.
    mixed.insert(mixed.begin() + 1, "missing.txt");
    mixed.insert(mixed.begin() + 3, "broken.txt");
    mixed.insert(mixed.begin() + 5, "folder");
    mixed.insert(mixed.begin() + 6, "-x");
    mixed.insert(mixed.begin() + 8, "blocked.txt");
    mixed.insert(mixed.begin() + 10, "sub/in.txt");
    mixed.push_back("broken.txt");
    const auto makeMixed = [](const fs::path& dir) {
        makeNumberedInputs(dir, 12);
        // The last block announces three entries, but its second line is no number, so the fault
        // comes only after 30 good entries.
        writeFile(dir / "broken.txt", dumpText(30, 99) + "Tail 3\n1 2 3 4 5\nnot-a-number\n");
        fs::create_directory(dir / "folder");
        writeFile(dir / "blocked.txt", dumpText(20, 98));
        fs::create_directory(dir / "blocked_txt.obj");  // the OBJ cannot replace a directory
        fs::create_directory(dir / "sub");
        writeFile(dir / "sub/in.txt", dumpText(700, 97));
        // The name of in4.txt's own output, so this run has an existing OBJ to deal with.
        writeFile(dir / "in4_txt.obj", "an earlier obj\n");
    };
    return {
        {"FiftySmallFiles",
         [](const fs::path& dir) { makeNumberedInputs(dir, 50); },
         numberedInputs(50),
         {}},
        {"ProblemsAmongGoodFiles", makeMixed, mixed, {}},
        {"LostStandardOutput", makeMixed, mixed,
         [] {
             // Opening /dev/full works, but every write to it fails for lack of space. As
             // descriptor 1 it makes the converter lose whatever it prints.
             int full = open("/dev/full", O_WRONLY);
             dup2(full, 1);
             close(full);
         }},
        // One over the size converted side by side, among small ones.
        {"ALargeFileAmongSmallOnes",
         [](const fs::path& dir) {
             makeNumberedInputs(dir, 6);
             writeFile(dir / "large.txt", dumpText(80000, 7));
         },
         {"in0.txt", "in1.txt", "large.txt", "in2.txt", "in3.txt", "in4.txt", "in5.txt"},
         {}},
    };
}

TEST(ManyFiles, ShowAndLeaveWhatOneCpuConvertingThemInTurnDoes) {
    for (const Mix& mix : mixes()) {
        SCOPED_TRACE(mix.name);
        // Two directories keep either run from reading the other's outputs. The arguments are
        // relative names, so both runs get the same command line.
        ScratchDir together;
        ScratchDir inTurn;
        mix.make(together.path);
        mix.make(inTurn.path);
        const RunResult expected = runConverter(inTurn.path, mix.args, [&] {
            pinToOneCpu();
            // The mixes without a step of their own hold an empty function, and calling that would
            // throw.
            if (mix.inChild) mix.inChild();
        });
        const RunResult run = runConverter(together.path, mix.args, mix.inChild);
        EXPECT_EQ(run.status, expected.status);
        // Both streams are compared as whole texts, so the order of the messages counts as well as
        // their wording.
        EXPECT_EQ(run.out, expected.out);
        EXPECT_EQ(run.err, expected.err);
        EXPECT_EQ(contentsOf(together.path), contentsOf(inTurn.path));
    }
}

// The files one conversion after another leaves, from reference's text of each input.
struct Model {
    std::map<std::string, std::string> files;
    std::map<std::string, std::string> links;  // a link's name and its target's

    // Works on the files as earlier calls left them, so the calls must follow the order of the
    // arguments.
    void convert(const std::string& input) {
        auto link = links.find(input);
        const std::string read = link == links.end() ? input : link->second;
        // An absent input changes nothing. Without this check files[read] would add an empty file
        // to those expected.
        if (!files.contains(read)) return;
        std::string name = input;
        // The outputs are named after the argument, not a link's target: link.obj gives
        // link_obj.obj and link_obj.mtl. Different inputs can meet, as x.y.txt and x_y.txt both
        // become x_y_txt.
        std::replace(name.begin(), name.end(), '.', '_');
        const reference::Dump dump = reference::read(files[read]);
        files[name + ".obj"] = reference::objText(dump, name + ".mtl");
        files[name + ".mtl"] = reference::mtlText(dump);
    }
};

struct Dependent {
    const char* name;
    std::map<std::string, std::string> files;  // before the run
    std::map<std::string, std::string> links;
    std::vector<std::string> args;
};

TEST(ManyFiles, ArgumentsTouchingOneFileTakeEffectInTheOrderGiven) {
    // The earlier files are the larger, so that a later one started beside them ends first.
    const std::string large = dumpText(30000, 1);  // below the size converted alone
    const std::string small = dumpText(10, 2);
    // Each case makes one argument depend on another. In the longest chain a.txt writes a_txt.obj
    // and a_txt.mtl, a_txt.obj writes a_txt_obj.mtl, and that file is the third input.
    const std::vector<Dependent> cases = {
        {"InputIsAnEarlierOutput",
         {{"a.txt", large}, {"a_txt.obj", small}},
         {},
         {"a.txt", "a_txt.obj"}},
        {"InputIsAnEarlierOutputThroughALink",
         {{"a.txt", large}},
         {{"link.obj", "a_txt.obj"}},
         {"a.txt", "link.obj"}},
        {"InputIsAnOutputOfAnOutput",
         {{"a.txt", large}},
         {},
         {"a.txt", "a_txt.obj", "a_txt_obj.mtl", "a_txt.mtl"}},
        {"TwoInputsWithTheSameOutputs",
         {{"x.y.txt", large}, {"x_y.txt", small}},
         {},
         {"x.y.txt", "x_y.txt"}},
        {"TheSamePathTwice", {{"a.txt", large}}, {}, {"a.txt", "a.txt"}},
        {"InputIsALaterOutput",
         {{"b_txt.obj", large}, {"b.txt", small}},
         {},
         {"b_txt.obj", "b.txt"}},
    };
    for (const Dependent& test : cases) {
        SCOPED_TRACE(test.name);
        ScratchDir dir;
        Model model{test.files, test.links};
        for (const auto& [name, text] : test.files) writeFile(dir.path / name, text);
        // The target need not exist yet: link.obj points at a_txt.obj, which appears only once
        // a.txt is converted.
        for (const auto& [name, target] : test.links) fs::create_symlink(target, dir.path / name);
        for (const std::string& input : test.args) model.convert(input);

        runConverter(dir.path, test.args);
        for (const auto& [name, text] : model.files)
            EXPECT_EQ(readFile(dir.path / name), text) << name;
        // The loop above finds missing or wrong files; comparing the full list of names also finds
        // any left over. Links are added by name, and sorting merges the two groups.
        Names names;
        for (const auto& [name, text] : model.files) names.push_back(name);
        for (const auto& [name, target] : model.links) names.push_back(name);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(listFiles(dir.path), names);
    }
}

// The inputs and outputs here have no name starting with a dot, so what this counts are temporary
// files. It is a snapshot, as the converter may add or remove some meanwhile.
bool hiddenFilesAtLeast(const fs::path& dir, int count) {
    int hidden = 0;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().starts_with(".")) ++hidden;
    return hidden >= count;
}

TEST(ManyFiles, AnEndingSignalRemovesEveryTemporaryFileInFlight) {
    const std::string input = dumpText(30000, 3);
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        ScratchDir dir;
        // Sixteen inputs of 30000 entries keep the converter busy long enough to be caught at
        // work.
        std::vector<std::string> args = numberedInputs(16);
        for (const std::string& name : args) writeFile(dir.path / name, input);
        bool signalled = false;
        const RunResult run = runConverter(
            dir.path, args,
            // The test runner may have left them ignored, which the program would keep.
            [] {
                ::signal(SIGINT, SIG_DFL);
                ::signal(SIGTERM, SIG_DFL);
            },
            [&](pid_t child) {
                // Two temporary files at once where two CPUs or more convert side by side.
                cpu_set_t allowed;
                const bool severalCpus =
                    sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 1;
                const int inFlight = severalCpus ? 2 : 1;
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                // Polls without sleeping, since a temporary file may exist only briefly. The
                // deadline keeps a converter that never creates one from holding up the test
                // forever.
                while (!signalled && std::chrono::steady_clock::now() < deadline) {
                    // Zeroed because waitid also returns 0 when the child is still running; si_pid
                    // then differs from child.
                    siginfo_t info{};
                    // WNOWAIT leaves an ended child to be waited for later, so its status isn't
                    // lost and its pid can't pass to another process before the kill below.
                    if (waitid(P_PID, child, &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                        info.si_pid == child)
                        break;
                    if (hiddenFilesAtLeast(dir.path, inFlight))
                        signalled = kill(child, signal) == 0;
                }
            });
        // If the child ended first or the deadline passed, no signal was sent and the checks below
        // would mean nothing.
        ASSERT_TRUE(signalled);
        // 130 for SIGINT and 143 for SIGTERM.
        EXPECT_EQ(run.status, 128 + signal);
        EXPECT_EQ(run.err, "");
        EXPECT_FALSE(hiddenFilesAtLeast(dir.path, 1));
    }
}

}  // namespace
