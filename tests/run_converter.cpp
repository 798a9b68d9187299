#include "run_converter.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

namespace fs = std::filesystem;

RunResult runConverter(const fs::path& dir, const std::vector<std::string>& args,
                       const std::function<void()>& inChild,
                       const std::function<void(pid_t)>& whileRunning) {
    ScratchDir capture;
    fs::path outPath = capture.path / "stdout";
    fs::path errPath = capture.path / "stderr";
    std::vector<char*> argv;
    std::string program = DUMP2OBJ_PROGRAM;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);

    pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0 || chdir(dir.c_str()) != 0) _exit(126);
        dup2(out, 1);
        dup2(err, 2);
        dup2(in, 0);
        // The program gets the standard three only, not what the test runner left open.
        close_range(3, ~0U, 0);
        if (inChild) inChild();
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (whileRunning) whileRunning(child);
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) throw std::runtime_error("wait4 failed");
    RunResult run;
    run.maxRssKiB = usage.ru_maxrss;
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
