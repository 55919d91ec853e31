#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/document/image_document.h"
#include "platform/foundation/folders.h"
#include "tests/platform/foundation/scoped_env.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/synthetic_dng.h"
#include "tests/support/temp_file.h"
#include "tests/support/test_paths.h"

namespace settingspanel_test {

// The user's and the computer-wide data folders in a scratch folder, with the trash beside them,
// and small kit DNGs to open as images.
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
  // A new document of a small kit DNG from the camera model, under a light that is not grey.
  std::shared_ptr<QVImageDocument> openImage(const std::string& model) {
    test_support::RgbImage chart;
    chart.width = 32;
    chart.height = 24;
    chart.samples.assign(static_cast<size_t>(chart.width) * chart.height * 3, 120);
    test_support::SyntheticDngOptions options;
    options.model = model;
    options.neutral = {0.5, 1.0, 0.7};
    const auto path = dir_.path() / (model + std::to_string(++opened_) + ".dng");
    test_support::write_file_bytes(path, test_support::write_synthetic_dng(chart, options));
    auto document = QVImageDocument::initWithContentsOfURL(path, {});
    EXPECT_TRUE(document) << model;
    return document;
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
  int opened_ = 0;
  foundation_test::ScopedEnv config_{"XDG_CONFIG_HOME",
                                     test_support::process_config_dir().string()};
};

}  // namespace settingspanel_test
