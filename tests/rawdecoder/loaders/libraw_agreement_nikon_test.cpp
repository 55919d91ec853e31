// NEFs of Nikon cameras' sizes and storage layouts against LibRaw.
#include "rawdecoder/loaders/nikon_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "tests/rawdecoder/loaders/libraw_agreement.h"
#include "tests/rawdecoder/nikon_nef_fixture.h"

namespace loader_tests {
namespace {

using nikon_fixtures::ByteOrder;
using nikon_fixtures::NefCoding;
using nikon_fixtures::NefSpec;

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

const AgreementCase kNikonCases[] = {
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

}  // namespace

INSTANTIATE_TEST_SUITE_P(NikonKitFiles, LibRawAgreement, ::testing::ValuesIn(kNikonCases),
                         agreement_case_name);

}  // namespace loader_tests
