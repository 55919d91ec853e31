#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/rawdecoder/nikon_nef_fixture.h"
#include "tests/support/bit_writer.h"
#include "tests/support/tiff_builder.h"

// Kit-made Pentax PEF files: IFD0 with the names and the raw strip (Pentax compression 65535,
// unpacked 16-bit words or packed 12-bit samples), the EXIF IFD with a Pentax maker note ("AOC",
// NUL, or for the later bodies "PENTAX ", NUL, then the note's byte-order mark before its
// directory): model number, image type, ISO code, black and white levels, as-shot and daylight
// balance, lens identifier and the Huffman code of the data. Multi-shot files add one IFD per
// further frame.
namespace pentax_fixtures {

using test_support::BitOrder;
using test_support::BitWriter;
using test_support::ByteOrder;
using test_support::MakerNoteLayout;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;

// Packed: 12-bit samples, most significant bit first, rows one after another (the
// uncompressed files of the K-7, K-x, K-r, K20D and their kin).
enum class PefCoding { kCompressed, kUnpacked16, kPacked12 };
enum class MultiShot { kNone, kHdr, kPixelShift };

struct PefSpec {
  ByteOrder order = ByteOrder::big;
  std::string model = "PENTAX K-5";
  uint32_t model_number = 78370;
  PefCoding coding = PefCoding::kCompressed;
  MultiShot multi_shot = MultiShot::kNone;
  int32_t width = 24;
  int32_t height = 6;
  uint16_t bits = 14;
  uint16_t iso_code = 21;  // ISO 3200
  std::array<uint16_t, 4> black_levels{64, 66, 62, 64};
  uint32_t white = 15000;
  std::array<uint16_t, 4> wb_levels{9000, 4096, 4096, 6000};  // red, green, green, blue
  std::array<uint32_t, 3> hdr_times{250, 1000, 4000};
  std::vector<std::vector<uint16_t>> frames;  // each frame's samples; pef_values' own when empty
  std::array<uint8_t, 2> lens_id{3, 0xFF};
  // Codes of the difference lengths 0 to 14, by length: six of 3 bits, then one of each length
  // from 4 to 12.
  std::vector<uint8_t> code_table = {0, 0, 6, 1, 1, 1, 1, 1, 1, 1, 1,  1,  0,  0,  0, 0,
                                     0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
};

// A set of `kind` from the K-3, the kit's multi-shot body.
inline PefSpec k3_set(MultiShot kind, int32_t width, int32_t height) {
  PefSpec spec;
  spec.model = "PENTAX K-3";
  spec.multi_shot = kind;
  spec.width = width;
  spec.height = height;
  return spec;
}

inline int frame_count(const PefSpec& spec) {
  return spec.multi_shot == MultiShot::kHdr ? 3 : spec.multi_shot == MultiShot::kPixelShift ? 4 : 1;
}

// The scene of a pixel-shift set: a full red, green, blue picture.
inline uint16_t scene_sample(int32_t y, int32_t x, int channel) {
  return static_cast<uint16_t>((1000 + 300 * channel + 17 * y + 5 * x + (x * y) % 7) % 16384);
}

// The CFA colour of the pixel-shift bodies (0x94949494): red, green / green, blue.
inline int scene_channel(int32_t r, int32_t c) {
  static constexpr int kPattern[2][2] = {{0, 1}, {1, 2}};
  return kPattern[r & 1][c & 1];
}

// Frame `frame` of a pixel-shift set sees pixel (r + row shift, c + column shift) through the
// filter at (r, c); samples that see no pixel of the scene are 0.
inline std::vector<uint16_t> shifted_frame(const PefSpec& spec, int frame) {
  static constexpr int32_t kShifts[4][2] = {{0, 0}, {-1, 0}, {-1, -1}, {0, -1}};
  std::vector<uint16_t> v(size_t(spec.width) * size_t(spec.height));
  for (int32_t r = 0; r < spec.height; ++r) {
    for (int32_t c = 0; c < spec.width; ++c) {
      const int32_t y = r + kShifts[frame][0], x = c + kShifts[frame][1];
      v[size_t(r) * size_t(spec.width) + size_t(c)] =
          y < 0 || x < 0 ? 0 : scene_sample(y, x, scene_channel(r, c));
    }
  }
  return v;
}

// The samples of frame `frame`: below 2^bits, varied enough to use long and short codes.
inline std::vector<uint16_t> pef_values(const PefSpec& spec, int frame = 0) {
  if (!spec.frames.empty()) return spec.frames[size_t(frame)];
  if (spec.multi_shot == MultiShot::kPixelShift) return shifted_frame(spec, frame);
  std::vector<uint16_t> v(size_t(spec.width) * size_t(spec.height));
  const uint32_t top = 1u << spec.bits;
  for (int32_t r = 0; r < spec.height; ++r) {
    for (int32_t c = 0; c < spec.width; ++c) {
      const uint32_t wild =
          (uint32_t(r) * 977 + uint32_t(c) * 131 + 17 + uint32_t(frame) * 61) % top;
      const uint32_t smooth = 800 + uint32_t(r) * 5 + uint32_t(c) * 3 + uint32_t(frame);
      v[size_t(r) * size_t(spec.width) + size_t(c)] =
          static_cast<uint16_t>((r + c) % 3 == 0 ? wild : smooth % top);
    }
  }
  return v;
}

// Differences coded with `codes` (by bit length, as put_difference takes them): the first two
// columns predicted from the row two above (zero at first), the others from the previous
// sample of the same colour. Pentax and Samsung (version 2) data share this shape.
inline std::vector<uint8_t> difference_stream(
    int32_t width, int32_t height, const std::vector<uint16_t>& v,
    const std::array<std::pair<uint32_t, int>, 256>& codes) {
  uint16_t vertical[2][2] = {};
  uint16_t horizontal[2] = {};
  BitWriter out(BitOrder::msb_first);
  for (int32_t r = 0; r < height; ++r) {
    for (int32_t c = 0; c < width; ++c) {
      const uint16_t value = v[size_t(r) * size_t(width) + size_t(c)];
      uint16_t& pred = c < 2 ? vertical[r & 1][c] : horizontal[c & 1];
      nikon_fixtures::put_difference(out, codes, int32_t(value) - int32_t(pred));
      pred = value;
      if (c < 2) horizontal[c] = value;
    }
  }
  return out.take();
}

// The Pentax stream: per sample the code of the difference's bit length, then its bits.
inline std::vector<uint8_t> pentax_stream(const PefSpec& spec, const std::vector<uint16_t>& v) {
  return difference_stream(spec.width, spec.height, v,
                           nikon_fixtures::canonical_codes(spec.code_table));
}

// Tag 0x0220's data: 14 bytes, the codes left-aligned in 12 bits (in the file's byte order),
// then their lengths.
inline std::vector<uint8_t> huffman_block(const PefSpec& spec) {
  const auto codes = nikon_fixtures::canonical_codes(spec.code_table);
  std::vector<uint8_t> block(14 + 15 * 3, 0);
  nikon_fixtures::put_u16(block, 0, 3, spec.order);  // (3 + 12) & 15: fifteen codes
  for (size_t i = 0; i < 15; ++i) {
    const auto [code, length] = codes[i];
    nikon_fixtures::put_u16(block, 14 + 2 * i, uint16_t(code << (12 - length)), spec.order);
    block[14 + 30 + i] = uint8_t(length);
  }
  return block;
}

inline std::vector<uint8_t> frame_strip(const PefSpec& spec, int frame) {
  const std::vector<uint16_t> v = pef_values(spec, frame);
  if (spec.coding == PefCoding::kCompressed) return pentax_stream(spec, v);
  if (spec.coding == PefCoding::kPacked12) {
    BitWriter out(BitOrder::msb_first);
    for (uint16_t sample : v) out.put(sample, 12);
    return out.take();
  }
  std::vector<uint8_t> bytes(v.size() * 2);
  for (size_t i = 0; i < v.size(); ++i) nikon_fixtures::put_u16(bytes, 2 * i, v[i], spec.order);
  return bytes;
}

inline void set_raw_tags(TiffIfd& ifd, const PefSpec& spec, int frame) {
  ifd.set(TiffTag::kNewSubfileType, TiffType::u32, {0});
  ifd.set(TiffTag::kImageWidth, TiffType::u32, {spec.width});
  ifd.set(TiffTag::kImageLength, TiffType::u32, {spec.height});
  ifd.set(TiffTag::kBitsPerSample, TiffType::u16, {spec.bits});
  ifd.set(TiffTag::kCompression, TiffType::u16,
          {spec.coding == PefCoding::kCompressed ? 65535 : 1});
  ifd.set(TiffTag::kPhotometricInterpretation, TiffType::u16, {32803});
  ifd.set(TiffTag::kSamplesPerPixel, TiffType::u16, {1});
  ifd.set_strips({frame_strip(spec, frame)});
}

// The models whose value offsets count from the note's start.
inline bool note_relative(const std::string& model) {
  for (const char* prefix : {"PENTAX K-1", "PENTAX K-3", "PENTAX 645Z", "PENTAX K-S", "PENTAX K-70",
                             "PENTAX KP", "PENTAX KF"}) {
    if (model.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

inline uint16_t image_type(const PefSpec& spec) {
  return spec.multi_shot == MultiShot::kHdr ? 6 : spec.multi_shot == MultiShot::kPixelShift ? 7 : 0;
}

inline std::vector<uint8_t> level_bytes(const PefSpec& spec, const std::array<uint16_t, 4>& l) {
  std::vector<uint8_t> bytes(8);
  for (size_t i = 0; i < 4; ++i) nikon_fixtures::put_u16(bytes, 2 * i, l[i], spec.order);
  return bytes;
}

inline void fill_maker_note(TiffIfd& note, const PefSpec& spec) {
  // Tags the reader passes over, as a camera writes many: a directory of a dozen entries or
  // fewer could be mistaken for the header before it.
  note.set_bytes(0x0000, TiffType::u8, std::vector<uint8_t>{4, 0, 0, 0});
  for (uint16_t tag : {0x0001, 0x0002, 0x0003, 0x0004}) note.set(tag, TiffType::u16, {0});
  note.set(0x0005, TiffType::u32, {spec.model_number});
  note.set(0x0008, TiffType::u16, {image_type(spec)});
  if (spec.multi_shot == MultiShot::kHdr) {
    // One entry per frame, all with the same tag, in the camera's order.
    for (uint32_t time : spec.hdr_times) note.add_raw(0x0012, 4, 1, time);
    note.keep_entry_order();
  }
  note.set(0x0014, TiffType::u16, {spec.iso_code});
  note.set_bytes(0x003F, TiffType::u8, std::vector<uint8_t>(spec.lens_id.begin(), spec.lens_id.end()));
  note.set(0x007E, TiffType::u32, {spec.white});
  note.set(
      0x0200, TiffType::u16,
      {spec.black_levels[0], spec.black_levels[1], spec.black_levels[2], spec.black_levels[3]});
  note.set(0x0201, TiffType::u16,
           {spec.wb_levels[0], spec.wb_levels[1], spec.wb_levels[2], spec.wb_levels[3]});
  note.set(0x020D, TiffType::u16, {8192, 8192, 8192, 8192});
  note.set_bytes(0x0220, TiffType::undefined, huffman_block(spec));
}

inline std::vector<uint8_t> write_pef(const PefSpec& spec) {
  TiffBuilder tiff(spec.order);
  TiffIfd& ifd0 = tiff.add_ifd();
  ifd0.set_ascii(TiffTag::kMake, "PENTAX");
  ifd0.set_ascii(TiffTag::kModel, spec.model);
  set_raw_tags(ifd0, spec, 0);
  TiffIfd& exif = ifd0.exif_ifd();
  exif.set_rationals(TiffTag::kExposureTime, {{1, 125}});
  exif.set_rationals(TiffTag::kFNumber, {{56, 10}});
  MakerNoteLayout layout;
  const bool little = spec.order == ByteOrder::little;
  const uint8_t mark = uint8_t(little ? 'I' : 'M');
  layout.prefix = {'A', 'O', 'C', 0, mark, mark};
  layout.order = spec.order;
  if (note_relative(spec.model)) {
    // The later bodies open their note with "PENTAX " and count its offsets from its start.
    layout.prefix = {'P', 'E', 'N', 'T', 'A', 'X', ' ', 0, mark, mark};
    layout.offsets_from = 0;
  }
  fill_maker_note(exif.set_maker_note_ifd(layout), spec);
  TiffIfd* last = &ifd0;
  for (int frame = 1; frame < frame_count(spec); ++frame) {
    last = &last->add_next();
    set_raw_tags(*last, spec, frame);
  }
  return tiff.bytes();
}

}  // namespace pentax_fixtures
