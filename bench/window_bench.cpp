// The image window's road without its widgets, as the window drives it: two 20-megapixel
// kit-made raws open in a 1600 x 1000 preview. Counters, in milliseconds averaged over the
// iterations:
// - exposure_fit_ms / exposure_100_ms: from an exposure change to its frame being ready for
//   the screen (rendered, converted for the display and kept), with the image fitted and at
//   100 % (where only the visible rectangle is rendered);
// - next_developed_ms: from selecting the next image to its developed frame; split into
//   next_first_visit_ms (an image never developed before: decoded and demosaiced) and
//   next_return_ms (one shown before: taken from the preview cache).
// The kit raws carry no embedded preview; BM_EmbeddedPreview times the frame of the embedded
// preview on the sample whose file has one (canon_eos6d_lossy_linear.dng): preview_ms until
// the window is told to paint it, select_returned_ms until the selection returns.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/base/display_transform.h"
#include "app/imagewindow/image_window_core.h"
#include "bench/bench_raw.h"
#include "bench/bench_services.h"
#include "engine/processor.h"
#include "engine/processor_services.h"
#include "export/xmp_exporter.h"
#include "platform/dispatch/cpu_count.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/user_defaults.h"
#include "settings/qv_settings.h"
#include "tests/support/scratch_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kRawWidth = 5472, kRawHeight = 3648;  // 20 megapixels
constexpr double kViewWidth = 1600, kViewHeight = 1000;

double milliseconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// A 1600 x 1000 preview that draws nothing.
class BenchSurface : public ImageWindowSurface {
 public:
  void showWindow() override {}
  void closeWindow() override {}
  void setTitle(const std::string&) override {}
  void setStatus(const StatusTexts&) override {}
  void setCountText(const std::string&) override {}
  void setZoomText(const std::string&) override {}
  void setInfoFields(const std::vector<std::pair<std::string, std::string>>&) override {}
  void setupNewImage(QVSize) override {}
  void setupImageOrientation(float, float, bool, bool) override {}
  void setupCrop(bool, int32_t, const QVRect&) override {}
  void setViewScale(float) override {}
  void centreOn(double, double) override {}
  QVSize previewContentSize() const override { return {kViewWidth, kViewHeight}; }
  std::pair<double, double> viewCentre() const override { return {0.5, 0.5}; }
  void stripChanged() override {}
  // The window paints at once when told of a new frame.
  void frameChanged() override { lastFrameChanged = Clock::now(); }
  void beep() override {}
  void setBusy(bool) override {}
  void setNotice(const std::string&) override {}
  Clock::time_point lastFrameChanged;
};

class NoPrompt : public PromptPort {
 public:
  int ask(const PromptAlert&) override { return 0; }
};

// The view state of a `scale` preview of the document centred in 1600 x 1000.
ImageViewState viewAt(const QVImageDocument& document, float scale) {
  const QVSize full = document.imageSize();
  ImageViewState view;
  view.scale = scale;
  view.fullImageWidth = full.width;
  view.fullImageHeight = full.height;
  view.frame = {0, 0, std::round(full.width * scale), std::round(full.height * scale)};
  const double width = std::min(kViewWidth, view.frame.width);
  const double height = std::min(kViewHeight, view.frame.height);
  view.visibleRect = {(view.frame.width - width) / 2, (view.frame.height - height) / 2, width,
                      height};
  return view;
}

struct Fixture {
  // The two bench raws, or the given files.
  explicit Fixture(std::vector<fs::path> files = {}) {
    dispatch::MainQueue::shared().become_main_thread();
    // Real files carry XMP packets, which documents read through the toolkit.
    static const bool xmpStarted = !QVXMPExporter::initializeXMP_SDK();
    if (!xmpStarted) throw std::runtime_error("the XMP toolkit does not start");
    if (files.empty()) {
      files = {scratch / "a.dng", scratch / "b.dng"};
      for (const fs::path& file : files) bench::write_bench_raw(file, kRawWidth, kRawHeight);
    }
    ImageWindowCore::Links links;
    links.surface = &surface;
    links.defaults = &services->userDefaults();
    links.prompt = &prompt;
    links.services = services;
    links.display = std::make_shared<DisplayTransform>(nullptr);
    core = ImageWindowCore::create(std::move(links));
    for (const fs::path& file : files) {
      auto document = QVImageDocument::initWithContentsOfURL(file, {});
      if (!document) throw std::runtime_error(file.string() + " does not open");
      documents.push_back(document);
      core->addImageDocument(document);
    }
  }
  // Pumps the main queue until a frame numbered after `after` is kept whose image is not
  // `shownAtOnce` (what a selected image shows until it is developed: the preview embedded in
  // its file or, once it has been developed, its last render); the frame's number.
  uint64_t waitForFrame(uint64_t after,
                        const std::shared_ptr<const DisplayImage>& shownAtOnce = nullptr) {
    const Clock::time_point giveUp = Clock::now() + std::chrono::minutes(2);
    for (;;) {
      if (Clock::now() > giveUp) throw std::runtime_error("no frame came");
      dispatch::MainQueue::shared().pump_for(std::chrono::milliseconds(1));
      const ShownFrame frame = core->frames().current();
      if (frame.sequence > after && frame.full && frame.full != shownAtOnce) return frame.sequence;
    }
  }

  test_support::ScratchDir scratch;
  std::shared_ptr<bench::BenchServices> services =
      std::make_shared<bench::BenchServices>(scratch / "p.plist");
  BenchSurface surface;
  NoPrompt prompt;
  std::shared_ptr<ImageWindowCore> core;
  std::vector<std::shared_ptr<QVImageDocument>> documents;
};

void BM_WindowResponsiveness(benchmark::State& state) {
  Fixture fixture;
  ImageWindowCore& core = *fixture.core;
  double exposureFit = 0, exposure100 = 0, nextDeveloped = 0;
  double firstVisits = 0, firstVisitMs = 0, returns = 0, returnMs = 0;
  int64_t iterations = 0;
  uint64_t last = 0;
  for (auto _ : state) {
    const auto& shown = fixture.documents[static_cast<size_t>(iterations % 2)];
    const auto& next = fixture.documents[static_cast<size_t>((iterations + 1) % 2)];
    // The shown image rendered fitted (after the first iteration it is current already).
    core.selectImageDocument(shown);
    const float fit =
        fit_scale(kViewWidth, kViewHeight, shown->imageSize().width, shown->imageSize().height);
    core.imageViewRectChanged(viewAt(*shown, fit));
    last = fixture.waitForFrame(last);

    const auto exposureChange = [&](float ev, double& total) {
      const std::shared_ptr<QVSettings> settings = shown->currentSettings();
      settings->setExposureCompensation(ev);
      // As the settings panel reports a moved exposure slider.
      const Clock::time_point start = Clock::now();
      core.imageProcessor()->exposureChanged(settings.get());
      last = fixture.waitForFrame(last);
      total += milliseconds(start, Clock::now());
    };
    exposureChange(0.5f, exposureFit);
    core.imageViewRectChanged(viewAt(*shown, 1.0f));
    last = fixture.waitForFrame(last);
    exposureChange(0.0f, exposure100);

    const std::shared_ptr<const DisplayImage> shownAtOnce = next->thumbImage();
    const bool firstVisit = !next->thumbImageLive();
    const Clock::time_point start = Clock::now();
    core.selectImageDocument(next);
    core.imageViewRectChanged(viewAt(*next, fit));
    last = fixture.waitForFrame(last, shownAtOnce);
    const double developed = milliseconds(start, Clock::now());
    nextDeveloped += developed;
    (firstVisit ? firstVisitMs : returnMs) += developed;
    (firstVisit ? firstVisits : returns) += 1;
    ++iterations;
  }
  using benchmark::Counter;
  state.counters["exposure_fit_ms"] = Counter(exposureFit, Counter::kAvgIterations);
  state.counters["exposure_100_ms"] = Counter(exposure100, Counter::kAvgIterations);
  state.counters["next_developed_ms"] = Counter(nextDeveloped, Counter::kAvgIterations);
  if (firstVisits > 0) state.counters["next_first_visit_ms"] = firstVisitMs / firstVisits;
  if (returns > 0) state.counters["next_return_ms"] = returnMs / returns;
  state.counters["processors"] = static_cast<double>(dispatch::active_cpu_count());
}
BENCHMARK(BM_WindowResponsiveness)->Iterations(4)->Unit(benchmark::kMillisecond);

void BM_EmbeddedPreview(benchmark::State& state) {
  const fs::path sample = fs::path(OR_SAMPLES_DIR) / "camera" / "canon_eos6d_lossy_linear.dng";
  if (!fs::exists(sample)) {
    state.SkipWithError("the sample with an embedded preview is missing");
    return;
  }
  Fixture fixture({sample, sample.parent_path() / "blackmagic_pocket4k_ljpeg.dng"});
  ImageWindowCore& core = *fixture.core;
  double preview = 0, selectReturned = 0;
  uint64_t last = 0;
  for (auto _ : state) {
    // From the other image to the one with a preview.
    core.selectImageDocument(fixture.documents[1]);
    last = fixture.waitForFrame(last);
    const std::shared_ptr<const DisplayImage> shownAtOnce = fixture.documents[0]->thumbImage();
    const Clock::time_point start = Clock::now();
    core.selectImageDocument(fixture.documents[0]);
    if (core.frames().current().full != fixture.documents[0]->thumbImage()) {
      state.SkipWithError("no embedded preview was shown");
      return;
    }
    preview += milliseconds(start, fixture.surface.lastFrameChanged);
    selectReturned += milliseconds(start, Clock::now());
    last = fixture.waitForFrame(last, shownAtOnce);
  }
  using benchmark::Counter;
  state.counters["preview_ms"] = Counter(preview, Counter::kAvgIterations);
  // Selecting returns once the processor has let the previous image go.
  state.counters["select_returned_ms"] = Counter(selectReturned, Counter::kAvgIterations);
}
BENCHMARK(BM_EmbeddedPreview)->Iterations(4)->Unit(benchmark::kMillisecond);

void BM_DisplayConvert(benchmark::State& state) {
  PreviewImage frame;
  frame.width = static_cast<uint64_t>(kViewWidth);
  frame.height = static_cast<uint64_t>(kViewHeight);
  frame.pixels.resize(frame.width * frame.height * 3);
  // Smooth ramps over every channel, as a developed photograph mostly is.
  uint16_t* sample = frame.pixels.data();
  for (uint64_t y = 0; y < frame.height; ++y) {
    for (uint64_t x = 0; x < frame.width; ++x) {
      *sample++ = static_cast<uint16_t>(x * 65535 / frame.width);
      *sample++ = static_cast<uint16_t>(y * 65535 / frame.height);
      *sample++ = static_cast<uint16_t>((x + y) * 65535 / (frame.width + frame.height));
    }
  }
  DisplayTransform display(nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(display.convert(frame, nullptr));
}
BENCHMARK(BM_DisplayConvert)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
