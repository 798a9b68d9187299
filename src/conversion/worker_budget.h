#pragma once
// How many threads one file's conversion takes, and in what pieces its input is read, decided
// once for each argument.
#include <cstddef>
#include <cstdint>

#include "dump/dump_reader.h"

namespace dump2obj {

struct WorkerBudget {
    unsigned readers = 1;  // the reading's workers; 1: on the converting thread only
    unsigned writers = 1;  // each writer's workers; 1: likewise
    std::size_t readChunkSize = defaultReadChunkSize;
};

// The budget of a file converted on cpus CPUs: as the only file converted, as many workers as
// each stage keeps busy; beside other files, one CPU. An input of inputBytes (0: of unknown
// size) from largeReadInputBytes on is read in larger chunks.
WorkerBudget workerBudget(unsigned cpus, bool onlyFile, std::uint64_t inputBytes);

}  // namespace dump2obj
