#pragma once
// A thread whose stack goes back to the system when it is joined. The C library keeps the
// stacks of ended threads for threads to come: under a limit on the address space, that room
// is then missing for whatever the process does next on fewer threads.
#include <cstddef>
#include <functional>
#include <memory>

#if defined(__GLIBC__)
#include <pthread.h>
#else
#include <thread>
#endif

namespace dump2obj {

struct WorkerThread {
#if defined(__GLIBC__)
    pthread_t id{};
    void* stack = nullptr;
    std::size_t stackBytes = 0;
    std::unique_ptr<std::function<void()>> body;  // where the thread finds it
#else
    std::thread thread;
#endif
};

// Starts body on a new thread; throws std::system_error where none can be started.
WorkerThread startWorkerThread(std::function<void()> body);

// Waits for the thread to end and gives back its stack.
void joinWorkerThread(WorkerThread& thread);

}  // namespace dump2obj
