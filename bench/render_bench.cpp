// The batch road on a 24-megapixel kit-made raw with default settings, as the job queue drives
// the batch-mode processor: the decoder opens the file, the preparation loads and unpacks the
// pixels, demosaics them and sets up white balance and colour transforms, and the render
// develops the result into a 16-bit RGB image (core processing, then colour matching). Each
// stage's time is a counter in milliseconds, averaged over the iterations; so are the number of
// stages the build skipped and the process's peak resident memory.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_raw.h"
#include "bench/bench_services.h"
#include "engine/processor.h"
#include "platform/dispatch/cpu_count.h"
#include "platform/foundation/user_defaults.h"
#include "rawdecoder/open_raw_image.h"
#include "rawdecoder/record/image_info.h"
#include "settings/qv_settings.h"
#include "tests/support/scratch_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// One raw file opened by the decoder, as the batch job's document holds it.
class BenchDocument : public ProcessorDocument {
 public:
  explicit BenchDocument(std::filesystem::path file) : path_(std::move(file)) {
    clear_image_info(&record_);
    status_ = open_raw_image(path_.c_str(), &record_, 0, false, 0, 0, 0, 0);
  }
  ~BenchDocument() override { release_image_info(&record_); }
  BenchDocument(const BenchDocument&) = delete;
  BenchDocument& operator=(const BenchDocument&) = delete;

  int status() const { return status_; }
  const _QVImageInfo* info() const override { return &record_; }
  std::string cameraID() const override { return record_.metadata.full_model; }
  bool isDNG() const override { return record_.dng.is_dng != 0; }
  std::shared_ptr<DngColorSpecModel> dngColorSpec() override { return nullptr; }
  std::shared_ptr<DngCameraProfileModel> dngCameraProfile() override { return nullptr; }
  std::string dngUniqueCameraModel() const override { return {}; }
  std::string fullMake() const override { return record_.metadata.full_make; }
  void clearCancelLoading() override { clear_cancel_loading(&record_); }
  std::string filePath() const override { return path_.string(); }

 private:
  std::filesystem::path path_;
  _QVImageInfo record_;
  int status_ = -1;
};

// The job row: the processor announces each stage in its status, so the first time each text
// arrives marks a stage boundary (source loading to demosaicing, core processing to colour
// matching) without timing code in the engine.
class StageClockJob : public ProcessorJob {
 public:
  void setStatus(const std::string& text, double, bool isError) override {
    std::lock_guard lock(mutex_);
    if (isError) error_ = text;
    firstSeen_.try_emplace(text, Clock::now());
  }
  const IccProfile* outputProfile() const override { return nullptr; }

  std::optional<Clock::time_point> firstSeen(const std::string& text) const {
    std::lock_guard lock(mutex_);
    const auto found = firstSeen_.find(text);
    if (found == firstSeen_.end()) return std::nullopt;
    return found->second;
  }
  std::string error() const {
    std::lock_guard lock(mutex_);
    return error_;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Clock::time_point> firstSeen_;
  std::string error_;
};

double peak_resident_mebibytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // Linux reports KiB
}

void batch_render(benchmark::State& state, const std::filesystem::path& raw,
                  const std::shared_ptr<ProcessorServices>& services) {
  double open = 0, load = 0, prepare = 0, render = 0, core = 0, color = 0;
  size_t skipped = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto document = std::make_shared<BenchDocument>(raw);
    const auto opened = Clock::now();
    if (document->status() != 0) {
      state.SkipWithError("the decoder did not open the raw");
      break;
    }
    auto processor = QVImageProcessor::initWithMode(ProcessorMode::Batch, services);
    if (!processor) {
      state.SkipWithError("no batch processor");
      break;
    }
    auto job = std::make_shared<StageClockJob>();
    processor->setProcessingJob(job);
    processor->setImageDocument(document);
    const QVSettings settings;
    processor->setSettings(&settings);

    const auto prepStart = Clock::now();
    if (processor->processImagePrep(true) != 0) {
      state.SkipWithError(("preparation failed: " + job->error()).c_str());
      break;
    }
    const auto prepEnd = Clock::now();
    const QVBitmap& source = processor->sourceBitmap();
    std::vector<uint16_t> rendered(source.width * source.height * 3);
    const QVBitmap destination = rgb48Bitmap(rendered.data(), source.width, source.height);
    const auto renderStart = Clock::now();
    if (processor->processImage(source, destination, true, true) != 0) {
      state.SkipWithError(("render failed: " + job->error()).c_str());
      break;
    }
    const auto renderEnd = Clock::now();
    benchmark::DoNotOptimize(rendered.data());

    const auto demosaicStart = job->firstSeen("Interpolating image...");
    const auto coreStart = job->firstSeen("Core processing...");
    const auto colorStart = job->firstSeen("Color matching...");
    if (!demosaicStart || !coreStart || !colorStart) {
      state.SkipWithError("the processor did not announce its stages");
      break;
    }
    open += milliseconds(start, opened);
    load += milliseconds(prepStart, *demosaicStart);
    prepare += milliseconds(*demosaicStart, prepEnd);
    render += milliseconds(renderStart, renderEnd);
    core += milliseconds(*coreStart, *colorStart);
    color += milliseconds(*colorStart, renderEnd);
    skipped = processor->skippedStages().size();
  }
  using benchmark::Counter;
  state.counters["open_ms"] = Counter(open, Counter::kAvgIterations);
  state.counters["load_ms"] = Counter(load, Counter::kAvgIterations);
  state.counters["prepare_ms"] = Counter(prepare, Counter::kAvgIterations);
  state.counters["render_ms"] = Counter(render, Counter::kAvgIterations);
  state.counters["render_core_ms"] = Counter(core, Counter::kAvgIterations);
  state.counters["render_color_ms"] = Counter(color, Counter::kAvgIterations);
  // Stages the default settings ask for that this build does not run yet.
  state.counters["skipped_stages"] = static_cast<double>(skipped);
  state.counters["peak_rss_MiB"] = peak_resident_mebibytes();
  state.counters["processors"] = static_cast<double>(dispatch::active_cpu_count());
}

// The chart and mosaic behind the raw take several times the raw's size; writing it in a child
// process keeps them out of this process's peak memory.
bool write_raw_in_child(const std::filesystem::path& raw) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    int status = 0;
    try {
      bench::write_bench_raw(raw);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "render_bench: %s\n", e.what());
      status = 1;
    }
    std::fflush(nullptr);
    _exit(status);
  }
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const test_support::ScratchDir scratch;
  const std::filesystem::path raw = scratch / "bench.dng";
  if (!write_raw_in_child(raw)) {
    std::fprintf(stderr, "render_bench: the 24-megapixel raw was not written\n");
    return 1;
  }
  const std::shared_ptr<ProcessorServices> services =
      std::make_shared<bench::BenchServices>(scratch / "Preferences.plist");
  benchmark::RegisterBenchmark("BM_BatchRender",
                               [&](benchmark::State& state) { batch_render(state, raw, services); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(3);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
