#pragma once
#include <cstdint>

#include "dump/whitespace.h"

namespace dump2obj {

struct ScanResult {
    const char* next;  // first byte not taken by the extraction
    bool ok;  // false: the extraction failed as the stream's would (the value is then unspecified)
};

// Extract a signed 32-bit integer from [first, last) as `stream >> int` does.
ScanResult scanInt32(const char* first, const char* last, std::int32_t& value);

// Extract a double from [first, last) as `stream >> double` does.
ScanResult scanDouble(const char* first, const char* last, double& value);

// Extract a double as scanDouble does, giving encodeNumber's code of it (model/number_code.h):
// for the common forms the code comes from the digits alone, by word arithmetic.
ScanResult scanNumberCode(const char* first, const char* last, std::uint32_t& code);

namespace detail {

// Skips the optional sign the stream accepts in front of a number. By arithmetic, not a
// branch: the signs of coordinates are as good as random.
inline const char* skipSign(const char* p, const char* last, bool& negative) {
    const unsigned first = p != last ? static_cast<unsigned char>(*p) : 0U;
    negative = first == '-';
    // Less '+', the two signs are 0 and 2, and no other byte is either.
    static_assert('-' - '+' == 2);
    return p + (((first - '+') & ~2U) == 0);
}

// scanNumberCode for the forms the short paths leave: from their digits where few enough, else
// scanDouble's value, encoded. Out of line, so that the short paths save no registers for it.
ScanResult scanCodeThroughDouble(const char* first, const char* last, std::uint32_t& code);

}  // namespace detail

// scan's result as that of a word that must be exactly one number: a failure unless whitespace
// or last follows the number.
inline ScanResult asWholeWord(ScanResult scan, const char* last) {
    return {scan.next, scan.ok && (scan.next == last || reading::isSpace(*scan.next))};
}

// The reading loops' scan of a word that must be exactly one number, in its plain build:
// scanNumberCode, failing unless whitespace or last follows the number.
struct WholeNumberScan {
    ScanResult operator()(const char* first, const char* last, std::uint32_t& code) const {
        return asWholeWord(scanNumberCode(first, last, code), last);
    }
};

}  // namespace dump2obj
