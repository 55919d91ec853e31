#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/rawdecoder/olympus_orf_fixture.h"
#include "tests/support/tiff_builder.h"

// Kit-made Fuji RAF files: the fixed header (version "0201" with its compression code), an
// embedded "JPEG" whose EXIF block names the camera and holds a Fuji maker note, the header
// directory (sizes, sensor layout, the X-Trans pattern, the as-shot balance) and the raw section:
// a TIFF structure whose tag 0xF000 points to Fuji's raw IFD (size, bits, black levels, gains,
// where the samples are).
namespace fuji_fixtures {

using test_support::ByteOrder;
using test_support::MakerNoteLayout;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;

enum class RafCoding {
  kUnpacked16,     // 16-bit samples in the file's order
  kPacked12,       // 12-bit samples in little-endian 3-byte groups, each column pair swapped
  kRotated,        // SuperCCD: 16-bit rows the loader places along diagonals
  kCompressed,     // compression code 2 and data shorter than a 16-bit frame (not a real coding)
  kExr12,          // EXR: two frames of packed 12-bit samples, the second 2048 bytes on
  kExr16,          // EXR: two 16-bit frames one after the other
  kPackedDword,    // 12-bit samples, most significant bit first, over little-endian 32-bit words
  kPackedDword14,  // the same with 14-bit samples
};

// The usual X-Trans pattern, 0 red, 1 green, 2 blue.
inline constexpr std::array<std::array<int8_t, 6>, 6> kXTrans = {{{1, 1, 0, 1, 1, 2},
                                                                  {1, 1, 2, 1, 1, 0},
                                                                  {2, 0, 1, 0, 2, 1},
                                                                  {1, 1, 2, 1, 1, 0},
                                                                  {1, 1, 0, 1, 1, 2},
                                                                  {0, 2, 1, 2, 0, 1}}};

struct RafSpec {
  ByteOrder order = ByteOrder::little;  // the EXIF block, the raw section and 16-bit samples
  std::string model = "X-T1";
  RafCoding coding = RafCoding::kUnpacked16;
  int32_t raw_width = 12;  // samples of a stored row
  int32_t raw_height = 6;  // stored rows (of one frame)
  bool xtrans = true;
  uint8_t fuji_layout = 0;   // SuperCCD rows: 0 full, 1 half
  uint32_t bits = 14;        // the raw IFD's bits per sample
  uint32_t compression = 0;  // the header's code (version "0201")
  uint32_t iso = 200;
  std::array<uint32_t, 4> blacks{1024, 1024, 1024, 1024};
  std::array<int32_t, 3> as_shot{302, 575, 431};  // green, red, blue
  uint16_t development_dr = 100;
  uint16_t exr_mode = 0;          // the maker note's EXR mode (0: none)
  bool second_frame = false;      // the header's second-frame mark
  size_t pad_to = 0;              // zero bytes at the end up to this file size (second frames count
                                  // only in files of more than 18 MB)
  std::vector<uint16_t> samples;  // the samples to store, row by row; raf_values when empty
  std::array<uint16_t, 2> final_size{0, 0};  // the output size (height, width); 0: not given
};

// The samples written (of every frame, one after the other), below 2^bits (4096 for 12-bit).
inline std::vector<uint16_t> raf_values(const RafSpec& spec, int frames = 1) {
  if (!spec.samples.empty()) return spec.samples;
  const bool twelve = spec.coding == RafCoding::kPacked12 || spec.coding == RafCoding::kExr12 ||
                      spec.coding == RafCoding::kPackedDword;
  const uint32_t top = twelve ? 4096u : (1u << std::min<uint32_t>(spec.bits, 16));
  std::vector<uint16_t> v(size_t(spec.raw_width) * size_t(spec.raw_height) * size_t(frames));
  for (size_t i = 0; i < v.size(); ++i) v[i] = uint16_t((i * 977 + 613) % (top - 1) + 1);
  return v;
}

inline void put_u16(std::vector<uint8_t>& b, uint16_t v, ByteOrder o) {
  b.push_back(uint8_t(o == ByteOrder::little ? v : v >> 8));
  b.push_back(uint8_t(o == ByteOrder::little ? v >> 8 : v));
}
inline void put_u32(std::vector<uint8_t>& b, uint32_t v, ByteOrder o) {
  put_u16(b, uint16_t(o == ByteOrder::little ? v : v >> 16), o);
  put_u16(b, uint16_t(o == ByteOrder::little ? v >> 16 : v), o);
}
inline void set_u32_be(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

inline std::vector<uint8_t> words_16bit(const std::vector<uint16_t>& v, ByteOrder order) {
  std::vector<uint8_t> bytes;
  for (uint16_t s : v) put_u16(bytes, s, order);
  return bytes;
}

// Two 12-bit samples per 3 little-endian bytes, the first in the low bits.
inline std::vector<uint8_t> packed_12bit(const std::vector<uint16_t>& v) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < v.size(); i += 2) {
    const uint32_t a = v[i], b = i + 1 < v.size() ? v[i + 1] : 0;
    const uint32_t group = b << 12 | a;
    bytes.insert(bytes.end(), {uint8_t(group), uint8_t(group >> 8), uint8_t(group >> 16)});
  }
  return bytes;
}

inline int frames_of(const RafSpec& spec) {
  return spec.coding == RafCoding::kExr12 || spec.coding == RafCoding::kExr16 ? 2 : 1;
}

// The raw data as stored.
inline std::vector<uint8_t> raw_data(const RafSpec& spec) {
  const std::vector<uint16_t> v = raf_values(spec, frames_of(spec));
  switch (spec.coding) {
    case RafCoding::kPacked12:
      return packed_12bit(v);
    case RafCoding::kPackedDword:
      return nikon_fixtures::dword_packed(v, 12, ByteOrder::little);
    case RafCoding::kPackedDword14:
      return nikon_fixtures::dword_packed(v, 14, ByteOrder::little);
    case RafCoding::kCompressed:
      return std::vector<uint8_t>(v.size(), 0x5A);
    case RafCoding::kExr12: {
      const size_t half = v.size() / 2;
      std::vector<uint8_t> first = packed_12bit({v.begin(), v.begin() + long(half)});
      const std::vector<uint8_t> second = packed_12bit({v.begin() + long(half), v.end()});
      // The second frame starts rows x (width + width / 2) + 2048 bytes after the first.
      first.resize(size_t(spec.raw_height) * size_t(spec.raw_width + spec.raw_width / 2) + 2048);
      first.insert(first.end(), second.begin(), second.end());
      return first;
    }
    default:
      return words_16bit(v, spec.order);
  }
}

// The stored samples of a SuperCCD frame of full rows (fuji_layout 0) showing a picture: the
// stored rows run down the picture and the samples of a row across it, as the sensor's rows
// do once the diamond the loader lays them out in is turned upright. Sample k of row r lands
// on the plane at (fuji_width - 1 + r - k / 2, r + (k + 1) / 2) with fuji_width half the row,
// whose filter (0x49494949 for an even fuji_width) picks the colour of picture(x, y), x and y
// running from 0 to 1 across and down.
template <typename Picture>
std::vector<uint16_t> superccd_samples(const RafSpec& spec, Picture picture) {
  constexpr uint32_t kFilters = 0x49494949;
  const int32_t fuji_width = spec.raw_width / 2;
  std::vector<uint16_t> v(size_t(spec.raw_width) * size_t(spec.raw_height));
  for (int32_t r = 0; r < spec.raw_height; ++r) {
    for (int32_t k = 0; k < spec.raw_width; ++k) {
      const int32_t row = fuji_width - 1 + r - (k >> 1);
      const int32_t column = r + ((k + 1) >> 1);
      const uint32_t colour = kFilters >> ((((row << 1) & 14) | (column & 1)) << 1) & 3;
      const std::array<uint16_t, 3> rgb =
          picture((k + 0.5) / spec.raw_width, (r + 0.5) / spec.raw_height);
      v[size_t(r) * size_t(spec.raw_width) + size_t(k)] = rgb[colour == 3 ? 1 : colour];
    }
  }
  return v;
}

// The size the header directory's tag 0x121 gives: the stored frame, or for half-row SuperCCD
// rows the frame as the camera reports it (half the rows, twice the samples).
inline std::pair<uint16_t, uint16_t> output_size(const RafSpec& spec) {
  if (spec.coding == RafCoding::kRotated && spec.fuji_layout != 0) {
    return {uint16_t(spec.raw_height / 2), uint16_t(spec.raw_width * 2)};
  }
  return {uint16_t(spec.raw_height), uint16_t(spec.raw_width)};
}

inline std::vector<uint8_t> header_directory(const RafSpec& spec) {
  std::vector<uint8_t> d;
  uint32_t count = 0;
  const auto entry = [&](uint16_t tag, const std::vector<uint8_t>& data) {
    put_u16(d, tag, ByteOrder::big);
    put_u16(d, uint16_t(data.size()), ByteOrder::big);
    d.insert(d.end(), data.begin(), data.end());
    ++count;
  };
  const auto words = [](std::initializer_list<uint16_t> values) {
    std::vector<uint8_t> b;
    for (uint16_t v : values) put_u16(b, v, ByteOrder::big);
    return b;
  };
  entry(0x100, words({uint16_t(spec.raw_height), uint16_t(spec.raw_width)}));
  const auto [height, width] = output_size(spec);
  entry(0x121, words({height, width}));
  if (spec.final_size[1] != 0) entry(0x113, words({spec.final_size[0], spec.final_size[1]}));
  const bool unpacked = spec.coding != RafCoding::kRotated;
  entry(0x130, {uint8_t(spec.fuji_layout << 7), uint8_t(unpacked ? 8 : 0)});
  if (spec.xtrans) {
    std::vector<uint8_t> pattern(36);
    for (size_t i = 0; i < 36; ++i) pattern[35 - i] = uint8_t(kXTrans[i / 6][i % 6]);
    entry(0x131, pattern);
  }
  entry(0x2FF0, words({400, 700, 400, 500}));  // replaced by the raw IFD's gains
  std::vector<uint8_t> out;
  put_u32(out, count, ByteOrder::big);
  out.insert(out.end(), d.begin(), d.end());
  return out;
}

inline std::vector<uint8_t> raw_section(const RafSpec& spec) {
  TiffBuilder tiff(spec.order);
  TiffIfd& ifd0 = tiff.add_ifd();
  TiffIfd& raw = ifd0.add_child(0xF000);
  raw.set(0xF001, TiffType::u32, {spec.raw_width});
  raw.set(0xF002, TiffType::u32, {spec.raw_height});
  raw.set(0xF003, TiffType::u32, {spec.bits});
  const std::vector<uint8_t> data = raw_data(spec);
  raw.set_offsets(0xF007, TiffType::u32, {raw.add_payload(data)});
  raw.set(0xF008, TiffType::u32, {int64_t(data.size())});
  raw.set(0xF00A, TiffType::u32, {spec.blacks[0], spec.blacks[1], spec.blacks[2], spec.blacks[3]});
  raw.set(0xF00E, TiffType::s32, {spec.as_shot[0], spec.as_shot[1], spec.as_shot[2]});
  return tiff.bytes();
}

// The EXIF block: IFD0 with the names, the EXIF IFD with the ISO and the maker note.
inline std::vector<uint8_t> exif_block(const RafSpec& spec) {
  TiffBuilder tiff(spec.order);
  TiffIfd& ifd0 = tiff.add_ifd();
  ifd0.set_ascii(TiffTag::kMake, "FUJIFILM");
  ifd0.set_ascii(TiffTag::kModel, spec.model);
  TiffIfd& exif = ifd0.exif_ifd();
  exif.set(TiffTag::kPhotographicSensitivity, TiffType::u16, {spec.iso});
  MakerNoteLayout layout;
  layout.prefix = {'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M', 12, 0, 0, 0};
  layout.order = ByteOrder::little;
  layout.offsets_from = 0;
  TiffIfd& note = exif.set_maker_note_ifd(layout);
  note.set(0x1002, TiffType::u16, {0x302});  // fluorescent
  note.set(0x1021, TiffType::u16, {1});      // manual focus
  if (spec.exr_mode != 0) note.set(0x1034, TiffType::u16, {spec.exr_mode});
  note.set(0x1403, TiffType::u16, {spec.development_dr});
  return tiff.bytes();
}

constexpr size_t kHeaderSize = 160;

inline void append_aligned(std::vector<uint8_t>& file, const std::vector<uint8_t>& piece) {
  file.resize((file.size() + 15) / 16 * 16);
  file.insert(file.end(), piece.begin(), piece.end());
}

inline std::vector<uint8_t> write_raf(const RafSpec& spec) {
  std::vector<uint8_t> file(kHeaderSize, 0);
  std::memcpy(file.data(), "FUJIFILMCCD-RAW 0201FF383501", 28);
  std::memcpy(file.data() + 28, spec.model.data(), std::min<size_t>(spec.model.size(), 32));
  std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  const std::vector<uint8_t> exif = exif_block(spec);
  jpeg.insert(jpeg.end(), exif.begin(), exif.end());
  jpeg[4] = uint8_t((exif.size() + 8) >> 8);
  jpeg[5] = uint8_t(exif.size() + 8);
  jpeg.insert(jpeg.end(), {0xFF, 0xD9});
  append_aligned(file, jpeg);
  set_u32_be(file, 84, uint32_t(kHeaderSize));
  set_u32_be(file, 88, uint32_t(jpeg.size()));
  const std::vector<uint8_t> directory = header_directory(spec);
  set_u32_be(file, 92, uint32_t((file.size() + 15) / 16 * 16));
  set_u32_be(file, 96, uint32_t(directory.size()));
  append_aligned(file, directory);
  const std::vector<uint8_t> section = raw_section(spec);
  set_u32_be(file, 100, uint32_t((file.size() + 15) / 16 * 16));
  set_u32_be(file, 104, uint32_t(section.size()));
  append_aligned(file, section);
  set_u32_be(file, 108, spec.compression);
  set_u32_be(file, 120, spec.second_frame ? 1 : 0);
  if (file.size() < spec.pad_to) file.resize(spec.pad_to, 0);
  return file;
}

}  // namespace fuji_fixtures
