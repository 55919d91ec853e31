// Kit-made ORF (compressed and C-series), ERF, RW2 and RWL files through the program: --info names the camera from the file's own
// tags, and --batch develops each kind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/quillmark_fixture.h"
#include "tests/rawdecoder/olympus_orf_fixture.h"
#include "tests/rawdecoder/panasonic_rw2_fixture.h"
#include "tests/support/temp_file.h"

namespace {

namespace fs = std::filesystem;

using app_test::RunResult;

// One file to be made on disk, with the text that --info must print for it. The extension belongs
// to the kind, and the part before it becomes the name of the developed file.
struct KitFile {
  std::string name;
  std::vector<uint8_t> bytes;
  std::vector<std::string> info_lines;
};

// Builds the files afresh on each call, so the two tests share no state. Where a spec is copied
// from another, the copy must come after the fields it is meant to inherit have been set.
std::vector<KitFile> kit_files() {
  olympus_fixtures::OrfSpec orf;
  orf.width = 96;
  orf.height = 64;
  // The name expected below stands in the Olympus table under the key "0 5 0"; the 9 in second
  // place is not part of that key.
  orf.lens_type = {0, 9, 5, 0, 0, 0};  // named by the maker's lens table
  panasonic_fixtures::Rw2Spec classic;
  classic.width = 98;
  classic.height = 64;
  panasonic_fixtures::Rw2Spec packed;
  packed.model = "DC-S1R";
  packed.coding = panasonic_fixtures::Rw2Coding::kPacked14;
  packed.raw_format = 5;
  packed.bits = 14;
  packed.width = 96;
  packed.height = 64;
  // The model is left unset here just as in orf, yet R-D1 is expected and not E-M5: that name
  // comes with write_erf, not from the spec.
  olympus_fixtures::OrfSpec erf;
  erf.width = 100;
  erf.height = 64;
  olympus_fixtures::OrfSpec compact = orf;
  compact.coding = olympus_fixtures::OrfCoding::kCSeries;
  compact.model = "C5050Z";
  panasonic_fixtures::Rw2Spec leica = classic;
  leica.make = "LEICA CAMERA AG";
  leica.model = "D-LUX 7";
  // The expected texts are searched for as substrings. The closing newline makes the value end
  // there, so a longer model name starting with "E-M5" would not pass.
  return {
      {"compressed.orf",
       olympus_fixtures::write_orf(orf),
       {"Model: E-M5\n", "Lens: Zuiko Digital 14-54mm F2.8-3.5\n"}},
      {"compact.orf", olympus_fixtures::write_orf(compact), {"Model: C5050Z\n"}},
      {"rd1.erf", olympus_fixtures::write_erf(erf), {"Model: R-D1\n"}},
      {"dlux.rwl", panasonic_fixtures::write_rw2(leica), {"D-LUX 7\n"}},
      {"classic.rw2", panasonic_fixtures::write_rw2(classic), {"Make: Panasonic\n", "Model: DMC-GX8\n"}},
      {"packed.rw2", panasonic_fixtures::write_rw2(packed), {"Model: DC-S1R\n"}},
  };
}

class OlympusPanasonicCommandTest : public app_test::QuillmarkTest {};

TEST_F(OlympusPanasonicCommandTest, InfoNamesTheCamera) {
  for (const KitFile& kit : kit_files()) {
    const fs::path path = root_ / kit.name;
    test_support::write_file_bytes(path, kit.bytes);
    const RunResult info = run({"--info", path.string()});
    // A failing run ends the whole test, so the kinds later in the list are not tried; kit.name in
    // the message tells which one stopped it.
    ASSERT_EQ(info.status, 0) << kit.name << info.err;
    for (const std::string& line : kit.info_lines)
      EXPECT_NE(info.out.find(line), std::string::npos) << kit.name << line << info.out;
  }
}

TEST_F(OlympusPanasonicCommandTest, BatchDevelopsEachKind) {
  for (const KitFile& kit : kit_files()) {
    const fs::path path = root_ / kit.name;
    test_support::write_file_bytes(path, kit.bytes);
    const RunResult batch = run({"--batch", "TIFF 16 bits/channel", path.string(), "--output",
                                 (root_ / "out").string()});
    ASSERT_EQ(batch.status, 0) << kit.name << batch.out << batch.err;
    // The output takes the stem of the input with a new extension: rd1.erf becomes out/rd1.tif.
    // All kinds develop into the same folder, so two entries with equal stems would hide a missing
    // file.
    EXPECT_TRUE(fs::exists(root_ / "out" / (fs::path(kit.name).stem().string() + ".tif")))
        << batch.out;
  }
}

}  // namespace
