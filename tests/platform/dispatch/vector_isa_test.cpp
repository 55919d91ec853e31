#include "platform/dispatch/vector_isa.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace dispatch {
namespace {

bool processor_has_avx2() {
#if defined(__x86_64__)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

TEST(VectorIsa, WidestTheProcessorHasUnlessAGuardHoldsItBack) {
  const VectorIsa widest = processor_has_avx2() ? VectorIsa::kAvx2 : VectorIsa::kBaseline;
  EXPECT_EQ(vector_isa(), widest);
  {
    ScopedVectorIsa narrow(VectorIsa::kBaseline);
    EXPECT_EQ(vector_isa(), VectorIsa::kBaseline);
    {
      ScopedVectorIsa wide(VectorIsa::kAvx2);
      EXPECT_EQ(vector_isa(), widest);
    }
    EXPECT_EQ(vector_isa(), VectorIsa::kBaseline);
  }
  EXPECT_EQ(vector_isa(), widest);
}

// A loop the compiler vectorises, with a sum that depends on the order of operations: both
// paths give the same bits and the kernel sees its arguments.
TEST(VectorIsa, BothPathsRunTheKernelAlike) {
  std::vector<float> in(1003);
  for (size_t i = 0; i < in.size(); ++i) in[i] = 1.0f / static_cast<float>(i + 1);
  auto run = [&] {
    std::vector<float> out(in.size());
    run_widest(
        [](const float* a, float* b, int64_t n, float k) __attribute__((always_inline)) {
          for (int64_t i = 0; i < n; ++i) b[i] = a[i] * k + a[i] / (k + a[i]);
        },
        in.data(), out.data(), static_cast<int64_t>(in.size()), 3.3f);
    return out;
  };
  const std::vector<float> widest = run();
  ScopedVectorIsa narrow(VectorIsa::kBaseline);
  EXPECT_EQ(run(), widest);
  EXPECT_FLOAT_EQ(widest[1], 0.5f * 3.3f + 0.5f / 3.8f);
}

}  // namespace
}  // namespace dispatch
