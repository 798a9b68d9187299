#include "main/worker_budget.h"

#include <algorithm>
#include <cassert>

#include "dump/dump_reader.h"
#include "wavefront/obj_writer.h"

namespace dump2obj {

WorkerBudget workerBudget(unsigned cpus, bool alone, std::uint64_t inputBytes) {
    assert(cpus >= 1);
    // A file converted beside others is small: the reading would start no worker for it
    // (chunksWorthWorkers), and its text is a slice or two.
    if (!alone) return {1, 1};
    // The reading's walk of the words keeps up with 14 workers, whose 16 chunks in flight then
    // hold 1 MiB, or 3 MiB of a large input; the writers' 6 slices in flight keep the sink
    // writing, each on a worker of its own.
    static_assert(maxReadingWorkers == 14 && maxWritingWorkers == 6);
    const unsigned readers = std::min(cpus, maxReadingWorkers);
    const bool largeChunks = readers > 1 && inputBytes >= largeReadInputBytes;
    return {readers, std::min(cpus, maxWritingWorkers),
            largeChunks ? largeReadChunkSize : defaultReadChunkSize};
}

}  // namespace dump2obj
