#include "app/imagewindow/image_window_core.h"

#include <gtest/gtest.h>

#include "export/xmp_exporter.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/user_defaults.h"
#include "tests/app/kit_raws.h"
#include "tests/app/quiet_window_surface.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_paths.h"

namespace {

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
  ImageWindowCore::Links links() { return app_test::quietLinks(surface_, defaults_, prompt_); }
  test_support::ScratchDir scratch_;
  foundation::UserDefaults defaults_{scratch_ / "defaults.plist"};
  QuietSurface surface_;
  NoPrompt prompt_;
  std::shared_ptr<ImageWindowCore> core_;
};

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

}  // namespace
