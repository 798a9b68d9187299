#pragma once
// Reads a mesh dump: blocks of NAME COUNT and COUNT entries of X Y Z U V,
// tokenised exactly as C-locale stream extraction does.
#include <string>
#include <string_view>

#include "dump/dump_types.h"

namespace dump2obj {

DumpReadResult readDump(const ReadChunk& readChunk, const ReadOptions& options);
DumpReadResult readDump(std::string_view text, const ReadOptions& options);

// The text a diagnostic shows for what was found: the token, shortened and
// with unprintable bytes escaped, or "end of input".
std::string describeFound(const DumpSyntaxError& error);

// What a diagnostic says of a syntax error, after the dump's path and a colon: "LINE: expected
// a number, found TOKEN".
std::string describeSyntaxError(const DumpSyntaxError& error);

}  // namespace dump2obj
