#pragma once
// The program's standard streams: progress on standard output, problems on standard error.
#include <string_view>

namespace dump2obj {

// Opens each of descriptors 0, 1 and 2 that is closed at start on the null device,
// so that no file the program opens takes its number. A standard output closed at
// start counts as failing from the first thing said on it.
void openMissingStandardStreams();

// Writes text to standard output. Its first failure is told once on standard error
// and drops everything said after it; nothing else stops.
void say(std::string_view text);

// Tells a problem on standard error: "dump2obj: " and text.
void complain(std::string_view text);

// Whether anything meant for standard output was lost.
bool standardOutputLost();

}  // namespace dump2obj
