// Camera defaults: the ISO buckets, the files saved for the chosen speeds, that a saved default
// reaches the next image of its camera and no other, and the reset.
#include "app/settingspanel/camera_defaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/document/image_document.h"
#include "settings/qv_settings.h"
#include "tests/app/settingspanel/support_folders_fixture.h"

namespace {

namespace fs = std::filesystem;

// A speed falls back to the nearest step of the series at or below it: 124 reads as 100, 125
// already as 125, and 1999 as 1600. The two ends differ. Anything under the lowest step is raised
// to it, so 12 gives 50, and from 2000 on every speed listed lands on 3200. An image without an
// ISO has no bucket.
TEST(CameraDefaultIsoBucket, MapsTheImageIsoOntoTheSeries) {
  struct Case {
    std::optional<double> iso;
    std::optional<int32_t> bucket;
  };
  const Case cases[] = {{std::nullopt, std::nullopt},
                        {12, 50},
                        {64, 50},
                        {99.9, 50},
                        {100, 100},
                        {124, 100},
                        {125, 125},
                        {1250, 1250},
                        {1999, 1600},
                        {2000, 3200},
                        {2500, 3200},
                        {6400, 3200}};
  for (const Case& c : cases) {
    // The -1 only labels a failure of the case without an ISO.
    EXPECT_EQ(cameraDefaultIsoBucket(c.iso), c.bucket) << (c.iso ? *c.iso : -1);
  }
}

// The second argument says which button was pressed: 1 ticks all boxes, 2 clears them, and 3
// leaves just the box of the image's own bucket ticked.
TEST(CameraDefaultIsoBoxes, SelectionButtonsAndTheChosenSpeeds) {
  CameraDefaultIsoBoxes boxes{};
  selectCameraDefaultIsoBoxes(boxes, 1, std::nullopt);
  EXPECT_EQ(chosenCameraDefaultIsos(boxes).size(), 15u);
  selectCameraDefaultIsoBoxes(boxes, 3, 1250);
  EXPECT_EQ(chosenCameraDefaultIsos(boxes), std::vector<int32_t>{1250});
  // A number that belongs to no button changes nothing, even with a valid bucket beside it, so
  // 1250 stays chosen.
  selectCameraDefaultIsoBoxes(boxes, 7, 100);
  EXPECT_EQ(chosenCameraDefaultIsos(boxes), std::vector<int32_t>{1250});
  // Without a bucket there is no box to tick, but the old choice is still cleared.
  selectCameraDefaultIsoBoxes(boxes, 3, std::nullopt);
  EXPECT_TRUE(chosenCameraDefaultIsos(boxes).empty());
  selectCameraDefaultIsoBoxes(boxes, 1, std::nullopt);
  selectCameraDefaultIsoBoxes(boxes, 2, std::nullopt);
  EXPECT_TRUE(chosenCameraDefaultIsos(boxes).empty());
  // Boxes are addressed by their position in the series, and the chosen speeds come out in that
  // order.
  boxes[1] = boxes[4] = true;
  EXPECT_EQ(chosenCameraDefaultIsos(boxes), (std::vector<int32_t>{100, 200}));
}

class CameraDefaultsTest : public settingspanel_test::SupportFoldersTest {
 protected:
  fs::path userDefaults() const { return userProduct() / "Camera Defaults"; }
  fs::path localDefaults() const { return localProduct() / "Camera Defaults"; }
};

TEST_F(CameraDefaultsTest, SavesThePlainFileOrOneFilePerChosenIso) {
  QVSettings settings;
  auto plain = saveCameraDefaults(settings, "Body One", {});
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].name, "Body One");
  EXPECT_TRUE(plain[0].saved);
  EXPECT_TRUE(fs::is_regular_file(userDefaults() / "Body One.qmsf"));

  // Given out of order on purpose: the results come back ascending, with ISO100 first.
  const int32_t chosen[] = {200, 100};
  auto perIso = saveCameraDefaults(settings, "Body Two", chosen);
  ASSERT_EQ(perIso.size(), 2u);
  EXPECT_EQ(perIso[0].name, "Body Two_ISO100");
  EXPECT_EQ(perIso[1].name, "Body Two_ISO200");
  EXPECT_TRUE(fs::is_regular_file(userDefaults() / "Body Two_ISO100.qmsf"));
  EXPECT_TRUE(fs::is_regular_file(userDefaults() / "Body Two_ISO200.qmsf"));
  // Saving per speed does not write the plain file as well.
  EXPECT_FALSE(fs::exists(userDefaults() / "Body Two.qmsf"));

  // An empty model name gives no result at all, rather than one marked as not saved.
  EXPECT_TRUE(saveCameraDefaults(settings, "", {}).empty());
}

// Separators and leading dots each become an underscore, so "../" turns into "___". The second
// ".." may stay, because without a separator it is only part of a file name.
TEST_F(CameraDefaultsTest, ModelNamesStayInsideTheFolder) {
  auto results = saveCameraDefaults(QVSettings(), "../../Escape/Model", {});
  ASSERT_EQ(results.size(), 1u);
  ASSERT_TRUE(results[0].saved);
  EXPECT_TRUE(fs::is_regular_file(userDefaults() / "___.._Escape_Model.qmsf"));
  EXPECT_FALSE(fs::exists(userProduct() / "Escape"));
  EXPECT_FALSE(fs::exists(root() / "Escape"));
  // The reset takes the raw model name and must map it just as saving does, or it would miss the
  // file.
  resetCameraDefaults("../../Escape/Model");
  EXPECT_FALSE(fs::exists(userDefaults() / "___.._Escape_Model.qmsf"));
}

TEST_F(CameraDefaultsTest, ADefaultReachesTheNextImageOfItsCameraOnly) {
  const std::shared_ptr<QVImageDocument> first = openImage("Body A");
  ASSERT_TRUE(first);
  const float shipped = first->currentSettings()->exposureCompensation();
  // The model that keys camera defaults, with the suffix of its kind of file.
  const std::string model = first->getCameraModelForSettingsString();
  ASSERT_NE(model.find("Body A"), std::string::npos);
  QVSettings settings;
  settings.setExposureCompensation(shipped + 1.25f);
  ASSERT_TRUE(saveCameraDefaults(settings, model, {})[0].saved);

  const std::shared_ptr<QVImageDocument> next = openImage("Body A");
  const std::shared_ptr<QVImageDocument> other = openImage("Body B");
  ASSERT_TRUE(next && other);
  // Both images report the camera default type, so the difference in value comes from the saved
  // file and not from settings of their own.
  ASSERT_EQ(next->currentSettingsType(), kSettingsCameraDefault);
  EXPECT_EQ(next->currentSettings()->exposureCompensation(), shipped + 1.25f);
  ASSERT_EQ(other->currentSettingsType(), kSettingsCameraDefault);
  EXPECT_EQ(other->currentSettings()->exposureCompensation(), shipped);

  // The reset takes the default away again, from both folders.
  fs::create_directories(localDefaults());
  // The copy differs in folder and in suffix, so the reset has to find per-speed files as well as
  // the plain one.
  fs::copy_file(userDefaults() / (model + ".qmsf"), localDefaults() / (model + "_ISO400.qmsf"));
  resetCameraDefaults(model);
  EXPECT_FALSE(fs::exists(userDefaults() / (model + ".qmsf")));
  EXPECT_FALSE(fs::exists(localDefaults() / (model + "_ISO400.qmsf")));
  // The reset moves the user's file to the trash instead of deleting it.
  EXPECT_TRUE(fs::exists(trashFiles() / (model + ".qmsf")));
  EXPECT_EQ(openImage("Body A")->currentSettings()->exposureCompensation(), shipped);
}

}  // namespace
