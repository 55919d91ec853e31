// Writing a 24-megapixel image in each export format: seconds per file and the file's size.
// The 16-bit image goes to the formats that take 16 bits; the JPEG formats take its 8-bit form.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "export/job_queue_item.h"
#include "export/jpeg_writer.h"
#include "export/jxl_writer.h"
#include "export/png_writer.h"
#include "export/psd_writer.h"
#include "export/tiff_writer.h"
#include "platform/icc/icc_profile.h"
#include "rawdecoder/record/image_info.h"

namespace {

// Each benchmark passes write_format a file type, a bit depth, one option number, an extension and
// a writer. write_format takes the matching buffer from images(), which is built on first use and
// shared by the later benchmarks, and sets up a job around a BenchDocument. It then times the
// writer alone, reads the file's size and deletes the file. The writers share one signature, so
// small templates adapt those that need a further argument.
constexpr int64_t kWidth = 6000;
constexpr int64_t kHeight = 4000;

class BenchDocument : public JobImageDocument {
 public:
  BenchDocument() { std::memset(&record_, 0, sizeof record_); }
  const _QVImageInfo* info() const override { return &record_; }
  std::string getCameraMakeString() const override { return {}; }
  std::string getCameraModelForSettingsString() const override { return {}; }
  std::string getCameraModelString() const override { return {}; }
  std::optional<double> isoSpeed() const override { return std::nullopt; }
  QVSize imageSize() const override { return {kWidth, kHeight}; }
  bool rawFlipHorizontal() const override { return false; }
  bool rawFlipVertical() const override { return false; }
  float rawRotationDegrees() const override { return 0; }

 private:
  _QVImageInfo record_;
};

// Soft colour waves with fine detail and a little noise, like a developed photograph.
struct Images {
  std::vector<uint16_t> deep;   // RGB48
  std::vector<uint8_t> narrow;  // an ignored byte, then RGB
  // Both buffers point into the vectors above. Moving an Images keeps those pointers valid, but a
  // copy's buffers would still point into the original.
  ImageBuffer deep_buffer;
  ImageBuffer narrow_buffer;
};

// The static is filled once, on the first call, which write_format makes before its timed loop, so
// building the pixels isn't counted.
const Images& images() {
  static const Images made = [] {
    Images m;
    m.deep.resize(size_t(kWidth * kHeight * 3));
    m.narrow.resize(size_t(kWidth * kHeight * 4));
    uint32_t noise = 1;
    for (int64_t y = 0; y < kHeight; ++y) {
      for (int64_t x = 0; x < kWidth; ++x) {
        for (int c = 0; c < 3; ++c) {
          // Unsigned arithmetic wraps at 32 bits by design. The state carries on from sample to
          // sample, so the image is the same on every run.
          noise = noise * 1664525 + 1013904223;
          // The waves add at most 0.3 and 0.1 to either side of 0.5 and the noise about 0.005, so
          // values stay within roughly 0.095 to 0.905 and the clamp below doesn't flatten them.
          const double v = 0.5 + 0.3 * std::sin(x * 0.004 + y * 0.003 + c) +
                           0.1 * std::sin(x * 0.7) * std::sin(y * 0.5) +
                           0.01 * ((noise >> 16) / 65536.0 - 0.5);
          // The conversion truncates: 0.5 gives 32767, and its high byte, 127, becomes the 8-bit
          // sample.
          const auto sample = static_cast<uint16_t>(std::clamp(v, 0.0, 1.0) * 65535);
          m.deep[size_t((y * kWidth + x) * 3 + c)] = sample;
          // The 1 skips the leading byte of each pixel, which stays at the zero that resize gave
          // it.
          m.narrow[size_t((y * kWidth + x) * 4 + 1 + c)] = static_cast<uint8_t>(sample >> 8);
        }
      }
    }
    m.deep_buffer = {m.deep.data(), kHeight, kWidth, kWidth * 6};
    m.narrow_buffer = {m.narrow.data(), kHeight, kWidth, kWidth * 4};
    return m;
  }();
  return made;
}

using Writer = int (*)(const ImageBuffer&, const QVJobQueueItem&, const std::filesystem::path&, int,
                       const IccProfile*);

// The option is stored as JPEG quality, TIFF compression and PNG filter alike, since one call
// writes one format. A depth of 48 selects the 16-bit buffer and any other value the 8-bit one, so
// bits must agree with what the writer accepts.
void write_format(benchmark::State& state, QVExportFileType type, int bits, int32_t option,
                  const char* extension, Writer writer) {
  const Images& source = images();
  const IccProfileHandle profile = icc_profile_create_srgb();
  auto job = QVJobQueueItem::initWithImageDocument(std::make_shared<BenchDocument>());
  job->setFileType(type);
  job->setJpegQuality(option);
  job->setTiffCompressionType(option);
  job->setPngFilterType(option);
  job->setResolution(300);
  // The process id keeps two benchmark processes running at once from writing to the same file.
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("export_bench_" + std::to_string(::getpid()) + extension);
  const ImageBuffer& buffer = bits == 48 ? source.deep_buffer : source.narrow_buffer;
  for (auto _ : state) {
    // Zero means success. The break leaves the loop at the first failure, and the code after it
    // still removes what was written.
    if (writer(buffer, *job, path, bits, profile.get()) != 0) {
      state.SkipWithError("the writer failed");
      break;
    }
  }
  // With an error code passed in, the filesystem calls don't throw when the file is absent. The
  // size has to be read before the removal.
  std::error_code ignored;
  state.counters["file_megabytes"] = double(std::filesystem::file_size(path, ignored)) / 1e6;
  // Counts 24 megapixels per iteration, which kIsRate divides by the measured time.
  state.counters["megapixels_per_second"] = benchmark::Counter(
      double(state.iterations()) * kWidth * kHeight / 1e6, benchmark::Counter::kIsRate);
  std::filesystem::remove(path, ignored);
}

// Writer is a plain function pointer and can't carry a captured value, so the compression mode is
// fixed as a template argument.
template <int Compression>
int jxl(const ImageBuffer& buffer, const QVJobQueueItem& job, const std::filesystem::path& path,
        int bits, const IccProfile* profile) {
  return exportImageWithJPEG_XL(buffer, job, path, bits, profile, Compression, {}, {}, {});
}

// Large is likewise fixed at compile time; it is the only difference in the call for the two
// Photoshop formats.
template <bool Large>
int photoshop(const ImageBuffer& buffer, const QVJobQueueItem& job,
              const std::filesystem::path& path, int bits, const IccProfile* profile) {
  return exportImageWithCustomPSD(buffer, job, path, bits, profile, Large);
}

void BM_TiffNone(benchmark::State& s) {
  write_format(s, kExportTiff, 48, 1, ".tif", exportImageWithLibTIFF);
}
void BM_TiffLzw(benchmark::State& s) {
  write_format(s, kExportTiff, 48, 5, ".tif", exportImageWithLibTIFF);
}
void BM_TiffDeflate6(benchmark::State& s) {
  write_format(s, kExportTiff, 48, 8006, ".tif", exportImageWithLibTIFF);
}
void BM_Png(benchmark::State& s) {
  write_format(s, kExportPng, 48, -1, ".png", exportImageWithLibPNG);
}
void BM_JpegFaster(benchmark::State& s) {
  write_format(s, kExportJpegFaster, 32, 900, ".jpg", exportImageWithLibJPEG);
}
// Same pixels, depth and option as BM_JpegFaster, so the two results compare the writers directly.
void BM_JpegSmaller(benchmark::State& s) {
  write_format(s, kExportJpegSmaller, 32, 900, ".jpg", exportImageWithJPEGLI);
}
// The mode reaches the writer through the template argument, apart from the file type set on the
// job; the two must be kept in step.
void BM_JxlLossless(benchmark::State& s) {
  write_format(s, kExportJxlLossless, 48, 0, ".jxl", jxl<kJxlLossless>);
}
void BM_JxlNearLossless(benchmark::State& s) {
  write_format(s, kExportJxlNearLossless, 48, 0, ".jxl", jxl<kJxlNearLossless>);
}
void BM_JxlLossy(benchmark::State& s) {
  write_format(s, kExportJxlLossy, 48, 900, ".jxl", jxl<kJxlLossy>);
}
void BM_Psd(benchmark::State& s) {
  write_format(s, kExportPhotoshop, 48, 0, ".psd", photoshop<false>);
}
void BM_Psb(benchmark::State& s) {
  write_format(s, kExportPhotoshopLarge, 48, 0, ".psb", photoshop<true>);
}

}  // namespace

// One iteration means a single file is written and timed for each format, so a result is one
// sample and not an average.
BENCHMARK(BM_TiffNone)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_TiffLzw)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_TiffDeflate6)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Png)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_JpegFaster)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_JpegSmaller)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_JxlLossless)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_JxlNearLossless)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_JxlLossy)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Psd)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Psb)->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();
