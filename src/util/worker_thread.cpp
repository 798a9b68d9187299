#include "util/worker_thread.h"

#include <cassert>
#include <cerrno>
#include <system_error>
#include <utility>

#if defined(__GLIBC__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace dump2obj {

#if defined(__GLIBC__)
namespace {

void* runBody(void* body) {
    (*static_cast<std::function<void()>*>(body))();
    return nullptr;
}

// The stack size a thread gets by default (which the process may have made smaller).
std::size_t defaultStackBytes() {
    pthread_attr_t defaults;
    std::size_t bytes = 0;
    if (pthread_getattr_default_np(&defaults) == 0) {
        pthread_attr_getstacksize(&defaults, &bytes);
        pthread_attr_destroy(&defaults);
    }
    return bytes >= static_cast<std::size_t>(PTHREAD_STACK_MIN) ? bytes : std::size_t{8} << 20;
}

[[noreturn]] void failToStart(int error) {
    throw std::system_error(error, std::generic_category(), "cannot start a thread");
}

}  // namespace

WorkerThread startWorkerThread(std::function<void()> body) {
    WorkerThread thread;
    thread.body = std::make_unique<std::function<void()>>(std::move(body));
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
        if (error == 0) error = pthread_create(&thread.id, &attributes, runBody, thread.body.get());
        pthread_attr_destroy(&attributes);
    }
    if (error != 0) {
        munmap(stack, thread.stackBytes);
        failToStart(error);
    }
    return thread;
}

void joinWorkerThread(WorkerThread& thread) {
    assert(thread.stack != nullptr);
    pthread_join(thread.id, nullptr);
    // The thread has ended: the kernel cleared its id, which the join waits for, after its last
    // use of the stack.
    munmap(thread.stack, thread.stackBytes);
    thread.stack = nullptr;
}
#else
WorkerThread startWorkerThread(std::function<void()> body) {
    return {std::thread(std::move(body))};
}

void joinWorkerThread(WorkerThread& thread) {
    thread.thread.join();
}
#endif

}  // namespace dump2obj
