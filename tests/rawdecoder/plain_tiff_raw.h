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
  preview.set(0x00FE, TiffType::u32, {1});
  preview.set(0x0100, TiffType::u32, {16});
  preview.set(0x0101, TiffType::u32, {8});
  preview.set(0x0102, TiffType::u16, {8, 8, 8});
  preview.set(0x0106, TiffType::u16, {2});
  preview.set(0x0115, TiffType::u16, {3});
  preview.set_strips({std::vector<uint8_t>(16 * 8 * 3, 0x7F)});
  preview.set_ascii(0x010F, "Acme Imaging");
  preview.set_ascii(0x0110, "Acme Imaging R1:X");
  preview.set(0x0112, TiffType::u16, {6});
  preview.set_ascii(0x0132, "2021:03:04 10:11:12");
  preview.set_rationals(0x829A, {{1, 250}});
  preview.set_rationals(0x829D, {{28, 10}});
  preview.set(0x8827, TiffType::u16, {400});
  preview.set_bytes(0x02BC, TiffType::u8,
                    std::vector<uint8_t>(kPlainTiffXmp.begin(), kPlainTiffXmp.end()));
  TiffIfd& gps = preview.gps_ifd();
  gps.set_ascii(1, "N");
  gps.set_rationals(2, {{48, 1}, {51, 1}, {30, 1}});

  TiffIfd& raw = builder.add_ifd();
  raw.set(0x00FE, TiffType::u32, {0});
  raw.set(0x0100, TiffType::u32, {64});
  raw.set(0x0101, TiffType::u32, {48});
  raw.set(0x0102, TiffType::u16, {16});
  raw.set(0x0103, TiffType::u16, {1});
  raw.set(0x0106, TiffType::u16, {32803});
  raw.set(0x0115, TiffType::u16, {1});
  raw.set(0x828D, TiffType::u16, {2, 2});
  raw.set_bytes(0x828E, TiffType::u8, std::vector<uint8_t>{0, 1, 1, 2});
  raw.set_strips({std::vector<uint8_t>(64 * 48 * 2, 0x42)});
  return builder.bytes();
}

}  // namespace raw_fixtures
