#include "dump/name_index.h"

#include <cassert>
#include <functional>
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

}  // namespace

std::uint32_t nameHash(std::string_view name) {
    const std::size_t hash = std::hash<std::string_view>{}(name);
    return static_cast<std::uint32_t>(hash ^ (std::uint64_t{hash} >> 32));
}

std::uint32_t objectNamed(DumpReadResult& result, NameIndex& index, std::string_view name,
                          std::uint32_t hash) {
    // The probe wraps with a mask, and the table must keep free slots to stop it.
    assert((index.slots.size() & (index.slots.size() - 1)) == 0);
    assert(2 * result.objects.size() <= index.slots.size());
    const std::size_t mask = index.slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const NameIndex::Slot slot = index.slots[i];
        if (slot.objectPlusOne == 0) break;
        if (slot.hash != hash) continue;
        if (result.objects[slot.objectPlusOne - 1].name == name) return slot.objectPlusOne - 1;
    }
    // Slots number objects in 32 bits; far more objects than memory could hold.
    if (result.objects.size() == UINT32_MAX) throw std::bad_alloc();
    result.objects.push_back(DumpObject{std::string(name)});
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
