#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/icc/icc_profile.h"
#include "tests/engine/processor_fixture.h"
#include "tests/support/synthetic_dng.h"
#include "tests/support/temp_file.h"

namespace engine_test {
namespace {

using namespace std::chrono_literals;

// A window that records what the preview thread hands it. The first pass can be held at its
// start, so that the test changes things while a pass runs.
class PreviewWindow : public ProcessorWindow {
 public:
  struct Shown {
    std::shared_ptr<const PreviewImage> full, visible;
    ViewRect target;
    IccProfileHandle profile;
  };

  void displayCriticalAlertSheet(const std::string&, const std::string&) override {
    std::lock_guard lock(mutex);
    ++alerts;
  }
  void startProgressBar() override {
    std::unique_lock lock(mutex);
    ++starts;
    changed.notify_all();
    const int held = std::max(holdPasses, holdFirstPass ? 1 : 0);
    changed.wait(lock, [&] { return starts > held || releases >= starts; });
  }
  void stopProgressBar() override {
    std::lock_guard lock(mutex);
    ++stops;
    changed.notify_all();
  }
  void imageChanged(std::shared_ptr<const PreviewImage> full,
                    std::shared_ptr<const PreviewImage> visible, double x, double y, double w,
                    double h, double, double, const IccProfile* profile) override {
    std::lock_guard lock(mutex);
    shown.push_back({std::move(full), std::move(visible), {x, y, w, h}, icc_profile_retain(profile)});
    changed.notify_all();
  }

  // Waits until `done` holds (under the lock); false after a generous timeout.
  template <typename Done>
  bool waitFor(Done done) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 20s, done);
  }
  // The document switched to last is drawn: the switch clears the view before it returns, and a
  // frame of the document left is never handed over after that.
  bool drawsTheLastDocumentChosen() {
    return waitFor([&] { return !shown.empty() && shown.back().full; });
  }
  // The whole preview shown last.
  std::shared_ptr<const PreviewImage> lastFull() {
    std::lock_guard lock(mutex);
    return shown.empty() ? nullptr : shown.back().full;
  }
  // Lets the held pass that waits, or the next one to start, go.
  void release() {
    std::lock_guard lock(mutex);
    ++releases;
    changed.notify_all();
  }

  std::mutex mutex;
  std::condition_variable changed;
  bool holdFirstPass = false;
  int holdPasses = 0;  // how many passes from the first are held (holdFirstPass: one)
  int releases = 0;
  int starts = 0, stops = 0, alerts = 0;
  std::vector<Shown> shown;
};

class ClosingDocument : public FileDocument {
 public:
  using FileDocument::FileDocument;
  bool isClosing() const override { return true; }
};

// A chart of one grey.
test_support::RgbImage flat_chart(int width, int height, uint16_t value) {
  test_support::RgbImage chart;
  chart.width = width;
  chart.height = height;
  chart.samples.assign(static_cast<size_t>(width) * height * 3, value);
  return chart;
}

// Polls `done` for a generous while; false when it never held.
template <typename Done>
bool eventually(Done done) {
  for (int i = 0; i < 4000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return done();
}

class PreviewThreadTest : public ProcessorTest {
 protected:
  std::shared_ptr<QVImageProcessor> interactive() {
    auto p = QVImageProcessor::initWithMode(ProcessorMode::Interactive, services_);
    p->setImageWindowController(window_);
    return p;
  }
  std::shared_ptr<PreviewWindow> window_ = std::make_shared<PreviewWindow>();
};

TEST_F(PreviewThreadTest, CreatedAndDestroyedWithAndWithoutWork) {
  for (int i = 0; i < 20; ++i) {
    auto p = interactive();
    if (i % 2) p->flagProcessingUpdateNeeded();
    if (i % 3 == 0) p->imageDocumentChanged(document_);
  }
  auto killed = interactive();
  killed->killProcessingThread();
  killed->flagProcessingUpdateNeeded();  // after the thread: nothing runs, nothing hangs
}

// The thread keeps its processor alive only for a pass: when the last owner lets go during
// one, the processor ends on the preview thread after the pass, and nothing waits on anything.
TEST_F(PreviewThreadTest, TheLastOwnerLettingGoDuringAPassEndsTheProcessorAfterThePass) {
  window_->holdFirstPass = true;
  auto p = interactive();
  const std::weak_ptr<QVImageProcessor> watched = p;
  p->imageDocumentChanged(document_);
  ASSERT_TRUE(window_->waitFor([&] { return window_->starts == 1; }));
  p.reset();
  EXPECT_FALSE(watched.expired());  // the running pass holds it
  window_->release();
  ASSERT_TRUE(window_->waitFor([&] { return window_->stops == 1; }));
  // Nothing signals the release, so poll; a loaded machine can take seconds.
  EXPECT_TRUE(eventually([&] { return watched.expired(); }));
}

TEST_F(PreviewThreadTest, AChangeDuringAPassGivesExactlyOneMorePass) {
  window_->holdFirstPass = true;
  auto p = interactive();
  p->imageDocumentChanged(document_);
  ASSERT_TRUE(window_->waitFor([&] { return window_->starts == 1; }));
  // Three changes while the pass runs.
  p->flagProcessingUpdateNeeded();
  p->flagProcessingUpdateNeeded();
  ImageViewState view;
  p->imageViewRectChanged(&view);
  EXPECT_TRUE(p->processingCancelled());
  window_->release();
  ASSERT_TRUE(window_->waitFor([&] { return window_->stops == 2; }));
  // A third pass, had one been asked for, would run before this read.
  p->readBetweenPasses([] {});
  std::lock_guard lock(window_->mutex);
  EXPECT_EQ(window_->starts, 2);
  EXPECT_EQ(window_->stops, 2);
  // The document has no file: each pass failed, reported once, and showed nothing.
  EXPECT_EQ(window_->alerts, 2);
  // Only the switch's clearing of the view.
  ASSERT_EQ(window_->shown.size(), 1u);
  EXPECT_FALSE(window_->shown[0].full);
}

// A settings change cancels the pass under way; the pass that replaces it is not cancelled by
// the changes that follow, which get one more pass after it, and that one is cancelled again.
TEST_F(PreviewThreadTest, APassReplacingOneASettingsChangeCancelledRunsToItsEnd) {
  window_->holdPasses = 3;
  auto p = interactive();
  const QVSettings settings;
  p->imageDocumentChanged(document_);
  ASSERT_TRUE(window_->waitFor([&] { return window_->starts == 1; }));
  p->toneCurvesChanged(&settings);
  EXPECT_TRUE(p->processingCancelled());
  window_->release();
  ASSERT_TRUE(window_->waitFor([&] { return window_->starts == 2; }));
  for (int drag = 0; drag < 5; ++drag) p->toneCurvesChanged(&settings);
  EXPECT_FALSE(p->processingCancelled());
  window_->release();
  ASSERT_TRUE(window_->waitFor([&] { return window_->starts == 3; }));
  p->rgbCurvesChanged(&settings);
  EXPECT_TRUE(p->processingCancelled());
  window_->release();
  ASSERT_TRUE(window_->waitFor([&] { return window_->stops == 4; }));
  p->readBetweenPasses([] {});
  std::lock_guard lock(window_->mutex);
  EXPECT_EQ(window_->starts, 4);
}

TEST_F(PreviewThreadTest, RequestsAfterAPassAreNeverLost) {
  auto p = interactive();
  p->imageDocumentChanged(document_);
  for (int i = 2; i <= 30; ++i) {
    ASSERT_TRUE(window_->waitFor([&] { return window_->stops >= i - 1; }));
    p->flagProcessingUpdateNeeded();
    ASSERT_TRUE(window_->waitFor([&] { return window_->stops >= i; })) << i;
  }
}

// A read between passes waits for the running pass and the one asked for during it.
TEST_F(PreviewThreadTest, AReadBetweenPassesWaitsForTheRunningPassAndTheOneAskedFor) {
  window_->holdFirstPass = true;
  auto p = interactive();
  p->imageDocumentChanged(document_);
  ASSERT_TRUE(window_->waitFor([&] { return window_->starts == 1; }));
  p->flagProcessingUpdateNeeded();
  std::atomic<bool> read{false}, reading{false};
  int startsSeen = 0, stopsSeen = 0;
  std::thread reader([&] {
    reading = true;
    p->readBetweenPasses([&] {
      std::lock_guard lock(window_->mutex);
      startsSeen = window_->starts;
      stopsSeen = window_->stops;
      read = true;
    });
  });
  // The first pass is held, so the read cannot have run, however late the reader came.
  ASSERT_TRUE(eventually([&] { return reading.load(); }));
  EXPECT_FALSE(read.load());
  window_->release();
  reader.join();
  EXPECT_EQ(startsSeen, 2);
  EXPECT_EQ(stopsSeen, 2);
  // Without a preview thread the read runs at once.
  auto batch = QVImageProcessor::initWithMode(ProcessorMode::Batch, services_);
  bool ran = false;
  batch->readBetweenPasses([&] { ran = true; });
  EXPECT_TRUE(ran);
}

// The switch to no document cancels the pass under way (held at its start, so that nothing has
// cleared the request yet when it is read), clears the view and starts no pass of its own.
TEST_F(PreviewThreadTest, ANilDocumentClearsTheViewAndLeavesTheThreadAsleep) {
  window_->holdFirstPass = true;
  auto p = interactive();
  p->imageDocumentChanged(document_);
  ASSERT_TRUE(window_->waitFor([&] { return window_->starts == 1; }));
  p->imageDocumentChanged(nullptr);
  EXPECT_TRUE(p->processingCancelled());
  window_->release();
  ASSERT_TRUE(window_->waitFor([&] { return window_->stops == 1; }));
  // Any pass asked for runs before this read.
  p->readBetweenPasses([] {});
  std::lock_guard lock(window_->mutex);
  EXPECT_EQ(window_->starts, 1);
  // Each switch's clearing of the view, and nothing else.
  ASSERT_EQ(window_->shown.size(), 2u);
  for (const PreviewWindow::Shown& shown : window_->shown) {
    EXPECT_FALSE(shown.full);
    EXPECT_FALSE(shown.visible);
  }
}

TEST_F(PreviewThreadTest, RendersTheWholePreviewThenOnlyTheVisibleRectangle) {
  services_->output = icc_profile_create_srgb();
  test_support::RgbImage chart;
  chart.width = 96;
  chart.height = 64;
  chart.samples.assign(static_cast<size_t>(chart.width) * chart.height * 3, 0);
  for (int y = 0; y < chart.height; ++y)
    for (int x = 0; x < chart.width; ++x)
      for (int c = 0; c < 3; ++c)
        chart.samples[(static_cast<size_t>(y) * chart.width + x) * 3 + c] =
            x < chart.width / 2 ? 40 : 200;
  test_support::TempFile file(test_support::write_synthetic_dng(chart, {}), ".dng");
  auto document = std::make_shared<FileDocument>(file.path());
  ASSERT_EQ(document->status, 0);

  auto p = interactive();
  QVSettings settings;
  p->settingsChanged(&settings);
  p->imageDocumentChanged(document);  // one pass, so the source stays as the test reads it
  ASSERT_TRUE(
      window_->waitFor([&] { return !window_->shown.empty() && window_->shown.back().full; }));
  std::shared_ptr<const PreviewImage> full;
  {
    std::lock_guard lock(window_->mutex);
    full = window_->shown.back().full;
    EXPECT_FALSE(window_->shown.back().visible);
  }
  const QVBitmap& source = p->sourceBitmap();
  const PreviewSize size = fullPreviewSize(source.width, source.height);
  ASSERT_EQ(full->width, size.width);
  ASSERT_EQ(full->height, size.height);
  // Dark left half, bright right half, as the source.
  const auto at = [&](uint64_t x, uint64_t y) {
    return full->pixels[(y * full->width + x) * 3 + 1];
  };
  EXPECT_LT(at(full->width / 8, full->height / 2) + 1000,
            at(full->width * 7 / 8, full->height / 2));

  // Zoomed in 2x on the top left of a 1:1 view: only the visible rectangle is rendered.
  const size_t before = window_->shown.size();
  ImageViewState view;
  view.scale = 2.0f;
  view.fullImageWidth = static_cast<double>(source.width);
  view.fullImageHeight = static_cast<double>(source.height);
  view.frame = {0, 0, view.fullImageWidth * 2, view.fullImageHeight * 2};
  view.visibleRect = {0, view.frame.height - 40, 60, 40};
  p->imageViewRectChanged(&view);
  ASSERT_TRUE(window_->waitFor(
      [&] { return window_->shown.size() > before && window_->shown.back().visible; }));
  std::lock_guard lock(window_->mutex);
  const auto& shown = window_->shown.back();
  ASSERT_TRUE(shown.full);
  ASSERT_TRUE(shown.visible);
  EXPECT_EQ(shown.visible->width, 30u);
  EXPECT_EQ(shown.visible->height, 20u);
  EXPECT_EQ(shown.visible->originX, 0);
  EXPECT_EQ(shown.visible->originY, 0);
  EXPECT_EQ(shown.target, (ViewRect{0, view.frame.height - 40, 60, 40}));
  // The full preview is the unchanged previous one.
  EXPECT_EQ(shown.full->pixels, full->pixels);
}

// At 100 % the visible rectangle is rendered as the export renders the image, noise reduction
// and its strength included, on an ordinary display and on one of twice the density.
TEST_F(PreviewThreadTest, AViewAt100PercentShowsWhatTheExportGets) {
  services_->output = icc_profile_create_srgb();
  test_support::RgbImage chart = flat_chart(96, 64, 0);
  for (size_t i = 0; i < chart.samples.size(); ++i) {
    const size_t x = (i / 3) % 96;
    const int noise = static_cast<int>((i * 7919 + 13) % 41) - 20;
    chart.samples[i] = static_cast<uint16_t>((x < 48 ? 70 : 170) + 10 * (i % 3) + noise);
  }
  test_support::SyntheticDngOptions options;
  options.iso = 1600;
  test_support::TempFile file(test_support::write_synthetic_dng(chart, options), ".dng");
  QVSettings settings;
  settings.setNoiseReductionVersion(30);
  settings.setNoiseReductionType(1);
  settings.setNoiseReductionEarlyStage(20);
  settings.setNoiseReductionChrominance(20);
  settings.setNoiseReductionLuminance(20);
  settings.setNoiseReductionChromalogic(3);

  auto batch = QVImageProcessor::initWithMode(ProcessorMode::Batch, services_);
  batch->setImageDocument(std::make_shared<FileDocument>(file.path()));
  batch->setSettings(&settings);
  ASSERT_EQ(batch->processImagePrep(true), 0);
  std::vector<uint16_t> exported;
  ASSERT_EQ(render_source(*batch, exported, false), 0);
  std::vector<uint16_t> plain;
  QVSettings without;
  batch->setSettings(&without);
  ASSERT_EQ(batch->processImagePrep(true), 0);
  ASSERT_EQ(render_source(*batch, plain, false), 0);
  ASSERT_NE(plain, exported);  // the noise reduction does change the image

  for (const double backing : {1.0, 2.0}) {
    SCOPED_TRACE(backing);
    window_ = std::make_shared<PreviewWindow>();
    auto p = interactive();
    p->settingsChanged(&settings);
    p->imageDocumentChanged(std::make_shared<FileDocument>(file.path()));
    ASSERT_TRUE(
        window_->waitFor([&] { return !window_->shown.empty() && window_->shown.back().full; }));
    const QVBitmap& source = p->sourceBitmap();
    ImageViewState view;
    view.scale = 1.0f;
    view.backingScale = backing;
    view.fullImageWidth = static_cast<double>(source.width);
    view.fullImageHeight = static_cast<double>(source.height);
    // The whole image in view: its size in points is its size in pixels over the density.
    view.frame = {0, 0, view.fullImageWidth / backing, view.fullImageHeight / backing};
    view.visibleRect = view.frame;
    const size_t before = window_->shown.size();
    p->imageViewRectChanged(&view);
    ASSERT_TRUE(window_->waitFor(
        [&] { return window_->shown.size() > before && window_->shown.back().visible; }));
    std::lock_guard lock(window_->mutex);
    const PreviewImage& visible = *window_->shown.back().visible;
    ASSERT_EQ(visible.width, source.width);
    ASSERT_EQ(visible.height, source.height);
    ASSERT_EQ(visible.pixels.size(), exported.size());
    int largest = 0;
    for (size_t i = 0; i < exported.size(); ++i)
      largest = std::max(largest, std::abs(int{visible.pixels[i]} - int{exported[i]}));
    EXPECT_LE(largest, 1);
  }
}

TEST_F(PreviewThreadTest, LeavingALoadedDocumentKeepsItInThePreviewCache) {
  services_->defaults->set(kPreviewCacheSizeKey, foundation::PlistValue(int64_t{2}));
  services_->output = icc_profile_create_srgb();
  const test_support::RgbImage chart = flat_chart(32, 32, 120);
  test_support::TempFile file(test_support::write_synthetic_dng(chart, {}), ".dng");
  auto first = std::make_shared<FileDocument>(file.path());
  auto closing = std::make_shared<ClosingDocument>(file.path());
  ASSERT_EQ(first->status, 0);

  auto p = interactive();
  const auto cache = p->imageCache();
  ASSERT_TRUE(cache);
  p->imageDocumentChanged(first);
  ASSERT_TRUE(window_->drawsTheLastDocumentChosen());
  p->imageDocumentChanged(first);  // the same document: nothing is stored
  ASSERT_TRUE(eventually([&] { return ImageProcessorTestPeer::switchedTo(*p, first); }));
  EXPECT_EQ(cache->count(), 0u);
  // The document left is stored before the switch installs the next one.
  p->imageDocumentChanged(closing);
  ASSERT_TRUE(eventually([&] { return ImageProcessorTestPeer::switchedTo(*p, closing); }));
  EXPECT_EQ(cache->count(), 1u);
  EXPECT_TRUE(cache->objectForKey(first));
  // Loaded in full, so that only its closing keeps it out.
  ASSERT_TRUE(window_->drawsTheLastDocumentChosen());
  p->imageDocumentChanged(nullptr);  // a closing document is not kept
  ASSERT_TRUE(eventually([&] { return ImageProcessorTestPeer::switchedTo(*p, nullptr); }));
  EXPECT_EQ(cache->count(), 1u);
  EXPECT_FALSE(cache->objectForKey(closing));
}

TEST_F(PreviewThreadTest, ReturningToADocumentShowsItAgainWithoutDecodingIt) {
  services_->defaults->set(kPreviewCacheSizeKey, foundation::PlistValue(int64_t{5}));
  services_->output = icc_profile_create_srgb();
  auto flat_dng = [](uint16_t value) {
    test_support::SyntheticDngOptions options;
    options.black = 256;
    options.white = 4095;
    return test_support::write_synthetic_dng(flat_chart(24, 16, value), options);
  };
  test_support::TempFile fileA(flat_dng(90), ".dng"), fileB(flat_dng(200), ".dng");
  auto a = std::make_shared<FileDocument>(fileA.path());
  auto b = std::make_shared<FileDocument>(fileB.path());
  ASSERT_EQ(a->status, 0);
  ASSERT_EQ(b->status, 0);
  auto p = interactive();
  QVSettings settings;
  p->setSettings(&settings);
  const auto drawn = [&](const std::shared_ptr<FileDocument>& document) {
    p->imageDocumentChanged(document);
    return window_->drawsTheLastDocumentChosen() ? window_->lastFull() : nullptr;
  };

  const auto firstOfA = drawn(a);
  ASSERT_TRUE(firstOfA);
  // From here on a decode of A can only fail.
  std::filesystem::remove(fileA.path());
  const auto ofB = drawn(b);
  ASSERT_TRUE(ofB);
  const auto againOfA = drawn(a);
  ASSERT_TRUE(againOfA);

  std::lock_guard lock(window_->mutex);
  EXPECT_EQ(window_->alerts, 0);
  EXPECT_NE(ofB->pixels, firstOfA->pixels);
  EXPECT_EQ(againOfA->pixels, firstOfA->pixels);
}

TEST_F(PreviewThreadTest, ChoosingTheCurrentDocumentAgainLetsItsUnfinishedLoadRunAgain) {
  services_->output = icc_profile_create_srgb();
  const std::vector<uint8_t> bytes = test_support::write_synthetic_dng(flat_chart(16, 16, 150), {});
  test_support::TempFile file(bytes, ".dng");
  auto document = std::make_shared<FileDocument>(file.path());
  ASSERT_EQ(document->status, 0);
  auto p = interactive();
  QVSettings settings;
  p->setSettings(&settings);

  std::filesystem::remove(file.path());
  p->imageDocumentChanged(document);
  ASSERT_TRUE(window_->waitFor([&] { return window_->alerts == 1; }));
  test_support::write_file_bytes(file.path(), bytes);
  p->imageDocumentChanged(document);
  EXPECT_TRUE(window_->waitFor([&] {
    return std::any_of(window_->shown.begin(), window_->shown.end(),
                       [](const PreviewWindow::Shown& s) { return s.full != nullptr; });
  }));
}

// The centre green sample of each whole preview handed over, in order.
std::vector<uint16_t> centres_of_fulls(PreviewWindow& window) {
  std::lock_guard lock(window.mutex);
  std::vector<uint16_t> centres;
  for (const auto& s : window.shown) {
    if (!s.full) continue;
    centres.push_back(s.full->pixels[((s.full->height / 2) * s.full->width + s.full->width / 2) * 3 + 1]);
  }
  return centres;
}

TEST_F(PreviewThreadTest, SwitchingDocumentsNeitherWaitsForTheRunningPassNorShowsItsImage) {
  services_->output = icc_profile_create_srgb();
  test_support::TempFile fileA(test_support::write_synthetic_dng(flat_chart(24, 16, 90), {}),
                               ".dng");
  test_support::TempFile fileB(test_support::write_synthetic_dng(flat_chart(24, 16, 200), {}),
                               ".dng");
  auto a = std::make_shared<FileDocument>(fileA.path());
  auto b = std::make_shared<FileDocument>(fileB.path());
  ASSERT_EQ(a->status, 0);
  ASSERT_EQ(b->status, 0);
  window_->holdFirstPass = true;
  auto p = interactive();
  QVSettings settings;
  p->setSettings(&settings);
  p->imageDocumentChanged(a);
  ASSERT_TRUE(window_->waitFor([&] { return window_->starts == 1; }));

  // A's pass is held at its start; selecting B returns all the same.
  std::atomic<bool> selected{false};
  std::thread selecting([&] {
    p->imageDocumentChanged(b);
    selected = true;
  });
  const bool returnedWhileHeld = eventually([&] { return selected.load(); });
  window_->release();
  selecting.join();
  EXPECT_TRUE(returnedWhileHeld);
  ASSERT_TRUE(window_->drawsTheLastDocumentChosen());

  // Back to A, for its brightness: the one frame shown before was B's, never A's.
  p->imageDocumentChanged(a);
  ASSERT_TRUE(window_->drawsTheLastDocumentChosen());
  const std::vector<uint16_t> centres = centres_of_fulls(*window_);
  ASSERT_EQ(centres.size(), 2u);
  EXPECT_GT(centres[0], centres[1] + 1000);
  std::lock_guard lock(window_->mutex);
  EXPECT_FALSE(window_->shown.front().full);  // the first switch's clearing
}

TEST_F(PreviewThreadTest, AFrameCarriesTheProfileItsPixelsWereRenderedIn) {
  services_->output = icc_profile_create_srgb();
  const IccProfileHandle rendered = icc_profile_retain(services_->output.get());
  test_support::TempFile file(test_support::write_synthetic_dng(flat_chart(16, 16, 150), {}),
                              ".dng");
  auto document = std::make_shared<FileDocument>(file.path());
  ASSERT_EQ(document->status, 0);
  auto p = interactive();
  QVSettings settings;
  p->setSettings(&settings);
  p->imageDocumentChanged(document);
  ASSERT_TRUE(window_->waitFor([&] { return window_->stops == 1; }));
  ASSERT_EQ(centres_of_fulls(*window_).size(), 1u);

  // The output profile changes after the render; the frame handed over again keeps the one
  // its pixels are in.
  services_->output = icc_profile_create_srgb();
  p->setColorManagementGlobalOptions();
  ImageProcessorTestPeer::handOverPreview(*p);
  std::lock_guard lock(window_->mutex);
  ASSERT_EQ(window_->shown.size(), 3u);
  EXPECT_EQ(window_->shown[1].profile.get(), rendered.get());
  EXPECT_EQ(window_->shown[2].profile.get(), rendered.get());
  EXPECT_EQ(window_->shown[2].full->pixels, window_->shown[1].full->pixels);
}

}  // namespace
}  // namespace engine_test
