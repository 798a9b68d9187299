/*
 * Settles the worker count: a positive setting wins, then the CPUs of the affinity mask, then the
 * hardware's count.
 */
#include "model/parallel.h"

#ifdef _WIN32
#include <windows.h>

#include <bit>
#elif defined(__linux__)
#include <sched.h>
#endif

namespace dump2obj {
namespace {

// The CPUs this process may run on, or 0 if the system does not say.
unsigned allowedCpus() {
#ifdef _WIN32
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0) return 0;
    return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
#elif defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    // This also fails where the kernel's CPU mask is larger than cpu_set_t; 0 then sends
    // workerCount to its fallback.
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    return static_cast<unsigned>(CPU_COUNT(&set));
#else
    return 0;
#endif
}

}  // namespace

ParallelSettings& parallelSettings() {
    static ParallelSettings settings;
    return settings;
}

unsigned workerCount() {
    if (parallelSettings().workers > 0) return parallelSettings().workers;
    unsigned cpus = allowedCpus();
    if (cpus == 0) cpus = std::thread::hardware_concurrency();
    // hardware_concurrency may itself give 0, hence the floor of one worker.
    return cpus > 0 ? cpus : 1;
}

}  // namespace dump2obj
