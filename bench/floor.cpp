// The standard-library floor: the least work any converter of a dump must do, the yardstick
// dump2obj's speed is held against.
//
//     floor INPUT OUTPUT
//
// It maps the input, reads every number with std::from_chars, then writes every coordinate
// with std::to_chars(general, 6) and every face corner, through one large buffer. It groups
// no objects and checks nothing: a dump it cannot read gives an output of no use.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int numbersPerEntry = 5;
constexpr std::size_t outputBufferBytes = std::size_t{64} << 20;
// Space for one entry's text: five numbers of at most 13 chars, two corner indices, the rest.
constexpr std::size_t entryTextBound = 256;

// The dump as read: the count of every block and the five numbers of every entry in turn.
struct Numbers {
    std::vector<int> counts;
    std::vector<double> values;
};

// As C's isspace in the "C" locale.
bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

const char* skipSpace(const char* p, const char* end) {
    while (p < end && isSpace(*p)) ++p;
    return p;
}

const char* skipWord(const char* p, const char* end) {
    while (p < end && !isSpace(*p)) ++p;
    return p;
}

Numbers readNumbers(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    Numbers numbers;
    // About the number of values in a dump of short numbers, so that growing is rare.
    numbers.values.reserve(text.size() / 8);
    while ((p = skipSpace(p, end)) < end) {
        p = skipSpace(skipWord(p, end), end);  // the block's name
        int count = 0;
        p = std::from_chars(p, end, count).ptr;
        numbers.counts.push_back(count);
        for (int i = 0; i < numbersPerEntry * count; ++i) {
            double value = 0;
            p = std::from_chars(skipSpace(p, end), end, value).ptr;
            numbers.values.push_back(value);
        }
    }
    return numbers;
}

char* putNumber(char* out, double value) {
    return std::to_chars(out, out + 32, value, std::chars_format::general, 6).ptr;
}

// "v x y z", "vt u v" and the entry's corner of the face, "n/n ".
char* putEntry(char* out, const double* entry, unsigned long long corner) {
    *out++ = 'v';
    for (int i = 0; i < 3; ++i) {
        *out++ = ' ';
        out = putNumber(out, entry[i]);
    }
    *out++ = '\n';
    *out++ = 'v';
    *out++ = 't';
    for (int i = 3; i < numbersPerEntry; ++i) {
        *out++ = ' ';
        out = putNumber(out, entry[i]);
    }
    *out++ = '\n';
    out = std::to_chars(out, out + 24, corner).ptr;
    *out++ = '/';
    out = std::to_chars(out, out + 24, corner).ptr;
    *out++ = ' ';
    return out;
}

void writeText(const Numbers& numbers, std::FILE* file) {
    std::string buffer(outputBufferBytes, '\0');
    std::size_t used = 0;
    const double* entry = numbers.values.data();
    unsigned long long corner = 1;
    for (const int count : numbers.counts) {
        for (int i = 0; i < count; ++i) {
            if (used > buffer.size() - entryTextBound) {
                std::fwrite(buffer.data(), 1, used, file);
                used = 0;
            }
            used = putEntry(buffer.data() + used, entry, corner++) - buffer.data();
            entry += numbersPerEntry;
        }
    }
    std::fwrite(buffer.data(), 1, used, file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: floor INPUT OUTPUT\n", stderr);
        return 1;
    }
    const int input = open(argv[1], O_RDONLY);
    struct stat status {};
    fstat(input, &status);
    const auto size = static_cast<std::size_t>(status.st_size);
    const void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, input, 0);
    const Numbers numbers = readNumbers({static_cast<const char*>(mapped), size});
    std::FILE* output = std::fopen(argv[2], "wb");
    writeText(numbers, output);
    std::fclose(output);
    return 0;
}
