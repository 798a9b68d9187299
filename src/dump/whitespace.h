#pragma once
// The whitespace between a dump's tokens, and the lines it ends.
#include <cstdint>

namespace dump2obj::reading {

// Space, or one of \t \n \v \f \r: one test of a bit in a mask.
inline bool isSpace(char c) {
    constexpr std::uint64_t spaces = std::uint64_t{1} << ' ' | std::uint64_t{0x1f} << '\t';
    auto byte = static_cast<unsigned char>(c);
    return byte <= ' ' && (spaces >> byte & 1);
}

// The line ends counted so far: LF, CR, and CR LF as one, also where the
// bytes come in pieces that part a CR from its LF.
struct LineEnds {
    std::uint64_t count = 0;
    bool afterCR = false;  // the last byte counted was a CR
};

inline void countSpace(LineEnds& lines, char space) {
    lines.count += space == '\r' || (space == '\n' && !lines.afterCR);
    lines.afterCR = space == '\r';
}

inline void countLineEnds(LineEnds& lines, const char* first, const char* last) {
    for (const char* p = first; p != last; ++p) {
        if (isSpace(*p)) {
            countSpace(lines, *p);
        } else {
            lines.afterCR = false;
        }
    }
}

}  // namespace dump2obj::reading
