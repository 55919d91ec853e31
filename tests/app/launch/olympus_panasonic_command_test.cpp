// Kit-made ORF (compressed and C-series), ERF, RW2 and RWL files through the program: --info names
// the camera from the file's own tags, and --batch develops each kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/quillmark_fixture.h"
#include "tests/rawdecoder/olympus_orf_fixture.h"
#include "tests/rawdecoder/panasonic_rw2_fixture.h"

namespace {

// Gives each kit file as its name, its bytes and the lines --info must print for it. The specs are
// built in memory on each call, so both tests start from the same files and share no state.
std::vector<app_test::KitRaw> olympus_panasonic_kit_files() {
  olympus_fixtures::OrfSpec orf;
  orf.width = 96;
  orf.height = 64;
  orf.lens_type = {0, 9, 25, 16, 0, 0};  // named by the maker's lens table
  panasonic_fixtures::Rw2Spec classic;
  classic.width = 98;
  classic.height = 64;
  panasonic_fixtures::Rw2Spec packed;
  // The model, coding, raw format and bit depth are set as a group to describe one kind of file;
  // the 14 bits go with kPacked14.
  packed.model = "DC-S1R";
  packed.coding = panasonic_fixtures::Rw2Coding::kPacked14;
  packed.raw_format = 5;
  packed.bits = 14;
  packed.width = 96;
  packed.height = 64;
  olympus_fixtures::OrfSpec erf;
  erf.width = 100;
  erf.height = 64;
  // Copied after the size and lens are set, so it keeps the 96 x 64 of orf and differs in coding
  // and model alone. Fields added to orf below this line would not reach it.
  olympus_fixtures::OrfSpec compact = orf;
  compact.coding = olympus_fixtures::OrfCoding::kCSeries;
  compact.model = "C5050Z";
  // The same picture and coding as classic at 98 x 64, under another make and model; the .rwl
  // extension is given in the list below. Its expected text leaves out the "Model: " label, so it
  // matches any line that ends in "D-LUX 7".
  panasonic_fixtures::Rw2Spec leica = classic;
  leica.make = "LEICA CAMERA AG";
  leica.model = "D-LUX 7";
  return {
      {"compressed.orf",
       olympus_fixtures::write_orf(orf),
       {"Model: E-M5\n", "Lens: M.Zuiko Digital ED 12-40mm F2.8 Pro\n"}},
      {"compact.orf", olympus_fixtures::write_orf(compact), {"Model: C5050Z\n"}},
      {"rd1.erf", olympus_fixtures::write_erf(erf), {"Model: R-D1\n"}},
      {"dlux.rwl", panasonic_fixtures::write_rw2(leica), {"D-LUX 7\n"}},
      {"classic.rw2",
       panasonic_fixtures::write_rw2(classic),
       {"Make: Panasonic\n", "Model: DMC-GX8\n"}},
      {"packed.rw2", panasonic_fixtures::write_rw2(packed), {"Model: DC-S1R\n"}},
  };
}

class OlympusPanasonicCommandTest : public app_test::QuillmarkTest {};

TEST_F(OlympusPanasonicCommandTest, InfoNamesTheCamera) {
  expectInfoLines(olympus_panasonic_kit_files());
}

TEST_F(OlympusPanasonicCommandTest, BatchDevelopsEachKind) {
  expectBatchDevelops(olympus_panasonic_kit_files());
}

}  // namespace
