#include "model/entry_store.h"

namespace dump2obj::detail {

PackedEntry spreadSlotFor(const Entry& entry, SegmentedList<Entry>& spread) {
    spread.push_back(entry);
    return {spread.size() - 1, std::uint64_t{spreadBase} << baseShift};
}

}  // namespace dump2obj::detail
