// NEFs of Nikon cameras' sizes and storage layouts against LibRaw.
#include <algorithm>
#include <cmath>

#include "rawdecoder/loaders/nikon_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/loaders/rgb_loaders.h"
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
  NefSpec spec = kit_frame<NefSpec>(model, coding, width, height, order);
  spec.bits = bits;
  return spec;
}

// A small-raw NEF and the red, green and blue its pairs of YCbCr pixels come to: JPEG's
// YCbCr to RGB on a 12-bit scale, then the sRGB curve undone to 14 bits above the black of 192;
// a luma with its top bit set gives a grey pixel.
AgreementFile small_raw_nef(NefSpec spec) {
  constexpr double kTopCode = 4095.0;
  constexpr uint16_t kBlack = 192;
  const auto linear = [&](double value) {
    const double x = std::trunc(std::clamp(value, 0.0, kTopCode)) / kTopCode;
    const double lin = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    return uint16_t(kBlack + uint16_t(std::trunc(16383.0 * lin + 0.5)));
  };
  AgreementFile file{nikon_fixtures::write_nef(spec), ".NEF", {}, spec.width, spec.height};
  const std::vector<uint8_t> stored = nikon_fixtures::small_raw(spec);
  for (size_t at = 0; at < stored.size(); at += 6) {
    const uint8_t* b = stored.data() + at;
    const int y[2] = {b[0] | (b[1] & 0x0F) << 8, b[1] >> 4 | b[2] << 4};
    const double cb = (b[3] | (b[4] & 0x0F) << 8) - 2048, cr = (b[4] >> 4 | b[5] << 4) - 2048;
    for (const int luma : y) {
      const double g = std::trunc(std::clamp(-0.34414 * cb - 0.71414 * cr + 0.5 + luma, 0.0,
                                             kTopCode));
      if (luma & 0x800) {
        file.samples.insert(file.samples.end(), 3, linear(std::trunc(0.5 * (g + luma))));
      } else {
        file.samples.insert(file.samples.end(),
                            {linear(0.5 + 1.402 * cr + luma), linear(g),
                             linear(0.5 + 1.772 * cb + luma)});
      }
    }
  }
  return file;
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
    // The P7700's 12-bit samples come scaled to 16 bits (its white is 65504, 4094 x 16), so its
    // raw IFD says 16 bits a sample; LibRaw tells the COOLPIX P bodies' layouts apart by the
    // sensor's full row of 4032 samples, so the kit keeps that width and takes a quarter of the
    // rows.
    {"NefP7700Unpacked16Be", "load_unpacked_16bit_be_raw", load_unpacked_16bit_be_raw,
     "COOLPIX P7700 (a quarter of the rows)",
     [] {
       return nef(
           nef_spec("COOLPIX P7700", NefCoding::kUnpacked16, 16, 4032, 756, ByteOrder::big));
     }, LibRawOutcome::kAgrees, ""},
    {"NefPacked12Le", "load_packed_12bit_le_raw", load_packed_12bit_le_raw, "NIKON D3X (a quarter)",
     [] {
       return nef(nef_spec("NIKON D3X", NefCoding::kPacked12Le, 12, 3040, 2024, ByteOrder::little));
     }, LibRawOutcome::kDiffers,
     "LibRaw 0.20 does not read the maker note's compression kind 6: it reads the 12-bit strip "
     "most significant bit first, as the D2H's (its 276, 0x114, is the bytes 11 40 read so; ours, "
     "17, is their low 12 bits first)"},
    {"NefZ50Packed12LeRowPad", "load_packed_12bit_le_stride_raw", load_packed_12bit_le_stride_raw,
     "NIKON Z 50 (a quarter)",
     [] {
       return nef(nef_spec("NIKON Z 50", NefCoding::kPacked12LeRowPad, 12, 2800, 1864,
                           ByteOrder::little));
     }, LibRawOutcome::kDiffers,
     "LibRaw 0.20 reads a Z body's uncompressed 12-bit strip most significant bit first, as the "
     "older bodies' (276, 0x114, from the bytes 11 40, where the low-bits-first reading gives 17); "
     "padded rows or not (2816 samples a row, no pad, differs alike)"},
    {"NefZ6Packed14LeRowPad", "load_packed_14bit_le_stride_raw", load_packed_14bit_le_stride_raw,
     "NIKON Z 6 (a quarter)",
     [] {
       return nef(nef_spec("NIKON Z 6", NefCoding::kPacked14LeRowPad, 14, 1512, 1008,
                           ByteOrder::little));
     }, LibRawOutcome::kAgrees, ""},
    {"NefP7000Dword12Le", "load_packed_12bit_dword_le_raw", load_packed_12bit_dword_le_raw,
     "COOLPIX P7000 (a quarter)",
     [] {
       return nef(nef_spec("COOLPIX P7000", NefCoding::kDword12Le, 12, 1860, 1398,
                           ByteOrder::little));
     }, LibRawOutcome::kAgrees, ""},
    {"NefP340Dword12Be", "load_packed_12bit_dword_be_raw", load_packed_12bit_dword_be_raw,
     "COOLPIX P340 (a quarter of the rows)",
     [] {
       return nef(nef_spec("COOLPIX P340", NefCoding::kDword12Be, 12, 4032, 756, ByteOrder::big));
     }, LibRawOutcome::kAgrees, ""},
    {"NefD2xPacked12Padded", "load_packed_12bit_raw", load_packed_12bit_raw, "NIKON D2X (a quarter)",
     [] {
       return nef(nef_spec("NIKON D2X", NefCoding::kPacked12Pad, 12, 2160, 1432, ByteOrder::big));
     }, LibRawOutcome::kAgrees, ""},
    {"CoolscanRgb16", "load_interleaved_rgb_raw", load_interleaved_rgb_raw,
     "Nikon SUPER COOLSCAN 5000 ED",
     [] {
       const nikon_fixtures::ScanSpec spec;
       return AgreementFile{nikon_fixtures::write_coolscan_tiff(spec), ".TIF",
                            nikon_fixtures::scan_samples(spec), spec.width, spec.height};
     }, LibRawOutcome::kCannotRead,
     "LibRaw 0.20 opens no film scans: a TIFF of interleaved 16-bit RGB pixels is not a raw to it"},
    {"NefD810SmallRaw", "load_nikon_yuv_raw", load_nikon_yuv_raw, "NIKON D810 (sRAW, a quarter)",
     [] {
       return small_raw_nef(
           nef_spec("NIKON D810", NefCoding::kSmallRaw, 12, 920, 614, ByteOrder::little));
     }, LibRawOutcome::kDiffers,
     "LibRaw 0.20 turns YCbCr into RGB its own way: grey luma 300 gives 433 (sRGB undone on "
     "its 16-bit scale: 417; ours: 192 + 104), its colour pixels follow other weights than "
     "JPEG's (no one function of our codes gives them) and it keeps no grey mark"},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(NikonKitFiles, LibRawAgreement, ::testing::ValuesIn(kNikonCases),
                         agreement_case_name);

}  // namespace loader_tests
