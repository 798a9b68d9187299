#pragma once
// A thread whose stack goes back to the system when it is joined where the address space is
// limited. The C library keeps the stacks of ended threads for threads to come: under a limit,
// that space is then missing for whatever the process does next on fewer threads. Each
// platform has a file of its own with the calls (CMake picks it).
#include <functional>
#include <memory>

namespace dump2obj {

struct WorkerThread {
    struct State;  // the platform's
    std::unique_ptr<State> state;

    WorkerThread();
    WorkerThread(WorkerThread&&) noexcept;
    WorkerThread& operator=(WorkerThread&&) noexcept;
    ~WorkerThread();
};

// Starts body on a new thread; throws std::system_error where none can be started.
WorkerThread startWorkerThread(std::function<void()> body);

// Whether the thread was started and not yet joined.
bool joinable(const WorkerThread& thread);

// Waits for the thread to end and gives back its stack.
void joinWorkerThread(WorkerThread& thread);

}  // namespace dump2obj
