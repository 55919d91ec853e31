/*
 * Checks the processor counts that band plans are sized by, and the scoped override that replaces
 * them. The real counts are compared with each other and with the standard library's figure, as
 * their values depend on the machine.
 */
#include "platform/dispatch/cpu_count.h"

#include <gtest/gtest.h>

#include <thread>

namespace dispatch {
namespace {

TEST(CpuCount, CountsProcessorsThisProcessMayUse) {
  EXPECT_GE(active_cpu_count(), 1);
  EXPECT_GE(physical_cpu_count(), 1);
  EXPECT_LE(physical_cpu_count(), active_cpu_count());
  // The standard lets this return 0 when the number is unknown, and then there is no upper bound
  // to compare with.
  const unsigned online = std::thread::hardware_concurrency();
  if (online > 0) {
    EXPECT_LE(active_cpu_count(), int64_t(online));
  }
}

TEST(CpuCount, OverrideHoldsForItsScopeAndNests) {
  const int64_t active = active_cpu_count();
  const int64_t physical = physical_cpu_count();
  {
    ScopedCpuCount eight(8);
    EXPECT_EQ(active_cpu_count(), 8);
    EXPECT_EQ(physical_cpu_count(), 8);
    {
      ScopedCpuCount one(1);
      EXPECT_EQ(active_cpu_count(), 1);
    }
    // Ending the inner scope brings back the outer override, not the machine's count.
    EXPECT_EQ(physical_cpu_count(), 8);
  }
  EXPECT_EQ(active_cpu_count(), active);
  EXPECT_EQ(physical_cpu_count(), physical);
}

}  // namespace
}  // namespace dispatch
