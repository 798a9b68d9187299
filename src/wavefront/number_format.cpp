/*
 * Formats finite doubles through their number code and leaves infinities and NaN to snprintf.
 */
#include "wavefront/number_format.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "model/number_code.h"

namespace dump2obj {

char* formatNumber(double value, char* out) {
    if (!std::isfinite(value)) {
        // Takes snprintf's NUL, which must not reach out: -inf copies 4 chars.
        char text[maxNumberText + 1];
        const int length = std::snprintf(text, sizeof text, "%Lg", static_cast<long double>(value));
        std::memcpy(out, text, static_cast<std::size_t>(length));
        return out + length;
    }
    return formatEncodedNumber(encodeNumber(value), out);
}

}  // namespace dump2obj
