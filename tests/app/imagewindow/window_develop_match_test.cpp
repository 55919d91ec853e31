// The image window shows a raw as the batch road develops it: the window's render, converted
// for an sRGB display, matches the batch's sRGB output of the same file with the same settings.
// Both run with the program's own profiles and settings services, so new settings take the
// "Generic RAW" input profile and the engine renders into the global output profile (the wide
// internal RGB space) that the window converts for the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "app/imagewindow/image_window_core.h"
#include "app/launch/app_services.h"
#include "color/profiles_list.h"
#include "export/xmp_exporter.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/user_defaults.h"
#include "tests/app/develop_to_srgb.h"
#include "tests/app/kit_raws.h"
#include "tests/app/program_profiles.h"
#include "tests/app/quiet_window_surface.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_paths.h"

namespace {

using namespace std::chrono_literals;

using app_test::NoPrompt;
using app_test::QuietSurface;

// 8-bit steps a displayed channel may differ from the batch's: rounding, and the preview's
// own resampling of the ramp.
constexpr int kShownChannelTolerance = 3;
// The settings' input profile kind of the shipped "Generic RAW".
constexpr int32_t kGenericRawProfile = 13;

class WindowDevelopMatch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { QVXMPExporter::initializeXMP_SDK(); }
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", test_support::process_config_dir().c_str(), 1);
    dispatch::MainQueue::shared().become_main_thread();
    // The application's profiles as the program finds them, output profile included.
    ASSERT_EQ(app_test::write_program_profiles(root_ / "icc"), "");
    QVProfilesList::Locations locations;
    locations.resources = root_ / "icc";
    list_ = std::make_unique<QVProfilesList>(locations);
    QVGlobalProfiles::Hooks hooks;
    hooks.iccResources = root_ / "icc";
    hooks.loadOutputProfile = [this](const std::string& name) {
      return list_->loadOutputProfile(name);
    };
    profiles_ = std::make_shared<QVGlobalProfiles>(hooks);
    exportServices_ = std::make_shared<QVAppExportServices>(profiles_, ImageReadOptions{});
    previousSettingsServices_ = SettingsServices::shared();
    SettingsServices::install(std::make_shared<QVAppSettingsServices>(*list_, profiles_));
  }
  void TearDown() override { SettingsServices::install(previousSettingsServices_); }

  // The first render the window shows of `raw`, as the screen takes it.
  std::shared_ptr<const DisplayImage> shownInWindow(
      const std::shared_ptr<QVImageDocument>& document) {
    ImageWindowCore::Links links;
    links.surface = &surface_;
    links.defaults = &defaults_;
    links.prompt = &prompt_;
    links.services = std::make_shared<QVAppProcessorServices>(profiles_);
    links.display = std::make_shared<DisplayTransform>(nullptr);
    const auto core = ImageWindowCore::create(std::move(links));
    core->addImageDocument(document);
    core->selectImageDocument(document);
    const auto end = std::chrono::steady_clock::now() + 60s;
    // A render's frame, not the thumbnail shown until then (developed for the image, maybe).
    ShownFrame shown;
    while (!(shown = core->frames().current()).sourceFull && std::chrono::steady_clock::now() < end)
      dispatch::MainQueue::shared().pump_for(5ms);
    core->detachSurface();
    return shown.full;
  }

  test_support::ScratchDir root_;
  foundation::UserDefaults defaults_{root_ / "defaults.plist"};
  QuietSurface surface_;
  NoPrompt prompt_;
  std::unique_ptr<QVProfilesList> list_;
  std::shared_ptr<QVGlobalProfiles> profiles_;
  std::shared_ptr<QVAppExportServices> exportServices_;
  std::shared_ptr<SettingsServices> previousSettingsServices_;
};

TEST_F(WindowDevelopMatch, TheWindowShowsTheBatchRoadsColours) {
  const auto paths = test_support::write_kit_raws(root_.path(), {"ramp.dng"}, 192, 128);
  auto document = QVImageDocument::initWithContentsOfURL(paths.front(), {});
  ASSERT_TRUE(document);
  ASSERT_EQ(document->currentSettings()->srcProfileType(), kGenericRawProfile);
  const IccProfileHandle output = profiles_->globalOutputProfile();
  ASSERT_TRUE(output);
  EXPECT_EQ(icc_profile_description(output.get()), QVGlobalProfiles::kInternalRGBName);
  const std::shared_ptr<const DisplayImage> shown = shownInWindow(document);
  ASSERT_TRUE(shown);
  const RenderedImage batch =
      app_test::develop_to_srgb(exportServices_, paths.front(), *document->currentSettings());
  ASSERT_GT(shown->width, 0u);
  // Across the middle row at every tenth of the width, away from the frame's edges.
  for (int i = 1; i < 10; ++i) {
    const double fx = i / 10.0;
    const uint32_t seen =
        shown->pixels[shown->height / 2 * shown->width +
                      static_cast<uint64_t>(fx * static_cast<double>(shown->width))];
    const auto* row =
        reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(batch.pixels.data) +
                                          batch.pixels.height / 2 * batch.pixels.row_bytes);
    const auto at = static_cast<int64_t>(fx * static_cast<double>(batch.pixels.width)) * 3;
    for (int c = 0; c < 3; ++c) {
      const int shownChannel = static_cast<int>(seen >> (16 - 8 * c) & 0xFF);
      const int batchChannel = static_cast<int>(std::lround(row[at + c] / 257.0));
      EXPECT_NEAR(shownChannel, batchChannel, kShownChannelTolerance)
          << "channel " << c << " at " << fx << " of the width";
    }
  }
}

}  // namespace
