// A kit-made NEF through the program: --info names the camera from the file's own tags and the
// lens from its scrambled lens data, and --batch develops it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/quillmark_fixture.h"
#include "tests/rawdecoder/nikon_nef_fixture.h"
#include "tests/support/temp_file.h"

namespace {

namespace fs = std::filesystem;

using app_test::RunResult;

class NikonCommandTest : public app_test::QuillmarkTest {
 protected:
  // Every call writes to the same kit.nef in the test's directory, so a test must run the program
  // on one file before it writes the next. The spec comes in by value and its size is set to 96 x
  // 64 here, whatever the caller chose.
  fs::path writeNef(nikon_fixtures::NefSpec spec = {}) {
    spec.width = 96;
    spec.height = 64;
    const fs::path path = root_ / "kit.nef";
    test_support::write_file_bytes(path, nikon_fixtures::write_nef(spec));
    return path;
  }
};

TEST_F(NikonCommandTest, InfoNamesCameraAndLens) {
  const RunResult info = run({"--info", writeNef().string()});
  ASSERT_EQ(info.status, 0) << info.err;
  for (const char* line : {"Make: NIKON CORPORATION\n", "Model: NIKON D850\n",
                           "Lens: AF-S NIKKOR 24-70mm f/2.8E ED VR\n"})
    EXPECT_NE(info.out.find(line), std::string::npos) << line << info.out;
}

TEST_F(NikonCommandTest, InfoNamesTheLensOfItsIdFromTheTable) {
  const struct {
    std::array<uint8_t, 8> id;
    const char* line;
  } cases[] = {
      {{0x01, 0x58, 0x50, 0x50, 0x14, 0x14, 0x02, 0x00}, "Lens: AF Nikkor 50mm f/1.8\n"},
      {{0x0E, 0x48, 0x5C, 0x81, 0x30, 0x30, 0x05, 0x00}, "Lens: AF Zoom-Nikkor 70-210mm f/4\n"},
      {{0xAA, 0x48, 0x37, 0x5C, 0x24, 0x24, 0xC5, 0x0E}, "Lens: AF-S Nikkor 24-70mm f/2.8E ED VR\n"},
      {{0xA0, 0x40, 0x2D, 0x53, 0x2C, 0x3C, 0xCA, 0x0E}, "Lens: AF-P DX Nikkor 18-55mm f/3.5-5.6G VR\n"},
  };
  // Each pass writes kit.nef anew and runs --info on it before the next id takes its place.
  for (const auto& c : cases) {
    nikon_fixtures::NefSpec spec;
    // The spec's default name is the one the first test expects, so it has to go for the id to be
    // what names the lens. The third case shows the difference: its line has "Nikkor" where the
    // default has "NIKKOR", and the search minds case.
    spec.lens_name.clear();
    spec.lens_id = c.id;
    const RunResult info = run({"--info", writeNef(spec).string()});
    ASSERT_EQ(info.status, 0) << info.err;
    // The newline that ends each expected line pins the end of the name, so "f/4" followed by more
    // text would not match.
    EXPECT_NE(info.out.find(c.line), std::string::npos) << c.line << info.out;
  }
}

TEST_F(NikonCommandTest, BatchDevelopsIt) {
  const RunResult batch = run({"--batch", "TIFF 16 bits/channel", writeNef().string(), "--output",
                               (root_ / "out").string()});
  ASSERT_EQ(batch.status, 0) << batch.out << batch.err;
  // The output takes the raw's stem: kit.nef becomes out/kit.tif.
  EXPECT_TRUE(fs::exists(root_ / "out" / "kit.tif")) << batch.out;
}

// Coolscan scans of 8 and 16 bits: --info names the scanner, --batch develops the finished
// pixels.
TEST_F(NikonCommandTest, CoolscanScansIdentifyAndDevelop) {
  std::vector<app_test::KitRaw> scans;
  for (const uint16_t bits : {8, 16}) {
    nikon_fixtures::ScanSpec spec;
    spec.bits = bits;
    spec.width = 96;
    spec.height = 64;
    // The depth is part of the name, giving scan8.tif and scan16.tif, so that the two scans don't
    // share one path.
    scans.push_back({"scan" + std::to_string(bits) + ".tif",
                     nikon_fixtures::write_coolscan_tiff(spec),
                     {"Make: Nikon\n", "Model: Nikon SUPER COOLSCAN 5000 ED\n", "Width: 96\n"}});
  }
  expectInfoLines(scans);
  expectBatchDevelops(scans);
}

}  // namespace
