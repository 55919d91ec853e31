#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/tiff_builder.h"

// The open entry's fixture, shared with the seed corpus of its fuzz target.
namespace raw_fixtures {

using test_support::ByteOrder;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;

inline const std::string kPlainTiffXmp =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
    "xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\"><tiff:Make>Xmp Maker</tiff:Make>"
    "</rdf:Description></rdf:RDF></x:xmpmeta>";

// A small TIFF-based raw of a maker without rules of its own: a reduced-resolution RGB preview
// in IFD0 with the names and metadata, and a 64 x 48 16-bit RGGB mosaic in IFD1.
inline std::vector<uint8_t> plain_tiff_raw(ByteOrder order) {
  TiffBuilder builder(order);
  TiffIfd& preview = builder.add_ifd();
  preview.set(TiffTag::kNewSubfileType, TiffType::u32, {1});
  preview.set(TiffTag::kImageWidth, TiffType::u32, {16});
  preview.set(TiffTag::kImageLength, TiffType::u32, {8});
  preview.set(TiffTag::kBitsPerSample, TiffType::u16, {8, 8, 8});
  preview.set(TiffTag::kPhotometricInterpretation, TiffType::u16, {2});
  preview.set(TiffTag::kSamplesPerPixel, TiffType::u16, {3});
  preview.set_strips({std::vector<uint8_t>(16 * 8 * 3, 0x7F)});
  preview.set_ascii(TiffTag::kMake, "Acme Imaging");
  preview.set_ascii(TiffTag::kModel, "Acme Imaging R1:X");
  preview.set(TiffTag::kOrientation, TiffType::u16, {6});
  preview.set_ascii(TiffTag::kDateTime, "2021:03:04 10:11:12");
  preview.set_rationals(TiffTag::kExposureTime, {{1, 250}});
  preview.set_rationals(TiffTag::kFNumber, {{28, 10}});
  preview.set(TiffTag::kPhotographicSensitivity, TiffType::u16, {400});
  preview.set_bytes(TiffTag::kXmpPacket, TiffType::u8,
                    std::vector<uint8_t>(kPlainTiffXmp.begin(), kPlainTiffXmp.end()));
  TiffIfd& gps = preview.gps_ifd();
  gps.set_ascii(1, "N");
  gps.set_rationals(2, {{48, 1}, {51, 1}, {30, 1}});

  TiffIfd& raw = builder.add_ifd();
  raw.set(TiffTag::kNewSubfileType, TiffType::u32, {0});
  raw.set(TiffTag::kImageWidth, TiffType::u32, {64});
  raw.set(TiffTag::kImageLength, TiffType::u32, {48});
  raw.set(TiffTag::kBitsPerSample, TiffType::u16, {16});
  raw.set(TiffTag::kCompression, TiffType::u16, {1});
  raw.set(TiffTag::kPhotometricInterpretation, TiffType::u16, {32803});
  raw.set(TiffTag::kSamplesPerPixel, TiffType::u16, {1});
  raw.set(TiffTag::kCfaRepeatPatternDim, TiffType::u16, {2, 2});
  raw.set_bytes(TiffTag::kCfaPattern, TiffType::u8, std::vector<uint8_t>{0, 1, 1, 2});
  raw.set_strips({std::vector<uint8_t>(64 * 48 * 2, 0x42)});
  return builder.bytes();
}

}  // namespace raw_fixtures
