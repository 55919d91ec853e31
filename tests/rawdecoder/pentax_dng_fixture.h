#pragma once

#include <cstdint>
#include <vector>

#include "tests/rawdecoder/pentax_pef_fixture.h"
#include "tests/support/lossless_jpeg_encoder.h"
#include "tests/support/raw_preview_ifd.h"

// Kit-made Pentax DNG files of multi-shot sets: IFD0 (a small preview, the names and the DNG
// tags) carries the Pentax maker note as its DNGPrivateData ("PENTAX", NUL, the byte-order
// mark, then the note's directory); one sub-IFD per frame holds that frame as a single strip of
// lossless JPEG, the frames of PentaxSpec (pef_values) in the set's order.
namespace pentax_fixtures {

struct PentaxDngOptions {
  uint32_t black = 64;
  uint32_t white = 15000;
  int frames = 0;  // frames written; 0: all of the set
};

// One frame as one lossless-JPEG stream of `spec.bits` precision, a sample a column.
inline std::vector<uint8_t> ljpeg_frame(const PefSpec& spec, int frame) {
  test_support::LosslessJpegOptions o;
  o.precision = spec.bits;
  o.mcus_per_line = spec.width;
  o.lines = spec.height;
  return test_support::encode_lossless_jpeg(o, pef_values(spec, frame));
}

inline void set_frame_tags(TiffIfd& ifd, const PefSpec& spec, const PentaxDngOptions& levels,
                           int frame) {
  ifd.set(TiffTag::kNewSubfileType, TiffType::u32, {0});
  ifd.set(TiffTag::kImageWidth, TiffType::u32, {spec.width});
  ifd.set(TiffTag::kImageLength, TiffType::u32, {spec.height});
  ifd.set(TiffTag::kBitsPerSample, TiffType::u16, {spec.bits});
  ifd.set(TiffTag::kCompression, TiffType::u16, {7});
  ifd.set(TiffTag::kPhotometricInterpretation, TiffType::u16, {32803});
  ifd.set(TiffTag::kSamplesPerPixel, TiffType::u16, {1});
  ifd.set(TiffTag::kRowsPerStrip, TiffType::u32, {spec.height});
  ifd.set(TiffTag::kCfaRepeatPatternDim, TiffType::u16, {2, 2});
  ifd.set_bytes(TiffTag::kCfaPattern, TiffType::u8, std::vector<uint8_t>{0, 1, 1, 2});
  ifd.set(TiffTag::kBlackLevel, TiffType::u32, {levels.black});
  ifd.set(TiffTag::kWhiteLevel, TiffType::u32, {levels.white});
  ifd.set_strips({ljpeg_frame(spec, frame)});
}

inline std::vector<uint8_t> write_pentax_dng(const PefSpec& spec,
                                             const PentaxDngOptions& options = {}) {
  TiffBuilder tiff(spec.order);
  TiffIfd& ifd0 = test_support::add_raw_preview_ifd(tiff, "PENTAX", spec.model);
  ifd0.set_bytes(TiffTag::kDngVersion, TiffType::u8, std::vector<uint8_t>{1, 4, 0, 0});
  ifd0.set_ascii(TiffTag::kUniqueCameraModel, spec.model);
  ifd0.set_srationals(TiffTag::kColorMatrix1, {{7565, 10000},
                                               {-2314, 10000},
                                               {-1101, 10000},
                                               {-3781, 10000},
                                               {11414, 10000},
                                               {2625, 10000},
                                               {-566, 10000},
                                               {1317, 10000},
                                               {6170, 10000}});
  ifd0.set(TiffTag::kCalibrationIlluminant1, TiffType::u16, {21});
  ifd0.set_rationals(TiffTag::kAsShotNeutral, {{4096, 9000}, {1, 1}, {4096, 6000}});
  MakerNoteLayout layout;
  const bool little = spec.order == ByteOrder::little;
  layout.prefix = {'P',
                   'E',
                   'N',
                   'T',
                   'A',
                   'X',
                   ' ',
                   0,
                   uint8_t(little ? 'I' : 'M'),
                   uint8_t(little ? 'I' : 'M')};
  layout.order = spec.order;
  if (note_relative(spec.model)) layout.offsets_from = 0;
  fill_maker_note(ifd0.set_maker_note_ifd(layout, TiffTag::kDngPrivateData), spec);
  ifd0.find(TiffTag::kDngPrivateData)->claim_type(1);  // BYTE, as DNGPrivateData is
  const int frames = options.frames != 0 ? options.frames : frame_count(spec);
  for (int frame = 0; frame < frames; ++frame) {
    set_frame_tags(ifd0.add_sub_ifd(), spec, options, frame);
  }
  return tiff.bytes();
}

}  // namespace pentax_fixtures
