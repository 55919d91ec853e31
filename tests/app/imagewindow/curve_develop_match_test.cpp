// A curve edited in the settings panel develops as the preview showed it: the panel's curve
// editor changes the current image's settings, the preview renders them, the settings are saved
// beside the raw, and the quillmark program's batch develops the raw with them. Both images go
// to the screen's sRGB through the same display transform and are compared at the kit chart's
// patch centres.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "app/imagewindow/image_window_core.h"
#include "app/launch/app_services.h"
#include "app/settingspanel/curve_controls.h"
#include "app/settingspanel/panel_panes.h"
#include "app/settingspanel/panel_profiles.h"
#include "color/profiles_list.h"
#include "engine/processor.h"
#include "export/xmp_exporter.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/user_defaults.h"
#include "tests/app/program_profiles.h"
#include "tests/app/quiet_window_surface.h"
#include "tests/app/quillmark_fixture.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kChannelTolerance = 1;
constexpr auto kRenderTimeout = 90s;

// The renders the processor hands over, counted on its preview thread.
struct HandedOverRenders {
  std::mutex mutex;
  uint64_t count = 0;
  std::shared_ptr<const PreviewImage> newest;
};

class CurveDevelopMatch : public app_test::QuillmarkTest {
 protected:
  static void SetUpTestSuite() { QVXMPExporter::initializeXMP_SDK(); }
  void SetUp() override {
    QuillmarkTest::SetUp();
    ::setenv("XDG_CONFIG_HOME", test_support::process_config_dir().c_str(), 1);
    dispatch::MainQueue::shared().become_main_thread();
    // The program's profiles, where the quillmark run finds them too.
    const fs::path icc = root_ / "resources" / "icc";
    ASSERT_EQ(app_test::write_program_profiles(icc), "");
    QVProfilesList::Locations locations;
    locations.resources = icc;
    list_ = std::make_unique<QVProfilesList>(locations);
    QVGlobalProfiles::Hooks hooks;
    hooks.iccResources = icc;
    hooks.loadOutputProfile = [this](const std::string& name) {
      return list_->loadOutputProfile(name);
    };
    profiles_ = std::make_shared<QVGlobalProfiles>(hooks);
    previousSettingsServices_ = SettingsServices::shared();
    SettingsServices::install(std::make_shared<QVAppSettingsServices>(*list_, profiles_));
  }
  void TearDown() override {
    SettingsServices::install(previousSettingsServices_);
    QuillmarkTest::TearDown();
  }

  // The frame of the settings and view of now: the processor has run every pass asked for, the
  // main thread has nothing left to tell it (a pass may report values that change the settings
  // again), more than `rendersBefore` renders came and the screen shows the newest. Empty when
  // that never comes.
  ShownFrame renderedFrame(ImageWindowCore& core, HandedOverRenders& renders,
                           uint64_t rendersBefore) {
    const auto end = std::chrono::steady_clock::now() + kRenderTimeout;
    while (std::chrono::steady_clock::now() < end) {
      core.imageProcessor()->readBetweenPasses([] {});
      if (dispatch::MainQueue::shared().pump() > 0) continue;
      const ShownFrame frame = core.frames().current();
      {
        std::lock_guard lock(renders.mutex);
        if (renders.count > rendersBefore && renders.newest && frame.sourceFull == renders.newest)
          return frame;
      }
      dispatch::MainQueue::shared().pump_for(10ms);
    }
    return {};
  }

  std::unique_ptr<QVProfilesList> list_;
  std::shared_ptr<QVGlobalProfiles> profiles_;
  std::shared_ptr<SettingsServices> previousSettingsServices_;
};

// An image's pixel at the centre of chart patch (row, column), the image spanning the
// developed chart.
uint32_t patch_centre(const DisplayImage& image, int row, int column) {
  const double width = 6 * app_test::kKitPatch - 2 * app_test::kKitTrim;
  const double height = 4 * app_test::kKitPatch - 2 * app_test::kKitTrim;
  const double x = column * app_test::kKitPatch + app_test::kKitPatch / 2.0 - app_test::kKitTrim;
  const double y = row * app_test::kKitPatch + app_test::kKitPatch / 2.0 - app_test::kKitTrim;
  const auto px = static_cast<uint64_t>(x / width * static_cast<double>(image.width));
  const auto py = static_cast<uint64_t>(y / height * static_cast<double>(image.height));
  return image.pixels[py * image.width + px];
}

int channel(uint32_t pixel, int c) { return static_cast<int>(pixel >> (16 - 8 * c) & 0xFF); }

TEST_F(CurveDevelopMatch, ACurveFromThePanelDevelopsAsThePreviewShowsIt) {
  const fs::path raw = root_ / "kit.dng";
  app_test::writeKitDng(raw);
  auto document = QVImageDocument::initWithContentsOfURL(raw, {});
  ASSERT_TRUE(document);

  foundation::UserDefaults defaults(root_ / "defaults.plist");
  app_test::NoPrompt prompt;
  const auto controller = QVSettingsController::create(defaults, prompt);
  addPanelPanes(*controller, std::make_shared<AppPanelProfiles>(*list_, profiles_));
  auto services = std::make_shared<QVAppProcessorServices>(profiles_);
  services->setSettingsController(controller.get());
  app_test::QuietSurface surface;
  HandedOverRenders renders;
  ImageWindowCore::Links links;
  links.surface = &surface;
  links.defaults = &defaults;
  links.prompt = &prompt;
  links.services = services;
  links.display = std::make_shared<DisplayTransform>(nullptr);
  links.previewFinished = [&renders](std::shared_ptr<const PreviewImage> full, const IccProfile*) {
    std::lock_guard lock(renders.mutex);
    if (full) ++renders.count;
    renders.newest = std::move(full);  // null: the view cleared for another image
  };
  links.imageLoaded = [controller](const ImageWindowCore::Document& shown) {
    controller->imageLoaded(shown);
  };
  const auto core = ImageWindowCore::create(std::move(links));
  core->addImageDocument(document);
  core->selectImageDocument(document);
  const ShownFrame before = renderedFrame(*core, renders, 0);
  ASSERT_TRUE(before.full);
  uint64_t rendersBefore = 0;
  {
    std::lock_guard lock(renders.mutex);
    rendersBefore = renders.count;
  }

  // A knot on the RGB master lifts the shadows and midtones.
  const auto curves = CurveControls::of(*controller);
  ASSERT_TRUE(curves);
  curves->curveView().setCurveChannel(kCurveRGBMaster);
  curves->curveView().mouseDown({1 + 70.0, 1 + 130.0}, {});
  ASSERT_EQ(document->currentSettings()->rgbCurve(), (SettingsCurve{0, 0, 70, 130, 255, 255}));
  const ShownFrame after = renderedFrame(*core, renders, rendersBefore);
  ASSERT_TRUE(after.full);
  services->setSettingsController(nullptr);

  ASSERT_TRUE(document->currentSettings()->saveSettingsToFileAtPath(root_ / "kit.dng.kwsf", true));
  const std::optional<test_support::DecodedImage> developed = developWithDefaultRecipe(raw);
  ASSERT_TRUE(developed);
  ASSERT_EQ(developed->bits, 16);
  PreviewImage batch;
  batch.width = static_cast<uint64_t>(developed->width);
  batch.height = static_cast<uint64_t>(developed->height);
  batch.pixels = developed->rgb;
  const IccProfileHandle batchProfile = icc_profile_create(developed->icc);
  ASSERT_TRUE(batchProfile);
  const auto shownBatch = DisplayTransform(nullptr).convert(batch, batchProfile.get());
  ASSERT_TRUE(shownBatch);

  int lifted = 0;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 6; ++column) {
      const uint32_t preview = patch_centre(*after.full, row, column);
      const uint32_t developedPixel = patch_centre(*shownBatch, row, column);
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(channel(preview, c), channel(developedPixel, c), kChannelTolerance)
            << "patch " << row << ", " << column << " channel " << c;
      }
      if (channel(preview, 1) > channel(patch_centre(*before.full, row, column), 1) + 10) ++lifted;
    }
  }
  // The curve showed in the preview: most patches are lighter.
  EXPECT_GT(lifted, 12);
}

}  // namespace
