// Every number the reader may meet, read as the streams read it and written as snprintf writes
// it: the bytes as words, each scanned as a count and number after number as the reader scans
// them, and the bytes again, eight at a time, as the bits of doubles.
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

// What the stream takes from the start of text as a T.
template <class T>
struct Extraction {
    bool ok;
    std::size_t consumed;
    T value;
};

template <class T>
Extraction<T> extract(std::string_view text) {
    std::istringstream in{std::string(text)};
    T value{};
    in >> value;
    // What is left, straight from the buffer: tellg is useless once failbit or eofbit is set.
    const auto left = std::distance(std::istreambuf_iterator<char>(in.rdbuf()), {});
    return {!in.fail(), text.size() - static_cast<std::size_t>(left), value};
}

// The reading loops' scans of a word that must be one number, in every build this processor
// runs: whole where the stream's number is all of the word, with the stream's code.
void checkWholeWordScans(const char* first, const char* last, bool whole, std::uint32_t code) {
    std::uint32_t plainCode = 0;
    const ScanResult plain = WholeNumberScan{}(first, last, plainCode);
    FUZZ_CHECK(plain.ok == whole && (!whole || plainCode == code));
#if DUMP2OBJ_VECTOR_INSTRUCTIONS
    if (processorCodePath() == CodePath::vectors) {
        std::uint32_t vectorCode = 0;
        const ScanResult vectors = WholeNumberScanWithVectors{}(first, last, vectorCode);
        FUZZ_CHECK(vectors.ok == whole && vectors.next == plain.next);
        FUZZ_CHECK(!whole || vectorCode == code);
    }
#endif
}

// The word's count, then its numbers one extraction after another until one fails or the word
// ends, as the streams take them, against the reader's scans of the word at first, which ends
// at or before last.
void checkScans(std::string_view word, const char* first, const char* last) {
    const Extraction<int> count = extract<int>(word);
    std::int32_t value = 0;
    const ScanResult counted = scanInt32(first, last, value);
    FUZZ_CHECK(counted.ok == count.ok);
    FUZZ_CHECK(!count.ok || (counted.next == first + count.consumed && value == count.value));
    for (std::size_t from = 0; from < word.size();) {
        const char* const at = first + from;
        const Extraction<double> number = extract<double>(word.substr(from));
        const std::size_t consumed = from + number.consumed;
        std::uint32_t code = 0;
        const ScanResult scan = scanNumberCode(at, last, code);
        FUZZ_CHECK(scan.ok == number.ok);
        FUZZ_CHECK(scan.next == first + consumed);
        checkWholeWordScans(at, last, number.ok && consumed == word.size(),
                            number.ok ? encodeNumber(number.value) : 0);
        if (!number.ok) return;
        FUZZ_CHECK(textOfCode(code) == reference::number(number.value));
        double scanned = 0;
        FUZZ_CHECK(scanDouble(at, last, scanned).next == scan.next);
        FUZZ_CHECK(std::bit_cast<std::uint64_t>(scanned) ==
                   std::bit_cast<std::uint64_t>(number.value));
        from = consumed;
    }
}

// The word alone in a buffer of exactly its size, so that AddressSanitizer sees any read past
// it; then followed by a space and digits, as in a chunk, where the short forms' windows fit.
void checkWord(std::string_view word) {
    const auto alone = std::make_unique<char[]>(word.size());
    std::memcpy(alone.get(), word.data(), word.size());
    checkScans(word, alone.get(), alone.get() + word.size());
    const std::string inChunk = std::string(word) + " 9999999999999999";
    checkScans(word, inChunk.data(), inChunk.data() + inChunk.size());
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
