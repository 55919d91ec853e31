// Kit-made ARWs through the program: --info names the camera from the file's own tags and the
// lens from its EXIF data, and --batch develops each coding and a four-shot composite (ARQ).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/app/quillmark_fixture.h"
#include "tests/rawdecoder/sony_arw_fixture.h"
#include "tests/support/temp_file.h"

namespace {

namespace fs = std::filesystem;

using app_test::RunResult;
using sony_fixtures::ArwCoding;

class SonyCommandTest : public app_test::QuillmarkTest {
 protected:
  fs::path writeArw(ArwCoding coding, const std::string& name,
                    sony_fixtures::ArwSpec spec = sony_fixtures::ArwSpec(),
                    const std::string& extension = ".arw") {
    spec.coding = coding;
    spec.width = 96;
    spec.height = 64;
    const fs::path path = root_ / (name + extension);
    test_support::write_file_bytes(path, sony_fixtures::write_arw(spec));
    return path;
  }
};

TEST_F(SonyCommandTest, InfoNamesCameraAndLens) {
  for (const fs::path& file :
       {writeArw(ArwCoding::kArw2, "kit"), writeArw(ArwCoding::kFourShot, "four", {}, ".arq")}) {
    const RunResult info = run({"--info", file.string()});
    ASSERT_EQ(info.status, 0) << info.err;
    for (const char* line : {"Make: SONY\n", "Model: ILCE-7RM3\n", "Lens: FE 24-70mm F2.8 GM\n"})
      EXPECT_NE(info.out.find(line), std::string::npos) << line << info.out;
  }
}

TEST_F(SonyCommandTest, InfoNamesAnUnnamedLensFromTheMakersTable) {
  const struct {
    uint32_t number;
    const char* line;
  } cases[] = {
      {2, "Lens: AF 28-70mm F2.8 G\n"},
      // Numbers from 1000 on stand in the file as a tenth of the table's.
      {2672, "Lens: AF 24-105mm F3.5-4.5 (D)\n"},
      {55, "Lens: Sony DT 18-55mm F3.5-5.6 SAM (SAL1855) or SAM II\n"},
  };
  for (const auto& c : cases) {
    sony_fixtures::ArwSpec spec;
    spec.lens_name = "";
    spec.lens_type = c.number;
    const fs::path file = writeArw(ArwCoding::kArw2, "table" + std::to_string(c.number), spec);
    const RunResult info = run({"--info", file.string()});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find(c.line), std::string::npos) << c.line << info.out;
  }
}

TEST_F(SonyCommandTest, BatchDevelopsEachCoding) {
  const fs::path arw2 = writeArw(ArwCoding::kArw2, "arw2");
  const fs::path plain = writeArw(ArwCoding::kUncompressed, "plain");
  const fs::path lossless = writeArw(ArwCoding::kLossless, "lossless");
  const fs::path four = writeArw(ArwCoding::kFourShot, "four", {}, ".arq");
  const RunResult batch =
      run({"--batch", "TIFF 16 bits/channel", arw2.string(), plain.string(), lossless.string(),
           four.string(), "--output", (root_ / "out").string()});
  ASSERT_EQ(batch.status, 0) << batch.out << batch.err;
  for (const char* out : {"arw2.tif", "plain.tif", "lossless.tif", "four.tif"})
    EXPECT_TRUE(fs::exists(root_ / "out" / out)) << out << batch.out;
}

// A DSLR-A100 file, whose frame and balance come from the block header its DNGPrivateData
// points at: --info names it and gives the size inside the header's image, --batch develops it.
TEST_F(SonyCommandTest, A100FileIdentifiesAndDevelops) {
  sony_fixtures::ArwSpec spec;
  spec.width = 96;
  spec.height = 64;
  // The header's image is two pixels smaller on each side than its frame.
  expectInfoLines({{"a100.arw",
                    sony_fixtures::write_a100_arw(spec),
                    {"Make: SONY\n", "Model: DSLR-A100\n", "Width: 92\n"}}});
  expectBatchDevelops({{"a100.arw", sony_fixtures::write_a100_arw(spec), {}}});
}

}  // namespace
