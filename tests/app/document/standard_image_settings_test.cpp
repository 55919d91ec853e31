// The settings an image starts from: a standard image the camera default shipped for its format,
// which reads it through its own profile, unless the user made one of their own; a camera raw
// the new settings' "Generic RAW".
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/document/image_document.h"
#include "app/settingspanel/camera_defaults.h"
#include "settings/qv_settings.h"
#include "settings/settings_codes.h"
#include "settings/settings_services.h"
#include "settings/standard_image_defaults.h"
#include "tests/app/program_profiles.h"
#include "tests/app/quillmark_fixture.h"
#include "tests/app/standard_image_forms.h"
#include "tests/platform/foundation/scoped_env.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using foundation_test::ScopedEnv;

constexpr int32_t kGenericRawKind = 13;

class StandardImageSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(app_test::make_program_services(scratch_ / "icc", program_), "");
    ASSERT_TRUE(writeStandardImageCameraDefaults(scratch_ / "resources" / "CameraDefaults"));
    previous_ = SettingsServices::shared();
    SettingsServices::install(
        std::make_shared<QVAppSettingsServices>(*program_.list, program_.profiles));
  }
  void TearDown() override { SettingsServices::install(previous_); }

  std::shared_ptr<QVImageDocument> open(const app_test::StandardImageForm& form) {
    form.write(scratch_ / form.file);
    return QVImageDocument::initWithContentsOfURL(scratch_ / form.file, {});
  }
  static app_test::StandardImageForm formNamed(const std::string& file) {
    for (const app_test::StandardImageForm& candidate : app_test::integerImageForms())
      if (candidate.file == file) return candidate;
    throw std::invalid_argument(file);
  }

  test_support::ScratchDir scratch_;
  ScopedEnv dataHome_{"XDG_DATA_HOME", (scratch_ / "data").string()};
  ScopedEnv configHome_{"XDG_CONFIG_HOME", test_support::process_config_dir().string()};
  ScopedEnv resources_{"OR_RESOURCES_DIR", (scratch_ / "resources").string()};
  app_test::ProgramServices program_;
  std::shared_ptr<SettingsServices> previous_;
};

// Most standard images name no maker; each still finds its format's default, and choosing the
// camera default again after an edit comes back to it. Every format leaves its shadows alone;
// the integer formats their highlights too, the float ones keep the blend their exposure road
// has.
TEST_F(StandardImageSettingsTest, EveryFormatStartsWithItsOwnProfile) {
  const int32_t blend = QVSettings().highlightCorrection();
  ASSERT_NE(blend, kHighlightCorrectionOff);
  const struct {
    std::vector<app_test::StandardImageForm> forms;
    int32_t highlightCorrection;
  } families[] = {{app_test::integerImageForms(), kHighlightCorrectionOff},
                  {app_test::floatImageForms(), blend}};
  for (const auto& family : families) {
    for (const app_test::StandardImageForm& form : family.forms) {
      SCOPED_TRACE(form.file);
      const auto document = open(form);
      ASSERT_TRUE(document);
      EXPECT_EQ(document->getCameraMakeString(), "");
      EXPECT_EQ(document->getCameraModelForSettingsString(), form.model);
      ASSERT_TRUE(document->currentSettings());
      EXPECT_EQ(document->currentSettings()->srcProfileType(), kInputFirstEmbedded);
      EXPECT_EQ(document->currentSettings()->highlightCorrection(), family.highlightCorrection);
      EXPECT_EQ(document->currentSettings()->shadowCorrection(), kShadowCorrectionOff);

      auto edited = document->currentSettings()->copyWithZone();
      edited->setSrcProfileType(kGenericRawKind);
      document->setCurrentImageSettings(edited, kSettingsCustom);
      document->setCurrentImageSettings(nullptr, kSettingsCameraDefault);
      EXPECT_EQ(document->currentSettings()->srcProfileType(), kInputFirstEmbedded);
    }
  }
}

// The user's own default for JPEG images is theirs alone: PNG images keep the shipped one, and
// once the user's is reset the JPEG images have the shipped one again.
TEST_F(StandardImageSettingsTest, AUsersOwnDefaultForTheFormatWins) {
  QVSettings mine;
  mine.setName("Mine");
  ASSERT_TRUE(mine.saveSettingsToCameraDefaults(standard_image_model::kJPEG));
  const auto jpeg = open(formNamed("patches.jpg"));
  const auto png = open(formNamed("patches.png"));
  ASSERT_TRUE(jpeg && png);
  EXPECT_EQ(jpeg->currentSettings()->name(), "Mine");
  EXPECT_EQ(jpeg->currentSettings()->srcProfileType(), kGenericRawKind);
  EXPECT_EQ(png->currentSettings()->srcProfileType(), kInputFirstEmbedded);

  resetCameraDefaults(standard_image_model::kJPEG);
  jpeg->cameraDefaultsModified();
  EXPECT_EQ(jpeg->currentSettings()->srcProfileType(), kInputFirstEmbedded);
}

// A raw with a maker, and one without, start as new settings do.
TEST_F(StandardImageSettingsTest, ARawStillStartsWithGenericRaw) {
  for (const char* make : {"Ostravel", ""}) {
    SCOPED_TRACE(make);
    test_support::SyntheticDngOptions options;
    options.make = make;
    const fs::path path = scratch_ / (std::string("chart_") + make + ".dng");
    app_test::writeKitDng(path, options);
    const auto document = QVImageDocument::initWithContentsOfURL(path, {});
    ASSERT_TRUE(document);
    ASSERT_TRUE(document->currentSettings());
    EXPECT_EQ(document->currentSettings()->srcProfileType(), kGenericRawKind);
    EXPECT_EQ(document->currentSettings()->srcProfileDescription(), "Generic RAW");
  }
}

}  // namespace
