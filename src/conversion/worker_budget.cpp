#include "conversion/worker_budget.h"

#include <algorithm>
#include <cassert>

#include "dump/dump_reader.h"
#include "wavefront/obj_writer.h"

namespace dump2obj {

WorkerBudget workerBudget(unsigned cpus, bool onlyFile, std::uint64_t inputBytes) {
    assert(cpus >= 1);
    // A file converted beside others is small: the reading would start no worker for it
    // (chunksWorthWorkers), and its text is a slice or two.
    if (!onlyFile) return {1, 1};
    // Each stage takes as many of the CPUs as it keeps busy, the most its room says it can use;
    // the reader and the writers take these counts as they are.
    const unsigned readers = std::min(cpus, maxReadingWorkers);
    const bool largeChunks = readers > 1 && inputBytes >= largeReadInputBytes;
    return {readers, std::min(cpus, maxWritingWorkers),
            largeChunks ? largeReadChunkSize : defaultReadChunkSize};
}

}  // namespace dump2obj
