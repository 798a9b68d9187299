// Each micro-benchmark of ours is paired with the standard library's way of
// doing the same. A pair is declared once, by its two functions: they are
// registered under the functions' own names, and the comparison that closes
// the output reads those same names, so renaming a function cannot leave a
// comparison pointing at nothing.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace paired {

using Function = void (*)(benchmark::State&);

struct Case {
    const char* name;
    Function function;
};

struct Pair {
    Case ours;
    Case other;
    const char* bar;  // what ours must reach against the other, or empty
};

inline std::vector<Pair>& pairs() {
    static std::vector<Pair> all;
    return all;
}

// Registers a function once, however many pairs it is in; one name given to
// two functions (e.g. in two files' anonymous namespaces) would mix their
// times, so it stops the program before anything runs.
inline void registerCase(const Case& c) {
    for (const Pair& p : pairs()) {
        for (const Case& known : {p.ours, p.other}) {
            if (std::strcmp(known.name, c.name) != 0) continue;
            if (known.function == c.function) return;
            std::fprintf(stderr, "micro_bench: two benchmarks are named %s\n", c.name);
            std::exit(1);
        }
    }
    benchmark::RegisterBenchmark(c.name, c.function);
}

// Returns the number of pairs, so that a file's pairs can initialise a static.
inline int declare(std::initializer_list<Pair> declared) {
    for (const Pair& p : declared) {
        registerCase(p.ours);
        registerCase(p.other);
        pairs().push_back(p);
    }
    return static_cast<int>(declared.size());
}

}  // namespace paired

// A case named after its function.
#define PAIRED_CASE(function) \
    ::paired::Case {          \
#function, function   \
    }
