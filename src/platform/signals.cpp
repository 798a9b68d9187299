#include "platform/signals.h"

#include <atomic>
#include <iterator>

namespace dump2obj {
namespace {

// The handler reads this table and nothing else. A record is taken by one thread
// and published by storing its path last, so the handler sees whole records only.
struct Record {
    std::atomic<bool> taken{false};
    int fd = -1;
    std::atomic<const char*> path{nullptr};
};
static_assert(std::atomic<const char*>::is_always_lock_free);

// Each file in flight has one temporary file at a time; the space is for files converted side
// by side.
Record records[temporaryRecordCount];

}  // namespace

int recordTemporary(const char* path, int fd) {
    for (int i = 0; i < static_cast<int>(std::size(records)); ++i) {
        bool free = false;
        if (records[i].taken.compare_exchange_strong(free, true)) {
            records[i].fd = fd;
            records[i].path.store(path, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void clearTemporary(int record) {
    records[record].path.store(nullptr, std::memory_order_release);
    records[record].taken.store(false);
}

void forEachTemporary(void (*remove)(const char* path, int fd)) {
    for (Record& record : records) {
        if (const char* path = record.path.load(std::memory_order_acquire)) remove(path, record.fd);
    }
}

}  // namespace dump2obj
