// Kit-made IIQ files of each encoding, an EIP package holding one, a Leaf MOS file and a
// Hasselblad 3FR through the program: --info names the back from the file's own header (and
// gives the 3FR's size inside its crop), and --batch develops each kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/quillmark_fixture.h"
#include "tests/rawdecoder/eip_package_fixture.h"
#include "tests/rawdecoder/hasselblad_fff_fixture.h"
#include "tests/rawdecoder/leaf_mos_fixture.h"
#include "tests/rawdecoder/phaseone_iiq_fixture.h"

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

}  // namespace
