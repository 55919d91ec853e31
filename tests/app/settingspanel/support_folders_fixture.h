#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/foundation/folders.h"
#include "tests/platform/foundation/scoped_env.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_paths.h"

namespace settingspanel_test {

// The user's and the computer-wide data folders in a scratch folder, with the trash beside them.
class SupportFoldersTest : public ::testing::Test {
 protected:
  const std::filesystem::path& root() const { return dir_.path(); }
  // "Ostravel Rezaruvav" of the user's and of the computer-wide data folder.
  std::filesystem::path userProduct() const { return foundation::application_support_folder(); }
  std::filesystem::path localProduct() const {
    return dir_.path() / "zlocal" / foundation::kApplicationFolderName;
  }
  std::filesystem::path trashFiles() const {
    return foundation::user_data_folder() / "Trash" / "files";
  }
  // An empty file, its folders made.
  static std::filesystem::path touch(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "";
    return path;
  }

 private:
  test_support::ScratchDir dir_;
  // The user's folder lies deeper and sorts first by name, as /usr/share against ~/.local/share.
  foundation_test::ScopedEnv data_{"XDG_DATA_HOME", (dir_.path() / "home" / "share").string()};
  foundation_test::ScopedEnv dirs_{"XDG_DATA_DIRS", (dir_.path() / "zlocal").string()};
  foundation_test::ScopedEnv config_{"XDG_CONFIG_HOME",
                                     test_support::process_config_dir().string()};
};

}  // namespace settingspanel_test
