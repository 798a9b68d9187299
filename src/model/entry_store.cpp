/*
 * Appends an entry whole, then builds its slot from the list's new size.
 */
#include "model/entry_store.h"

namespace dump2obj::detail {

PackedEntry wideEntrySlot(const Entry& entry, SegmentedList<Entry>& wideEntries) {
    wideEntries.push_back(entry);
    return {wideEntries.size() - 1, std::uint64_t{wideEntryBase} << baseShift};
}

}  // namespace dump2obj::detail
