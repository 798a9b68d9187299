// Every number the reader may meet, read as the streams read it and written as snprintf writes
// it: the bytes as words, each scanned number after number as the reader scans them, and the
// bytes again, eight at a time, as the bits of doubles.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "dump/number_scan.h"
#include "dump/number_scan_vectors.h"
#include "fuzz_check.h"
#include "model/number_code.h"
#include "reference.h"
#include "wavefront/number_format.h"

namespace {

using namespace dump2obj;

std::string textOfCode(std::uint32_t code) {
    char text[maxNumberText];
    return {text, formatEncodedNumber(code, text)};
}

// The reading loops' scans of a word that must be one number, in every build this processor
// runs, against each other: the same end, success and code as the plain build's.
void checkWholeWordScans(const char* first, const char* last) {
    std::uint32_t plainCode = 0;
    const ScanResult plain = WholeNumberScan{}(first, last, plainCode);
#if DUMP2OBJ_VECTOR_INSTRUCTIONS
    if (processorCodePath() == CodePath::vectors) {
        std::uint32_t vectorCode = 0;
        const ScanResult vectors = WholeNumberScanWithVectors{}(first, last, vectorCode);
        FUZZ_CHECK(vectors.ok == plain.ok && vectors.next == plain.next);
        FUZZ_CHECK(!plain.ok || vectorCode == plainCode);
    }
#else
    static_cast<void>(plain);
#endif
}

// The numbers of one word as the streams take them, one extraction after another until one
// fails or the word ends, against the code scans of the reader.
void checkWord(std::string_view word) {
    // An exactly sized copy, so that AddressSanitizer sees any read past the word.
    const auto bytes = std::make_unique<char[]>(word.size());
    std::memcpy(bytes.get(), word.data(), word.size());
    const char* const last = bytes.get() + word.size();
    for (std::size_t from = 0; from < word.size();) {
        const char* const at = bytes.get() + from;
        std::istringstream in{std::string(word.substr(from))};
        double value = 0;
        in >> value;
        const bool ok = !in.fail();
        // What is left, straight from the buffer: tellg is useless once failbit or eofbit is set.
        const auto left = std::distance(std::istreambuf_iterator<char>(in.rdbuf()), {});
        const std::size_t consumed = word.size() - static_cast<std::size_t>(left);
        std::uint32_t code = 0;
        const ScanResult scan = scanNumberCode(at, last, code);
        FUZZ_CHECK(scan.ok == ok);
        FUZZ_CHECK(scan.next == bytes.get() + consumed);
        checkWholeWordScans(at, last);
        if (!ok) return;
        FUZZ_CHECK(textOfCode(code) == reference::number(value));
        double scanned = 0;
        FUZZ_CHECK(scanDouble(at, last, scanned).next == scan.next);
        FUZZ_CHECK(std::bit_cast<std::uint64_t>(scanned) == std::bit_cast<std::uint64_t>(value));
        from = consumed;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Words as the reader parts them, at whitespace.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find_first_of(" \t\n\v\f\r", start), text.size());
        if (end > start) checkWord(text.substr(start, end - start));
        start = end + 1;
    }
    for (std::size_t at = 0; at + 8 <= size; at += 8) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, data + at, sizeof bits);
        const double value = std::bit_cast<double>(bits);
        if (!std::isfinite(value)) continue;
        const std::string expected = reference::number(value);
        FUZZ_CHECK(textOfCode(encodeNumber(value)) == expected);
        char text[maxNumberText];
        FUZZ_CHECK(std::string(text, formatNumber(value, text)) == expected);
    }
    return 0;
}
