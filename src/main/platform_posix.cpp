#include "main/platform.h"

#include <cerrno>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

#ifdef __linux__
#include <sched.h>
#endif

#include "util/console.h"

namespace dump2obj {

// Opening takes the lowest free descriptor, which is the closed one as those below are open.
void openMissingStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (fd == 1) countStandardOutputAsClosed();
    }
}

unsigned allowedCpuCount() {
    unsigned cpus = 0;
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = static_cast<unsigned>(CPU_COUNT(&set));
#endif
    if (cpus == 0) cpus = std::thread::hardware_concurrency();
    return cpus > 0 ? cpus : 1;
}

}  // namespace dump2obj
