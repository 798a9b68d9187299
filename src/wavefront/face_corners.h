#pragma once
// The corners "n/n " of a face, the bulk of the element lines.
#include <cstddef>
#include <cstdint>
#include <limits>

namespace dump2obj {

// Digits of the largest vertex number, 2^64 - 1.
inline constexpr std::size_t maxVertexDigits = std::numeric_limits<std::uint64_t>::digits10 + 1;

// The "/" and the " " of a corner "n/n ".
inline constexpr std::size_t cornerSeparators = 2;

// Bytes of one corner whose number has no more digits than highest.
std::size_t cornerBytes(std::uint64_t highest);

// Bytes that putFaceCorners needs for count corners of any numbers. It may store a few chars
// past the end of its text, but within this.
constexpr std::size_t faceCornersBytes(std::uint32_t count) {
    return (2 * maxVertexDigits + cornerSeparators) * std::size_t{count};
}

// Writes the face corners "n/n " of the count consecutive vertex numbers from first into out
// and returns the end of the text. The numbers' digits are counted up in place instead of
// being converted one by one.
char* putFaceCorners(std::uint64_t first, std::uint32_t count, char* out);

}  // namespace dump2obj
