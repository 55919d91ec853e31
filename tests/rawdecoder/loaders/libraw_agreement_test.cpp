// Kit files shaped like real cameras' files (their make and model, their sensor sizes, the
// storage and maker-note tags their rules read), decoded by our identification and loaders and
// by LibRaw, an independent reading of the same formats. Each case states what LibRaw does with
// its file; the suite prints the table of loader, camera and outcome when it ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "rawdecoder/loaders/nikon_loaders.h"
#include "rawdecoder/loaders/older_camera_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "tests/rawdecoder/loaders/libraw_reference.h"
#include "tests/rawdecoder/nikon_nef_fixture.h"
#include "tests/support/temp_file.h"

namespace {

using loader_tests::IdentifiedDng;
using loader_tests::LibRawFrame;
using nikon_fixtures::ByteOrder;
using nikon_fixtures::NefCoding;
using nikon_fixtures::NefSpec;

// A kit file with the samples it was made of.
struct AgreementFile {
  std::vector<uint8_t> bytes;
  std::string suffix;
  std::vector<uint16_t> samples;
  int width = 0, height = 0;
};

enum class LibRawOutcome { kAgrees, kCannotRead, kDiffers };

struct AgreementCase {
  std::string name;
  std::string loader_name;
  LoadRawFn loader;
  std::string camera;
  std::function<AgreementFile()> write;
  LibRawOutcome outcome = LibRawOutcome::kAgrees;
  std::string why;  // why LibRaw cannot read the file, or how its reading differs
};

// What LibRaw made of a file against our samples, in words for the table.
std::string compare(const AgreementFile& kit, const LibRawFrame& libraw) {
  if (!libraw.unpacked) return "LibRaw cannot read it";
  if (libraw.width != kit.width || libraw.height != kit.height) {
    return "differ (raw size " + std::to_string(libraw.width) + "x" +
           std::to_string(libraw.height) + ")";
  }
  if (libraw.samples.size() != kit.samples.size()) return "differ (sample count)";
  for (size_t i = 0; i < kit.samples.size(); ++i) {
    if (libraw.samples[i] != kit.samples[i]) {
      return "differ (first at row " + std::to_string(i / size_t(kit.width)) + " column " +
             std::to_string(i % size_t(kit.width)) + ": ours " + std::to_string(kit.samples[i]) +
             ", LibRaw " + std::to_string(libraw.samples[i]) + ")";
    }
  }
  return "agree";
}

class LibRawAgreement : public ::testing::TestWithParam<AgreementCase> {
 public:
  static void TearDownTestSuite() {
    std::printf("\n%-28s | %-26s | %-26s | %s\n", "loader", "camera", "case", "LibRaw");
    for (const std::string& row : rows()) std::printf("%s\n", row.c_str());
  }

 protected:
  static std::vector<std::string>& rows() {
    static std::vector<std::string> table;
    return table;
  }
};

TEST_P(LibRawAgreement, DecodesAsLibRawDoes) {
  const AgreementCase& c = GetParam();
  const AgreementFile kit = c.write();
  const test_support::TempFile file(kit.bytes, kit.suffix);
  IdentifiedDng ours(file.path());
  ASSERT_TRUE(ours.opened());
  ASSERT_EQ(ours->load_raw, c.loader);
  ASSERT_TRUE(ours.load(ours->load_raw));
  ASSERT_EQ(ours->error_code, 0);
  EXPECT_TRUE(ours.cfa() == kit.samples) << "our loader does not give back the kit's samples";

  std::string outcome = compare(kit, loader_tests::unpack_with_libraw(file.path()));
  switch (c.outcome) {
    case LibRawOutcome::kAgrees:
      EXPECT_EQ(outcome, "agree");
      break;
    case LibRawOutcome::kCannotRead:
      EXPECT_EQ(outcome, "LibRaw cannot read it");
      outcome += " (" + c.why + ")";
      break;
    case LibRawOutcome::kDiffers:
      EXPECT_EQ(outcome.rfind("differ", 0), 0u) << outcome;
      outcome += " - " + c.why;
      break;
  }
  char row[512];
  std::snprintf(row, sizeof row, "%-28s | %-26s | %-26s | %s", c.loader_name.c_str(),
                c.camera.c_str(), c.name.c_str(), outcome.c_str());
  rows().push_back(row);
}

// A NEF of a camera's model, size and storage.
AgreementFile nef(NefSpec spec) {
  if (spec.coding == NefCoding::kFixedTree) spec.curve = nikon_fixtures::fixed_tree_curve();
  if (spec.coding == NefCoding::kLossySplit) {
    spec.curve = nikon_fixtures::split_curve_points();
    spec.split_row = uint16_t(spec.height / 2);
  }
  return {nikon_fixtures::write_nef(spec), ".NEF", nikon_fixtures::nef_samples(spec), spec.width,
          spec.height};
}

NefSpec nef_spec(const char* model, NefCoding coding, uint16_t bits, int32_t width,
                 int32_t height, ByteOrder order) {
  NefSpec spec;
  spec.model = model;
  spec.coding = coding;
  spec.bits = bits;
  spec.width = width;
  spec.height = height;
  spec.order = order;
  return spec;
}

const AgreementCase kAgreementCases[] = {
    {"NefD1PackedManyStrips", "load_packed_12bit_raw", load_packed_12bit_raw, "NIKON D1",
     [] { return nef(nikon_fixtures::d1_spec()); }, LibRawOutcome::kAgrees, ""},
    {"NefD2hPackedOneStrip", "load_packed_12bit_raw", load_packed_12bit_raw, "NIKON D2H",
     [] {
       return nef(nef_spec("NIKON D2H", NefCoding::kPacked12, 12, 2496, 1680, ByteOrder::little));
     }, LibRawOutcome::kAgrees, ""},
    {"NefD1xPackedManyStrips", "load_packed_12bit_raw", load_packed_12bit_raw, "NIKON D1X",
     [] {
       NefSpec spec = nikon_fixtures::d1_spec();
       spec.model = "NIKON D1X";
       spec.width = 4028;
       return nef(spec);
     }, LibRawOutcome::kAgrees, ""},
    {"NefD3Unpacked14", "load_unpacked_16bit_raw", load_unpacked_16bit_raw,
     "NIKON D3 (a quarter)",
     [] {
       return nef(nef_spec("NIKON D3", NefCoding::kUnpacked16, 14, 2176, 1434, ByteOrder::little));
     }, LibRawOutcome::kAgrees, ""},
    {"NefD3Unpacked14ManyStrips", "load_unpacked_16bit_raw", load_unpacked_16bit_raw,
     "NIKON D3 (a quarter)",
     [] {
       NefSpec spec =
           nef_spec("NIKON D3", NefCoding::kUnpacked16, 14, 2176, 1434, ByteOrder::big);
       spec.rows_per_strip = 64;
       return nef(spec);
     }, LibRawOutcome::kAgrees, ""},
    {"NefD3sLossless14", "load_nikon_compressed_raw", load_nikon_compressed_raw, "NIKON D3S (a quarter)",
     [] {
       return nef(nef_spec("NIKON D3S", NefCoding::kLossless, 14, 2176, 1434, ByteOrder::little));
     }, LibRawOutcome::kAgrees, ""},
    {"NefD90Lossless12", "load_nikon_compressed_raw", load_nikon_compressed_raw, "NIKON D90 (a quarter)",
     [] {
       return nef(nef_spec("NIKON D90", NefCoding::kLossless, 12, 2176, 1434, ByteOrder::big));
     }, LibRawOutcome::kAgrees, ""},
    {"NefD40LossySplit", "load_nikon_compressed_raw", load_nikon_compressed_raw, "NIKON D40",
     [] {
       return nef(nef_spec("NIKON D40", NefCoding::kLossySplit, 12, 3040, 2024, ByteOrder::big));
     }, LibRawOutcome::kAgrees, ""},
    {"NefD70FixedTree", "load_nikon_fixed_tree_raw", load_nikon_fixed_tree_raw, "NIKON D70",
     [] {
       return nef(nef_spec("NIKON D70", NefCoding::kFixedTree, 12, 3040, 2024, ByteOrder::little));
     }, LibRawOutcome::kAgrees, ""},
    {"NefP7700Unpacked16Be", "load_unpacked_16bit_be_raw", load_unpacked_16bit_be_raw,
     "COOLPIX P7700 (a quarter)",
     [] {
       return nef(
           nef_spec("COOLPIX P7700", NefCoding::kUnpacked16, 12, 2016, 1512, ByteOrder::big));
     }, LibRawOutcome::kDiffers,
     "LibRaw reads these 16-bit words as packed 12-bit samples (its 2368, 0x940, is the third "
     "12-bit group of the bytes 00 11 00 94 01 17); whether a real P7700 file says more that "
     "steers it is not known here, so the fault is not placed yet"},
};

INSTANTIATE_TEST_SUITE_P(KitFiles, LibRawAgreement, ::testing::ValuesIn(kAgreementCases),
                         [](const auto& param_info) { return param_info.param.name; });

}  // namespace
