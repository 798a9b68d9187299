#include "main/platform.h"

#include <gtest/gtest.h>
#include <sched.h>

namespace dump2obj {
namespace {

// The CPU set is that of the calling thread: narrowing it to one CPU means one worker.
TEST(AllowedCpuCount, IsTheSizeOfTheCpuSet) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(allowedCpuCount(), static_cast<unsigned>(CPU_COUNT(&all)));
    int cpu = 0;
    while (!CPU_ISSET(cpu, &all)) ++cpu;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(allowedCpuCount(), 1u);
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

}  // namespace
}  // namespace dump2obj
