// Included ahead of each micro-benchmark source: they are linked into one
// binary whose main is micro_main.cpp, so a source's own BENCHMARK_MAIN()
// must define nothing.
#pragma once
#include <benchmark/benchmark.h>

#undef BENCHMARK_MAIN
#define BENCHMARK_MAIN() static_assert(true)
