// Kit-made IIQ files of each encoding, an EIP package holding one, a Leaf MOS file and a
// Hasselblad 3FR through the program: --info names the back from the file's own header (and
// gives the 3FR's size inside its crop), and --batch develops each kind; so do packages whose
// members take the package's own camera rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/quillmark_fixture.h"
#include "tests/rawdecoder/canon_cr2_fixture.h"
#include "tests/rawdecoder/eip_package_fixture.h"
#include "tests/rawdecoder/fuji_raf_fixture.h"
#include "tests/rawdecoder/hasselblad_fff_fixture.h"
#include "tests/rawdecoder/leaf_mos_fixture.h"
#include "tests/rawdecoder/phaseone_iiq_fixture.h"
#include "tests/rawdecoder/samsung_srw_fixture.h"
#include "tests/support/synthetic_dng.h"

namespace {

using phaseone_fixtures::IiqCoding;
using phaseone_fixtures::IiqSpec;

std::vector<uint8_t> iiq(const IiqSpec& spec) {
  return phaseone_fixtures::write_iiq(spec, phaseone_fixtures::iiq_samples(spec));
}

std::vector<app_test::KitRaw> medium_format_kit_files() {
  IiqSpec s_coded;
  IiqSpec c_coded;
  c_coded.coding = IiqCoding::kCompressed;
  c_coded.format = 3;
  c_coded.order = phaseone_fixtures::ByteOrder::big;
  c_coded.model = "IQ180";
  IiqSpec plain;
  plain.coding = IiqCoding::kRaw;
  plain.format = 1;
  plain.key = {0x1357, 0x2468};
  plain.tiff_part = false;
  plain.model = "Credo 60";
  const leaf_fixtures::MosSpec mos;
  const hasselblad_fixtures::FffSpec fff;
  return {
      {"s_coded.iiq", iiq(s_coded), {"Make: Phase One\n", "Model: P45+\n"}},
      {"c_coded.iiq", iiq(c_coded), {"Model: IQ180\n"}},
      {"credo.iiq", iiq(plain), {"Make: Leaf\n", "Model: Credo 60\n"}},
      {"package.eip",
       eip_fixtures::write_eip({eip_fixtures::settings_member(), {"IMG_0001.IIQ", iiq(c_coded)}}),
       {"Model: IQ180\n"}},
      {"aptus.mos",
       leaf_fixtures::write_mos(mos, leaf_fixtures::mos_samples(mos)),
       {"Make: Leaf\n", "Model: Aptus 75\n"}},
      {"h3d.3fr",
       hasselblad_fixtures::write_3fr(fff, hasselblad_fixtures::fff_samples(fff)),
       {"Make: Hasselblad\n", "Model: Hasselblad H3D\n", "Width: 58\n", "Height: 42\n"}},
  };
}

class MediumFormatCommandTest : public app_test::QuillmarkTest {};

TEST_F(MediumFormatCommandTest, InfoNamesTheBack) { expectInfoLines(medium_format_kit_files()); }

TEST_F(MediumFormatCommandTest, BatchDevelopsEachKind) {
  expectBatchDevelops(medium_format_kit_files());
}

// The raw members whose camera rules differ in a package (a Samsung NX1, a Fujifilm X10 with
// its own output size, a Canon EOS 6D at ISO 50, a Nikon D3000 DNG) identify and develop; the
// X10 keeps its trimmed size.
std::vector<app_test::KitRaw> package_member_files() {
  samsung_fixtures::SrwSpec nx1;
  nx1.coding = samsung_fixtures::SrwCoding::kV3Header;
  nx1.width = 64;
  nx1.height = 48;
  fuji_fixtures::RafSpec x10;
  x10.model = "X10";
  x10.xtrans = false;
  x10.raw_width = 64;
  x10.raw_height = 48;
  x10.final_size = {60, 80};
  canon_fixtures::Cr2Spec eos6d;
  eos6d.model = "Canon EOS 6D";
  eos6d.model_id = 0x80000302;
  eos6d.iso = 50;
  test_support::SyntheticDngOptions d3000;
  d3000.make = "NIKON CORPORATION";
  d3000.model = "NIKON D3000";
  d3000.iso = 100;
  const auto package = [](const char* name, std::vector<uint8_t> raw) {
    return eip_fixtures::write_eip({eip_fixtures::settings_member(), {name, std::move(raw)}});
  };
  return {
      {"nx1.eip", package("SAM_0001.TIF", samsung_fixtures::write_srw(nx1)), {"Model: NX1\n"}},
      {"x10.eip",
       package("DSCF0001.TIF", fuji_fixtures::write_raf(x10)),
       {"Model: X10\n", "Width: 60\n"}},
      {"eos6d.eip",
       package("IMG_0001.CR2",
               canon_fixtures::write_canon_cr2(eos6d, canon_fixtures::cr2_picture(eos6d))),
       {"Model: Canon EOS 6D\n"}},
      {"d3000.eip",
       package("DSC_0001.DNG", test_support::write_synthetic_dng(app_test::kitChart(), d3000)),
       {"Model: NIKON D3000\n"}},
  };
}

TEST_F(MediumFormatCommandTest, PackageMembersOfEachRuleIdentifyAndDevelop) {
  expectInfoLines(package_member_files());
  expectBatchDevelops(package_member_files());
}

}  // namespace
