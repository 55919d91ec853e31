/*
 * Checks how much memory the process may count on: the physical memory, a control group's limit or
 * what an address-space limit leaves. The control-group cases build a small file tree in a scratch
 * directory and pass it as the root, so they do not depend on the machine. The other tests ask the
 * running system, and one lowers the process's own limit for a moment and puts it back. The last
 * test replaces the answer through ScopedMemoryCeiling.
 */
#include "platform/foundation/machine_memory.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace foundation {
namespace {

constexpr uint64_t kGiB = uint64_t{1} << 30;

struct LimitFile {
  const char* path;  // below the fake root
  const char* text;
};

// An empty proc_self_cgroup means that the groups file is not created at all. A limit of nullopt
// means that no limit is to be found.
struct GroupCase {
  const char* name;
  const char* proc_self_cgroup;
  std::vector<LimitFile> files;
  std::optional<uint64_t> limit;
};

TEST(MachineMemory, TheControlGroupsLimitIsTheLeastOfItsGroupAndThoseAbove) {
  // With 8 GiB on the leaf and 4 GiB on its parent the answer is 4 GiB, because the smaller value
  // binds. In the older hierarchy the cpu controller's directory holds a limit of 1, which must be
  // ignored in favour of the 3 GiB under memory.
  const GroupCase cases[] = {
      {"the unified hierarchy, limit on the leaf",
       "0::/user.slice/app.scope\n",
       {{"sys/fs/cgroup/user.slice/app.scope/memory.max", "2147483648\n"},
        {"sys/fs/cgroup/user.slice/memory.max", "max\n"}},
       uint64_t{2147483648}},
      {"a smaller limit on a parent",
       "0::/user.slice/app.scope\n",
       {{"sys/fs/cgroup/user.slice/app.scope/memory.max", "8589934592\n"},
        {"sys/fs/cgroup/user.slice/memory.max", "4294967296\n"}},
       uint64_t{4294967296}},
      {"a container whose own group is the root it sees",
       "0::/\n",
       {{"sys/fs/cgroup/memory.max", "1073741824\n"}},
       uint64_t{1073741824}},
      {"no limit anywhere", "0::/a\n", {{"sys/fs/cgroup/a/memory.max", "max\n"}}, std::nullopt},
      {"the older hierarchy's memory controller",
       "5:cpu,cpuacct:/x\n4:memory:/x\n0::/x\n",
       {{"sys/fs/cgroup/memory/x/memory.limit_in_bytes", "3221225472\n"},
        {"sys/fs/cgroup/cpu,cpuacct/x/memory.limit_in_bytes", "1\n"}},
       uint64_t{3221225472}},
      {"a value that is no number",
       "0::/a\n",
       {{"sys/fs/cgroup/a/memory.max", "12k\n"}},
       std::nullopt},
      {"no groups file", "", {}, std::nullopt},
  };
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new root for each case keeps limit files of earlier cases out of the search.
    test_support::ScratchDir root;
    std::filesystem::create_directories(root / "proc/self");
    // The temporary stream closes at the end of the statement, so the text is on disk before it is
    // read.
    if (*c.proc_self_cgroup) std::ofstream(root / "proc/self/cgroup") << c.proc_self_cgroup;
    for (const LimitFile& file : c.files) {
      // An ofstream does not create missing directories, so the parents have to come first.
      std::filesystem::create_directories((root / file.path).parent_path());
      std::ofstream(root / file.path) << file.text;
    }
    EXPECT_EQ(control_group_memory_limit(root.path()), c.limit);
  }
}

TEST(MachineMemory, TheCeilingIsNeverAboveThePhysicalMemory) {
  const uint64_t physical = physical_memory();
  ASSERT_GT(physical, 0u);
  const MemoryCeiling ceiling = memory_ceiling();
  EXPECT_GT(ceiling.bytes, 0u);
  EXPECT_LE(ceiling.bytes, physical);
  // Holds in both directions: the physical bound is reported exactly when the ceiling equals the
  // physical memory.
  EXPECT_EQ(ceiling.bound == MemoryBound::kPhysical, ceiling.bytes == physical);
}

// The address space a limit leaves, not the limit itself: what the process holds already
// (under the address sanitizer, terabytes of shadow) is not there to be had.
TEST(MachineMemory, AnAddressSpaceLimitLeavesWhatTheProcessDoesNotHoldYet) {
  std::ifstream statm("/proc/self/statm");
  uint64_t held_pages = 0;
  ASSERT_TRUE(statm >> held_pages);
  // The first field of statm counts pages; 1000 pages of 4096 bytes are 4096000 bytes.
  const uint64_t held = held_pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  // The soft limit cannot exceed the hard one. Asking for 2 GiB above the held size leaves 1 GiB
  // to spare over the limit set below.
  if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < held + 2 * kGiB)
    GTEST_SKIP() << "the hard address-space limit leaves no room to lower the soft one";
  rlimit lowered = saved;
  lowered.rlim_cur = held + kGiB;
  ASSERT_EQ(setrlimit(RLIMIT_AS, &lowered), 0);
  const MemoryCeiling ceiling = memory_ceiling();
  // Restored before the expectations, so that neither their messages nor later tests run under the
  // lowered limit.
  ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
  EXPECT_EQ(ceiling.bound, MemoryBound::kAddressSpace);
  EXPECT_LE(ceiling.bytes, kGiB);
  // The lower bound of 768 MiB allows the process to map up to 256 MiB more between reading statm
  // and asking for the ceiling.
  EXPECT_GT(ceiling.bytes, kGiB * 3 / 4);
}

TEST(MachineMemory, AnInjectedCeilingHoldsForItsScopeAndNests) {
  const MemoryCeiling real = memory_ceiling();
  {
    ScopedMemoryCeiling small({2 * kGiB, MemoryBound::kControlGroup});
    EXPECT_EQ(memory_ceiling().bytes, 2 * kGiB);
    {
      ScopedMemoryCeiling smaller({kGiB, MemoryBound::kAddressSpace});
      // The inner scope wins while it lives, and its end must bring back the outer ceiling rather
      // than the real one.
      EXPECT_EQ(memory_ceiling().bound, MemoryBound::kAddressSpace);
    }
    EXPECT_EQ(memory_ceiling().bound, MemoryBound::kControlGroup);
    EXPECT_EQ(memory_ceiling().bytes, 2 * kGiB);
  }
  EXPECT_EQ(memory_ceiling().bytes, real.bytes);
  EXPECT_EQ(memory_ceiling().bound, real.bound);
}

}  // namespace
}  // namespace foundation
