#include "util/worker_thread.h"

#include <cassert>
#include <cerrno>
#include <system_error>
#include <utility>

#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace dump2obj {

struct WorkerThread::State {
    pthread_t id{};
    void* stack = nullptr;  // where the thread has a stack of its own
    std::size_t stackBytes = 0;
    bool running = false;        // started and not yet joined
    std::function<void()> body;  // where the thread finds it
};

namespace {

void* runBody(void* body) {
    (*static_cast<std::function<void()>*>(body))();
    return nullptr;
}

// The stack size a thread gets by default (which the process may have made smaller).
std::size_t defaultStackBytes() {
    std::size_t bytes = 0;
#ifdef __GLIBC__
    pthread_attr_t defaults;
    if (pthread_getattr_default_np(&defaults) == 0) {
        pthread_attr_getstacksize(&defaults, &bytes);
        pthread_attr_destroy(&defaults);
    }
#endif
    return bytes >= static_cast<std::size_t>(PTHREAD_STACK_MIN) ? bytes : std::size_t{8} << 20;
}

[[noreturn]] void failToStart(int error) {
    throw std::system_error(error, std::generic_category(), "cannot start a thread");
}

}  // namespace

// Where the address space is not limited, the stacks the C library keeps for threads to come
// cost nothing, and reusing one spares mapping and touching a new one for each thread.
bool addressSpaceLimited() {
    rlimit addressSpace{};
    return getrlimit(RLIMIT_AS, &addressSpace) == 0 && addressSpace.rlim_cur != RLIM_INFINITY;
}

WorkerThread startWorkerThread(std::function<void()> body) {
    WorkerThread started;
    started.state = std::make_unique<WorkerThread::State>();
    WorkerThread::State& thread = *started.state;
    thread.body = std::move(body);
    if (!addressSpaceLimited()) {
        const int error = pthread_create(&thread.id, nullptr, runBody, &thread.body);
        if (error != 0) failToStart(error);
        thread.running = true;
        return started;
    }
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    thread.stackBytes = (defaultStackBytes() + page - 1) / page * page + page;
    void* stack = mmap(nullptr, thread.stackBytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) failToStart(errno);
    thread.stack = stack;
    // The lowest page stays unmapped for use, so that a stack that overflows faults.
    int error = mprotect(stack, page, PROT_NONE) == 0 ? 0 : errno;
    pthread_attr_t attributes;
    if (error == 0) error = pthread_attr_init(&attributes);
    if (error == 0) {
        error = pthread_attr_setstack(&attributes, stack, thread.stackBytes);
        if (error == 0) error = pthread_create(&thread.id, &attributes, runBody, &thread.body);
        pthread_attr_destroy(&attributes);
    }
    if (error != 0) {
        munmap(stack, thread.stackBytes);
        failToStart(error);
    }
    thread.running = true;
    return started;
}

bool joinable(const WorkerThread& thread) {
    return thread.state && thread.state->running;
}

void joinWorkerThread(WorkerThread& joined) {
    assert(joinable(joined));
    WorkerThread::State& thread = *joined.state;
    pthread_join(thread.id, nullptr);
    thread.running = false;
    // The thread has ended: the kernel cleared its id, which the join waits for, after its last
    // use of the stack.
    if (thread.stack != nullptr) munmap(thread.stack, thread.stackBytes);
    thread.stack = nullptr;
}

WorkerThread::WorkerThread() = default;
WorkerThread::WorkerThread(WorkerThread&&) noexcept = default;
WorkerThread& WorkerThread::operator=(WorkerThread&&) noexcept = default;
WorkerThread::~WorkerThread() = default;

}  // namespace dump2obj
