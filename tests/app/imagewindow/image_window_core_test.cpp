#include "app/imagewindow/image_window_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <tuple>

#include "app/document/engine_document.h"
#include "app/document/file_opener.h"
#include "export/xmp_exporter.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/thread_pool.h"
#include "platform/foundation/user_defaults.h"
#include "tests/app/kit_raws.h"
#include "tests/app/quiet_window_surface.h"
#include "tests/app/screen_profile_table.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using app_test::NoPrompt;
using app_test::QuietSurface;

class ImageWindowCoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { QVXMPExporter::initializeXMP_SDK(); }
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", test_support::process_config_dir().c_str(), 1);
    dispatch::MainQueue::shared().become_main_thread();
    core_ = ImageWindowCore::create(links());
  }
  // As the window does when it goes: the last hold on the core may be a worker's.
  void TearDown() override { core_->detachSurface(); }
  ImageWindowCore::Links links() { return app_test::quietLinks(surface_, defaults_, prompt_); }
  test_support::ScratchDir scratch_;
  foundation::UserDefaults defaults_{scratch_ / "defaults.plist"};
  QuietSurface surface_;
  NoPrompt prompt_;
  std::shared_ptr<ImageWindowCore> core_;
};

// The documents of a folder as the opener hands them over, in its order.
std::vector<ImageWindowCore::Document> openFolder(const fs::path& folder) {
  std::vector<ImageWindowCore::Document> documents;
  QVFileOpener::Hooks hooks;
  hooks.complete = [&documents](const QVFileOpener::Completion& c) {
    documents.push_back(c.document);
  };
  hooks.preferences = [] { return QVFileOpener::Preferences{}; };
  QVFileOpener(std::make_shared<QVDocumentController>(nullptr, nullptr,
                                                      foundation::UserDefaults::standard()),
               hooks)
      .openFiles({{folder}, false, false});
  return documents;
}

// Holds every worker of the shared pool until opened, so that the band passes a develop hands
// the pool wait behind it while the develop runs them on its own thread.
class PoolGate {
 public:
  PoolGate() : workers_(dispatch::shared_pool().worker_count()) {
    for (int64_t i = 0; i < workers_; ++i) {
      dispatch::global_async([this] {
        std::unique_lock lock(mutex_);
        ++held_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        --held_;
        changed_.notify_all();
      });
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return held_ == workers_; });
  }
  ~PoolGate() { open(); }

  // Lets the workers go and returns once they have run everything queued behind the gate.
  void open() {
    {
      std::unique_lock lock(mutex_);
      if (open_) return;
      open_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return held_ == 0; });
    }
    // One task a worker, each waiting for all: once they all run, nothing is before them.
    std::mutex met_mutex;
    std::condition_variable met_changed;
    int64_t met = 0;
    for (int64_t i = 0; i < workers_; ++i) {
      dispatch::global_async([&] {
        std::unique_lock lock(met_mutex);
        ++met;
        met_changed.notify_all();
        met_changed.wait(lock, [&] { return met >= workers_; });
        if (++met == 2 * workers_) met_changed.notify_all();
      });
    }
    std::unique_lock lock(met_mutex);
    met_changed.wait(lock, [&] { return met == 2 * workers_; });
  }

 private:
  const int64_t workers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int64_t held_ = 0;
  bool open_ = false;
};

// Runs the main queue until `done` or a generous time-out.
template <typename Done>
bool pumpUntil(Done done) {
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    dispatch::MainQueue::shared().pump_for(5ms);
  }
  return true;
}

// The file's embedded JPEG preview is decoded at load, shown at once when the image becomes
// current and kept when the processor clears the view for the switch.
TEST_F(ImageWindowCoreTest, TheEmbeddedPreviewShowsUntilTheFirstRender) {
  OR_REQUIRE_SAMPLE(path, "camera/canon_eos6d_lossy_linear.dng");
  auto document = QVImageDocument::initWithContentsOfURL(path, {});
  ASSERT_TRUE(document);
  const std::shared_ptr<const DisplayImage> preview = document->thumbImage();
  ASSERT_TRUE(preview);
  EXPECT_LE(std::max(preview->width, preview->height), 448u);
  EXPECT_EQ(document->info()->thumbnail.thumb_data, nullptr);  // the embedded bytes are released

  core_->addImageDocument(document);
  core_->selectImageDocument(document);
  EXPECT_EQ(core_->frames().current().full, preview);
  core_->imageChanged(nullptr, nullptr, {}, 0, 0, nullptr);
  EXPECT_EQ(core_->frames().current().full, preview);
  EXPECT_NE(surface_.title.find("canon_eos6d_lossy_linear.dng @ "), std::string::npos);
  EXPECT_EQ(surface_.status.makeModelLens.rfind("Canon EOS 6D", 0), 0u)
      << surface_.status.makeModelLens;
}

// The settings panel hears each image that becomes current, and none when the window closes;
// it then sends the processor the settings, so the window does not.
TEST_F(ImageWindowCoreTest, ThePanelHearsEachCurrentImage) {
  std::vector<ImageWindowCore::Document> heard;
  ImageWindowCore::Links withPanel = links();
  withPanel.imageLoaded = [&heard](const ImageWindowCore::Document& document) {
    heard.push_back(document);
  };
  auto core = ImageWindowCore::create(std::move(withPanel));
  const auto paths = test_support::write_kit_raws(scratch_.path(), {"a.dng", "b.dng"});
  auto a = QVImageDocument::initWithContentsOfURL(paths[0], {});
  auto b = QVImageDocument::initWithContentsOfURL(paths[1], {});
  ASSERT_TRUE(a && b);
  core->addImageDocument(a);
  core->addImageDocument(b);
  core->selectImageDocument(a);
  core->selectImageDocument(a);  // already current: no report
  core->selectImageDocument(b);
  core->windowWillClose();
  EXPECT_EQ(heard, (std::vector<ImageWindowCore::Document>{a, b, nullptr}));
}

// What the develop could not follow belongs to its image: said before the image is current it
// shows when the image becomes current, again each time it comes back, and never over another
// image, which shows its own or none; withdrawn, it goes.
TEST_F(ImageWindowCoreTest, AnImagesNoticeShowsWheneverItIsCurrent) {
  const auto paths = test_support::write_kit_raws(scratch_.path(), {"a.dng", "b.dng", "c.dng"});
  std::vector<ImageWindowCore::Document> documents;
  for (const auto& path : paths) {
    documents.push_back(QVImageDocument::initWithContentsOfURL(path, {}));
    ASSERT_TRUE(documents.back());
    core_->addImageDocument(documents.back());
  }
  const auto& [a, b, c] = std::tie(documents[0], documents[1], documents[2]);
  const auto said = [](const ImageWindowCore::Document& document) {
    return std::make_shared<EngineDocument>(document);
  };
  core_->selectImageDocument(a);
  core_->showNotice(said(b), "b develops otherwise");
  core_->showNotice(said(c), "c develops otherwise");
  ASSERT_TRUE(pumpUntil([&] { return !b->developNotice().empty() && !c->developNotice().empty(); }));
  EXPECT_EQ(surface_.notice, "");

  // No queue runs between the steps: the processor's withdrawals of the kit raws' notices wait.
  core_->selectImageDocument(b);
  EXPECT_EQ(surface_.notice, "b.dng: b develops otherwise");
  core_->selectImageDocument(c);
  EXPECT_EQ(surface_.notice, "c.dng: c develops otherwise");
  core_->selectImageDocument(a);
  EXPECT_EQ(surface_.notice, "");
  core_->selectImageDocument(b);
  EXPECT_EQ(surface_.notice, "b.dng: b develops otherwise");

  core_->withdrawNotice(said(b));
  ASSERT_TRUE(pumpUntil([&] { return b->developNotice().empty(); }));
  EXPECT_EQ(surface_.notice, "");
}

// A GoPro GPR holds no preview of its own: its cell fills with a reduced develop in the
// background while another image is current, and the image it shows is the raw's, not a grey.
TEST_F(ImageWindowCoreTest, AFolderImageWithoutAPreviewGetsADevelopedThumbnail) {
  OR_REQUIRE_SAMPLE(gpr, "camera/gopro_hero7.gpr");
  OR_REQUIRE_SAMPLE(dng, "camera/canon_eos6d_lossy_linear.dng");
  const fs::path folder = scratch_ / "folder";
  fs::create_directories(folder);
  fs::copy_file(gpr, folder / "a.gpr");
  fs::copy_file(dng, folder / "b.dng");
  const auto documents = openFolder(folder);
  ASSERT_EQ(documents.size(), 2u);
  const ImageWindowCore::Document& raw = documents[0];
  ASSERT_FALSE(raw->thumbImage());
  ASSERT_TRUE(documents[1]->thumbImage());
  int stripChanges = 0;
  surface_.onStripChanged = [&stripChanges] { ++stripChanges; };
  for (const auto& document : documents) core_->addImageDocument(document);
  core_->selectImageDocument(documents[1]);
  const int before = stripChanges;

  ASSERT_TRUE(pumpUntil([&] { return raw->thumbImage() != nullptr; }));
  EXPECT_TRUE(pumpUntil([&] { return stripChanges > before; }));  // the cell is drawn again
  const std::shared_ptr<const DisplayImage> thumbnail = raw->thumbImage();
  const QVSize size = raw->imageSize();
  EXPECT_EQ(std::max(thumbnail->width, thumbnail->height), 448u);
  EXPECT_NEAR(double(thumbnail->width) / double(thumbnail->height), size.width / size.height, 0.01);
  const auto [darkest, lightest] =
      std::minmax_element(thumbnail->pixels.begin(), thumbnail->pixels.end(),
                          [](uint32_t a, uint32_t b) { return (a >> 8 & 0xFF) < (b >> 8 & 0xFF); });
  EXPECT_GT((*lightest >> 8 & 0xFF) - (*darkest >> 8 & 0xFF), 64u);  // a picture, not a flat grey
  // It is drawn turned as the raw is, like a render's.
  EXPECT_EQ(raw->thumbImageOrientation(), raw->thumbImageOrientationLive());
}

// An OpenEXR image has no thumbnail of its own either: its cell fills the same way.
TEST_F(ImageWindowCoreTest, AnOpenExrImageGetsADevelopedThumbnail) {
  const fs::path folder = scratch_ / "folder";
  fs::create_directories(folder);
  test_support::write_exr(folder / "scene.exr", 48, 20,
                          [](int x, int, int) { return static_cast<float>(x) / 47.0f; });
  const auto documents = openFolder(folder);
  ASSERT_EQ(documents.size(), 1u);
  const ImageWindowCore::Document& scene = documents[0];
  ASSERT_FALSE(scene->thumbImage());
  core_->addImageDocument(scene);
  ASSERT_TRUE(pumpUntil([&] { return scene->thumbImage() != nullptr; }));
  EXPECT_EQ(scene->thumbImage()->width, 48u);  // a small image is not enlarged
}

// Closing images drops their developments, whether under way or still waiting: none of them
// arrives afterwards, and the image still open gets its own.
TEST_F(ImageWindowCoreTest, ClosedImagesGetNoDevelopedThumbnail) {
  OR_REQUIRE_SAMPLE(gpr, "camera/gopro_hero7.gpr");
  OR_REQUIRE_SAMPLE(fusion, "camera/gopro_fusion.gpr");
  const fs::path folder = scratch_ / "folder";
  fs::create_directories(folder);
  fs::copy_file(gpr, folder / "a.gpr");
  fs::copy_file(fusion, folder / "b.gpr");
  fs::copy_file(gpr, folder / "c.gpr");
  const auto documents = openFolder(folder);
  ASSERT_EQ(documents.size(), 3u);
  for (const auto& document : documents) core_->addImageDocument(document);
  for (size_t i = 0; i < 2; ++i)
    ASSERT_TRUE(core_->strip().closeImageDocument(documents[i], prompt_));
  ASSERT_TRUE(pumpUntil([&] { return documents[2]->thumbImage() != nullptr; }));
  EXPECT_FALSE(documents[0]->thumbImage());
  EXPECT_FALSE(documents[1]->thumbImage());
}

// A render of the only image that reaches the window after a command closed the image, whether
// handed over before the close or after it, never shows there: the window stays empty.
TEST_F(ImageWindowCoreTest, ARenderOfAClosedImageNeverShows) {
  const fs::path folder = scratch_ / "folder";
  fs::create_directories(folder);
  test_support::write_exr(folder / "a.exr", 48, 20, [](int x, int y, int c) {
    return static_cast<float>(x + 3 * y + 7 * c) / 120.0f;
  });
  const auto documents = openFolder(folder);
  ASSERT_EQ(documents.size(), 1u);
  core_->addImageDocument(documents[0]);
  core_->selectImageDocument(documents[0]);
  ASSERT_TRUE(pumpUntil([&] { return core_->frames().current().sourceFull != nullptr; }));
  const std::shared_ptr<const PreviewImage> render = core_->frames().current().sourceFull;
  {
    // Handed over before the close, converted for the screen after it.
    PoolGate gate;
    core_->imageChanged(render, nullptr, {}, 0, 0, nullptr);
    core_->strip().removeImageDocument(documents[0],
                                       ThumbStripModel::LastImage::LeavesWindowEmpty);
  }
  core_->imageChanged(render, nullptr, {}, 0, 0, nullptr);
  PoolGate().open();  // whatever the pool was given has run
  dispatch::MainQueue::shared().pump_for(50ms);
  EXPECT_FALSE(core_->frames().current().full);
  EXPECT_FALSE(core_->frames().current().sourceFull);
}

// The screen's profile changes while two images are open: the frame shown and both rendered
// thumbnails (the current image's and the one developed for the other) are converted again
// for it, and come back to their first pixels when the profile does.
TEST_F(ImageWindowCoreTest, TheShownFrameAndTheThumbnailsFollowTheScreensProfile) {
  const fs::path folder = scratch_ / "folder";
  fs::create_directories(folder);
  for (const char* name : {"a.exr", "b.exr"})
    test_support::write_exr(folder / name, 48, 20, [](int x, int y, int c) {
      return static_cast<float>(x + 3 * y + 7 * c) / 120.0f;
    });
  const auto documents = openFolder(folder);
  ASSERT_EQ(documents.size(), 2u);
  for (const auto& document : documents) core_->addImageDocument(document);
  core_->selectImageDocument(documents[0]);
  ASSERT_TRUE(pumpUntil([&] {
    return core_->frames().current().sourceFull && documents[1]->thumbImage() &&
           documents[0]->thumbImage() == core_->frames().current().full;
  }));
  const auto pixels = [&] {
    return std::vector<std::vector<uint32_t>>{core_->frames().current().full->pixels,
                                              documents[0]->thumbImage()->pixels,
                                              documents[1]->thumbImage()->pixels};
  };
  const auto onSrgb = pixels();
  int stripChanges = 0;
  surface_.onStripChanged = [&stripChanges] { ++stripChanges; };

  const IccProfileHandle linear = app_test::linear_display_profile();
  core_->displayProfileChanged(icc_profile_retain(linear.get()));
  ASSERT_TRUE(pumpUntil([&] {
    const auto now = pixels();
    return now[0] != onSrgb[0] && now[1] != onSrgb[1] && now[2] != onSrgb[2];
  }));
  const ShownFrame shown = core_->frames().current();
  EXPECT_EQ(shown.full->pixels, DisplayTransform(icc_profile_retain(linear.get()))
                                    .convert(*shown.sourceFull, shown.profile.get())
                                    ->pixels);
  EXPECT_TRUE(pumpUntil([&] { return stripChanges > 0; }));

  core_->displayProfileChanged(nullptr);
  EXPECT_TRUE(pumpUntil([&] { return pixels() == onSrgb; }));
}

// A develop stopped at any point of its work, loading or demosaicing, has ended when the stop
// returns: the band passes it gave the pool and the pool had not started yet run only after its
// buffers are gone, and find nothing left to do (the sanitizer sees any touch of those
// buffers); nor does its thumbnail arrive afterwards.
TEST_F(ImageWindowCoreTest, AThumbnailDevelopStoppedMidwayLeavesNoBandPassOnItsBuffers) {
  const auto paths = test_support::write_kit_raws(scratch_.path(), {"large.dng"}, 1536, 1024);
  for (const auto stopAfter : {0ms, 5ms, 20ms, 80ms, 150ms, 220ms, 300ms}) {
    SCOPED_TRACE(stopAfter.count());
    auto document = QVImageDocument::initWithContentsOfURL(paths[0], {});
    ASSERT_TRUE(document);
    ASSERT_FALSE(document->thumbImage());
    std::atomic<bool> stopped{false};
    std::atomic<int> lateThumbnails{0};
    ThumbnailDeveloper::Links links;
    links.services = std::make_shared<ProcessorServices>();
    links.display = std::make_shared<DisplayTransform>(nullptr);
    links.developed = [&](const std::shared_ptr<QVImageDocument>&) {
      if (stopped) ++lateThumbnails;
    };
    PoolGate gate;
    auto developer = std::make_unique<ThumbnailDeveloper>(links);
    developer->develop(document, {});
    std::this_thread::sleep_for(stopAfter);
    developer->stop();
    stopped = true;
    developer.reset();
    document.reset();
    gate.open();
    EXPECT_EQ(lateThumbnails.load(), 0);
  }
}

}  // namespace

