#pragma once
// The one write of the program's text to a standard stream, which on Windows differs for a
// console: there the text goes in as UTF-16, which the console shows in any script whatever its
// code page, while a stream redirected to a file or a pipe gets the UTF-8 bytes.
#include <cstdio>
#include <string_view>

namespace dump2obj {

// Writes text whole to stream, which is stdout or stderr; false, with errno set, on a failure.
bool writeText(std::FILE* stream, std::string_view text);

}  // namespace dump2obj
