#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/rawdecoder/nikon_nef_fixture.h"
#include "tests/support/bit_writer.h"
#include "tests/support/tiff_builder.h"

// Kit-made Olympus ORF files: IFD0 holds the names and the raw strip (12-bit samples packed
// over little-endian 32-bit words, or the Olympus compressed code), the EXIF IFD the ISO, the
// CFA pattern and an Olympus maker note of the "OLYMPUS" layout with the Equipment (serial,
// lens type) and Image Processing (white balance, black levels, bit depth, sensor frame)
// sub-IFDs.
namespace olympus_fixtures {

using test_support::BitOrder;
using test_support::BitWriter;
using test_support::ByteOrder;
using test_support::MakerNoteLayout;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;

constexpr size_t kTrailerBytes = 4096;

enum class OrfCoding {
  kPacked12,    // the XZ-2: 12-bit samples, MSB first over little-endian 32-bit words
  kCompressed,  // the E-M5 and its kin
  kCSeries,     // the C-series and SP compacts: 12-bit samples, MSB first, in two row fields
  kUnpacked16,  // the E-1, E-10, E-20 and E-400: 16-bit words in the file's order
  kE300,        // the E-300 kin: 12-bit pairs in little-endian 3-byte groups, five a 16 bytes
  kHighRes12,   // the E-M5 Mark II's high-resolution shots: the E-300 groups, row by row
};

struct OrfSpec {
  ByteOrder order = ByteOrder::little;
  OrfCoding coding = OrfCoding::kCompressed;
  std::string make = "OLYMPUS IMAGING CORP.";
  std::string model = "E-M5";
  int32_t width = 24;
  int32_t height = 6;
  uint16_t iso = 200;
  std::array<uint16_t, 4> black_levels{256, 256, 256, 256};
  std::array<uint16_t, 2> wb{512, 384};  // red and blue levels over 256
  std::string serial = "BHP512345";
  // The sensor frame of the Image Processing IFD: left, top, width, height; none when zero.
  std::array<uint32_t, 4> frame{};
  std::array<uint8_t, 6> lens_type{0, 1, 0, 0x10, 0, 0};
  // The Image Processing shading table (0x0801); none when empty.
  std::vector<uint16_t> shading;
  uint16_t bit_depth = 12;  // the Image Processing sensor bit depth (0x0611)
};

// A picture mixing smooth runs and jumps, so every branch of the compressed code's prediction
// and both of its escape forms are taken; 12-bit at any size.
inline std::vector<uint16_t> orf_samples(const OrfSpec& spec) {
  std::vector<uint16_t> v(size_t(spec.width) * size_t(spec.height));
  for (int32_t r = 0; r < spec.height; ++r) {
    for (int32_t c = 0; c < spec.width; ++c) {
      const uint32_t smooth = (700 + uint32_t(r) * 11 + uint32_t(c) * 5) % 4096;
      const uint32_t wild = (uint32_t(r) * 977 + uint32_t(c) * 131 + 17) % 4096;
      v[size_t(r) * size_t(spec.width) + size_t(c)] =
          static_cast<uint16_t>((r + c / 4) % 3 == 0 ? wild : smooth);
    }
  }
  return v;
}

// The compressed code's prediction from the same colour two samples away.
inline int32_t predict(const std::vector<uint16_t>& v, int32_t width, int32_t r, int32_t c) {
  const auto at = [&](int32_t row, int32_t col) { return int32_t(v[size_t(row * width + col)]); };
  if (r < 2 && c < 2) return 0;
  if (r < 2) return at(r, c - 2);
  if (c < 2) return at(r - 2, c);
  const int32_t w = at(r, c - 2), n = at(r - 2, c), nw = at(r - 2, c - 2);
  const bool between = (w < nw && nw < n) || (n < nw && nw < w);
  if (between) {
    return std::abs(w - nw) > 32 || std::abs(n - nw) > 32 ? w + n - nw : (w + n) >> 1;
  }
  return std::abs(w - nw) > std::abs(n - nw) ? w : n;
}

// The 7 header bytes, then per sample: sign, 2 low bits, the magnitude's high part as a run of
// zeros ended by a one (or 12 zeros and an escape), and its low `nbits` bits.
inline std::vector<uint8_t> compressed_stream(const OrfSpec& spec, const std::vector<uint16_t>& v) {
  BitWriter bits;
  for (int i = 0; i < 7; ++i) bits.put(0, 8);
  for (int32_t r = 0; r < spec.height; ++r) {
    int32_t magnitude[2] = {0, 0}, average[2] = {0, 0}, small[2] = {0, 0};
    for (int32_t c = 0; c < spec.width; ++c) {
      const int p = c & 1;
      const int32_t delta = int32_t(v[size_t(r * spec.width + c)]) - predict(v, spec.width, r, c);
      const int32_t low = delta & 3;
      const int32_t diff = (delta - low) / 4;
      const int32_t coded = diff - average[p];
      const bool negative = coded < 0;
      const int32_t m = negative ? -coded - 1 : coded;
      const int i = small[p] < 3 ? 2 : 0;
      int nbits = 2 + i;
      while (nbits + i < 16 && (magnitude[p] >> (nbits + i)) != 0) ++nbits;
      const int32_t high = m >> nbits;
      bits.put(negative ? 1 : 0, 1);
      bits.put(uint32_t(low), 2);
      if (high < 12) {
        bits.put(0, int(high));
        bits.put(1, 1);
      } else {
        bits.put(0, 12);
        bits.put(uint32_t(high << 1), 16 - nbits);
      }
      bits.put(uint32_t(m & ((1 << nbits) - 1)), nbits);
      magnitude[p] = m;
      average[p] = (3 * diff + average[p]) >> 5;
      small[p] = m > 16 ? 0 : small[p] + 1;
    }
  }
  return bits.take();
}

// The rows a C-series file holds: an odd height is stored with one more row.
inline OrfSpec stored_rows(OrfSpec spec) {
  if (spec.coding == OrfCoding::kCSeries) spec.height += spec.height & 1;
  return spec;
}

// The even rows as one 12-bit stream, padded to the next multiple of 2048 bytes after
// 3 x height x width / 4, then the odd rows as another.
inline std::vector<uint8_t> cseries_fields(const OrfSpec& spec, const std::vector<uint16_t>& v) {
  BitWriter fields[2];
  for (int32_t r = 0; r < spec.height; ++r) {
    for (int32_t c = 0; c < spec.width; ++c) fields[r & 1].put(v[size_t(r * spec.width + c)], 12);
  }
  std::vector<uint8_t> stream = fields[0].take();
  const size_t first = size_t(3 * spec.height * spec.width / 4);
  stream.resize((first + 2047) / 2048 * 2048, 0);
  const std::vector<uint8_t> second = fields[1].take();
  stream.insert(stream.end(), second.begin(), second.end());
  return stream;
}

inline std::vector<uint8_t> unpacked_words(const std::vector<uint16_t>& v, ByteOrder order) {
  std::vector<uint8_t> bytes;
  for (uint16_t s : v) {
    bytes.push_back(uint8_t(order == ByteOrder::little ? s : s >> 8));
    bytes.push_back(uint8_t(order == ByteOrder::little ? s >> 8 : s));
  }
  return bytes;
}

// Each pair with the first sample in the low 12 bits; a pad byte ends every 16 bytes.
inline std::vector<uint8_t> e300_rows(const std::vector<uint16_t>& v) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < v.size(); i += 2) {
    const uint32_t group = uint32_t{v[i + 1]} << 12 | v[i];
    bytes.insert(bytes.end(), {uint8_t(group), uint8_t(group >> 8), uint8_t(group >> 16)});
    if (bytes.size() % 16 == 15) bytes.push_back(0);
  }
  return bytes;
}

// Each row's pairs as the E-300's groups, so a pad byte follows every tenth sample of a row.
inline std::vector<uint8_t> high_res_rows(const OrfSpec& spec, const std::vector<uint16_t>& v) {
  std::vector<uint8_t> bytes;
  for (int32_t r = 0; r < spec.height; ++r) {
    const auto row = v.begin() + int64_t(r) * spec.width;
    const std::vector<uint8_t> groups = e300_rows(std::vector<uint16_t>(row, row + spec.width));
    bytes.insert(bytes.end(), groups.begin(), groups.end());
  }
  return bytes;
}

inline std::vector<uint8_t> raw_strip(const OrfSpec& spec) {
  const std::vector<uint16_t> v = orf_samples(stored_rows(spec));
  switch (spec.coding) {
    case OrfCoding::kPacked12:
      return nikon_fixtures::dword_packed(v, 12, ByteOrder::little);
    case OrfCoding::kCSeries:
      return cseries_fields(stored_rows(spec), v);
    case OrfCoding::kUnpacked16:
      return unpacked_words(v, spec.order);
    case OrfCoding::kE300:
      return e300_rows(v);
    case OrfCoding::kHighRes12:
      return high_res_rows(spec, v);
    case OrfCoding::kCompressed:
      break;
  }
  return compressed_stream(spec, v);
}

inline std::vector<uint8_t> write_orf(const OrfSpec& spec) {
  TiffBuilder tiff(spec.order);
  tiff.claim_magic(0x4F52);  // "RO"
  TiffIfd& ifd0 = tiff.add_ifd();
  ifd0.set(TiffTag::kImageWidth, TiffType::u32, {spec.width});
  ifd0.set(TiffTag::kImageLength, TiffType::u32, {spec.height});
  const bool sixteen =
      spec.coding == OrfCoding::kCompressed || spec.coding == OrfCoding::kUnpacked16;
  ifd0.set(TiffTag::kBitsPerSample, TiffType::u16, {sixteen ? 16 : 12});
  ifd0.set(TiffTag::kCompression, TiffType::u16, {1});
  // Packed strips are marked as mosaic data: marked RGB, LibRaw takes the XZ-2's bits as one
  // plain stream rather than over 32-bit words, and the high-resolution rows as two fields.
  const bool packed = spec.coding == OrfCoding::kPacked12 || spec.coding == OrfCoding::kHighRes12;
  ifd0.set(TiffTag::kPhotometricInterpretation, TiffType::u16, {packed ? 32803 : 2});
  ifd0.set(TiffTag::kSamplesPerPixel, TiffType::u16, {1});
  ifd0.set_ascii(TiffTag::kMake, spec.make);
  ifd0.set_ascii(TiffTag::kModel, spec.model);
  ifd0.set_strips({raw_strip(spec)});

  TiffIfd& exif = ifd0.exif_ifd();
  exif.set(TiffTag::kPhotographicSensitivity, TiffType::u16, {spec.iso});
  const bool little = spec.order == ByteOrder::little;
  exif.set_bytes(
      TiffTag::kExifCfaPattern, TiffType::undefined,
      std::vector<uint8_t>{uint8_t(little ? 2 : 0), uint8_t(little ? 0 : 2),
                           uint8_t(little ? 2 : 0), uint8_t(little ? 0 : 2), 0, 1, 1, 2});
  MakerNoteLayout layout;
  layout.prefix = {'O',
                   'L',
                   'Y',
                   'M',
                   'P',
                   'U',
                   'S',
                   0,
                   uint8_t(little ? 'I' : 'M'),
                   uint8_t(little ? 'I' : 'M'),
                   3,
                   0};
  layout.order = spec.order;
  layout.offsets_from = 0;
  TiffIfd& note = exif.set_maker_note_ifd(layout);
  TiffIfd& equipment = note.add_child(0x2010, TiffType::ifd);
  equipment.set_ascii(0x0101, spec.serial);
  equipment.set_bytes(0x0201, TiffType::u8,
                      std::vector<uint8_t>(spec.lens_type.begin(), spec.lens_type.end()));
  equipment.set(0x0207, TiffType::u16, {12});
  equipment.set(0x0208, TiffType::u16, {50});
  TiffIfd& processing = note.add_child(0x2040, TiffType::ifd);
  processing.set(0x0100, TiffType::u16, {spec.wb[0], spec.wb[1]});
  const auto& b = spec.black_levels;
  processing.set(0x0600, TiffType::u16, {b[0], b[1], b[2], b[3]});
  processing.set(0x0611, TiffType::u16, {spec.bit_depth});
  if (spec.frame[2] != 0) {
    processing.set(0x0612, TiffType::u16, {spec.frame[0], 0});
    processing.set(0x0613, TiffType::u16, {spec.frame[1], 0});
    processing.set(0x0614, TiffType::u32, {spec.frame[2]});
    processing.set(0x0615, TiffType::u32, {spec.frame[3]});
  }
  if (!spec.shading.empty()) {
    processing.set(0x0801, TiffType::u16,
                   std::vector<int64_t>(spec.shading.begin(), spec.shading.end()));
  }
  // Cameras write more after the raw data; LibRaw's reader looks ahead into it.
  std::vector<uint8_t> bytes = tiff.bytes();
  bytes.resize(bytes.size() + kTrailerBytes, 0);
  return bytes;
}

// A Seiko Epson R-D1 ERF: IFD0 holds the names and the raw image, 12-bit samples most
// significant bit first with a pad byte after every ten of a row (compression 34713).
inline std::vector<uint8_t> write_erf(const OrfSpec& spec) {
  nikon_fixtures::NefSpec packing;
  packing.coding = nikon_fixtures::NefCoding::kPacked12Pad;
  packing.width = spec.width;
  TiffBuilder tiff(spec.order);
  TiffIfd& ifd0 = tiff.add_ifd();
  ifd0.set(TiffTag::kNewSubfileType, TiffType::u32, {0});
  ifd0.set(TiffTag::kImageWidth, TiffType::u32, {spec.width});
  ifd0.set(TiffTag::kImageLength, TiffType::u32, {spec.height});
  ifd0.set(TiffTag::kBitsPerSample, TiffType::u16, {12});
  ifd0.set(TiffTag::kCompression, TiffType::u16, {34713});
  ifd0.set(TiffTag::kPhotometricInterpretation, TiffType::u16, {32803});
  ifd0.set(TiffTag::kSamplesPerPixel, TiffType::u16, {1});
  ifd0.set_ascii(TiffTag::kMake, "SEIKO EPSON CORP.");
  ifd0.set_ascii(TiffTag::kModel, "R-D1");
  ifd0.set_strips({nikon_fixtures::packed_12bit(packing, orf_samples(spec))});
  std::vector<uint8_t> bytes = tiff.bytes();
  bytes.resize(bytes.size() + kTrailerBytes, 0);
  return bytes;
}

}  // namespace olympus_fixtures
