// Decoding the HERO7 sample's VC-5 stream (4000 x 3000) into a mosaic, as the GoPro raw loader
// does: the tag walk and the band decoding on the calling thread, the inverse transforms and the
// mosaic in parallel bands. Argument: the processor count.
#include <filesystem>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/dispatch/cpu_count.h"
#include "rawdecoder/loaders/vc5_stream_decode.h"
#include "rawdecoder/open_raw_image.h"
#include "rawdecoder/record/image_info.h"
#include "tests/support/temp_file.h"

namespace {

struct Sample {
  std::vector<uint8_t> stream;
  uint16_t width = 0, height = 0;
};

// Reads the sample once, on the first call. A missing file, a failed open or a data range outside
// the file all leave the stream empty, which the benchmark tests before it decodes.
const Sample& hero7() {
  static const Sample sample = [] {
    Sample s;
    const std::filesystem::path path =
        std::filesystem::path(OR_SAMPLES_DIR) / "camera/gopro_hero7.gpr";
    if (!std::filesystem::exists(path)) return s;
    _QVImageInfo info;
    clear_image_info(&info);
    if (open_raw_image(path.c_str(), &info, 0, false, 0, 0, 0, 0) == kStatusSuccess) {
      const std::vector<uint8_t> file = test_support::read_file_bytes(path);
      // The sum is taken in 64 bits so that a large offset plus length cannot wrap and pass the
      // size check.
      if (info.data_offset > 0 && uint64_t(info.data_offset) + info.data_length <= file.size()) {
        s.stream.assign(file.begin() + info.data_offset,
                        file.begin() + info.data_offset + info.data_length);
        s.width = uint16_t(info.geometry.raw_width);
        s.height = uint16_t(info.geometry.raw_height);
      }
    }
    // Reached whether or not the open succeeded; the stream is a copy, so it outlives the record.
    release_image_info(&info);
    return s;
  }();
  return sample;
}

void BM_Vc5DecodeHero7(benchmark::State& state) {
  const Sample& sample = hero7();
  if (sample.stream.empty()) {
    state.SkipWithError("the HERO7 sample is missing");
    return;
  }
  const dispatch::ScopedCpuCount cpus(state.range(0));
  // Allocated once outside the loop, so its cost is not timed; each iteration overwrites the same
  // samples.
  std::vector<uint16_t> mosaic(size_t{sample.width} * sample.height);
  for (auto _ : state) {
    // Constructed anew in each iteration, so parsing the stream is timed along with unpacking it.
    const Vc5StreamDecode decode(sample.stream, kVc5Rggb14);
    // Unpacking runs only if the decode succeeded. Stride and capacity are in bytes: at 4000 x
    // 3000, 8000 a row and 24000000 in all.
    if (decode.status() != kVc5Ok ||
        decode.unpack(mosaic.data(), 2 * uint64_t{sample.width}, mosaic.size() * 2) != kVc5Ok) {
      state.SkipWithError("the stream did not decode");
    }
    benchmark::DoNotOptimize(mosaic.data());
  }
  state.counters["megapixels"] = double(sample.width) * sample.height / 1e6;
}

BENCHMARK(BM_Vc5DecodeHero7)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
