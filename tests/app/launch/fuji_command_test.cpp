// Kit-made RAFs through the program: --info names the camera from the embedded EXIF block,
// and --batch develops Bayer and X-Trans RAFs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/app/quillmark_fixture.h"
#include "tests/rawdecoder/fuji_raf_fixture.h"
#include "tests/support/temp_file.h"

namespace {

namespace fs = std::filesystem;

using app_test::RunResult;

class FujiCommandTest : public app_test::QuillmarkTest {
 protected:
  // Both kinds get the same 96 x 64 raw frame, so a case differs only in its model and filter
  // pattern. The file lands in root_, and the returned path is what the tests hand to the program.
  fs::path writeRaf(const std::string& model, bool xtrans, const std::string& name) {
    fuji_fixtures::RafSpec spec;
    spec.model = model;
    spec.xtrans = xtrans;
    spec.raw_width = 96;
    spec.raw_height = 64;
    const fs::path path = root_ / name;
    test_support::write_file_bytes(path, fuji_fixtures::write_raf(spec));
    return path;
  }
};

TEST_F(FujiCommandTest, InfoNamesTheXTransCamera) {
  const RunResult info = run({"--info", writeRaf("X-T1", true, "xtrans.raf").string()});
  ASSERT_EQ(info.status, 0) << info.err;
  // The newline is part of what is searched for, so a longer model such as "X-T10" would not pass
  // for "X-T1".
  for (const char* line : {"Make: FUJIFILM\n", "Model: X-T1\n"})
    EXPECT_NE(info.out.find(line), std::string::npos) << line << info.out;
}

TEST_F(FujiCommandTest, BatchDevelopsBayerAndXTransRafs) {
  struct Kind {
    const char* model;
    bool xtrans;
    const char* stem;
  };
  for (const Kind kind : {Kind{"GFX 50S", false, "bayer"}, Kind{"X-T1", true, "xtrans"}}) {
    // The stem ties input to output: bayer.raf must become out/bayer.tif. Both passes share one
    // output folder, so distinct stems keep the second from being satisfied by the first one's
    // picture.
    const std::string stem = kind.stem;
    const RunResult batch = run({"--batch", "TIFF 16 bits/channel",
                                 writeRaf(kind.model, kind.xtrans, stem + ".raf").string(),
                                 "--output", (root_ / "out").string()});
    EXPECT_EQ(batch.status, 0) << stem << batch.out << batch.err;
    EXPECT_TRUE(fs::exists(root_ / "out" / (stem + ".tif"))) << stem << batch.out;
  }
}

}  // namespace
