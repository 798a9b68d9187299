#include "wavefront/face_corners.h"

#include <charconv>
#include <cstring>

namespace dump2obj {

std::size_t cornerBytes(std::uint64_t highest) {
    std::size_t digits = 1;
    for (; highest >= 10; highest /= 10) ++digits;
    return 2 * digits + cornerSeparators;
}

char* putFaceCorners(std::uint64_t first, std::uint32_t count, char* out) {
    // Each copy of the digits moves as many chars as the longest number takes, a fixed-size move
    // whatever its length; the corner's next chars overwrite the excess. The last digit is kept
    // apart and stored over its position, so that the digits in memory change only on a carry:
    // storing into them and at once loading them whole would stall.
    char digits[maxVertexDigits + 1] = {};
    std::size_t length = static_cast<std::size_t>(
        std::to_chars(digits, digits + maxVertexDigits, first).ptr - digits);
    char last = digits[length - 1];
    for (std::uint32_t corner = 0; corner < count; ++corner) {
        if (corner > 0 && last++ == '9') {
            last = '0';
            std::size_t digit = length - 1;
            while (digit > 0 && digits[digit - 1] == '9') digits[--digit] = '0';
            if (digit > 0) {
                ++digits[digit - 1];
            } else {
                // All nines: one digit more.
                digits[length - 1] = '0';
                digits[0] = '1';
                ++length;
            }
        }
        std::memcpy(out, digits, maxVertexDigits);
        out += length;
        out[-1] = last;
        *out++ = '/';
        std::memcpy(out, digits, maxVertexDigits);
        out += length;
        out[-1] = last;
        *out++ = ' ';
    }
    return out;
}

}  // namespace dump2obj
