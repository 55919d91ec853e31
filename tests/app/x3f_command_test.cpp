// Kit-made X3F files through the program: --info names the camera from the file's own
// properties, and --batch develops each coding through the Foveon path.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/quillmark_fixture.h"
#include "tests/rawdecoder/x3f_fixture.h"
#include "tests/support/temp_file.h"

namespace {

namespace fs = std::filesystem;

using app_test::RunResult;
using x3f_fixtures::X3fCoding;
using x3f_fixtures::X3fSpec;

// One test file: the name it is written under and the specification its bytes are made from.
struct KitFile {
  std::string name;
  X3fSpec spec;
};

// The variants start as copies of the first 96 x 64 specification, so they differ just in coding
// and model. The Merrill keeps the first one's coding and changes the model alone.
std::vector<KitFile> kit_files() {
  X3fSpec full;
  full.width = 96;
  full.height = 64;
  X3fSpec quattro = full;
  quattro.coding = X3fCoding::kQuattro;
  quattro.model = "SIGMA sd Quattro";
  X3fSpec sd9 = full;
  sd9.coding = X3fCoding::kSd9;
  sd9.model = "SIGMA SD9";
  X3fSpec merrill = full;
  merrill.model = "SIGMA DP2 Merrill";
  return {{"true.x3f", full}, {"quattro.x3f", quattro}, {"sd9.x3f", sd9}, {"merrill.x3f", merrill}};
}

class X3fCommandTest : public app_test::QuillmarkTest {};

TEST_F(X3fCommandTest, InfoNamesTheCamera) {
  for (const KitFile& kit : kit_files()) {
    const fs::path path = root_ / kit.name;
    // The file goes into the fixture's own folder, and its bytes are made afresh from the
    // specification.
    test_support::write_file_bytes(path, x3f_fixtures::write_x3f(kit.spec));
    const RunResult info = run({"--info", path.string()});
    ASSERT_EQ(info.status, 0) << kit.name << info.err;
    EXPECT_NE(info.out.find("Make: SIGMA\n"), std::string::npos) << kit.name << info.out;
    // The closing newline makes the whole model name match; a longer name that merely starts with
    // it would fail.
    EXPECT_NE(info.out.find("Model: " + kit.spec.model + "\n"), std::string::npos)
        << kit.name << info.out;
  }
}

TEST_F(X3fCommandTest, BatchDevelopsEachCoding) {
  for (const KitFile& kit : kit_files()) {
    const fs::path path = root_ / kit.name;
    test_support::write_file_bytes(path, x3f_fixtures::write_x3f(kit.spec));
    // The output folder is not made here, so the program has to create it.
    const RunResult batch = run({"--batch", "TIFF 16 bits/channel", path.string(), "--output",
                                 (root_ / "out").string()});
    ASSERT_EQ(batch.status, 0) << kit.name << batch.out << batch.err;
    // The result keeps the source's stem: quattro.x3f becomes out/quattro.tif.
    EXPECT_TRUE(fs::exists(root_ / "out" / (fs::path(kit.name).stem().string() + ".tif")))
        << batch.out;
  }
}

}  // namespace
