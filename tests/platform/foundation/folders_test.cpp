/*
 * Checks where the program looks for its data, preference and resource folders. Most tests set
 * environment variables through ScopedEnv and compare the returned paths, covering set, unset and
 * unusable values; the last builds real folders and asks which one belongs to a given program
 * path. Blocks and loop bodies end one ScopedEnv before another for the same variable starts.
 */
#include "platform/foundation/folders.h"

#include <gtest/gtest.h>

#include "tests/platform/foundation/scoped_env.h"
#include "tests/support/scratch_dir.h"

namespace foundation {
namespace {

using foundation_test::ScopedEnv;

TEST(Folders, SupportFoldersLiveUnderTheDataHome) {
  // The space in the path shows that the value is taken whole.
  ScopedEnv data("XDG_DATA_HOME", "/tmp/data home");
  EXPECT_EQ(application_support_folder(), "/tmp/data home/Ostravel Rezaruvav");
  const std::pair<SupportFolder, const char*> names[] = {
      {SupportFolder::ImageSettings, "Image Settings"},
      {SupportFolder::WhiteBalancePresets, "White Balance Presets"},
      {SupportFolder::BatchSettings, "Batch Settings"},
      {SupportFolder::Presets, "Presets"},
      {SupportFolder::Settings, "Settings"},
      {SupportFolder::CameraDefaults, "Camera Defaults"},
      {SupportFolder::DngColorDefaults, "DNG Color Defaults"},
  };
  for (const auto& [folder, name] : names) {
    EXPECT_EQ(support_folder(folder),
              std::filesystem::path("/tmp/data home/Ostravel Rezaruvav") / name);
  }
}

TEST(Folders, UnsetOrRelativeVariablesFallBackToTheHome) {
  ScopedEnv home("HOME", "/home/someone");
  // Unset and relative values must give the same result, since the XDG rules tell programs to
  // ignore relative paths.
  for (std::optional<std::string> value :
       {std::optional<std::string>(), std::optional<std::string>("relative/dir")}) {
    ScopedEnv data("XDG_DATA_HOME", value);
    ScopedEnv config("XDG_CONFIG_HOME", value);
    EXPECT_EQ(user_data_folder(), "/home/someone/.local/share");
    EXPECT_EQ(preferences_folder(), "/home/someone/.config/Ostravel Rezaruvav");
  }
  // An absolute value replaces the whole ~/.config part; only the program's folder is added.
  ScopedEnv config("XDG_CONFIG_HOME", "/etc/cfg");
  EXPECT_EQ(preferences_folder(), "/etc/cfg/Ostravel Rezaruvav");
}

TEST(Folders, ComputerWideFoldersFollowTheDataDirs) {
  {
    // The relative and empty entries are dropped, the order of the others is kept, and the
    // trailing slash leaves no trace in the result.
    ScopedEnv dirs("XDG_DATA_DIRS", "/opt/share:relative::/usr/share/");
    const std::vector<std::filesystem::path> expected = {"/opt/share/Ostravel Rezaruvav",
                                                         "/usr/share/Ostravel Rezaruvav"};
    EXPECT_EQ(computer_support_folders(), expected);
  }
  ScopedEnv dirs("XDG_DATA_DIRS", std::nullopt);
  const std::vector<std::filesystem::path> fallback = {"/usr/local/share/Ostravel Rezaruvav",
                                                       "/usr/share/Ostravel Rezaruvav"};
  EXPECT_EQ(computer_support_folders(), fallback);
}

TEST(Folders, ResourcesComeFromTheVariableWhenSet) {
  {
    ScopedEnv resources("OR_RESOURCES_DIR", "/src/resources");
    EXPECT_EQ(resources_folder(), "/src/resources");
  }
  ScopedEnv resources("OR_RESOURCES_DIR", std::nullopt);
  // Without the variable the folder depends on where the test program runs, so only its form and
  // last name are checked.
  EXPECT_TRUE(resources_folder().is_absolute());
  EXPECT_EQ(resources_folder().filename(), "quillmark");
}

// A program in its build tree finds the tree's resources, an installed one the share folder of
// its prefix; the build tree's come first, and a program with neither finds none.
TEST(Folders, ResourcesBesideTheProgram) {
  test_support::ScratchDir scratch;
  const std::filesystem::path build = scratch / "build";
  const std::filesystem::path prefix = scratch / "prefix";
  // Creating the icc folder also creates its parent, which is the folder the lookup should return.
  std::filesystem::create_directories(build / "resources" / "icc");
  std::filesystem::create_directories(prefix / "share" / "quillmark");
  struct Case {
    std::filesystem::path program;
    std::optional<std::filesystem::path> found;
  };
  // The program files are never created: the lookup works from the path given, and only the
  // resource folders have to exist.
  const Case cases[] = {
      {build / "app" / "quillmark", build / "resources"},
      {prefix / "bin" / "quillmark", prefix / "share" / "quillmark"},
      {scratch / "elsewhere" / "bin" / "quillmark", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(resources_folder_beside(c.program), c.found) << c.program;
  // The prefix now holds both candidates, which shows that `resources` is preferred over the share
  // folder.
  std::filesystem::create_directories(prefix / "resources");
  EXPECT_EQ(resources_folder_beside(prefix / "bin" / "quillmark"), prefix / "resources");
}

}  // namespace
}  // namespace foundation
