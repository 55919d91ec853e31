#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

// Kit-made files of older cameras: Rollei text-header raws (a "key=value" header, an RGB565
// thumbnail, then 10-byte groups of 10-bit samples), Sinar IA files (an entry table with META,
// THUMB and RAW0 blocks), Nucore bitmaps, and headerless raws known only by their size.
namespace older_fixtures {

// Positions 0 .. N-1 (N a multiple of 8) as Rollei groups: five direct samples a group fill the
// first five eighths, the spare six bits of each group's even bytes carry three more samples of
// the rest.
inline std::vector<uint8_t> rollei_groups(const std::vector<uint16_t>& positions) {
  const size_t groups = positions.size() / 8, first_derived = positions.size() * 5 / 8;
  std::vector<uint8_t> out;
  for (size_t g = 0; g < groups; ++g) {
    uint32_t derived = 0;  // 30 bits, split into five 6-bit fields
    for (size_t k = 0; k < 3; ++k) derived = derived << 10 | positions[first_derived + 3 * g + k];
    for (size_t j = 0; j < 5; ++j) {
      const uint16_t direct = positions[5 * g + j];
      out.push_back(uint8_t((derived >> (6 * (4 - j)) & 63) << 2 | direct >> 8));
      out.push_back(uint8_t(direct));
    }
  }
  return out;
}

inline std::vector<uint16_t> kit_samples(size_t count, uint32_t bits, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint16_t> samples(count);
  // Never 0: some loaders mend zero samples.
  for (uint16_t& s : samples) s = static_cast<uint16_t>(1 + rng() % ((1u << bits) - 1));
  return samples;
}

struct RolleiSpec {
  int width = 64;
  int height = 48;
  int thumb_width = 8;
  int thumb_height = 6;
  std::vector<std::string> extra_lines;
};

constexpr size_t kRolleiHeaderBytes = 512;

// The header padded to kRolleiHeaderBytes, the thumbnail, then `samples` (width x height,
// row by row) as groups.
inline std::vector<uint8_t> write_rollei(const RolleiSpec& spec,
                                         const std::vector<uint16_t>& samples) {
  std::string header = "DSC-Image\nHDR=" + std::to_string(kRolleiHeaderBytes) +
                       "\nX  =" + std::to_string(spec.width) +
                       "\nY  =" + std::to_string(spec.height) +
                       "\nTX =" + std::to_string(spec.thumb_width) +
                       "\nTY =" + std::to_string(spec.thumb_height) + "\n";
  for (const std::string& line : spec.extra_lines) header += line + "\n";
  header += "EOHD\n";
  std::vector<uint8_t> file(header.begin(), header.end());
  file.resize(kRolleiHeaderBytes, 0);
  file.resize(file.size() + size_t(spec.thumb_width * spec.thumb_height * 2), 0x3C);
  const std::vector<uint8_t> data = rollei_groups(samples);
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

struct SinarIaSpec {
  uint16_t width = 40;
  uint16_t height = 30;
  int bytes_per_sample = 2;
  std::string path = "C:/Sinar/Black0001";
  std::string camera = "Sinar Sinarback";  // make and model, the META block's first field
};

inline void put_le(std::vector<uint8_t>& out, size_t at, uint64_t value, int bytes) {
  if (out.size() < at + size_t(bytes)) out.resize(at + size_t(bytes));
  for (int b = 0; b < bytes; ++b) out[at + size_t(b)] = uint8_t(value >> (8 * b));
}

// "PWAD", the entry table at 16, the META block, a thumbnail and the raw block of `data`.
inline std::vector<uint8_t> write_sinar_ia(const SinarIaSpec& spec,
                                           const std::vector<uint8_t>& data) {
  constexpr size_t kTable = 16, kMeta = 64, kThumb = 512, kRaw = 600;
  std::vector<uint8_t> file(kRaw, 0);
  std::memcpy(file.data(), "PWAD", 4);
  put_le(file, 4, 3, 4);
  put_le(file, 8, kTable, 4);
  const auto entry = [&](size_t e, size_t offset, size_t length, const char* name) {
    put_le(file, kTable + 16 * e, offset, 4);
    put_le(file, kTable + 16 * e + 4, length, 4);
    std::memcpy(file.data() + kTable + 16 * e + 8, name, std::strlen(name) + 1);
  };
  entry(0, kMeta, 400, "META");
  entry(1, kThumb, 12, "THUMB");
  entry(2, kRaw, data.size(), "RAW0");
  std::memcpy(file.data() + kMeta + 20, spec.camera.data(),
              std::min<size_t>(spec.camera.size(), 63));
  size_t at = kMeta + 20 + 64;
  put_le(file, at, spec.width, 2);
  put_le(file, at + 2, spec.height, 2);
  put_le(file, at + 8, 2, 2);  // thumbnail 2 x 2
  put_le(file, at + 10, 2, 2);
  put_le(file, at + 22, 1, 2);  // ISO index
  std::memcpy(file.data() + at + 24, spec.path.data(), spec.path.size());
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

// A Nucore file: a 16-bit BMP's headers ("BM" with the BMQ signature, or "BR" for the plain
// kind) giving the data's offset, the width and the height, then `rows` of little-endian 16-bit
// samples from that offset.
struct NucoreSpec {
  bool bmq = true;
  uint32_t header_width = 2597;  // the BMQ kind states one column fewer than its rows hold
  uint32_t height = 1950;
  uint32_t data_offset = 4096;
};

inline std::vector<uint8_t> write_nucore(const NucoreSpec& spec,
                                         const std::vector<uint16_t>& rows) {
  constexpr size_t kBitmapPlanes = 26, kBitmapBits = 28, kBmqSignature = 38;
  std::vector<uint8_t> file(spec.data_offset, 0);
  std::memcpy(file.data(), spec.bmq ? "BM" : "BR", 2);
  put_le(file, 10, spec.data_offset, 4);
  put_le(file, 18, spec.header_width, 4);
  put_le(file, 22, spec.height, 4);
  put_le(file, kBitmapPlanes, 1, 2);
  put_le(file, kBitmapBits, 16, 2);
  if (spec.bmq) {
    size_t at = kBmqSignature;
    for (uint32_t word : {2834u, 2834u, 0u, 4096u}) {
      put_le(file, at, word, 4);
      at += 4;
    }
  }
  for (uint16_t sample : rows) file.insert(file.end(), {uint8_t(sample), uint8_t(sample >> 8)});
  return file;
}

// The Nikon E950's headerless file: 1616 x 1203 samples of 10 bits, four in five bytes, rows
// 2048 bytes apart, the even rows first and the odd ones from the next multiple of 4096.
constexpr int kE950Width = 1616, kE950Height = 1203;
constexpr size_t kE950FileSize = 2465792;

inline std::vector<uint8_t> write_e950(const std::vector<uint16_t>& samples) {
  constexpr size_t kPitch = 2048;
  std::vector<uint8_t> file(kE950FileSize, 0);
  const size_t second_field = (kE950Height + 1) / 2 * kPitch;
  for (int row = 0; row < kE950Height; ++row) {
    const size_t at =
        row % 2 == 0 ? size_t(row / 2) * kPitch : second_field + size_t(row / 2) * kPitch;
    for (int c = 0; c < kE950Width; c += 4) {
      uint64_t bits = 0;
      for (int k = 0; k < 4; ++k) bits = bits << 10 | samples[size_t(row * kE950Width + c + k)];
      for (int b = 0; b < 5; ++b) file[at + size_t(c / 4 * 5 + b)] = uint8_t(bits >> (8 * (4 - b)));
    }
  }
  return file;
}

// Four 10-bit samples in five bytes, most significant bits first.
inline void put_10bit_group(std::vector<uint8_t>& out, const uint16_t* s) {
  uint64_t bits = 0;
  for (int k = 0; k < 4; ++k) bits = bits << 10 | s[k];
  for (int b = 4; b >= 0; --b) out.push_back(uint8_t(bits >> (8 * b)));
}

// The Casio QV-5700's rows: 2576 samples of 10 bits in 3232-byte rows.
constexpr int kQv5700Width = 2576, kQv5700Height = 1924;
constexpr size_t kQv5700RowBytes = 3232;

inline std::vector<uint8_t> qv5700_file(const std::vector<uint16_t>& samples, int rows) {
  std::vector<uint8_t> data;
  for (int r = 0; r < rows; ++r) {
    const size_t row_start = data.size();
    for (int g = 0; g < kQv5700Width / 4; ++g) {
      put_10bit_group(data, &samples[size_t(r) * kQv5700Width + 4 * size_t(g)]);
    }
    data.resize(row_start + kQv5700RowBytes, 0x77);
  }
  return data;
}

// Eight 12-bit samples in the byte order of the E2100's groups.
inline void put_e2100_group(std::vector<uint8_t>& out, const uint16_t* s) {
  uint8_t d[12];
  d[3] = uint8_t(s[0] >> 4);
  d[2] = uint8_t((s[0] & 15) << 4 | s[1] >> 8);
  d[1] = uint8_t(s[1]);
  d[0] = uint8_t(s[2] >> 4);
  d[7] = uint8_t((s[2] & 15) << 4 | s[3] >> 8);
  d[6] = uint8_t(s[3]);
  d[5] = uint8_t(s[4] >> 4);
  d[4] = uint8_t((s[4] & 15) << 4 | s[5] >> 8);
  d[11] = uint8_t(s[5]);
  d[10] = uint8_t(s[6] >> 4);
  d[9] = uint8_t((s[6] & 15) << 4 | s[7] >> 8);
  d[8] = uint8_t(s[7]);
  out.insert(out.end(), d, d + 12);
}

// A headerless file of E2100-style rows (`width` a multiple of 8): the even rows from the
// start, the odd ones from the middle of a file of `file_size` bytes.
inline std::vector<uint8_t> write_two_field_12bit(const std::vector<uint16_t>& samples, int width,
                                                  int height, size_t file_size) {
  std::vector<uint8_t> even, odd;
  for (int row = 0; row < height; ++row) {
    for (int g = 0; g < width / 8; ++g) {
      put_e2100_group(row % 2 ? odd : even, &samples[size_t(row) * size_t(width) + 8 * size_t(g)]);
    }
  }
  std::vector<uint8_t> file(file_size, 0);
  std::copy(even.begin(), even.end(), file.begin());
  std::copy(odd.begin(), odd.end(), file.begin() + int64_t(file_size / 2));
  return file;
}

// The Minolta RD175's headerless file: 1481 stored rows of 768 bytes from byte 513, each of
// the three sensors' rows holding every other site of a frame row. Each stored row here is one
// level, 1 + its index mod 200, so that the frame shows which stored row filled each site.
constexpr int kRd175Width = 1534, kRd175Height = 986;
constexpr size_t kRd175FileSize = 1138688, kRd175DataOffset = 513;
constexpr size_t kRd175StoredRows = 1481, kRd175RowBytes = 768;

inline uint8_t rd175_level(size_t stored_row) { return uint8_t(1 + stored_row % 200); }

inline std::vector<uint8_t> write_rd175() {
  std::vector<uint8_t> file(kRd175FileSize, 0);
  for (size_t i = 0; i < kRd175StoredRows; ++i) {
    std::fill_n(file.begin() + int64_t(kRd175DataOffset + i * kRd175RowBytes), kRd175RowBytes,
                rd175_level(i));
  }
  return file;
}

// The frame the stored rows fill, twice their levels: rows 0 to 1475 in boxes of 82, box b's
// row j the frame row 12 j + (b | 1) for the first 12 boxes and 12 j + 2 b - 24 after them;
// then rows 1476, 1478 and 1480 fill frame rows 984, 985 and 985 as boxes 0, 1 and 0. A row of
// an odd box among the first 12 fills the even sites of its frame row and the odd ones of the
// row paired with it (row ^ 1); the others fill the sites of their frame row's parity.
inline std::vector<uint16_t> rd175_frame() {
  std::vector<uint16_t> frame(size_t(kRd175Width) * kRd175Height, 0);
  const auto fill = [&](size_t stored_row, size_t row, size_t box) {
    const uint16_t value = uint16_t(2 * rd175_level(stored_row));
    for (size_t c = 0; c < size_t(kRd175Width); ++c) {
      if (box % 2 == 1 && box < 12) {
        frame[(row ^ (c & 1)) * size_t(kRd175Width) + c] = value;
      } else if (c % 2 == row % 2) {
        frame[row * size_t(kRd175Width) + c] = value;
      }
    }
  };
  constexpr size_t kBoxRows = 82, kFootRows = 1476, kThirdSensorRow = 984;
  for (size_t i = 0; i < kFootRows; ++i) {
    const size_t box = i / kBoxRows;
    fill(i, i % kBoxRows * 12 + (i < kThirdSensorRow ? (box | 1) : 2 * box - 24), box);
  }
  fill(1476, 984, 0);
  fill(1478, 985, 1);
  fill(1480, 985, 0);
  return frame;
}

}  // namespace older_fixtures
