#include "run_converter.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

namespace fs = std::filesystem;

namespace {

// The descriptor on which the launcher reports the program's peak memory.
constexpr int peakReportFd = 3;

// Puts fd at target, where it stays open across exec.
void moveTo(int fd, int target) {
    if (fd == target) {
        fcntl(fd, F_SETFD, 0);
    } else {
        dup2(fd, target);
    }
}

std::string readAll(int fd) {
    std::string text;
    char buffer[64];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) != 0) {
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        } else if (errno != EINTR) {
            break;
        }
    }
    return text;
}

long parsePeak(const std::string& text) {
    long peak = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), peak);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size())
        throw std::runtime_error("the launcher reported no peak memory");
    return peak;
}

}  // namespace

Programs builtPrograms() {
    return {MEASURE_LAUNCHER, DUMP2OBJ_PROGRAM};
}

// The child of this process execs the launcher, and the launcher's child is the program: so
// the peak memory is that of the program alone, not of a copy of this process.
RunResult runConverter(const fs::path& dir, const std::vector<std::string>& args,
                       const std::function<void()>& inChild,
                       const std::function<void(pid_t)>& whileRunning, const Programs& programs) {
    ScratchDir capture;
    fs::path outPath = capture.path / "stdout";
    fs::path errPath = capture.path / "stderr";
    std::vector<char*> argv;
    std::string launcher = programs.launcher.string();
    std::string reportFd = std::to_string(peakReportFd);
    std::string program = programs.converter.string();
    argv.insert(argv.end(), {launcher.data(), reportFd.data(), program.data()});
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        // A process group of its own, shared by the launcher and the program, so that a test
        // can stop and continue the program through the group.
        if (out < 0 || err < 0 || in < 0 || chdir(dir.c_str()) != 0 || setpgid(0, 0) != 0)
            _exit(126);
        dup2(out, 1);
        dup2(err, 2);
        dup2(in, 0);
        moveTo(report[1], peakReportFd);
        // The program gets the standard three only, not what the test runner left open; the
        // launcher keeps its report to itself.
        close_range(peakReportFd + 1, ~0U, 0);
        if (inChild) inChild();
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(report[1]);
    if (whileRunning) whileRunning(child);
    int status = 0;
    if (waitpid(child, &status, 0) != child) throw std::runtime_error("waitpid failed");
    const std::string peak = readAll(report[0]);
    close(report[0]);
    RunResult run;
    run.maxRssKiB = parsePeak(peak);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

ScratchDir::ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "dump2obj-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // Tests may leave read-only directories behind; make them removable first.
    for (auto it = fs::recursive_directory_iterator(path, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path, ignored);
}

std::string progressFor(const std::string& objPath) {
    return "Outputting obj file to " + objPath +
           "\nOutput of obj file successful.\n Outputting mtl file.\nOutput of mtl file "
           "successful.\n";
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary);
    out << contents;
}

std::vector<std::string> listFiles(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        names.push_back(
            entry.path().lexically_relative(dir).string());  // symbolic links as they are
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace testing_support
