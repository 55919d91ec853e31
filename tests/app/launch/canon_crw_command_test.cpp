// The real CRW files through the program: --info names the camera from the file's heap, and
// --batch develops each of them with nothing skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "tests/app/quillmark_fixture.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;

using app_test::RunResult;

class CanonCrwCommandTest : public app_test::QuillmarkTest {};

TEST_F(CanonCrwCommandTest, InfoNamesMakerAndModel) {
  OR_REQUIRE_SAMPLE(path, "camera/canon_powershot_s40.crw");
  const RunResult info = run({"--info", path.string()});
  ASSERT_EQ(info.status, 0) << info.err;
  for (const char* line : {"Make: Canon\n", "Model: Canon PowerShot S40\n", "ISO Speed: 50\n"})
    EXPECT_NE(info.out.find(line), std::string::npos) << line << info.out;
}

TEST_F(CanonCrwCommandTest, InfoNamesTheLensOfEveryBody) {
  // The compacts give no lens number: their lens is told by its focal lengths and aperture.
  // The D30's number 251 is one the maker's table names (a later lens's, the table's only
  // reading of it).
  const std::pair<const char*, const char*> bodies[] = {
      {"canon_powershot_g2", "Lens: 7-21mm (f/2.1)\n"},
      {"canon_powershot_s40", "Lens: 7-21mm (f/2.9)\n"},
      {"canon_eos_d30", "Lens: EF 70-200mm f/2.8L IS II USM\n"}};
  for (const auto& [name, line] : bodies) {
    OR_REQUIRE_SAMPLE(path, std::string("camera/") + name + ".crw");
    const RunResult info = run({"--info", path.string()});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find(line), std::string::npos) << line << info.out;
  }
}

TEST_F(CanonCrwCommandTest, BatchDevelopsEveryBody) {
  for (const char* name : {"canon_powershot_g2", "canon_powershot_s40", "canon_eos_d30"}) {
    OR_REQUIRE_SAMPLE(path, std::string("camera/") + name + ".crw");
    const RunResult batch = run({"--batch", "TIFF 16 bits/channel", path.string(), "--output",
                                 (root_ / "out").string()});
    ASSERT_EQ(batch.status, 0) << batch.out << batch.err;
    EXPECT_TRUE(fs::exists(root_ / "out" / (std::string(name) + ".tif"))) << batch.out;
    // Default settings ask for no stage this build goes without.
    EXPECT_EQ(batch.out.find("skipped"), std::string::npos) << batch.out;
  }
}

}  // namespace
