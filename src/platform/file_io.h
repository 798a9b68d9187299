#pragma once
// The program's files: reading an input, and replacing an output only once
// its new contents are completely written.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/platform.h"

namespace dump2obj {

// Where the file name in path starts: past its last separator, or 0 without directories.
inline std::size_t fileNameStart(std::string_view path) {
    return path.find_last_of(pathSeparators) + 1;
}

struct InputFile {
    int fd = -1;
    std::string error;  // why opening or reading failed; empty while all is well

    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    // Closes the file also when reading it ends in an exception, such as running out of memory.
    ~InputFile();
};

// false, with file.error set, when path cannot be opened for reading.
bool openInput(const std::string& path, InputFile& file);
// Bytes read, 0 at end of input, negative (with file.error set) on failure.
std::ptrdiff_t readInput(InputFile& file, char* buffer, std::size_t size);
// The input's size in bytes; none where it has none (a pipe, say).
std::optional<std::uint64_t> inputSize(const InputFile& file);
void closeInput(InputFile& file);

// New contents for targetPath, written to a temporary file beside it. The
// first error stops all writing; until committed, the target is untouched and
// destroying the OutputFile, or a signal that ends the program, removes the
// temporary file.
struct OutputFile {
    std::string targetPath;
    std::string tempPath;
    int fd = -1;
    int record = -1;  // the temporary file's record for the signal handler
    std::string error;

    explicit OutputFile(std::string target) : targetPath(std::move(target)) {}
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();
};

// false, with file.error set, when no temporary file can be made. A regular file
// at file.targetPath gives the temporary file its permission bits; a new output gets
// those of any new file.
bool createOutput(OutputFile& file);
void writeOutput(OutputFile& file, std::string_view text);
// Closes the temporary file, which stays for the commit; false, with file.error set and the
// temporary file removed, if anything failed.
bool closeOutput(OutputFile& file);

// Renames the closed temporary files over their targets, first then second, so that a pair
// is replaced together: with the ending signals held back until both are renamed, and with
// any other instance's commit of the same targets waiting or waited for. false, with the
// failing file's error set and the temporary files removed, if a rename failed; the second is
// not tried after the first failed.
bool commitOutputs(OutputFile& first, OutputFile& second);

}  // namespace dump2obj
