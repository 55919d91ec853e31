/*
 * Checks that the processor count follows a scoped dispatch override, and that the macOS version
 * queries hold at compile time.
 */
#include "engine/system_queries.h"

#include <gtest/gtest.h>

#include "platform/dispatch/cpu_count.h"

namespace {

TEST(SystemQueries, ProcessorCountFollowsTheDispatchCount) {
  {
    dispatch::ScopedCpuCount cpus(3);
    EXPECT_EQ(active_cpu_count(), 3);
  }
  EXPECT_GE(active_cpu_count(), 1);
  static_assert(macos_at_least_10_5() && macos_at_least_10_8() && macos_at_least_10_9());
}

}  // namespace
