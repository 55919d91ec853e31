/*
 * Answers with the lower of two levels: what the processor supports, detected once, and a
 * process-wide limit that a guard swaps in and later restores.
 */
#include "platform/dispatch/vector_isa.h"

#include <atomic>

namespace dispatch {
namespace {

VectorIsa processor_isa() {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) return VectorIsa::kAvx2;
#endif
  return VectorIsa::kBaseline;
}

std::atomic<VectorIsa> g_limit{VectorIsa::kAvx2};

}  // namespace

VectorIsa vector_isa() {
  static const VectorIsa processor = processor_isa();
  const VectorIsa limit = g_limit.load(std::memory_order_relaxed);
  // Relies on the enumerators being declared from narrowest to widest.
  return limit < processor ? limit : processor;
}

ScopedVectorIsa::ScopedVectorIsa(VectorIsa isa) : previous_(g_limit.exchange(isa)) {}

ScopedVectorIsa::~ScopedVectorIsa() { g_limit.store(previous_); }

}  // namespace dispatch
