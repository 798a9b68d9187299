#include "dump/dump_reader.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "dump/number_scan.h"

namespace dump2obj {
namespace {

constexpr std::size_t chunkSize = std::size_t{1} << 20;
constexpr std::size_t shownTokenLength = 40;

bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The unread input: buffer[pos, end) are bytes not yet taken.
struct Cursor {
    const ReadChunk& readChunk;
    std::vector<char> buffer;
    std::size_t pos = 0;
    std::size_t end = 0;
    bool atEnd = false;       // the source has nothing more to give
    bool readFailed = false;
    std::uint64_t line = 1;
    std::uint64_t tokenLine = 1;  // line of the last token started
    bool afterCR = false;         // CR LF is one line end
};

// Keeps buffer[keep, end), moves it to the front and appends more input.
// Reads at least as much as it keeps, so rescanning a long token stays linear;
// a pipe gives only 64 KiB a read, so that may take several reads.
bool refill(Cursor& c, std::size_t keep) {
    if (c.atEnd) return false;
    std::size_t kept = c.end - keep;
    // The buffer is still unallocated (null) at the first call, and memmove takes no null.
    if (kept > 0) std::memmove(c.buffer.data(), c.buffer.data() + keep, kept);
    c.pos -= keep;
    c.end = kept;
    std::size_t wanted = std::max(chunkSize, kept);
    if (c.buffer.size() < kept + wanted) c.buffer.resize(kept + wanted);
    std::size_t got = 0;
    do {
        std::ptrdiff_t more = c.readChunk(c.buffer.data() + kept + got, wanted - got);
        if (more <= 0) {
            c.atEnd = true;
            c.readFailed = more < 0;
            break;
        }
        got += static_cast<std::size_t>(more);
    } while (got < kept);
    c.end += got;
    return got > 0;
}

// Skips whitespace, counting line ends; false at end of input.
bool skipSpace(Cursor& c) {
    for (;;) {
        while (c.pos < c.end) {
            char ch = c.buffer[c.pos];
            if (!isSpace(ch)) {
                c.afterCR = false;
                c.tokenLine = c.line;
                return true;
            }
            if (ch == '\r' || (ch == '\n' && !c.afterCR)) ++c.line;
            c.afterCR = ch == '\r';
            ++c.pos;
        }
        if (!refill(c, c.pos)) return false;
    }
}

// Takes the run of non-whitespace bytes that starts at pos.
void takeName(Cursor& c, std::string& name) {
    name.clear();
    for (;;) {
        std::size_t start = c.pos;
        while (c.pos < c.end && !isSpace(c.buffer[c.pos])) ++c.pos;
        name.append(c.buffer.data() + start, c.pos - start);
        if (c.pos < c.end || !refill(c, c.pos)) return;
    }
}

// The start of the run at pos, as far as a diagnostic shows it.
std::string peekRun(Cursor& c) {
    for (;;) {
        std::size_t stop = c.pos;
        std::size_t limit = std::min(c.end, c.pos + shownTokenLength + 1);
        while (stop < limit && !isSpace(c.buffer[stop])) ++stop;
        if (stop < c.end || c.atEnd) return std::string(c.buffer.data() + c.pos, stop - c.pos);
        refill(c, c.pos);
    }
}

enum class Extraction { ok, malformed, endOfInput };

template <class Value, class Scan>
Extraction extract(Cursor& c, Value& value, Scan scan) {
    if (!skipSpace(c)) return Extraction::endOfInput;
    for (;;) {
        const char* first = c.buffer.data() + c.pos;
        const char* last = c.buffer.data() + c.end;
        ScanResult result = scan(first, last, value);
        // A number that reaches the end of the buffer may go on in the next chunk.
        if (result.next != last || !refill(c, c.pos)) {
            if (!result.ok) return Extraction::malformed;
            c.pos += static_cast<std::size_t>(result.next - first);
            return Extraction::ok;
        }
    }
}

DumpSyntaxError syntaxError(Cursor& c, Expected expected, Extraction extraction) {
    DumpSyntaxError error{c.tokenLine, expected, std::nullopt};
    if (extraction == Extraction::malformed) error.found = peekRun(c);
    return error;
}

DumpObject& objectNamed(DumpReadResult& result,
                        std::unordered_map<std::string, std::size_t>& index,
                        std::string name) {
    auto [it, inserted] = index.try_emplace(name, result.objects.size());
    if (inserted) result.objects.push_back(DumpObject{std::move(name), {}, {}, {}});
    return result.objects[it->second];
}

// Reads COUNT entries into object as one new part. Only complete entries are
// kept, and nothing is reserved from COUNT alone: the input may not hold them.
std::optional<DumpSyntaxError> readPart(Cursor& c, DumpObject& object) {
    std::int32_t count = 0;
    Extraction got = extract(c, count, scanInt32);
    if (got != Extraction::ok) {
        object.partSizes.push_back(0);
        return syntaxError(c, Expected::count, got);
    }
    std::uint32_t entries = 0;
    std::optional<DumpSyntaxError> error;
    for (; static_cast<std::int64_t>(entries) < count; ++entries) {
        double v[5];
        for (double& number : v) {
            got = extract(c, number, scanDouble);
            if (got != Extraction::ok) {
                error = syntaxError(c, Expected::number, got);
                break;
            }
        }
        if (error) break;
        object.positions.push_back({v[0], v[1], v[2]});
        object.texCoords.push_back({v[3], v[4]});
    }
    object.partSizes.push_back(entries);
    return error;
}

}  // namespace

DumpReadResult readDump(const ReadChunk& readChunk) {
    Cursor c{readChunk, {}};
    DumpReadResult result;
    std::unordered_map<std::string, std::size_t> index;
    std::string rawName;
    while (!result.syntaxError && skipSpace(c)) {
        takeName(c, rawName);
        result.syntaxError = readPart(c, objectNamed(result, index, dotsToUnderscores(rawName)));
    }
    result.readFailed = c.readFailed;
    return result;
}

DumpReadResult readDump(std::string_view text) {
    return readDump([&text](char* buffer, std::size_t size) {
        std::size_t n = std::min(size, text.size());
        if (n > 0) std::memcpy(buffer, text.data(), n);  // an empty view's data may be null
        text.remove_prefix(n);
        return static_cast<std::ptrdiff_t>(n);
    });
}

std::string describeFound(const DumpSyntaxError& error) {
    if (!error.found) return "end of input";
    static const char hex[] = "0123456789abcdef";
    std::string_view token = *error.found;
    std::string text = "\"";
    for (char ch : token.substr(0, shownTokenLength)) {
        auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte >= 0x7f || ch == '"' || ch == '\\') {
            text += {'\\', 'x', hex[byte >> 4], hex[byte & 15]};
        } else {
            text += ch;
        }
    }
    text += token.size() > shownTokenLength ? "\"..." : "\"";
    return text;
}

}  // namespace dump2obj
