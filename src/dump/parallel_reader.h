#pragma once
// Internal to the reader: the reading on several workers, for a large input.
#include "dump/chunk_reading.h"

namespace dump2obj::reading {

// Reads the pending chunks and the rest of the input on workers threads.
void readRestOnWorkers(Reading& r, unsigned workers);

}  // namespace dump2obj::reading
