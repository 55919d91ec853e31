// Kit-made IIQ files of each encoding, an EIP package holding one and a Leaf MOS file through the
// program: --info names the back from the file's own header, and --batch develops each kind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/quillmark_fixture.h"
#include "tests/rawdecoder/eip_package_fixture.h"
#include "tests/rawdecoder/leaf_mos_fixture.h"
#include "tests/rawdecoder/phaseone_iiq_fixture.h"
#include "tests/support/temp_file.h"

namespace {

namespace fs = std::filesystem;

using app_test::RunResult;
using phaseone_fixtures::IiqCoding;
using phaseone_fixtures::IiqSpec;

struct KitFile {
  std::string name;
  std::vector<uint8_t> bytes;
  std::vector<std::string> info_lines;
};

std::vector<uint8_t> iiq(const IiqSpec& spec) {
  return phaseone_fixtures::write_iiq(spec, phaseone_fixtures::iiq_samples(spec));
}

std::vector<KitFile> kit_files() {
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
  return {
      {"s_coded.iiq", iiq(s_coded), {"Make: Phase One\n", "Model: P45+\n"}},
      {"c_coded.iiq", iiq(c_coded), {"Model: IQ180\n"}},
      {"credo.iiq", iiq(plain), {"Make: Leaf\n", "Model: Credo 60\n"}},
      {"package.eip",
       eip_fixtures::write_eip({eip_fixtures::settings_member(), {"IMG_0001.IIQ", iiq(c_coded)}}),
       {"Model: IQ180\n"}},
      {"aptus.mos", leaf_fixtures::write_mos(mos, leaf_fixtures::mos_samples(mos)),
       {"Make: Leaf\n", "Model: Aptus 75\n"}},
  };
}

class MediumFormatCommandTest : public app_test::QuillmarkTest {};

TEST_F(MediumFormatCommandTest, InfoNamesTheBack) {
  for (const KitFile& kit : kit_files()) {
    const fs::path path = root_ / kit.name;
    test_support::write_file_bytes(path, kit.bytes);
    const RunResult info = run({"--info", path.string()});
    ASSERT_EQ(info.status, 0) << kit.name << info.err;
    for (const std::string& line : kit.info_lines)
      EXPECT_NE(info.out.find(line), std::string::npos) << kit.name << line << info.out;
  }
}

TEST_F(MediumFormatCommandTest, BatchDevelopsEachKind) {
  for (const KitFile& kit : kit_files()) {
    const fs::path path = root_ / kit.name;
    test_support::write_file_bytes(path, kit.bytes);
    const RunResult batch = run(
        {"--batch", "TIFF 16 bits/channel", path.string(), "--output", (root_ / "out").string()});
    ASSERT_EQ(batch.status, 0) << kit.name << batch.out << batch.err;
    EXPECT_TRUE(fs::exists(root_ / "out" / (fs::path(kit.name).stem().string() + ".tif")))
        << batch.out;
  }
}

}  // namespace
