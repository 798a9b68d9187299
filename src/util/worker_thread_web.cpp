#include "util/worker_thread.h"

#include <cassert>
#include <cerrno>
#include <system_error>

namespace dump2obj {

// The web page's converter runs in a worker of the browser's without threads of its own
// (those would need the page served with cross-origin isolation, which a plain static host
// does not give): the page converts several files at once on several such workers instead.
struct WorkerThread::State {};

WorkerThread startWorkerThread(std::function<void()>) {
    throw std::system_error(EAGAIN, std::generic_category(), "cannot start a thread");
}

void joinWorkerThread(WorkerThread& joined) {
    assert(!"no thread was started");
    (void)joined;
}

WorkerThread::WorkerThread() = default;
WorkerThread::WorkerThread(WorkerThread&&) noexcept = default;
WorkerThread& WorkerThread::operator=(WorkerThread&&) noexcept = default;
WorkerThread::~WorkerThread() = default;

}  // namespace dump2obj
