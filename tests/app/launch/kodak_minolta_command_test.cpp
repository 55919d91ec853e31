// The real Kodak DC-series files and kit-made Kodak, MRW (also inside a TIFF file) and Fotoman
// Pixtura files through the program: --info names the camera from the file's own tags, and
// --batch develops each kind, the DC120's wide pixels to a 4:3 picture.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/quillmark_fixture.h"
#include "tests/rawdecoder/kodak_kdc_fixture.h"
#include "tests/rawdecoder/minolta_mrw_fixture.h"
#include "tests/rawdecoder/pixtura_fixture.h"
#include "tests/support/test_paths.h"

namespace {

using app_test::RunResult;
using kodak_fixtures::KdcSpec;
using kodak_fixtures::KodakCoding;

std::vector<app_test::KitRaw> kodak_minolta_kit_files() {
  const auto kdc = [](KodakCoding coding) {
    return kodak_fixtures::make_kdc(KdcSpec{.coding = coding, .width = 96, .height = 64}).bytes;
  };
  const auto mrw = [](bool packed, const char* model) {
    minolta_fixtures::MrwSpec spec;
    spec.model = model;
    spec.packed = packed;
    spec.raw_width = 100;
    spec.raw_height = 68;
    spec.width = 96;
    spec.height = 64;
    return minolta_fixtures::write_mrw(spec, minolta_fixtures::mrw_samples(spec));
  };
  const auto mrw_in_tiff = [] {
    minolta_fixtures::MrwSpec spec;
    spec.model = "DiMAGE A1";
    spec.packed = true;
    spec.raw_width = 100;
    spec.raw_height = 68;
    spec.width = 96;
    spec.height = 64;
    return minolta_fixtures::write_mrw_in_tiff(spec, minolta_fixtures::mrw_samples(spec));
  };
  return {
      {"words.mrw", mrw(false, "DiMAGE 7Hi"), {"Make: MINOLTA\n", "Model: DiMAGE 7Hi\n"}},
      {"packed.mrw", mrw(true, "DiMAGE A1"), {"Model: DiMAGE A1\n"}},
      {"mrw_in.tif", mrw_in_tiff(), {"Make: MINOLTA\n", "Model: DiMAGE A1\n"}},
      {"pixtura.raw",
       pixtura_fixtures::write_pixtura(),
       {"Make: Logitech\n", "Model: Fotoman Pixtura\n", "Width: 764\n", "Height: 508\n"}},
      {"huffman.kdc",
       kdc(KodakCoding::kHuffman262),
       {"Make: EASTMAN KODAK COMPANY\n", "Model: KODAK DCS760C\n"}},
      {"blocks.kdc", kdc(KodakCoding::kBlocksCfa), {"Model: KODAK DCS760C\n"}},
  };
}

class KodakMinoltaCommandTest : public app_test::QuillmarkTest {};

TEST_F(KodakMinoltaCommandTest, InfoNamesTheKitCamera) {
  expectInfoLines(kodak_minolta_kit_files());
}

TEST_F(KodakMinoltaCommandTest, BatchDevelopsEachKitKind) {
  expectBatchDevelops(kodak_minolta_kit_files());
}

TEST_F(KodakMinoltaCommandTest, InfoNamesTheRealCameras) {
  const struct {
    const char* file;
    const char* model_line;
  } files[] = {{"kodak_dc120_uncompressed.kdc", "Model: Kodak DC120 ZOOM Digital Camera\n"},
               {"kodak_dc50_radc_l.kdc", "Model: Kodak Digital Science DC50 Zoom Camera\n"}};
  for (const auto& f : files) {
    OR_REQUIRE_SAMPLE(path, std::string("camera/") + f.file);
    const RunResult info = run({"--info", path.string()});
    ASSERT_EQ(info.status, 0) << info.err;
    for (const char* line : {"Make: Eastman Kodak Company\n", f.model_line})
      EXPECT_NE(info.out.find(line), std::string::npos) << line << info.out;
  }
}

// Develops to the picture's proportions: the DC120's stored frame is 848 x 976 of pixels
// about one and a half times wider than high, the DC50's 768 x 512 of square ones.
TEST_F(KodakMinoltaCommandTest, BatchDevelopsTheRealFilesInProportion) {
  const struct {
    const char* file;
    double aspect;
  } files[] = {{"kodak_dc120_uncompressed.kdc", 4.0 / 3.0},
               {"kodak_dc50_radc_l.kdc", 764.0 / 508.0},
               {"kodak_dc50_radc_m.kdc", 764.0 / 508.0}};
  for (const auto& f : files) {
    OR_REQUIRE_SAMPLE(path, std::string("camera/") + f.file);
    const auto image = developWithDefaultRecipe(path);
    ASSERT_TRUE(image) << f.file;
    EXPECT_NEAR(double(image->width) / double(image->height), f.aspect, 0.005) << f.file;
  }
}

}  // namespace
