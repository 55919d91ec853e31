/*
 * Checks which settings file a camera or preset name resolves to when user, local and shipped
 * folders compete, and where saved camera defaults land. The fixture points the folder lookups at
 * a scratch directory through environment variables, put() writes settings files there, and
 * found_label() runs the camera lookup. The label stored in a file is how a test learns which one
 * was loaded. The CameraDefaultNames tests touch no files: they pin the ISO start values, fallback
 * names and name cleaning that the searches rest on.
 */
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "settings/qv_settings.h"
#include "settings/settings_file_names.h"
#include "tests/platform/foundation/scoped_env.h"
#include "tests/settings/fake_settings_services.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using foundation_test::ScopedEnv;

enum class Place { User, Local, Shipped };

class SettingsFoldersTest : public ::testing::Test {
 protected:
  fs::path user_root() const { return dir / "user"; }
  // `defaults` picks the camera defaults folder over the named settings folder. Shipped ignores
  // it, and its directory name has no space.
  fs::path folder(Place place, bool defaults = true) const {
    switch (place) {
      case Place::User:
        return user_root() / "Ostravel Rezaruvav" / (defaults ? "Camera Defaults" : "Settings");
      case Place::Local:
        return dir / "local" / "Ostravel Rezaruvav" / (defaults ? "Camera Defaults" : "Settings");
      case Place::Shipped:
        return dir / "resources" / "CameraDefaults";
    }
    return {};
  }
  // A settings file named `file` whose record is named `label`.
  void put(Place place, const std::string& file, const std::string& label, bool defaults = true) {
    // A fresh scratch directory lacks these folders, so they are made before the save. A failing
    // ASSERT_TRUE below leaves put() but not the calling test, which carries on with the failure
    // recorded.
    fs::create_directories(folder(place, defaults));
    QVSettings settings(services);
    settings.setName(label);
    ASSERT_TRUE(settings.saveSettingsToFileAtPath(folder(place, defaults) / file, true));
  }
  std::optional<std::string> found_label(std::string_view make, std::string_view model,
                                         std::optional<int64_t> iso) {
    // An empty result covers both no matching file and a matching file that could not be read.
    const auto settings = QVSettings::initWithCameraDefault(make, model, iso, services);
    if (!settings) return std::nullopt;
    return settings->name();
  }

  // Declared first because the initialisers below build their paths from it. Members are destroyed
  // in reverse order, so the directory outlives the environment overrides.
  test_support::ScratchDir dir;
  ScopedEnv data_home{"XDG_DATA_HOME", (dir / "user").string()};
  ScopedEnv data_dirs{"XDG_DATA_DIRS", (dir / "local").string()};
  ScopedEnv resources{"OR_RESOURCES_DIR", (dir / "resources").string()};
  std::shared_ptr<settings_test::FakeSettingsServices> services =
      std::make_shared<settings_test::FakeSettingsServices>();
};

// Pins both edges of a step: 1249 starts at 1000, 1250 at 1250. -5 and 99 both start at 50. For
// 2000 and 2500 the start is 3200, above the ISO itself.
TEST(CameraDefaultNames, IsoSearchStartsAtTheSeriesValueBelow) {
  const std::pair<int64_t, int32_t> cases[] = {
      {-5, 50},     {64, 50},     {99, 50},     {100, 100},     {124, 100},   {125, 125},
      {159, 125},   {160, 160},   {250, 250},   {319, 250},     {320, 320},   {640, 640},
      {999, 800},   {1000, 1000}, {1249, 1000}, {1250, 1250},   {1600, 1600}, {1999, 1600},
      {2000, 3200}, {2500, 3200}, {3200, 3200}, {102400, 3200},
  };
  for (const auto& [iso, start] : cases) EXPECT_EQ(cameraDefaultIsoStart(iso), start) << iso;
}

// The make takes precedence over the DNG suffix: an Imacon with "(DNG-Linear)" gets ImaconDefault,
// not GenericDNG_Linear. Matching is case sensitive, as "canon" shows. For Canon the model counts
// too, so an EOS 5D ends at Generic.
TEST(CameraDefaultNames, FallbackNames) {
  struct Case {
    const char* make;
    const char* model;
    const char* fallback;
  };
  const Case cases[] = {
      {"Nikon", "D850", "Generic"},
      {"Nikon", "D850 (DNG-Linear)", "GenericDNG_Linear"},
      {"Nikon", "D850 (DNG-RAW)", "GenericDNG_RAW"},
      {"Canon", "EOS-1D X (DNG-RAW)", "Canon1Dx"},
      {"Canon", "EOS D2000C", "Canon1Dx"},
      {"Canon", "EOS 5D", "Generic"},
      {"Canon", "EOS-1", "Generic"},  // shorter than six characters
      {"canon", "EOS-1D", "Generic"},
      {"Imacon", "Ixpress (DNG-Linear)", "ImaconDefault"},
      {"Leaf", "", "LeafDefault"},
      {"Sinar AG", "54H", "SinarDefault"},
      {"Sinar", "75", "SinarDefault"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cameraDefaultFallbackName(c.make, c.model), c.fallback) << c.make << c.model;
  }
}

// Slashes, tabs and leading dots become underscores, while later dots stay. In "../../etc" the
// first "../" turns into "___", the second ".." is kept and its slash becomes "_".
TEST(CameraDefaultNames, MetadataTextBecomesOneFileNameComponent) {
  const std::pair<const char*, const char*> cases[] = {
      {"D850", "D850"},
      {"a/b", "a_b"},
      {"..", "__"},
      {"../../etc", "___.._etc"},
      {".hidden", "_hidden"},
      {"x..y", "x..y"},
      {"tab\there", "tab_here"},
      {"", ""},
  };
  for (const auto& [text, name] : cases) EXPECT_EQ(settingsNameComponent(text), name) << text;
}

// The ISO value ranks above the folder: local 500 wins over user 400, but with 400 in both places
// the user file wins. The plain camera file comes after the ISO files, and shipped defaults come
// last.
TEST_F(SettingsFoldersTest, IsoSearch) {
  struct File {
    Place place;
    const char* name;
  };
  struct Case {
    const char* what;
    std::vector<File> files;
    std::optional<int64_t> iso;
    // The label expected from found_label(), not a path. A leading "user " or "shipped " also
    // makes the loop below tag the files from that place.
    std::optional<std::string> found;
  };
  // For 1250 the search steps down from 1250, so it passes over the ISO1600 file and finds
  // ISO1000. For 64 it starts at 50, so the ISO100 file is not considered and D850.qmsf is loaded.
  const Case cases[] = {
      {"1250 goes down to 1000",
       {{Place::User, "D850_ISO1600.qmsf"}, {Place::User, "D850_ISO1000.qmsf"}},
       1250,
       "D850_ISO1000.qmsf"},
      {"2000 starts at 3200",
       {{Place::User, "D850_ISO3200.qmsf"}, {Place::User, "D850_ISO1600.qmsf"}},
       2000,
       "D850_ISO3200.qmsf"},
      {"64 tries only 50",
       {{Place::User, "D850_ISO100.qmsf"}, {Place::User, "D850.qmsf"}},
       64,
       "D850.qmsf"},
      {"local 500 beats user 400",
       {{Place::Local, "D850_ISO500.qmsf"}, {Place::User, "D850_ISO400.qmsf"}},
       500,
       "D850_ISO500.qmsf"},
      {"user beats local for the same value",
       {{Place::Local, "D850_ISO400.qmsf"}, {Place::User, "D850_ISO400.qmsf"}},
       400,
       "user D850_ISO400.qmsf"},
      {"no ISO skips the ISO files",
       {{Place::User, "D850_ISO400.qmsf"}, {Place::Local, "D850.qmsf"}},
       std::nullopt,
       "D850.qmsf"},
      {"camera file before the shipped one",
       {{Place::Shipped, "D850.qmsf"}, {Place::Local, "D850.qmsf"}},
       400,
       "D850.qmsf"},
      {"shipped last",
       {{Place::Shipped, "D850.qmsf"}, {Place::Shipped, "Generic.qmsf"}},
       400,
       "shipped D850.qmsf"},
      {"shipped fallback", {{Place::Shipped, "Generic.qmsf"}}, 400, "shipped Generic.qmsf"},
      {"nothing anywhere", {}, 400, std::nullopt},
  };
  for (const Case& c : cases) {
    // One fixture serves the whole table, so files left by the previous case could win this one.
    // remove_all does not fail on a missing path, which covers the first round.
    fs::remove_all(dir / "user");
    fs::remove_all(dir / "local");
    fs::remove_all(dir / "resources");
    for (const File& file : c.files) {
      const std::string prefix =
          file.place == Place::User ? "user " : (file.place == Place::Shipped ? "shipped " : "");
      // Files of the same name in several places are told apart by their prefix only when
      // the case asks for it.
      const bool tagged = c.found && c.found->starts_with(prefix) && !prefix.empty();
      // When "user D850_ISO400.qmsf" is expected, the user file gets that label and the local one
      // stays "D850_ISO400.qmsf", so loading the local file fails the comparison.
      put(file.place, file.name, (tagged ? prefix : std::string()) + file.name);
    }
    EXPECT_EQ(found_label("Nikon", "D850", c.iso), c.found) << c.what;
  }
}

// A model with a suffix in parentheses also matches the file named by the part before it. "K-1
// (DNG-RAW)" therefore loads K-1 although GenericDNG_RAW is present; the fallback applies when no
// model file exists.
TEST_F(SettingsFoldersTest, ShippedDefaultsByModelPartAndFallback) {
  put(Place::Shipped, "K-1.qmsf", "K-1");
  put(Place::Shipped, "Canon1Dx.qmsf", "Canon1Dx");
  put(Place::Shipped, "GenericDNG_RAW.qmsf", "GenericDNG_RAW");
  put(Place::Shipped, "SinarDefault.qmsf", "SinarDefault");
  put(Place::Shipped, "LeafDefault.qmsf", "LeafDefault");
  struct Case {
    const char* make;
    const char* model;
    std::optional<std::string> found;
  };
  const Case cases[] = {
      {"Pentax", "K-1 (PixelShift)", "K-1"},
      {"Pentax", "K-1 (DNG-RAW)", "K-1"},
      {"Canon", "EOS-1D X (DNG-RAW)", "Canon1Dx"},
      {"Nikon", "D5 (DNG-RAW)", "GenericDNG_RAW"},
      {"Sinar AG", "54H", "SinarDefault"},
      {"Nikon", "D5", std::nullopt},  // no "Generic" shipped here
  };
  for (const Case& c : cases) {
    EXPECT_EQ(found_label(c.make, c.model, 200), c.found) << c.model;
  }
  // An empty model runs only the shipped lookup, with its fallbacks by make.
  put(Place::User, "_ISO200.qmsf", "empty model ISO file");
  put(Place::User, ".qmsf", "empty model camera file");
  // The two user files bear the names an empty model would produce, so getting LeafDefault shows
  // that the user folder was not searched.
  EXPECT_EQ(found_label("Leaf", "", 200), "LeafDefault");
}

// A file that is found but cannot be read gives no settings, and the search does not move on to
// D850.qmsf. Without an ISO the broken file is not reached and the camera file loads.
TEST_F(SettingsFoldersTest, UnreadableFoundFileEndsTheSearch) {
  fs::create_directories(folder(Place::User));
  std::ofstream(folder(Place::User) / "D850_ISO400.qmsf") << "not a property list";
  put(Place::User, "D850.qmsf", "camera");
  EXPECT_EQ(found_label("Nikon", "D850", 400), std::nullopt);
  EXPECT_EQ(found_label("Nikon", "D850", std::nullopt), "camera");
}

// The arguments are the domain (1 user, 2 local), whether the camera defaults folder is meant, and
// whether to create it. Creating the Settings folder leaves Camera Defaults missing, and domain 3
// gives nothing even with creation on.
TEST_F(SettingsFoldersTest, FolderLookupAndCreation) {
  EXPECT_EQ(QVSettings::getSettingsFolderPathForDomain(1, true, false), std::nullopt);
  EXPECT_EQ(QVSettings::getSettingsFolderPathForDomain(1, false, true), folder(Place::User, false));
  EXPECT_TRUE(fs::is_directory(folder(Place::User, false)));
  EXPECT_EQ(QVSettings::getSettingsFolderPathForDomain(1, true, false), std::nullopt);
  EXPECT_EQ(QVSettings::getSettingsFolderPathForDomain(1, true, true), folder(Place::User));
  EXPECT_EQ(QVSettings::getSettingsFolderPathForDomain(2, true, true), folder(Place::Local));
  EXPECT_EQ(QVSettings::getSettingsFolderPathForDomain(3, true, true), std::nullopt);
  // A file in the folder's place counts as missing and cannot be replaced by a folder.
  fs::remove_all(folder(Place::User));
  std::ofstream(folder(Place::User)) << "in the way";
  EXPECT_EQ(QVSettings::getSettingsFolderPathForDomain(1, true, false), std::nullopt);
  EXPECT_EQ(QVSettings::getSettingsFolderPathForDomain(1, true, true), std::nullopt);
}

TEST_F(SettingsFoldersTest, SavingACameraDefault) {
  QVSettings first(services);
  first.setName("first");
  ASSERT_TRUE(first.saveSettingsToCameraDefaults("D850_ISO400"));
  EXPECT_TRUE(fs::is_regular_file(folder(Place::User) / "D850_ISO400.qmsf"));
  QVSettings second(services);
  second.setName("second");
  second.setSubsetType(4);  // a camera default keeps .qmsf whatever its masks
  ASSERT_TRUE(second.saveSettingsToCameraDefaults("D850_ISO400"));
  // Finding "second" shows that the later save replaced the file of the same name.
  EXPECT_EQ(found_label("Nikon", "D850", 400), "second");

  // A model from file metadata cannot place the file elsewhere.
  ASSERT_TRUE(second.saveSettingsToCameraDefaults("../../escape"));
  // Taken literally, "../../escape" would climb from Camera Defaults to the user root, which is
  // where the next check looks.
  EXPECT_TRUE(fs::is_regular_file(folder(Place::User) / "___.._escape.qmsf"));
  EXPECT_FALSE(fs::exists(dir / "user" / "escape.qmsf"));
  // The lookup cleans the model the same way as the save; otherwise this camera could not find its
  // own default.
  EXPECT_EQ(found_label("Nikon", "../../escape", std::nullopt), "second");
  EXPECT_FALSE(second.saveSettingsToCameraDefaults(""));

  // Without a place for the folder the save fails.
  fs::remove_all(dir / "user");
  // A regular file at the root of the user data path keeps the folders below it from being
  // created.
  std::ofstream(dir / "user") << "a file where the data folder should be";
  EXPECT_FALSE(first.saveSettingsToCameraDefaults("D850"));
}

// The user folder is searched before the local one. A name without an extension gets .qmsf, so a
// .kwsf file has to be asked for by its full name.
TEST_F(SettingsFoldersTest, NamedSettingsFromTheSettingsFolders) {
  put(Place::User, "Portrait.qmsf", "user portrait", false);
  put(Place::Local, "Portrait.qmsf", "local portrait", false);
  put(Place::Local, "Landscape.kwsf", "local landscape", false);
  const auto named = [this](const char* name) -> std::optional<std::string> {
    const auto settings = QVSettings::initWithFileNameInAppSupport(name, services);
    if (!settings) return std::nullopt;
    return settings->name();
  };
  EXPECT_EQ(named("Portrait"), "user portrait");
  EXPECT_EQ(named("Portrait.qmsf"), "user portrait");
  EXPECT_EQ(named("Landscape.kwsf"), "local landscape");
  EXPECT_EQ(named("Landscape"), std::nullopt);  // looks for Landscape.qmsf
  EXPECT_EQ(named("Nothing"), std::nullopt);
  // Neither lookup creates a folder.
  fs::remove_all(dir / "user");
  EXPECT_EQ(named("Portrait"), "local portrait");
  // The lookup above had to pass the missing user folder to reach the local file, and it must
  // leave that folder missing.
  EXPECT_FALSE(fs::exists(folder(Place::User, false)));
}

}  // namespace
