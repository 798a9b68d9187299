#include "dump/name_index.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>
#include <string>

namespace dump2obj::reading {
namespace {

constexpr std::uint64_t everyByte(unsigned char byte) {
    return 0x0101010101010101ULL * byte;
}

// The eight bytes of bytes with each full stop made an underscore: a high bit
// marks each byte equal to a full stop, without carries between the bytes.
std::uint64_t withUnderscores(std::uint64_t bytes) {
    const std::uint64_t x = bytes ^ everyByte('.');
    const std::uint64_t low7 = everyByte(0x7f);
    const std::uint64_t dots = ~(((x & low7) + low7) | x | low7);
    return bytes ^ (dots >> 7) * ('.' ^ '_');
}

std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h ^ h >> 33;
}

char underscored(char c) {
    return c == '.' ? '_' : c;
}

}  // namespace

std::uint32_t nameHash(std::string_view word) {
    std::uint64_t h = word.size();
    for (std::size_t i = 0; i < word.size(); i += 8) {
        std::uint64_t bytes = 0;
        std::memcpy(&bytes, word.data() + i, std::min<std::size_t>(8, word.size() - i));
        h = (h ^ withUnderscores(bytes)) * 0x9e3779b97f4a7c15ULL;
        h ^= h >> 29;
    }
    return static_cast<std::uint32_t>(mix(h));
}

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return underscored(x) == underscored(y); });
}

void growNameIndex(NameIndex& index) {
    std::vector<NameIndex::Slot> old(index.slots.size() * 2);
    old.swap(index.slots);
    const std::size_t mask = index.slots.size() - 1;
    for (const NameIndex::Slot& slot : old) {
        if (slot.position == NameIndex::freeSlot) continue;
        std::size_t i = slot.hash & mask;
        while (index.slots[i].position != NameIndex::freeSlot) i = (i + 1) & mask;
        index.slots[i] = slot;
    }
}

std::uint32_t objectNamed(DumpReadResult& result, NameIndex& index, std::string_view word,
                          std::uint32_t hash) {
    // Slots number objects in 32 bits; far more objects than memory could hold.
    if (result.objects.size() == UINT32_MAX) throw std::bad_alloc();
    const FoundName found = findOrAddName(
        index, hash, static_cast<std::uint32_t>(result.objects.size()),
        // An object's name, free of full stops, is one of the ways to spell it.
        [&](std::uint32_t position) { return sameName(result.objects[position].name, word); });
    if (found.added) {
        DumpObject object{std::string(word)};
        dotsToUnderscoresInPlace(object.name);
        result.objects.push_back(std::move(object));
    }
    return found.position;
}

}  // namespace dump2obj::reading
