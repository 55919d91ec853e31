#pragma once

namespace dispatch {

// The widest vector instructions that loops run through run_widest may use.
enum class VectorIsa { kBaseline, kAvx2 };

// kAvx2 when the processor has AVX2 (and a guard does not hold it back), else kBaseline.
VectorIsa vector_isa();

// Makes vector_isa() answer at most `isa` until the guard ends, so tests can run both paths.
class ScopedVectorIsa {
 public:
  explicit ScopedVectorIsa(VectorIsa isa);
  ~ScopedVectorIsa();
  ScopedVectorIsa(const ScopedVectorIsa&) = delete;
  ScopedVectorIsa& operator=(const ScopedVectorIsa&) = delete;

 private:
  VectorIsa previous_;
};

namespace detail {
#if defined(__x86_64__)
// Without "fma" in the target and with -ffp-contract=off, the wider lanes do each lane's
// operations one by one as the baseline does, so both give the same bits.
template <typename Kernel, typename... Args>
[[gnu::target("avx2")]] void run_avx2(const Kernel& kernel, Args... args) {
  kernel(args...);
}
#endif
}  // namespace detail

// Runs `kernel(args...)` compiled for vector_isa(). The kernel must be always_inline (its body
// is compiled again inside each caller), and must not depend on the lane width for its result.
template <typename Kernel, typename... Args>
void run_widest(const Kernel& kernel, Args... args) {
#if defined(__x86_64__)
  if (vector_isa() == VectorIsa::kAvx2) {
    detail::run_avx2(kernel, args...);
    return;
  }
#endif
  kernel(args...);
}

}  // namespace dispatch
