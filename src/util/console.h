#pragma once
// The program's standard streams: progress on standard output, problems on standard error.
// Each call writes whole, so that threads writing at once never mix their lines.
#include <string>
#include <string_view>

namespace dump2obj {

// Writes text to standard output. Its first failure is reported once on standard error
// and drops everything said after it; nothing else stops.
void writeStandardOutput(std::string_view text);

// Reports a problem on standard error: "dump2obj: " and text, its control bytes escaped.
void writeDiagnostic(std::string_view text);

// text with each control byte (below 0x20, and 0x7f) written as \xhh, as a token in a
// diagnostic is: a file's name may hold line breaks, which would start lines of their own.
std::string withControlsEscaped(std::string_view text);

// Where a line of the console goes: said, complained, or written to standard error as it
// stands (the progress line on a terminal, which carries its own carriage returns).
enum class ConsoleStream { output, error, progress };

void writeConsoleLine(ConsoleStream stream, std::string_view text);

// Whether anything meant for standard output was lost.
bool standardOutputLost();

// Standard output was closed when the program started (and now goes to the null device):
// it counts as failing from the first thing said on it.
void countStandardOutputAsClosed();

}  // namespace dump2obj
