// The hostile sample files through the program as a user meets them: as raws given to --info
// and --batch, and a hostile settings file saved beside a raw. Each either works or is
// reported; none ends the program or trips a sanitizer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/quillmark_fixture.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;

using app_test::RunResult;

class HostileFilesTest : public app_test::QuillmarkTest {};

void expect_clean_run(const RunResult& result, const std::string& what) {
  EXPECT_TRUE(result.status == 0 || result.status == 1) << what << ": " << result.status;
  EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << what << result.err;
  EXPECT_EQ(result.err.find("runtime error:"), std::string::npos) << what << result.err;
}

TEST_F(HostileFilesTest, InfoAndBatchReportEveryFileAndCarryOn) {
  OR_REQUIRE_SAMPLE(folder, "hostile");
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path().string());
  ASSERT_FALSE(files.empty());
  std::vector<std::string> info = {"--info"};
  info.insert(info.end(), files.begin(), files.end());
  expect_clean_run(run(info), "--info");
  std::vector<std::string> batch = {"--batch", "TIFF 16 bits/channel", "--output",
                                    (root_ / "out").string()};
  batch.insert(batch.end(), files.begin(), files.end());
  expect_clean_run(run(batch), "--batch");
}

// The settings file cannot be read, so the raw develops with its defaults.
TEST_F(HostileFilesTest, UnreadableSettingsBesideARawLeaveItsDefaults) {
  OR_REQUIRE_SAMPLE(sample, "colorchart.dng");
  OR_REQUIRE_SAMPLE(settings, "hostile/plist-utf16-key-with-nul.kwsf");
  fs::create_directories(root_ / "in");
  fs::copy_file(sample, root_ / "in" / "colorchart.dng");
  fs::copy_file(settings, root_ / "in" / "colorchart.dng.kwsf");
  const RunResult result = run({"--batch", "TIFF 16 bits/channel", "--output",
                                (root_ / "out").string(), (root_ / "in").string()});
  expect_clean_run(result, "--batch beside settings");
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_TRUE(fs::exists(root_ / "out" / "colorchart.tif"));
}

}  // namespace
