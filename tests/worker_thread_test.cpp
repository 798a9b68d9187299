#include "util/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace dump2obj {
namespace {

// The address space the process has mapped, in KiB.
std::uint64_t mappedKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmSize:")) return std::stoull(line.substr(7));
    return 0;
}

TEST(WorkerThread, RunsItsBodyOnAThreadOfItsOwnThatTheJoinWaitsFor) {
    std::thread::id ranOn;
    std::vector<int> filled;
    WorkerThread thread = startWorkerThread([&] {
        ranOn = std::this_thread::get_id();
        for (int i = 0; i < 1000; ++i) filled.push_back(i);
    });
    joinWorkerThread(thread);
    EXPECT_NE(ranOn, std::this_thread::get_id());
    ASSERT_EQ(filled.size(), 1000u);
    EXPECT_EQ(filled.back(), 999);
}

// Sets a limit on the address space, the largest there is, for as long as it lives.
struct AddressSpaceLimit {
    rlimit before{};
    AddressSpaceLimit() {
        getrlimit(RLIMIT_AS, &before);
        rlimit limited = before;
        limited.rlim_cur = RLIM_INFINITY - 1;
        setrlimit(RLIMIT_AS, &limited);
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &before); }
};

// The C library would keep the stacks of ended threads: a process that ran many workers once
// would then have that much less space under a limit on its address space.
TEST(WorkerThread, ItsStackGoesBackToTheSystemAtItsJoinUnderALimit) {
    const AddressSpaceLimit limit;
    constexpr int threads = 16;
    // A first round, so that what the C library sets up once for threads is there before.
    WorkerThread warmUp = startWorkerThread([] {});
    joinWorkerThread(warmUp);
    const std::uint64_t before = mappedKiB();
    ASSERT_GT(before, 0u);
    std::atomic<int> touched = 0;
    std::vector<WorkerThread> running;
    for (int i = 0; i < threads; ++i) {
        running.push_back(startWorkerThread([&touched] {
            char used[16 << 10];  // a few pages of the stack
            std::memset(used, 1, sizeof used);
            touched += used[sizeof used - 1];
        }));
    }
    for (WorkerThread& thread : running) joinWorkerThread(thread);
    running.clear();
    EXPECT_EQ(touched, threads);
    // Less than one thread's stack, which by default is far larger than 64 KiB.
    EXPECT_LT(mappedKiB(), before + 64) << "before: " << before << " KiB";
}

}  // namespace
}  // namespace dump2obj
