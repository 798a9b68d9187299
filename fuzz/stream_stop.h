#pragma once
// Where and why the plain reading of a dump stops, found on the standard streams alone: the
// extraction that fails, where the stream's buffer stood past the whitespace before it, and its
// line counted over the text. The targets hold the reader's report to it, so that a fault in the
// reader's own line counting or token keeping, which all of its ways share, is seen too.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <ios>
#include <istream>
#include <optional>
#include <sstream>
#include <string>

#include "dump/dump_reader.h"

namespace fuzz {

// Lines end at LF, CR or CR LF; the line of offset at is one more than the ends before it.
inline std::uint64_t lineAt(const std::string& text, std::size_t at) {
    std::uint64_t line = 1;
    for (std::size_t i = 0; i < at; ++i)
        line += text[i] == '\r' || (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'));
    return line;
}

// The reader's diagnostic shows at most 40 bytes of a token: one more tells that it goes on.
inline constexpr std::size_t keptTokenLength = 41;

inline std::optional<dump2obj::DumpSyntaxError> streamStop(const std::string& text) {
    using dump2obj::Expected;
    std::istringstream in(text);
    // The stream's buffer keeps its place whatever the stream's state.
    const auto nextStart = [&in] {
        in >> std::ws;
        return static_cast<std::size_t>(in.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in));
    };
    const auto stop = [&text](std::size_t start, Expected expected) {
        if (start == text.size()) {
            // At the end of the input the line is that of the last token.
            const std::size_t last = text.find_last_not_of(" \t\n\v\f\r");
            return dump2obj::DumpSyntaxError{lineAt(text, last), expected, std::nullopt};
        }
        std::size_t end = start;
        while (end < text.size() && end - start < keptTokenLength &&
               !std::isspace(static_cast<unsigned char>(text[end])))
            ++end;
        return dump2obj::DumpSyntaxError{lineAt(text, start), expected,
                                         text.substr(start, end - start)};
    };
    for (;;) {
        std::string name;
        if (!(in >> name)) return std::nullopt;  // the input ended between blocks
        std::size_t start = nextStart();
        int count = 0;
        if (!(in >> count)) return stop(start, Expected::count);
        for (std::int64_t i = 0; i < 5 * std::int64_t{count}; ++i) {
            start = nextStart();
            double value = 0;
            if (!(in >> value)) return stop(start, Expected::number);
        }
    }
}

}  // namespace fuzz
