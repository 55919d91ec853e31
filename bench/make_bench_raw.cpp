// make_bench_raw: writes the benchmarks' 24-megapixel raw to a file.
#include "bench/bench_raw.h"
#include "tools/tool_main.h"

namespace {

constexpr const char* kUsage = "usage: make_bench_raw OUTPUT.dng\n";

}  // namespace

int main(int argc, char** argv) {
  return tool_support::run_tool("make_bench_raw", kUsage, argc, argv, [&] {
    if (argc != 2) throw tool_support::UsageError("expected one output file");
    bench::write_bench_raw(argv[1]);
    return 0;
  });
}
