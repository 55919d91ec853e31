// Kit-made PEF and SRW files of each kind, and Pentax DNG multi-shot sets, through the program:
// --info names the camera and gives the trimmed size, --batch develops it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/quillmark_fixture.h"
#include "tests/rawdecoder/pentax_dng_fixture.h"
#include "tests/rawdecoder/pentax_pef_fixture.h"
#include "tests/rawdecoder/samsung_srw_fixture.h"

namespace {

// The 128 x 80 asked for here is the frame before trimming. As a PEF the pixel shift set is
// expected at 64 x 48, which is 64 columns and 32 rows less, while the DNG of the same set is
// expected at the full 128 x 80.
pentax_fixtures::PefSpec k3(pentax_fixtures::MultiShot kind) {
  return pentax_fixtures::k3_set(kind, 128, 80);
}

// Sets no model, yet the list below expects NX3000 for kV2 and NX1 for both V3 codings: the name
// follows from the coding, so changing a coding also changes the line to expect.
samsung_fixtures::SrwSpec srw(samsung_fixtures::SrwCoding coding) {
  samsung_fixtures::SrwSpec spec;
  spec.coding = coding;
  spec.width = 64;
  spec.height = 48;
  return spec;
}

std::vector<app_test::KitRaw> pentax_samsung_kit_files() {
  using pentax_fixtures::MultiShot;
  using samsung_fixtures::SrwCoding;
  pentax_fixtures::PefSpec k5;
  k5.width = 96;
  k5.height = 64;
  k5.lens_id = {4, 229};                                   // named by the maker's lens table
  samsung_fixtures::SrwSpec nx2000 = srw(SrwCoding::kV1);  // its trims take 74 columns, 66 rows
  // The 64 x 48 of srw() is smaller than these trims and would leave no picture. At 128 x 96 there
  // remain 128 - 74 = 54 columns and 96 - 66 = 30 rows.
  nx2000.width = 128;
  nx2000.height = 96;
  // The HDR and pixel shift sets each appear as PEF and as DNG, so both containers are read for
  // both kinds.
  return {
      {"k5.pef",
       pentax_fixtures::write_pef(k5),
       {"Make: PENTAX\n", "Model: PENTAX K-5\n", "Lens: smc DA 18-55mm F3.5-5.6 AL II\n"}},
      {"shift.pef",
       pentax_fixtures::write_pef(k3(MultiShot::kPixelShift)),
       {"Model: PENTAX K-3\n", "Width: 64\n", "Height: 48\n"}},
      {"hdr.pef", pentax_fixtures::write_pef(k3(MultiShot::kHdr)), {"Model: PENTAX K-3\n"}},
      {"hdr.dng", pentax_fixtures::write_pentax_dng(k3(MultiShot::kHdr)), {"Model: PENTAX K-3\n"}},
      {"shift.dng",
       pentax_fixtures::write_pentax_dng(k3(MultiShot::kPixelShift)),
       {"Make: PENTAX\n", "Model: PENTAX K-3\n", "Width: 128\n", "Height: 80\n"}},
      {"v1.srw", samsung_fixtures::write_srw(nx2000), {"Model: NX2000\n"}},
      {"v2.srw",
       samsung_fixtures::write_srw(srw(SrwCoding::kV2)),
       {"Make: SAMSUNG\n", "Model: NX3000\n", "Lens: 20mm F2.8\n"}},
      {"v3_header.srw", samsung_fixtures::write_srw(srw(SrwCoding::kV3Header)), {"Model: NX1\n"}},
      {"v3_option.srw",
       samsung_fixtures::write_srw(srw(SrwCoding::kV3OptionByte)),
       {"Model: NX1\n"}},
  };
}

using PentaxSamsungCommandTest = app_test::QuillmarkTest;

TEST_F(PentaxSamsungCommandTest, InfoNamesEachKind) { expectInfoLines(pentax_samsung_kit_files()); }

// The list is built afresh here, so developing doesn't depend on the --info test having run.
TEST_F(PentaxSamsungCommandTest, BatchDevelopsEachKind) {
  expectBatchDevelops(pentax_samsung_kit_files());
}

}  // namespace
