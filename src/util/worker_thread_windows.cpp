/*
 * Keeps a std::thread behind the state pointer; it must be joined before that state is destroyed
 * or replaced, as std::thread's destructor otherwise calls std::terminate.
 */
#include "util/worker_thread.h"

#include <thread>
#include <utility>

namespace dump2obj {

// Windows gives a thread's stack back when the thread ends.
struct WorkerThread::State {
    std::thread thread;
};

WorkerThread startWorkerThread(std::function<void()> body) {
    WorkerThread started;
    started.state = std::make_unique<WorkerThread::State>(std::thread(std::move(body)));
    return started;
}

bool joinable(const WorkerThread& thread) {
    // A default-constructed or moved-from WorkerThread has no state and counts as not joinable.
    return thread.state && thread.state->thread.joinable();
}

void joinWorkerThread(WorkerThread& thread) {
    thread.state->thread.join();
}

WorkerThread::WorkerThread() = default;
WorkerThread::WorkerThread(WorkerThread&&) noexcept = default;
WorkerThread& WorkerThread::operator=(WorkerThread&&) noexcept = default;
WorkerThread::~WorkerThread() = default;

}  // namespace dump2obj
