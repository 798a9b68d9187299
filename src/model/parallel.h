#pragma once
// Workers for the parts of a conversion that split into independent jobs.
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

namespace dump2obj {

// How many workers a conversion uses, and the sizes of its pieces of work. Internal: tests set them
// to drive the parallel paths with few or many workers and tiny pieces; users have no say.
struct ParallelSettings {
    unsigned workers = 0;            // 0: one per CPU of the process's CPU set
    std::size_t readChunkSize = 0;   // 0: the reader's own choice
    std::size_t writeSliceSize = 0;  // 0: the writer's own choice
};
ParallelSettings& parallelSettings();

// The workers to use: the setting, else the CPUs this process may run on (sched_getaffinity on
// Linux, GetProcessAffinityMask on Windows; never hardware_concurrency alone), at least 1.
unsigned workerCount();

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
    bool stopping = false;
    std::exception_ptr error;  // the first failure of a worker

    explicit Pipeline(std::size_t maxInFlight) : slots(maxInFlight) {}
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
};

// Stops the workers and joins them however runInOrder ends.
template <class P>
struct Workers {
    P& pipeline;
    std::vector<std::thread> threads;
    ~Workers() {
        {
            std::lock_guard<std::mutex> guard(pipeline.lock);
            pipeline.stopping = true;
        }
        pipeline.jobReady.notify_all();
        for (std::thread& thread : threads) thread.join();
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
// workers (down to the calling thread alone). An exception thrown by produce, work or consume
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
    detail::Workers<Pipeline> threads{pipeline, {}};
    threads.threads.reserve(workers - 1);
    for (unsigned i = 1; i < workers; ++i) {
        try {
            threads.threads.emplace_back([&pipeline, &work] { pipeline.workerLoop(work); });
        } catch (const std::system_error&) {
            break;
        }
    }

    bool producing = true;
    for (std::size_t consumed = 0;; ++consumed) {
        while (producing && pipeline.produced - consumed < maxInFlight) {
            std::optional<Job> job = produce();
            if (!job) {
                producing = false;
                break;
            }
            pipeline.slot(pipeline.produced).job = std::move(job);
            std::lock_guard<std::mutex> guard(pipeline.lock);
            ++pipeline.produced;
            pipeline.jobReady.notify_one();
        }
        if (consumed == pipeline.produced) return;

        typename Pipeline::Slot& slot = pipeline.slot(consumed);
        {
            // Until the next result is done, the calling thread works on the jobs nobody has
            // taken, in order: the first of them may be that next one.
            std::unique_lock<std::mutex> guard(pipeline.lock);
            while (!slot.done && !pipeline.error) {
                if (pipeline.started < pipeline.produced) {
                    const std::size_t index = pipeline.started++;
                    guard.unlock();
                    pipeline.run(index, work);
                    guard.lock();
                } else {
                    pipeline.jobDone.wait(guard);
                }
            }
            if (pipeline.error) std::rethrow_exception(pipeline.error);
        }
        bool go = consume(*slot.result);
        slot.job.reset();
        slot.result.reset();
        slot.done = false;
        if (!go) return;
    }
}

}  // namespace dump2obj
