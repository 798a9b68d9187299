// Standard error on a terminal: a file that takes a while shows how far it has come on one
// line there, rewritten in place; anywhere else nothing of it is written. A batch's problems
// are told there again at its end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "run_converter.h"

namespace {

using namespace testing_support;
using Clock = std::chrono::steady_clock;

// About 30 MB: a few tenths of a second on one CPU, which pacing the run stretches.
void writeLargeDump(const std::filesystem::path& path) {
    std::FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    for (int block = 0; block < 75'000; ++block) {
        std::fprintf(out, "Part%d 8\n", block % 100);
        for (int entry = 0; entry < 8; ++entry) {
            const int n = block * 8 + entry;
            std::fprintf(out, "%.6f %.6f %.6f %.6f %.6f\n", (n % 2001) * 0.1 - 100.0,
                         (n % 1999) * 0.1 - 100.0, (n % 997) * 0.2 - 99.0, (n % 101) / 100.0,
                         (n % 103) / 102.0);
        }
    }
    ASSERT_EQ(std::fclose(out), 0);
}

// The program on one CPU, as on the smallest machine.
int firstAllowedCpu() {
    cpu_set_t set;
    sched_getaffinity(0, sizeof set, &set);
    int cpu = 0;
    while (!CPU_ISSET(cpu, &set)) ++cpu;
    return cpu;
}

void pinTo(int cpu) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_setaffinity(0, sizeof one, &one);
}

bool hasExited(pid_t child) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == child;
}

// Lets the child run for a millisecond in every fifty while pacing() holds, so that its work
// spans seconds whatever the machine's speed; calls drain() between times.
void paceUntilExit(pid_t child, const std::function<bool()>& pacing,
                   const std::function<void(std::chrono::milliseconds)>& drain) {
    // The group: the launcher and the program it runs.
    while (!hasExited(child)) {
        kill(-child, SIGCONT);
        if (pacing()) {
            usleep(1000);
            kill(-child, SIGSTOP);
        }
        drain(std::chrono::milliseconds(49));
    }
    kill(-child, SIGCONT);
    drain(std::chrono::milliseconds(0));
}

// A pseudo-terminal whose far end the program opens by name as its standard error; raw, so
// that the bytes read here are those written.
struct Terminal {
    // Narrow enough that the writing stages' lines must shorten the name to fit.
    static constexpr unsigned short columns = 42;
    int master = -1;
    int slave = -1;
    char name[256] = {};

    Terminal() {
        winsize size{};
        size.ws_col = columns;
        size.ws_row = 24;
        if (openpty(&master, &slave, name, nullptr, &size) != 0) return;
        termios raw{};
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~Terminal() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }

    // Reads what has arrived, waiting up to wait for the first of it.
    void drainInto(std::string& text, std::chrono::milliseconds wait) const {
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(wait.count())) <= 0) return;
        char buffer[4096];
        for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;)
            text.append(buffer, got);
    }
};

struct Update {
    std::string stage;  // empty for a cleared line
    int percent = -1;
    std::size_t width =
        0;  // of the text on the line, the spaces that cover an earlier one included
};

// What the terminal was told, update by update: each begins with a carriage return, and a
// cleared line (spaces) ends with one too.
std::vector<Update> parseUpdates(const std::string& err, const std::string& name) {
    const std::regex text("dump2obj: " + name +
                          ": (reading|writing the obj file|writing the mtl file) ([0-9]+)% *");
    std::vector<Update> updates;
    EXPECT_TRUE(err.starts_with('\r')) << err;
    std::size_t start = 1;
    for (std::size_t end; (end = err.find('\r', start)) != std::string::npos; start = end + 1) {
        const std::string piece = err.substr(start, end - start);
        std::smatch match;
        if (std::regex_match(piece, match, text)) {
            updates.push_back({match[2], std::stoi(match[3]), piece.size()});
        } else if (!piece.empty() && piece.find_first_not_of(' ') == std::string::npos) {
            updates.push_back({"", -1, piece.size()});
        } else if (piece.empty() && !updates.empty() && updates.back().stage.empty()) {
            // The carriage return that ends a clear, before the next update's own.
        } else {
            ADD_FAILURE() << "neither an update nor a cleared line: \"" << piece << '"';
        }
    }
    EXPECT_EQ(start, err.size()) << "ends without a carriage return";
    return updates;
}

TEST(Terminal, ALongFileShowsItsProgressInPlaceAndClearsItAtTheEnd) {
    Terminal terminal;
    ASSERT_GE(terminal.master, 0) << "no pseudo-terminal";
    ScratchDir dir;
    writeLargeDump(dir.path / "big.txt");
    const int cpu = firstAllowedCpu();
    std::string err;
    RunResult run = runConverter(
        dir.path, {"big.txt"},
        [&terminal, cpu] {
            int fd = open(terminal.name, O_RDWR | O_NOCTTY);
            if (fd < 0 || dup2(fd, 2) < 0) _exit(126);
            close(fd);
            pinTo(cpu);
        },
        [&](pid_t child) {
            // Paced until the line has shown three times, then at full speed to the end.
            paceUntilExit(
                child, [&err] { return std::count(err.begin(), err.end(), '%') < 3; },
                [&](std::chrono::milliseconds wait) { terminal.drainInto(err, wait); });
        });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, progressFor("big_txt.obj"));
    EXPECT_EQ(run.err, "");  // the file that took standard error's place stays empty

    // The name as given, or its end after "..." where the line would not fit.
    const std::vector<Update> updates = parseUpdates(err, "(big\\.txt|\\.\\.\\.[a-z.]*)");
    ASSERT_FALSE(updates.empty());
    EXPECT_EQ(updates.back().stage, "") << "the line is not cleared at the end";
    std::map<std::string, int> shown;
    std::size_t width = 0;
    for (std::size_t i = 0; i < updates.size(); ++i) {
        const Update& update = updates[i];
        if (update.stage.empty()) {
            EXPECT_GE(update.width, width) << "a clear that leaves text behind";
            ASSERT_GT(i, 0u);
            EXPECT_NE(updates[i - 1].stage, "") << "cleared twice";
        } else {
            const auto [last, first] = shown.try_emplace(update.stage, -1);
            EXPECT_GT(update.percent, last->second) << update.stage << " did not go forward";
            EXPECT_LE(update.percent, 100);
            EXPECT_LT(update.width, Terminal::columns) << "a line that wraps";
            last->second = update.percent;
        }
        width = update.stage.empty() ? 0 : std::max(width, update.width);
    }
    // Reading comes first and is where the pacing holds it.
    EXPECT_EQ(updates.front().stage, "reading");
    EXPECT_GE(std::count_if(updates.begin(), updates.end(),
                            [](const Update& u) { return u.stage == "reading"; }),
              2);
}

TEST(Terminal, StandardErrorElsewhereGetsNothingOfIt) {
    ScratchDir dir;
    writeLargeDump(dir.path / "big.txt");
    const int cpu = firstAllowedCpu();
    const Clock::time_point start = Clock::now();
    RunResult run = runConverter(
        dir.path, {"big.txt"}, [cpu] { pinTo(cpu); },
        [start](pid_t child) {
            // Long past the time the line would show on a terminal.
            paceUntilExit(
                child, [start] { return Clock::now() - start < std::chrono::milliseconds(1500); },
                [](std::chrono::milliseconds wait) {
                    usleep(static_cast<useconds_t>(wait.count()) * 1000);
                });
        });
    EXPECT_GT(Clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, progressFor("big_txt.obj"));
    EXPECT_EQ(run.err, "");
}

// What a run with standard error on a terminal left there, and the run.
struct TerminalRun {
    RunResult run;
    std::string shown;
};

TerminalRun runOnTerminal(const std::filesystem::path& dir, const std::vector<std::string>& args) {
    Terminal terminal;
    EXPECT_GE(terminal.master, 0) << "no pseudo-terminal";
    TerminalRun result;
    result.run = runConverter(
        dir, args,
        [&terminal] {
            int fd = open(terminal.name, O_RDWR | O_NOCTTY);
            if (fd < 0 || dup2(fd, 2) < 0) _exit(126);
            close(fd);
        },
        [&](pid_t child) {
            paceUntilExit(
                child, [] { return false; },
                [&](std::chrono::milliseconds wait) { terminal.drainInto(result.shown, wait); });
        });
    return result;
}

std::string numberedName(int i) {
    return "m" + std::to_string(i) + ".txt";
}

std::vector<int> inputsUpTo(int last) {
    std::vector<int> inputs;
    for (int i = 1; i <= last; ++i) inputs.push_back(i);
    return inputs;
}

// A batch's problems are told as they happen, among its progress lines, and once more at its
// end, where the window that waits for Enter or the terminal shows them last: in the order
// given, the first 20, past that a count.
TEST(Terminal, ABatchWithProblemsNamesThemAgainAtItsEnd) {
    const std::string malformed = "Box 2\n0 0 0 0 0\n1 1 x 1 1\n";
    const auto problem = [](const std::string& name) {
        return "dump2obj: " + name + ":3: expected a number, found \"x\"\n";
    };
    struct Case {
        const char* what;
        int inputs;
        std::vector<int> malformed;  // numbered from 1
        bool repeated;
    };
    const Case cases[] = {
        {"the 15th of 30", 30, {15}, true},
        {"two, given apart", 30, {3, 15}, true},
        {"every input", 2, {1, 2}, true},
        {"exactly 20", 21, inputsUpTo(20), true},
        {"one past 20", 22, inputsUpTo(21), true},
        {"past 20", 26, inputsUpTo(25), true},
        {"a single input", 1, {1}, false},
        {"none", 3, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        std::vector<std::string> args;
        std::string told;
        for (int i = 1; i <= c.inputs; ++i) {
            args.push_back(numberedName(i));
            const bool bad =
                std::find(c.malformed.begin(), c.malformed.end(), i) != c.malformed.end();
            writeFile(dir.path / args.back(), bad ? malformed : "Box 1\n0 0 0 0 0\n");
            if (bad) told += problem(args.back());
        }
        TerminalRun result = runOnTerminal(dir.path, args);
        EXPECT_EQ(result.run.status, c.malformed.empty() ? 0 : 2);
        std::string expected = told;
        if (c.repeated) {
            expected += "dump2obj: " + std::to_string(c.malformed.size()) + " of " +
                        std::to_string(c.inputs) + " inputs had problems:\n";
            for (std::size_t i = 0; i < c.malformed.size() && i < 20; ++i)
                expected += problem(numberedName(c.malformed[i]));
            const std::size_t more = c.malformed.size() > 20 ? c.malformed.size() - 20 : 0;
            if (more == 1) expected += "dump2obj: and 1 more problem\n";
            if (more > 1) expected += "dump2obj: and " + std::to_string(more) + " more problems\n";
        }
        EXPECT_EQ(result.shown, expected);
        // The progress lines as ever, none repeated.
        std::string progress;
        for (int i = 1; i <= c.inputs; ++i)
            progress += progressFor("m" + std::to_string(i) + "_txt.obj");
        EXPECT_EQ(result.run.out, progress);
    }
}

}  // namespace
