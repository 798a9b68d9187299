#pragma once
// Runs the real dump2obj binary in a scratch directory and collects what it did.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

struct RunResult {
    int status = -1;  // exit status, or 128 + signal number
    std::string out;
    std::string err;
    // Peak resident set size of the program in KiB, as wait4 reports it to a
    // small launcher whose only child the program is.
    long maxRssKiB = 0;
};

// The launcher and the program that runConverter runs.
struct Programs {
    std::filesystem::path launcher, converter;
};

// Those of the build.
Programs builtPrograms();

// Runs the converter with args from directory dir; inChild runs in the child
// just before the program starts (to set limits, say), whileRunning in this
// process once the child is started (to signal it, say). The child is the
// launcher: what inChild sets holds for the program too, and the signals that
// end a program from outside (INT, TERM, HUP, QUIT, USR1, USR2, ALRM, PROF,
// VTALRM, XCPU) sent to the child reach the program. The child leads a process
// group of its own, which the program joins: other signals reach it there.
RunResult runConverter(const std::filesystem::path& dir, const std::vector<std::string>& args,
                       const std::function<void()>& inChild = {},
                       const std::function<void(pid_t)>& whileRunning = {},
                       const Programs& programs = builtPrograms());

// A fresh, empty directory removed when the object goes away.
struct ScratchDir {
    std::filesystem::path path;
    ScratchDir();
    ~ScratchDir();
};

// The console lines of one input converted without a problem.
std::string progressFor(const std::string& objPath);

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& contents);
// Every name in dir and below, relative to it, sorted.
std::vector<std::string> listFiles(const std::filesystem::path& dir);

}  // namespace testing_support
