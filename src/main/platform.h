#pragma once
// What the program asks of the operating system beyond the standard library. Each platform
// has one source file of its own with these calls; the rest of the program is the same on all.
#include <string_view>

namespace dump2obj {

// The line end of the platform's text files, which both outputs carry.
#ifdef _WIN32
inline constexpr std::string_view textLineEnd = "\r\n";
#else
inline constexpr std::string_view textLineEnd = "\n";
#endif

// Opens each of the standard input, output and error that is closed at start on the null
// device, so that no file the program opens takes its place. Call before opening any file.
void openMissingStandardStreams();

// The CPUs this process may run on (a CPU set given with taskset is honoured; never the
// machine's count alone), at least 1.
unsigned allowedCpuCount();

}  // namespace dump2obj
