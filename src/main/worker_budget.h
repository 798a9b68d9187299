#pragma once
// How many threads one file's conversion takes, decided once for each argument.

namespace dump2obj {

struct WorkerBudget {
    unsigned readers = 1;  // the reading's workers; 1: on the converting thread alone
    unsigned writers = 1;  // each writer's workers; 1: likewise
};

// The budget of a file converted on cpus CPUs: alone, as many workers as each stage keeps busy;
// beside other files, one CPU.
WorkerBudget workerBudget(unsigned cpus, bool alone);

}  // namespace dump2obj
