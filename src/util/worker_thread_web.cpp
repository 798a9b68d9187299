#include "util/worker_thread.h"

#include <cassert>
#include <cerrno>
#include <system_error>
#include <utility>

#ifdef __EMSCRIPTEN_PTHREADS__
#include <pthread.h>
#endif

namespace dump2obj {

#ifdef __EMSCRIPTEN_PTHREADS__
// The web page's converter with threads, which the page loads where it is cross-origin
// isolated: each thread is a worker of the browser's sharing the module's memory, taken from
// those started with the module (a worker started later would wait for the converting one to
// return to the browser, which the conversion does not until its end). None left means fewer
// workers for the conversion, as where the system gives no more threads.
struct WorkerThread::State {
    pthread_t id{};
    std::function<void()> body;  // where the thread finds it
};

namespace {

void* runBody(void* body) {
    (*static_cast<std::function<void()>*>(body))();
    return nullptr;
}

}  // namespace

WorkerThread startWorkerThread(std::function<void()> body) {
    WorkerThread started;
    started.state = std::make_unique<WorkerThread::State>();
    started.state->body = std::move(body);
    const int error = pthread_create(&started.state->id, nullptr, runBody, &started.state->body);
    if (error != 0) throw std::system_error(error, std::generic_category(), "cannot start a thread");
    return started;
}

void joinWorkerThread(WorkerThread& joined) {
    assert(joined.state);
    pthread_join(joined.state->id, nullptr);
    joined.state.reset();
}
#else
// The web page's converter without threads, which the page loads where shared memory is not
// to be had (a page not cross-origin isolated): the page converts several files at once on
// several such workers instead.
struct WorkerThread::State {};

WorkerThread startWorkerThread(std::function<void()>) {
    throw std::system_error(EAGAIN, std::generic_category(), "cannot start a thread");
}

void joinWorkerThread(WorkerThread& joined) {
    assert(!"no thread was started");
    (void)joined;
}
#endif

WorkerThread::WorkerThread() = default;
WorkerThread::WorkerThread(WorkerThread&&) noexcept = default;
WorkerThread& WorkerThread::operator=(WorkerThread&&) noexcept = default;
WorkerThread::~WorkerThread() = default;

}  // namespace dump2obj
