/*
 * Runs runInOrder with several worker counts and bounds on the jobs in flight, and checks the
 * order of results, the bound, early stopping, exceptions and which thread does the work. Jobs are
 * the numbers from 0 up and a result is the job's square, so a result tells which job it came
 * from. Counting supplies produce and consume and keeps their tallies without a lock, so those two
 * must not overlap; work may run on other threads and touches only its own job in most tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "util/pipeline.h"

namespace dump2obj {
namespace {

struct Shape {
    unsigned workers;
    std::size_t maxInFlight;
};

// The bound lies below, at and above the number of workers: {8, 3} leaves workers without a job,
// while {8, 64} lets many results wait for their turn.
const Shape shapes[] = {{1, 4}, {2, 1}, {2, 2}, {3, 5}, {8, 3}, {8, 64}};

// Jobs 0 .. count-1; work squares them, taking longer on some so that they finish out of order.
struct Counting {
    explicit Counting(std::size_t jobs) : count(jobs) {}
    std::size_t count;
    std::size_t produced = 0;
    std::size_t inFlight = 0;
    std::size_t mostInFlight = 0;
    std::vector<std::size_t> consumed;

    std::optional<std::size_t> produce() {
        // An empty optional ends the jobs. Asking again gives the same answer and leaves the
        // tallies as they are.
        if (produced == count) return std::nullopt;
        // A job counts as in flight from here until consume takes its result, so finished results
        // that wait for an earlier one count too.
        mostInFlight = std::max(mostInFlight, ++inFlight);
        return produced++;
    }
    bool consume(std::size_t result) {
        --inFlight;
        consumed.push_back(result);
        return true;
    }
};

std::size_t square(std::size_t job) {
    // Jobs 0, 7, 14 and so on sleep, so with several workers job 8 can be done before job 7 and
    // its result has to wait.
    if (job % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    return job * job;
}

template <class Work, class Consume>
void runCounting(const Shape& run, Counting& jobs, Work work, Consume consume) {
    runInOrder<std::size_t>(
        run.workers, run.maxInFlight, [&] { return jobs.produce(); }, work, consume);
}

std::string describe(const Shape& run) {
    return std::to_string(run.workers) + " workers, " + std::to_string(run.maxInFlight) +
           " in flight";
}

TEST(RunInOrder, ConsumesEveryResultInJobOrderWithinTheBound) {
    for (const Shape& run : shapes) {
        SCOPED_TRACE(describe(run));
        // No job at all, fewer jobs than most shapes have workers, and more than the largest bound
        // of 64.
        for (std::size_t count : {0, 1, 2, 100}) {
            Counting jobs(count);
            runCounting(
                run, jobs, [](std::size_t& job) { return square(job); },
                [&](std::size_t& result) { return jobs.consume(result); });
            ASSERT_EQ(jobs.consumed.size(), count);
            for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(jobs.consumed[i], i * i);
            EXPECT_LE(jobs.mostInFlight, run.maxInFlight);
        }
    }
}

TEST(RunInOrder, ConsumeStopsThePipelineEarly) {
    for (const Shape& run : shapes) {
        SCOPED_TRACE(describe(run));
        Counting jobs(1000);
        // The result is recorded before it is compared, so 9, the square of job 3, is still in the
        // list when false stops the run.
        runCounting(
            run, jobs, [](std::size_t& job) { return square(job); },
            [&](std::size_t& result) { return jobs.consume(result) && result != 9; });
        EXPECT_EQ(jobs.consumed, (std::vector<std::size_t>{0, 1, 4, 9}));
        // Four results were consumed and at most maxInFlight more jobs may have been taken: for
        // {8, 64} that is 68 of the 1000.
        EXPECT_LE(jobs.produced, 4 + run.maxInFlight);
    }
}

// A failure anywhere ends the run with that exception, after the results before it at most.
TEST(RunInOrder, RethrowsTheFailureOfProduceWorkOrConsume) {
    for (const Shape& run : shapes) {
        SCOPED_TRACE(describe(run));
        Counting failingWork(100);
        EXPECT_THROW(runCounting(
                         run, failingWork,
                         [](std::size_t& job) {
                             if (job == 20) throw std::bad_alloc();
                             return square(job);
                         },
                         [&](std::size_t& result) { return failingWork.consume(result); }),
                     std::bad_alloc);
        // Only jobs 0 to 19 come before the failing one, so at most 20 results are consumed. How
        // many of them get that far may depend on timing, hence a limit and not an exact count.
        EXPECT_LT(failingWork.consumed.size(), 21u);

        Counting failingConsume(100);
        EXPECT_THROW(runCounting(
                         run, failingConsume, [](std::size_t& job) { return square(job); },
                         [&](std::size_t& result) {
                             // 25 is the square of job 5. The throw comes before the result is
                             // recorded, which leaves exactly the five results of jobs 0 to 4.
                             if (result == 25) throw std::runtime_error("consume");
                             return failingConsume.consume(result);
                         }),
                     std::runtime_error);
        EXPECT_EQ(failingConsume.consumed.size(), 5u);

        std::size_t produced = 0;
        std::size_t consumed = 0;
        auto produce = [&]() -> std::optional<std::size_t> {
            // Jobs 0 to 29 have been handed out by the time this throws, so no more than 30
            // results can be consumed.
            if (produced == 30) throw std::bad_alloc();
            return produced++;
        };
        EXPECT_THROW(
            runInOrder<std::size_t>(
                run.workers, run.maxInFlight, produce, [](std::size_t& job) { return square(job); },
                [&](std::size_t&) { return ++consumed > 0; }),
            std::bad_alloc);
        EXPECT_LE(consumed, 30u);
    }
}

// The calling thread works on no job but the one it consumes next: any other would hold up the
// consuming of a result the workers have finished.
TEST(RunInOrder, TheCallingThreadWorksOnlyOnTheJobItAwaits) {
    const std::thread::id caller = std::this_thread::get_id();
    for (const Shape& run : shapes) {
        SCOPED_TRACE(describe(run));
        Counting jobs(200);
        // Needs no lock as long as consume runs on the calling thread, since work adds to it only
        // there.
        std::vector<std::size_t> workedHere;  // since the last consume
        runCounting(
            run, jobs,
            [&](std::size_t& job) {
                if (std::this_thread::get_id() == caller) workedHere.push_back(job);
                return square(job);
            },
            [&](std::size_t& result) {
                // Jobs start at 0 and are consumed in order, so the number consumed so far is the
                // job whose result has just come. After three results that is job 3, and a job 5
                // worked on here in the meantime would fail the check.
                const std::size_t next = jobs.consumed.size();
                for (std::size_t job : workedHere) EXPECT_EQ(job, next);
                workedHere.clear();
                return jobs.consume(result);
            });
        EXPECT_EQ(jobs.consumed.size(), 200u);
    }
}

TEST(RunInOrder, OneWorkerWorksOnTheCallingThreadAlone) {
    const std::thread::id caller = std::this_thread::get_id();
    Counting jobs(50);
    std::size_t elsewhere = 0;
    runCounting(
        {1, 8}, jobs,
        [&](std::size_t& job) {
            // The comparison adds 1 for a job worked on another thread and 0 otherwise. The bound
            // of 8 leaves room for more jobs in flight, which must not bring in a second thread.
            elsewhere += std::this_thread::get_id() != caller;
            return square(job);
        },
        [&](std::size_t& result) { return jobs.consume(result); });
    EXPECT_EQ(jobs.consumed.size(), 50u);
    EXPECT_EQ(elsewhere, 0u);
}

}  // namespace
}  // namespace dump2obj
