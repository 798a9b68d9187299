#include "dump/name_index.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>
#include <string>

namespace dump2obj::reading {
namespace {

void insertSlot(NameIndex& index, NameIndex::Slot slot) {
    const std::size_t mask = index.slots.size() - 1;
    std::size_t i = slot.hash & mask;
    while (index.slots[i].objectPlusOne != 0) i = (i + 1) & mask;
    index.slots[i] = slot;
}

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

bool namesWord(std::string_view name, std::string_view word) {
    return name.size() == word.size() &&
           std::equal(name.begin(), name.end(), word.begin(),
                      [](char n, char w) { return n == (w == '.' ? '_' : w); });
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

std::uint32_t objectNamed(DumpReadResult& result, NameIndex& index, std::string_view word,
                          std::uint32_t hash) {
    // The probe wraps with a mask, and the table must keep free slots to stop it.
    assert((index.slots.size() & (index.slots.size() - 1)) == 0);
    assert(2 * result.objects.size() <= index.slots.size());
    const std::size_t mask = index.slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const NameIndex::Slot slot = index.slots[i];
        if (slot.objectPlusOne == 0) break;
        if (slot.hash != hash) continue;
        if (namesWord(result.objects[slot.objectPlusOne - 1].name, word))
            return slot.objectPlusOne - 1;
    }
    // Slots number objects in 32 bits; far more objects than memory could hold.
    if (result.objects.size() == UINT32_MAX) throw std::bad_alloc();
    DumpObject object{std::string(word)};
    dotsToUnderscoresInPlace(object.name);
    result.objects.push_back(std::move(object));
    // At most half full, so that probe runs stay short.
    if (2 * result.objects.size() > index.slots.size()) {
        std::vector<NameIndex::Slot> old(index.slots.size() * 2);
        old.swap(index.slots);
        for (const NameIndex::Slot& slot : old)
            if (slot.objectPlusOne != 0) insertSlot(index, slot);
    }
    const auto objectPlusOne = static_cast<std::uint32_t>(result.objects.size());
    insertSlot(index, {hash, objectPlusOne});
    return objectPlusOne - 1;
}

}  // namespace dump2obj::reading
