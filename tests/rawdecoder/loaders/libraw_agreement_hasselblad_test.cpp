// Hasselblad 3FR files and Flextight scans against LibRaw.
#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/lossless_jpeg_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/loaders/rgb_loaders.h"
#include "tests/rawdecoder/hasselblad_fff_fixture.h"
#include "tests/rawdecoder/loaders/libraw_agreement.h"

namespace loader_tests {
namespace {

using hasselblad_fixtures::ByteOrder;
using hasselblad_fixtures::FffCoding;
using hasselblad_fixtures::FffSpec;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;

AgreementFile fff(ByteOrder order, FffCoding coding = FffCoding::kUnpacked) {
  FffSpec spec;
  spec.order = order;
  spec.coding = coding;
  spec.tile_width = 256;
  spec.tile_height = 256;
  spec.width = 1352;
  spec.height = 1016;
  spec.crop_width = spec.width - 2 * spec.crop_origin;
  spec.crop_height = spec.height - 2 * spec.crop_origin;
  const std::vector<uint16_t> samples = hasselblad_fixtures::fff_samples(spec);
  return {hasselblad_fixtures::write_3fr(spec, samples), ".3FR", samples, spec.width, spec.height};
}

// A Flextight scan: one strip of 16-bit red, green, blue pixels and nothing else.
AgreementFile flextight_scan() {
  constexpr int32_t kWidth = 600, kHeight = 400;
  const std::vector<uint16_t> samples =
      test_support::scattered_samples(size_t(kWidth) * kHeight * 3, 3);
  TiffBuilder tiff(ByteOrder::little);
  TiffIfd& ifd = tiff.add_ifd();
  ifd.set_ascii(TiffTag::kMake, "Hasselblad");
  ifd.set_ascii(TiffTag::kModel, "Flextight X5");
  ifd.set(TiffTag::kNewSubfileType, TiffType::u32, {0});
  ifd.set(TiffTag::kImageWidth, TiffType::u32, {kWidth});
  ifd.set(TiffTag::kImageLength, TiffType::u32, {kHeight});
  ifd.set(TiffTag::kBitsPerSample, TiffType::u16, {16, 16, 16});
  ifd.set(TiffTag::kCompression, TiffType::u16, {1});
  ifd.set(TiffTag::kPhotometricInterpretation, TiffType::u16, {2});
  ifd.set(TiffTag::kSamplesPerPixel, TiffType::u16, {3});
  ifd.set(TiffTag::kRowsPerStrip, TiffType::u32, {kHeight});
  ifd.set_strips({test_support::sample_bytes(ByteOrder::little, samples)});
  return {tiff.bytes(), ".fff", samples, kWidth, kHeight};
}

// An Imacon Ixpress FFF: the back's 16-bit CFA samples after the TIFF part.
AgreementFile imacon_fff() {
  const hasselblad_fixtures::ImaconSpec spec;
  const std::vector<uint16_t> samples =
      test_support::scattered_samples(size_t(spec.width) * size_t(spec.height), 5);
  return {hasselblad_fixtures::write_imacon_fff(spec, samples), ".fff", samples, spec.width,
          spec.height};
}

const AgreementCase kHasselbladCases[] = {
    {"Fff3frUnpackedII", "load_unpacked_16bit_raw", load_unpacked_16bit_raw,
     "Hasselblad H3D (a small frame)", [] { return fff(ByteOrder::little); },
     LibRawOutcome::kAgrees, ""},
    {"Fff3frUnpackedMM", "load_unpacked_16bit_raw", load_unpacked_16bit_raw,
     "Hasselblad H3D (a small frame)", [] { return fff(ByteOrder::big); }, LibRawOutcome::kAgrees,
     ""},
    {"FffFlextightScan", "load_rgb16_raw", load_rgb16_raw, "Flextight X5", flextight_scan,
     LibRawOutcome::kCannotRead,
     "a Flextight scan is a plain 16-bit RGB TIFF, which LibRaw's open refuses as no raw"},
    {"Fff3frHasselbladJpeg", "load_hasselblad_compressed_raw", load_hasselblad_compressed_raw,
     "Hasselblad H3D (a small frame)",
     [] { return fff(ByteOrder::little, FffCoding::kHasselbladJpeg); }, LibRawOutcome::kAgrees,
     ""},
    {"Fff3frLosslessJpegTiles", "load_lossless_jpeg_tiled_raw", load_lossless_jpeg_tiled_raw,
     "Hasselblad H3D (a small frame)",
     [] { return fff(ByteOrder::little, FffCoding::kLosslessJpegTiles); },
     LibRawOutcome::kDiffers,
     "LibRaw 0.20 does not decode DNG-style lossless-JPEG tiles in a 3FR: its unpack succeeds "
     "but leaves the frame as its buffer held it (zeros in a fresh process); the same frame in "
     "the maker's one stream agrees"},
    {"FffImaconIxpressFull", "load_unpacked_16bit_full_raw", load_unpacked_16bit_full_raw,
     "Imacon Ixpress 384C (a part)", imacon_fff, LibRawOutcome::kCannotRead,
     "LibRaw 0.20 refuses the kit file at open, as it does with make Hasselblad, a full "
     "4080 x 4080 frame or a main IFD of the frame's size; no real Ixpress file is at hand to "
     "show what else it looks for"},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(HasselbladKitFiles, LibRawAgreement, ::testing::ValuesIn(kHasselbladCases),
                         agreement_case_name);

}  // namespace loader_tests
