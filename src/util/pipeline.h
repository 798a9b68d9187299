#pragma once
// Workers for the parts of a conversion that split into independent jobs, whose results are
// taken in order.
#include <cassert>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <type_traits>
#include <vector>

#include "util/worker_thread.h"

namespace dump2obj {

namespace detail {

// The jobs between produce and consume, in a ring of maxInFlight slots. A slot is written by
// the calling thread while it is free or done, and by one worker between taking its job and
// marking it done; the indices, taken under the lock, hand it over.
template <class Job, class Result>
struct Pipeline {
    struct Slot {
        std::optional<Job> job;
        std::optional<Result> result;
        bool done = false;
    };

    std::mutex lock;
    std::condition_variable jobReady;  // for the workers
    std::condition_variable jobDone;   // for the calling thread
    std::vector<Slot> slots;
    std::size_t produced = 0;  // jobs handed to the slots
    std::size_t started = 0;   // jobs taken by a worker or the calling thread
    bool producing = true;     // produce has not yet said it has no more
    bool stopping = false;
    std::exception_ptr error;  // the first failure of a worker

    explicit Pipeline(std::size_t maxInFlight) : slots(maxInFlight) { assert(maxInFlight > 0); }
    Slot& slot(std::size_t job) { return slots[job % slots.size()]; }

    // Runs one job taken under the lock; a failure stops the pipeline.
    template <class Work>
    void run(std::size_t index, Work& work) {
        Slot& s = slot(index);
        try {
            s.result.emplace(work(*s.job));
        } catch (...) {
            std::lock_guard<std::mutex> guard(lock);
            if (!error) error = std::current_exception();
            stopping = true;
            jobReady.notify_all();
            jobDone.notify_one();
            return;
        }
        std::lock_guard<std::mutex> guard(lock);
        s.done = true;
        jobDone.notify_one();
    }

    template <class Work>
    void workerLoop(Work& work) {
        for (;;) {
            std::size_t index;
            {
                std::unique_lock<std::mutex> guard(lock);
                jobReady.wait(guard, [&] { return stopping || started < produced; });
                if (stopping) return;
                index = started++;
            }
            run(index, work);
        }
    }

    // Produces jobs into the free slots, those after the consumed ones.
    template <class Produce>
    void fill(std::size_t consumed, Produce& produce) {
        while (producing && produced - consumed < slots.size()) {
            std::optional<Job> job = produce();
            if (!job) {
                producing = false;
                return;
            }
            slot(produced).job = std::move(job);
            std::lock_guard<std::mutex> guard(lock);
            ++produced;
            jobReady.notify_one();
        }
    }

    // The result of job index, once done. The calling thread works on that job itself if no
    // worker has taken it, and on no other: one it took later would hold up the consuming of
    // this one, which the workers may finish meanwhile.
    template <class Work>
    Result& awaitResult(std::size_t index, Work& work) {
        Slot& s = slot(index);
        std::unique_lock<std::mutex> guard(lock);
        assert(started >= index && index < produced);
        if (started == index) {
            ++started;
            guard.unlock();
            run(index, work);
            guard.lock();
        }
        while (!s.done && !error) jobDone.wait(guard);
        if (error) std::rethrow_exception(error);
        return *s.result;
    }

    void release(std::size_t index) {
        Slot& s = slot(index);
        s.job.reset();
        s.result.reset();
        s.done = false;
    }
};

// Up to count threads running the pipeline's workers; stops and joins them however the
// pipeline ends. A thread that cannot be started means fewer workers.
template <class P>
struct Workers {
    P& pipeline;
    std::vector<WorkerThread> threads;

    template <class Work>
    Workers(P& p, Work& work, unsigned count) : pipeline(p) {
        threads.reserve(count);
        for (unsigned i = 0; i < count; ++i) {
            try {
                threads.push_back(startWorkerThread([&p, &work] { p.workerLoop(work); }));
            } catch (const std::system_error&) {
                break;
            }
        }
    }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;
    ~Workers() {
        {
            std::lock_guard<std::mutex> guard(pipeline.lock);
            pipeline.stopping = true;
        }
        pipeline.jobReady.notify_all();
        for (WorkerThread& thread : threads) joinWorkerThread(thread);
    }
};

}  // namespace detail

// Runs a pipeline of jobs: produce() on the calling thread yields the jobs in order
// (std::optional<Job>, empty at the end); work(Job&) -> Result runs on up to `workers` threads,
// the calling thread among them, on several jobs at once; consume(Result&) -> bool runs on the
// calling thread, in job order, and returns false to stop the pipeline there (the jobs after it
// are dropped). At most maxInFlight jobs are between produce and consume, so memory stays
// bounded. With workers <= 1 no thread is started: each job is produced, worked and consumed in
// turn on the calling thread. A thread that cannot be started (std::system_error) means fewer
// workers (down to the calling thread only). An exception thrown by produce, work or consume
// (std::bad_alloc above all) stops the pipeline: every thread is joined and the first exception
// is rethrown on the calling thread. Never std::terminate.
template <class Job, class Produce, class Work, class Consume>
void runInOrder(unsigned workers, std::size_t maxInFlight, Produce produce, Work work,
                Consume consume) {
    using Result = std::invoke_result_t<Work&, Job&>;
    if (workers <= 1 || maxInFlight <= 1) {
        while (std::optional<Job> job = produce()) {
            Result result = work(*job);
            if (!consume(result)) return;
        }
        return;
    }

    using Pipeline = detail::Pipeline<Job, Result>;
    Pipeline pipeline(maxInFlight);
    const detail::Workers<Pipeline> threads(pipeline, work, workers - 1);
    for (std::size_t consumed = 0;; ++consumed) {
        pipeline.fill(consumed, produce);
        if (consumed == pipeline.produced) return;
        const bool go = consume(pipeline.awaitResult(consumed, work));
        pipeline.release(consumed);
        if (!go) return;
    }
}

}  // namespace dump2obj
