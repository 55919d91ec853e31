// Standard images of every kind the image reader opens, written with their own libraries,
// develop through the program's batch road.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/base/openable_types.h"
#include "tests/app/quillmark_fixture.h"
#include "tests/platform/imageio/large_picture_files.h"
#include "tests/platform/imageio/other_format_files.h"
#include "tests/platform/imageio/psd_radiance_files.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/support/temp_file.h"

namespace {

namespace fs = std::filesystem;
using app_test::RunResult;
using test_support::SampleImage;

// Mid grey on the left, white on the right: neutral whatever the depth or the model.
SampleImage halves(uint32_t components, uint32_t bits, bool floating = false) {
  // White is full scale for the sample type: 1.0 for float, 65535 for 16 bits, 255 for 8. Any
  // other integer depth would be given 255.
  const double white = floating ? 1.0 : bits == 16 ? 65535.0 : 255.0;
  return test_support::make_sample_image(40, 24, components, bits, floating,
                                         [=](uint32_t x, uint32_t, uint32_t c) {
                                           if (components == 4 && c == 3)
                                             return 0.0;  // CMYK: no black ink
                                           const bool cmyk = components == 4;
                                           const double level = x < 20 ? 0.5 : 1.0;
                                           // Ink runs against light, so the CMYK levels are turned
                                           // round: the right half gets (1 - 1.0) * 255 = 0, bare
                                           // paper, and the left 127.5 of each coloured ink.
                                           return cmyk ? (1.0 - level) * white : level * white;
                                         });
}

// The name is both the file created under the test's root and the trace label, and its extension
// tells the kind. The writer gets the full path.
struct Kind {
  std::string name;
  std::function<void(const fs::path&)> write;
};

std::vector<Kind> kinds() {
  const auto tiff = [](SampleImage image, uint16_t photometric) {
    // Captured by value, because the writer runs after this lambda's own parameters are gone; a
    // reference would dangle.
    return [=](const fs::path& path) {
      test_support::TiffOptions options;
      // Must agree with the picture's component count: the table below pairs 1 with one component,
      // 2 with three and 5 with four.
      options.photometric = photometric;
      test_support::write_tiff(path, image, options);
    };
  };
  return {
      {"rgb8.tif", tiff(halves(3, 8), 2)},
      {"rgb16.tif", tiff(halves(3, 16), 2)},
      {"grey8.tif", tiff(halves(1, 8), 1)},
      {"grey16.tif", tiff(halves(1, 16), 1)},
      {"cmyk.tif", tiff(halves(4, 8), 5)},
      {"float.tif", tiff(halves(3, 32, true), 2)},
      {"big.btf",
       [](const fs::path& p) {
         test_support::TiffOptions options;
         options.big = true;
         test_support::write_tiff(p, halves(3, 16), options);
       }},
      {"photo.jpg", [](const fs::path& p) { test_support::write_jpeg(p, halves(3, 8)); }},
      {"grey.png", [](const fs::path& p) { test_support::write_png(p, halves(1, 16)); }},
      {"photo.png", [](const fs::path& p) { test_support::write_png(p, halves(3, 8)); }},
      {"photo.heic", [](const fs::path& p) { test_support::write_heif(p, {halves(3, 8)}); }},
      {"photo.jxl", [](const fs::path& p) { test_support::write_jxl(p, halves(3, 16)); }},
      {"float.jxl", [](const fs::path& p) { test_support::write_jxl(p, halves(3, 32, true)); }},
      {"photo.psd",
       [](const fs::path& p) {
         test_support::PsdOptions options;
         options.packbits = true;
         test_support::write_file_bytes(p, test_support::psd_bytes(halves(3, 16), options));
       }},
      {"scene.hdr",
       [](const fs::path& p) {
         // Same size and same split at column 20 as halves(), so the one set of checks fits the
         // scene formats too.
         test_support::write_file_bytes(
             p, test_support::radiance_bytes(40, 24,
                                             [](int x, int, int) { return x < 20 ? 0.5f : 1.0f; }));
       }},
      {"scene.exr",
       [](const fs::path& p) {
         test_support::write_exr(p, 40, 24, [](int x, int, int) { return x < 20 ? 0.5f : 1.0f; });
       }},
  };
}

class StandardImageCommandTest : public app_test::QuillmarkTest {};

// Nothing is compared with the source values, since the kinds differ in depth, curve and colour
// model. What must hold for all is the size, neutral colour and the order of the two tones.
TEST_F(StandardImageCommandTest, EachKindDevelopsNeutralAndWhole) {
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    const fs::path path = root_ / kind.name;
    kind.write(path);
    const auto developed = developWithDefaultRecipe(path);
    ASSERT_TRUE(developed);
    EXPECT_EQ(developed->width, 40);
    EXPECT_EQ(developed->height, 24);
    // Columns 5 and 35 lie well inside the halves (0 to 19 and 20 to 39), away from the edge that
    // lossy coding may blur.
    for (int64_t x : {5, 35}) {
      const uint16_t green = developed->sample(x, 12, 1);
      // An all-black result would be neutral too, so it has to be ruled out first.
      EXPECT_GT(green, 0) << x;
      // Red and blue may each stray from green by 0.03 * 65535, about 1966 codes.
      for (int c : {0, 2})
        EXPECT_NEAR(developed->sample(x, 12, c), green, 0.03 * 65535) << x << " channel " << c;
    }
    // Catches a flat or an inverted result, such as CMYK ink taken for light, which would leave
    // the right half the darker.
    EXPECT_GT(developed->sample(35, 12, 1), developed->sample(5, 12, 1));
  }
}

// Flat pictures of 81 megapixels whose files are a few kilobytes, more than 4,096 times smaller
// than their decoded frames: GIF's LZW codes at their longest, and lossless WebP, which codes a
// flat picture of any size in a few bytes.
TEST_F(StandardImageCommandTest, AFlatPictureFarLargerThanItsFileDevelops) {
  constexpr uint32_t kSide = 9000;
  const std::vector<Kind> flat = {
      {"flat.gif", [](const fs::path& p) { test_support::write_large_flat_gif(p, kSide, kSide); }},
      {"flat.webp",
       [](const fs::path& p) {
         SampleImage image;
         image.width = image.height = kSide;
         // Three equal bytes a pixel make a grey, which the neutrality check below relies on.
         image.bytes.assign(size_t{kSide} * kSide * 3, 0x60);
         test_support::write_webp(p, image);
       }},
  };
  for (const Kind& kind : flat) {
    SCOPED_TRACE(kind.name);
    const fs::path path = root_ / kind.name;
    kind.write(path);
    // Guards the premise of the test: 9000 * 9000 * 4 / 4096 gives 79,101, and the file must be
    // smaller than that many bytes.
    ASSERT_LT(fs::file_size(path), uint64_t{kSide} * kSide * 4 / 4096);
    const auto developed = developWithDefaultRecipe(path);
    ASSERT_TRUE(developed);
    EXPECT_EQ(developed->width, kSide);
    EXPECT_EQ(developed->height, kSide);
    const uint16_t green = developed->sample(kSide / 2, kSide / 2, 1);
    EXPECT_GT(green, 0);
    EXPECT_NEAR(developed->sample(kSide / 2, kSide / 2, 0), green, 0.03 * 65535);
    // Both pictures have the stem "flat" and so the same output name; emptying the folder keeps
    // the first result from standing in for the second.
    fs::remove_all(root_ / "out");
    fs::remove(path);
  }
}

// The openable types list some extensions in lower case; a file's name matches them in any case.
TEST(OpenableTypes, ExtensionsMatchIgnoringCase) {
  // The test creates none of these files: the answer has to come from the name alone.
  for (const char* name :
       {"a.jxl", "a.JXL", "a.webp", "a.Tif", "a.exr", "a.heic", "a.CR2", "a.btf", "a.Gif", "a.j2k"})
    EXPECT_TRUE(isOpenableFile(name)) << name;
  // Kinds no reader here opens are not offered.
  for (const char* name : {"a.txt", "a", "a.qmsf", "a.pdf", "a.eps", "a.pict", "a.sgi", "a.qtif"})
    EXPECT_FALSE(isOpenableFile(name)) << name;
}

TEST_F(StandardImageCommandTest, DamagedImageFailsTheJob) {
  const fs::path path = root_ / "cut.png";
  test_support::write_png(path, halves(3, 8));
  // Losing the second half takes at least the closing IEND chunk, while the name and the leading
  // signature still say PNG.
  fs::resize_file(path, fs::file_size(path) / 2);
  const RunResult batch =
      run({"--batch", "TIFF 16 bits/channel", path.string(), "--output", (root_ / "out").string()});
  // The failure must show in the exit status, and no partial output may be left under the name a
  // good run would use.
  EXPECT_NE(batch.status, 0) << batch.out;
  EXPECT_FALSE(fs::exists(root_ / "out" / "cut.tif"));
}

// Installed with a module that does not load, the program says so and refuses the files that
// need it like any unreadable one; the other kinds still develop.
TEST_F(StandardImageCommandTest, AnUnloadableModuleRefusesOnlyTheFilesThatNeedIt) {
  // The refused file needs the module and the kept one must not, or the case would prove nothing.
  struct Case {
    const char* module;
    const char* refused;
    const char* message;
    const char* kept;
  };
  // photo.png is kept in the first case and refused in the second, which shows that the refusal
  // follows the module and not the file.
  const Case cases[] = {
      {"libquillmark_exr.so", "scene.exr", "OpenEXR files cannot be read", "photo.png"},
      {"libquillmark_exiv2.so", "photo.png", "the metadata of standard images cannot be read",
       "scene.hdr"},
  };
  // A small install tree under the test's root, so that broken modules can be planted without
  // touching the built program's own folders.
  const fs::path bin = root_ / "prefix" / "bin";
  const fs::path modules = root_ / "prefix" / OR_INSTALLED_MODULE_SUBDIR;
  fs::create_directories(bin);
  fs::create_directories(modules);
  fs::copy_file(program_, bin / "quillmark");
  // Has to come before the first run, so that the copy beside the planted modules is the program
  // under test.
  program_ = bin / "quillmark";
  test_support::write_exr(root_ / "scene.exr", 40, 24, [](int, int, int) { return 0.5f; });
  test_support::write_png(root_ / "photo.png", halves(3, 8));
  test_support::write_file_bytes(
      root_ / "scene.hdr",
      test_support::radiance_bytes(40, 24, [](int, int, int) { return 0.5f; }));

  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    // Without this the broken module of the previous case would stay and blur which one caused the
    // refusal.
    fs::remove_all(modules);
    fs::create_directories(modules);
    // The file exists but is plain text, so it can be found yet not loaded. The temporary stream
    // closes at the end of the statement, before the program starts.
    std::ofstream(modules / c.module) << "not a library";
    // The refused file goes first, so the kept one is reported only if the program carries on
    // after a refusal.
    const RunResult info = run({"--info", (root_ / c.refused).string(), (root_ / c.kept).string()});
    // One refused file is enough for status 1, even though the other is read.
    EXPECT_EQ(info.status, 1) << info.err;
    EXPECT_NE(info.err.find(c.message), std::string::npos) << info.err;
    EXPECT_NE(info.err.find(std::string(c.refused) +
                            ": the file is not an image or raw format this program reads"),
              std::string::npos)
        << info.err;
    // The kept file's report goes to standard output, apart from the errors.
    EXPECT_NE(info.out.find(std::string("File Name: ") + c.kept), std::string::npos) << info.out;
  }
}

}  // namespace
