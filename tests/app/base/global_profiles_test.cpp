/*
 * Checks how the application's color profiles are found, kept and replaced when they can't be
 * loaded. Standard profiles are kept after their first use, while the output and working profiles
 * are chosen by a kind number or by name and loaded through hooks. The fixture supplies those
 * hooks and records the names asked for and the alerts shown.
 */
#include "app/base/global_profiles.h"

#include <gtest/gtest.h>

#include "color/application_profiles.h"

namespace {

namespace fs = std::filesystem;

class GlobalProfilesTest : public ::testing::Test {
 protected:
  // The process id in the folder name keeps test processes running at the same time apart, and the
  // removal clears what an earlier run with the same id left.
  void SetUp() override {
    icc_ = fs::temp_directory_path() / ("global_profiles_" + std::to_string(::getpid()));
    fs::remove_all(icc_);
    ASSERT_TRUE(writeApplicationProfiles(icc_));
  }
  void TearDown() override { fs::remove_all(icc_); }

  // A profile list that knows the internal RGB and "Known" (both made from sRGB bytes).
  QVGlobalProfiles make() {
    // The hooks capture the fixture, so a test can change stored after make() and the list sees
    // the new name at its next question.
    QVGlobalProfiles::Hooks hooks;
    hooks.iccResources = icc_;
    hooks.loadOutputProfile = [this](const std::string& name) -> IccProfileHandle {
      // The name is recorded before the answer is decided, so failed loads show in the log as
      // well.
      loads.push_back(name);
      if (name != QVGlobalProfiles::kInternalRGBName && name != "Known") return nullptr;
      return icc_profile_create_srgb();
    };
    // Output and working loads share one function and therefore one log.
    hooks.loadWorkingProfile = hooks.loadOutputProfile;
    hooks.storedOutputProfileName = [this] { return stored; };
    hooks.alert = [this](const std::string& title, const std::string& text) {
      alerts.push_back(title + ": " + text);
    };
    return QVGlobalProfiles(hooks);
  }

  fs::path icc_;
  std::vector<std::string> loads, alerts;
  std::string stored;
};

TEST_F(GlobalProfilesTest, StandardProfilesAreMadeOnceAndKept) {
  QVGlobalProfiles profiles = make();
  const IccProfile* srgb = profiles.sRGB_Profile();
  ASSERT_TRUE(srgb);
  // With the folder gone, a second request can succeed only from the kept profile, and Display P3,
  // not asked for before, has to fail.
  fs::remove_all(icc_);
  EXPECT_EQ(profiles.sRGB_Profile(), srgb);
  EXPECT_EQ(icc_profile_description(srgb), "sRGB IEC61966-2.1");
  EXPECT_FALSE(profiles.displayP3_Profile());  // its file is gone now
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0],
            "Profile Loading Failed: Unable to load default Display P3 profile. The Ostravel "
            "Rezaruvav application bundle may be corrupted.");
  // These three come back although the folder is gone, so they don't depend on its files.
  EXPECT_EQ(icc_profile_description(profiles.rec2020_Profile()), "ITU-R BT.2020");
  EXPECT_TRUE(profiles.internalUltraGamutRGB_Profile());
  EXPECT_TRUE(profiles.internalUltraGamutRGB_sRGB_TRC_Profile());
}

TEST_F(GlobalProfilesTest, OutputProfileByKindAndByName) {
  QVGlobalProfiles profiles = make();
  profiles.setGlobalOutputProfileByType(3);
  EXPECT_EQ(profiles.globalOutputProfile().get(), profiles.proPhotoRGB_Profile());
  // Kind 3 is a standard profile and needs no load by name; kind 100 below takes the stored name.
  EXPECT_TRUE(loads.empty());

  stored = "Known";
  profiles.setGlobalOutputProfileByType(100);
  ASSERT_TRUE(profiles.globalOutputProfile());
  EXPECT_EQ(loads, (std::vector<std::string>{"Known"}));
  const IccProfileHandle loaded = profiles.globalOutputProfile();
  profiles.setGlobalOutputProfileByType(100);  // same kind keeps the profile
  EXPECT_EQ(profiles.globalOutputProfile(), loaded);

  // A failed name returns an error and alerts once, but the kind stays 100 and the internal RGB
  // profile takes over, so callers still get an output profile.
  EXPECT_EQ(profiles.setGlobalOutputProfileByName("Nowhere"), -1920);
  EXPECT_EQ(profiles.globalOutputProfileType(), 100);
  EXPECT_TRUE(profiles.globalOutputProfile());
  EXPECT_EQ(loads.back(), QVGlobalProfiles::kInternalRGBName);
  EXPECT_EQ(alerts.size(), 1u);

  stored.clear();
  EXPECT_EQ(profiles.setGlobalOutputProfileByName(""), 0);
  EXPECT_TRUE(profiles.globalOutputProfile());
  EXPECT_EQ(loads.back(), QVGlobalProfiles::kInternalRGBName);
}

TEST_F(GlobalProfilesTest, WorkingProfileFallsBackToTheOutputOne) {
  QVGlobalProfiles profiles = make();
  EXPECT_EQ(profiles.setGlobalWorkingProfileByName("Nowhere"), -1919);
  EXPECT_TRUE(profiles.globalWorkingProfile());
  profiles.setGlobalWorkingProfileByType(0);  // a change of kind drops the named profile
  profiles.setGlobalOutputProfileByName("Known");
  // Kind 0 has no profile of its own and hands out the very handle of the output profile.
  EXPECT_EQ(profiles.globalWorkingProfile(), profiles.globalOutputProfile());
  profiles.setGlobalWorkingProfileByType(1);
  EXPECT_EQ(profiles.globalWorkingProfile().get(), profiles.sRGB_Profile());
}

// A develop or an export that took the output or working profile keeps it when another kind is
// chosen meanwhile, which drops the list's own reference.
TEST_F(GlobalProfilesTest, AHandedOutProfileOutlivesAChangeOfKind) {
  QVGlobalProfiles profiles = make();
  profiles.setGlobalOutputProfileByName("Known");
  profiles.setGlobalWorkingProfileByName("Known");
  const IccProfileHandle output = profiles.globalOutputProfile();
  const IccProfileHandle working = profiles.globalWorkingProfile();
  profiles.setGlobalOutputProfileByType(1);
  profiles.setGlobalWorkingProfileByType(1);
  for (const IccProfile* held : {output.get(), working.get()}) {
    ASSERT_TRUE(held);
    // This is the description of the profile made by the hooks. The one of kind 1 reads "sRGB
    // IEC61966-2.1", so a handle that had followed the change would be noticed.
    EXPECT_EQ(icc_profile_description(held), "sRGB built-in");
  }
}

}  // namespace
