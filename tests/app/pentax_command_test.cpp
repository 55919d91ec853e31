// Kit-made PEF and SRW files of each kind through the program: --info names the camera and
// gives the trimmed size, --batch develops it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/app/quillmark_fixture.h"
#include "tests/rawdecoder/pentax_pef_fixture.h"
#include "tests/rawdecoder/samsung_srw_fixture.h"
#include "tests/support/temp_file.h"

namespace {

namespace fs = std::filesystem;

using app_test::RunResult;

// Holds a writer and not the bytes themselves, so a file's contents are made only when a test
// reaches that entry.
struct KitFile {
  std::string name;  // file name, with the kind's extension
  std::function<std::vector<uint8_t>()> write;
  std::vector<std::string> info_lines;
};

// Both multi-shot kinds use this size. For the pixel-shift file --info must give 64 by 48, so 64
// of the 128 columns and 32 of the 80 rows are trimmed away.
pentax_fixtures::PefSpec k3(pentax_fixtures::MultiShot kind) {
  pentax_fixtures::PefSpec spec;
  spec.model = "PENTAX K-3";
  spec.multi_shot = kind;
  spec.width = 128;
  spec.height = 80;
  return spec;
}

// The size suits the V2 and V3 kinds; the V1 entry enlarges it because of its wider trims.
samsung_fixtures::SrwSpec srw(samsung_fixtures::SrwCoding coding) {
  samsung_fixtures::SrwSpec spec;
  spec.coding = coding;
  spec.width = 64;
  spec.height = 48;
  return spec;
}

std::vector<KitFile> kit_files() {
  using pentax_fixtures::MultiShot;
  using samsung_fixtures::SrwCoding;
  pentax_fixtures::PefSpec k5;
  k5.width = 96;
  k5.height = 64;
  // The two numbers form the key "3 17" of the Pentax table, whose name is expected below.
  k5.lens_id = {3, 17};  // named by the maker's lens table
  // The k5 writer captures its spec by value because it runs after this function has returned,
  // when a reference to the local would dangle. The other writers build their specs inside the
  // call and need no capture.
  return {
      {"k5.pef",
       [=] { return pentax_fixtures::write_pef(k5); },
       {"Make: PENTAX\n", "Model: PENTAX K-5\n", "Lens: smc FA SOFT 85mm F2.8\n"}},
      {"shift.pef",
       [] { return pentax_fixtures::write_pef(k3(MultiShot::kPixelShift)); },
       {"Model: PENTAX K-3\n", "Width: 64\n", "Height: 48\n"}},
      {"hdr.pef",
       [] { return pentax_fixtures::write_pef(k3(MultiShot::kHdr)); },
       {"Model: PENTAX K-3\n"}},
      {"v1.srw",
       [] {  // the NX2000's trims take 74 columns and 66 rows
         // The trims leave 128 - 74 = 54 columns and 96 - 66 = 30 rows. At the 64 by 48 set by
         // srw() nothing would be left, since both trims are larger than the picture.
         samsung_fixtures::SrwSpec spec = srw(SrwCoding::kV1);
         spec.width = 128;
         spec.height = 96;
         return samsung_fixtures::write_srw(spec);
       },
       {"Model: NX2000\n"}},
      {"v2.srw",
       [] { return samsung_fixtures::write_srw(srw(SrwCoding::kV2)); },
       {"Make: SAMSUNG\n", "Model: NX3000\n", "Lens: 20mm F2.8\n"}},
      {"v3_header.srw",
       [] { return samsung_fixtures::write_srw(srw(SrwCoding::kV3Header)); },
       {"Model: NX1\n"}},
      {"v3_option.srw",
       [] { return samsung_fixtures::write_srw(srw(SrwCoding::kV3OptionByte)); },
       {"Model: NX1\n"}},
  };
}

class PentaxSamsungCommandTest : public app_test::QuillmarkTest {
 protected:
  // Runs the entry's writer and puts the result under root_, returning the path for the command
  // line.
  fs::path write(const KitFile& kit) {
    const fs::path path = root_ / kit.name;
    test_support::write_file_bytes(path, kit.write());
    return path;
  }
};

TEST_F(PentaxSamsungCommandTest, InfoNamesEachKind) {
  for (const KitFile& kit : kit_files()) {
    const RunResult info = run({"--info", write(kit).string()});
    // A failure here is recorded and the loop goes on, so one broken kind does not keep the others
    // from being tried.
    EXPECT_EQ(info.status, 0) << kit.name << info.err;
    for (const std::string& line : kit.info_lines)
      EXPECT_NE(info.out.find(line), std::string::npos) << kit.name << ": " << line << info.out;
  }
}

TEST_F(PentaxSamsungCommandTest, BatchDevelopsEachKind) {
  for (const KitFile& kit : kit_files()) {
    const RunResult batch = run({"--batch", "TIFF 16 bits/channel", write(kit).string(), "--output",
                                 (root_ / "out").string()});
    EXPECT_EQ(batch.status, 0) << kit.name << batch.out << batch.err;
    // Both V3 files are .srw, so only their stems keep the outputs apart in the shared folder:
    // v3_header.srw gives v3_header.tif.
    const std::string stem = fs::path(kit.name).stem().string();
    EXPECT_TRUE(fs::exists(root_ / "out" / (stem + ".tif"))) << kit.name << batch.out;
  }
}

}  // namespace
