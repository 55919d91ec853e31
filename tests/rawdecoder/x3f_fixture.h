#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/bit_writer.h"

// Kit-made Sigma X3F files: the file header, an RGB preview, the raw image section (the older
// cameras' three-code coding, or TRUE-engine planes at the header's size or smaller, as the
// medium-resolution bodies store them), the property section and a camera-metadata block,
// scrambled or Huffman-predicted, then the section directory and its offset in the last four
// bytes. Also real cameras' files stripped to their tables (write_stripped_x3f).
namespace x3f_fixtures {

using test_support::BitOrder;
using test_support::BitWriter;

enum class X3fCoding { kSd9, kSd14, kTrue, kQuattro };

using Bytes = std::vector<uint8_t>;

inline void put_u16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void put_u32(Bytes& b, uint32_t v) {
  put_u16(b, v & 0xFFFF);
  put_u16(b, v >> 16);
}
inline void put_f32(Bytes& b, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  put_u32(b, bits);
}
inline void put_text(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
inline void set_u32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The class code the kit writes (length, code left-aligned): complete, and only class 12 has
// an all-zero code, so a plane whose first sample is not of class 12 starts with a non-zero
// byte.
constexpr std::array<std::pair<uint8_t, uint8_t>, 13> kClassCode = {{
    {2, 0x80}, {3, 0x40}, {3, 0x60}, {3, 0xC0}, {4, 0xE0}, {5, 0xF0}, {6, 0xF8},
    {7, 0xFC}, {8, 0xFE}, {8, 0xFF}, {4, 0x20}, {4, 0x30}, {3, 0x00},
}};

inline Bytes class_table() {
  Bytes t;
  for (const auto& [length, code] : kClassCode) {
    t.push_back(length);
    t.push_back(code);
  }
  t.push_back(0);
  t.push_back(0);
  return t;
}

// A difference of -4095 to 4095: its class code, then its class's bits.
inline void put_difference(BitWriter& bits, int32_t d) {
  int n = 0;
  while ((1 << n) - 1 < std::abs(d)) ++n;
  bits.put(uint32_t(kClassCode[size_t(n)].second) >> (8 - kClassCode[size_t(n)].first),
           kClassCode[size_t(n)].first);
  if (n > 0) bits.put(uint32_t(d > 0 ? d : d + (1 << n) - 1), n);
}

// The signed step from `from` to `to` in 16-bit arithmetic.
inline int32_t step(uint16_t from, uint16_t to) { return int16_t(uint16_t(to - from)); }

// One TRUE-engine plane of `width` x `height` samples, coded against the seeds.
inline Bytes true_plane_code(const uint16_t* plane, int32_t width, int32_t height,
                             std::array<uint16_t, 3> seed) {
  BitWriter bits(BitOrder::msb_first);
  uint16_t row_start[2][2] = {{seed[0], seed[1]}, {seed[2], seed[1]}};
  for (int32_t r = 0; r < height; ++r) {
    uint16_t running[2] = {};
    for (int32_t c = 0; c < width; ++c) {
      const uint16_t v = plane[size_t(r) * size_t(width) + size_t(c)];
      uint16_t& predictor = c < 2 ? row_start[r & 1][c] : running[c & 1];
      put_difference(bits, step(predictor, v));
      predictor = v;
      if (c < 2) running[c] = v;
    }
  }
  return bits.take();
}

struct X3fSpec {
  X3fCoding coding = X3fCoding::kTrue;
  std::string model = "SIGMA dp2 Quattro";
  int32_t width = 26, height = 18;  // the stored raw image
  uint32_t iso = 100;
  int32_t rotation = 0;
  std::string white_balance = "Sunlight";
  uint32_t camf_coding = 2;  // 2 scrambled, 4 predicted, 0 none
  std::array<uint16_t, 3> seed = {20000, 21000, 19500};
  int32_t coded_rows = -1;  // fewer than height: the stream ends early
  // Keep and active areas {x0, y0, x1, y1} of the stored image.
  std::array<uint32_t, 4> keep = {0, 0, 0, 0};  // 0s: the whole stored image
  std::array<uint32_t, 4> active = {6, 2, 0, 0};  // x1, y1 0: 2 inside the keep area's
  std::array<uint16_t, 3> saturation = {60000, 60000, 60000};
  std::vector<Bytes> extra_entries;  // further camera-metadata entries
  bool raw_section = true;  // without it, a stub of the header, preview, properties and metadata
  uint16_t minor_version = 3;  // of format 2.x
};

inline int32_t header_width(const X3fSpec& s) {
  return s.coding == X3fCoding::kQuattro ? 2 * s.width : s.width;
}
inline int32_t header_height(const X3fSpec& s) {
  return s.coding == X3fCoding::kQuattro ? 2 * s.height : s.height;
}

// The older cameras' code: symbol 0 (no change) and 1 (the row's opening jump to 3700) take 2
// bits, symbols 2 to 65 (steps of +-11 to +-352) take 7; the other symbols have no code.
inline std::vector<int16_t> sd_differences() {
  std::vector<int16_t> d(1024, 0);
  d[1] = 3700;
  for (int j = 0; j < 64; ++j) d[size_t(2 + j)] = int16_t(j < 32 ? (j + 1) * 11 : -(j - 31) * 11);
  return d;
}
inline uint32_t sd_code(int symbol) {
  if (symbol < 2) return (2u << 27) | uint32_t(symbol);
  return (7u << 27) | 64u | uint32_t(symbol - 2);
}

inline int sd_symbol_for(uint32_t r, uint32_t c, int k) {
  const uint32_t pick = (r * 7 + c * 13 + uint32_t(k) * 5) % 66;
  return pick < 2 ? 0 : int(pick);
}

// Planes of the stored image: the older coding's are walks through its steps from 3700, the
// TRUE-engine ones a busy pattern of steps up to 3999 with runs of no change. Both stay within
// a ratio of 1.5 of themselves (no pixel looks hot) and below the highlight knee.
inline std::vector<uint16_t> x3f_planes(const X3fSpec& s) {
  const size_t n = size_t(s.width) * size_t(s.height);
  std::vector<uint16_t> v(3 * n);
  const bool older = s.coding == X3fCoding::kSd9 || s.coding == X3fCoding::kSd14;
  const std::vector<int16_t> d = sd_differences();
  for (int k = 0; k < 3; ++k) {
    for (int32_t r = 0; r < s.height; ++r) {
      int32_t walk = 0;
      for (int32_t c = 0; c < s.width; ++c) {
        uint16_t value;
        if (older) {
          int symbol = c == 0 ? 1 : sd_symbol_for(uint32_t(r), uint32_t(c), k);
          if (symbol >= 2 && (walk + d[size_t(symbol)] < 3000 || walk + d[size_t(symbol)] > 4400))
            symbol = symbol < 34 ? symbol + 32 : symbol - 32;
          walk += d[size_t(symbol)];
          value = uint16_t(walk);
        } else {
          value = uint16_t(19000 + (uint32_t(r) * 977 + uint32_t(c - c % 4) * 131 +
                                    uint32_t(k) * 55) % 4000);
        }
        v[size_t(k) * n + size_t(r) * size_t(s.width) + size_t(c)] = value;
      }
    }
  }
  return v;
}

// The older coding's tables: the differences, then the codes.
inline Bytes sd_tables() {
  Bytes b;
  for (int16_t v : sd_differences()) put_u16(b, uint16_t(v));
  for (int i = 0; i < 1024; ++i) put_u32(b, i < 66 ? sd_code(i) : 0);
  return b;
}

// The older coding of the planes after its tables: per pixel three codes, each row from a fresh
// 32-bit word; the SD9 adds an empty word after a row that ended on a word's last bit.
inline Bytes sd_block(const X3fSpec& s) {
  Bytes b = sd_tables();
  const std::vector<int16_t> d = sd_differences();
  const std::vector<uint16_t> planes = x3f_planes(s);
  const size_t n = size_t(s.width) * size_t(s.height);
  const int32_t rows = s.coded_rows >= 0 ? s.coded_rows : s.height;
  for (int32_t r = 0; r < rows; ++r) {
    BitWriter bits(BitOrder::msb_first);
    int32_t walk[3] = {};
    for (int32_t c = 0; c < s.width; ++c) {
      for (int k = 0; k < 3; ++k) {
        const int32_t want = planes[size_t(k) * n + size_t(r) * size_t(s.width) + size_t(c)];
        int symbol = 0;
        while (symbol < 66 && walk[k] + d[size_t(symbol)] != want) ++symbol;
        walk[k] = want;
        const uint32_t code = sd_code(symbol);
        bits.put(code & ((1u << (code >> 27)) - 1), int(code >> 27));
      }
    }
    const bool full_word = bits.bit_count() % 32 == 0;
    Bytes row = bits.take();
    row.resize((row.size() + 3) / 4 * 4, 0);
    // Words are big-endian: the bit writer's byte order already is.
    b.insert(b.end(), row.begin(), row.end());
    if (full_word && s.coding == X3fCoding::kSd9) b.insert(b.end(), 4, 0);
  }
  return b;
}

// The TRUE-engine block's seeds and class table, which the plane sizes follow.
inline Bytes true_seeds_and_table(const X3fSpec& s) {
  Bytes b;
  for (uint16_t seed : s.seed) put_u16(b, seed);
  put_u16(b, 0);
  const Bytes table = class_table();
  b.insert(b.end(), table.begin(), table.end());
  return b;
}

inline Bytes true_block(const X3fSpec& s) {
  Bytes b = true_seeds_and_table(s);
  const std::vector<uint16_t> planes = x3f_planes(s);
  const size_t n = size_t(s.width) * size_t(s.height);
  const int32_t rows = s.coded_rows >= 0 ? s.coded_rows : s.height;
  Bytes codes[3];
  for (int k = 0; k < 3; ++k) {
    codes[k] = true_plane_code(planes.data() + size_t(k) * n, s.width, rows, s.seed);
  }
  for (const Bytes& code : codes) put_u32(b, uint32_t(code.size()));
  // Planes are padded with zeros to 16 bytes, which the reader skips.
  for (const Bytes& code : codes) {
    b.insert(b.end(), code.begin(), code.end());
    b.resize((b.size() + 15) / 16 * 16, 0);
  }
  return b;
}

// One camera-metadata matrix entry: dimensions and the data bytes.
inline Bytes camf_matrix(const std::string& name, const std::vector<uint32_t>& dims,
                         const Bytes& data) {
  Bytes e;
  put_text(e, "CMbM");
  put_u32(e, 2);
  put_u32(e, 0);  // length, set below
  put_u32(e, 20);
  const uint32_t value = uint32_t((20 + name.size() + 1 + 3) / 4 * 4);
  put_u32(e, value);
  put_text(e, name);
  e.resize(value, 0);
  put_u32(e, 3);
  put_u32(e, uint32_t(dims.size()));
  const uint32_t data_offset = value + 12 + 12 * uint32_t(dims.size());
  put_u32(e, data_offset);
  for (uint32_t d : dims) {
    put_u32(e, d);
    put_u32(e, 0);
    put_u32(e, 0);
  }
  e.insert(e.end(), data.begin(), data.end());
  e.resize((e.size() + 3) / 4 * 4, 0);
  set_u32(e, 8, uint32_t(e.size()));
  return e;
}

inline Bytes floats(const std::vector<float>& values) {
  Bytes b;
  for (float v : values) put_f32(b, v);
  return b;
}
inline Bytes words(const std::vector<uint32_t>& values) {
  Bytes b;
  for (uint32_t v : values) put_u32(b, v);
  return b;
}
inline Bytes shorts(const std::vector<uint16_t>& values) {
  Bytes b;
  for (uint16_t v : values) put_u16(b, v);
  return b;
}

// A property-list entry of name and value texts.
inline Bytes camf_properties(const std::string& name,
                             const std::vector<std::pair<std::string, std::string>>& pairs) {
  Bytes e;
  put_text(e, "CMbP");
  put_u32(e, 2);
  put_u32(e, 0);
  put_u32(e, 20);
  const uint32_t value = uint32_t((20 + name.size() + 1 + 3) / 4 * 4);
  put_u32(e, value);
  put_text(e, name);
  e.resize(value, 0);
  put_u32(e, uint32_t(pairs.size()));
  put_u32(e, value);  // base: offsets count from the list
  Bytes texts;
  const uint32_t texts_at = 8 + 8 * uint32_t(pairs.size());
  for (const auto& [n, v] : pairs) {
    put_u32(e, texts_at + uint32_t(texts.size()));
    put_text(texts, n);
    texts.push_back(0);
    put_u32(e, texts_at + uint32_t(texts.size()));
    put_text(texts, v);
    texts.push_back(0);
  }
  e.insert(e.end(), texts.begin(), texts.end());
  e.resize((e.size() + 3) / 4 * 4, 0);
  set_u32(e, 8, uint32_t(e.size()));
  return e;
}

inline std::array<uint32_t, 4> keep_area(const X3fSpec& s) {
  if (s.keep != std::array<uint32_t, 4>{}) return s.keep;
  return {0, 0, uint32_t(s.width - 1), uint32_t(s.height - 1)};
}
inline std::array<uint32_t, 4> active_area(const X3fSpec& s) {
  std::array<uint32_t, 4> a = s.active;
  const std::array<uint32_t, 4> k = keep_area(s);
  if (a[2] == 0) a[2] = k[2] - 2;
  if (a[3] == 0) a[3] = k[3] - 2;
  return a;
}

inline std::vector<Bytes> camf_entries(const X3fSpec& s) {
  const std::array<uint32_t, 4> k = keep_area(s), a = active_area(s);
  std::vector<Bytes> e = {
      camf_matrix("KeepImageArea", {4}, words({k[0], k[1], k[2], k[3]})),
      camf_matrix("ActiveImageArea", {4}, words({a[0], a[1], a[2], a[3]})),
      camf_matrix("DarkShieldTop", {4}, words({k[0], k[1], k[2], a[1] - 1})),
      camf_matrix("SaturationLevel", {3}, shorts({s.saturation[0], s.saturation[1],
                                                  s.saturation[2]})),
      camf_matrix("SunlightWBGain", {3}, floats({2.0f, 1.0f, 1.5f})),
      camf_matrix("CamToXYZ_Flash", {3, 3},
                  floats({0.6f, 0.3f, 0.1f, 0.25f, 0.7f, 0.05f, 0.05f, 0.1f, 0.85f})),
  };
  e.insert(e.end(), s.extra_entries.begin(), s.extra_entries.end());
  return e;
}

// The scrambling is its own inverse: the same key stream XORed again.
inline void scramble(Bytes& bytes, uint32_t key) {
  for (uint8_t& byte : bytes) {
    key = (key * 1597 + 51749) % 244944;
    const auto v = uint32_t((uint64_t{key} * 301593171) >> 24);
    byte = uint8_t(byte ^ (((((key << 8) - v) >> 1) + v) >> 17));
  }
}

// The block as 12-bit values, two to three bytes, 16 a row, predicted as the camera does.
inline Bytes predicted_camf(Bytes block, uint16_t seed) {
  constexpr uint32_t kColumns = 16;
  block.resize((block.size() + 23) / 24 * 24, 0);
  const uint32_t rows = uint32_t(block.size() * 8 / 12 / kColumns);
  BitWriter bits(BitOrder::msb_first);
  uint16_t vertical[4] = {seed, seed, seed, seed}, horizontal[2] = {};
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < kColumns; ++c) {
      const size_t pair = (size_t(r) * kColumns + c) / 2 * 3;
      const uint16_t value = c % 2 == 0 ? uint16_t(block[pair] << 4 | block[pair + 1] >> 4)
                                        : uint16_t((block[pair + 1] & 15) << 8 | block[pair + 2]);
      uint16_t& predictor = c < 2 ? vertical[2 * (r & 1) + c] : horizontal[c & 1];
      put_difference(bits, step(predictor, value));
      predictor = value;
      if (c < 2) horizontal[c] = value;
    }
  }
  Bytes s;
  put_text(s, "SECc");
  put_u32(s, 0x20000);
  put_u32(s, 4);
  put_u32(s, 0);
  put_u16(s, seed);
  put_u16(s, 0);
  put_u32(s, kColumns);
  put_u32(s, rows);
  const Bytes table = class_table();
  s.insert(s.end(), table.begin(), table.end());
  put_u32(s, 0);
  const Bytes code = bits.take();
  s.insert(s.end(), code.begin(), code.end());
  return s;
}

inline Bytes camf_section(uint32_t coding, const std::vector<Bytes>& entries) {
  Bytes block;
  for (const Bytes& e : entries) block.insert(block.end(), e.begin(), e.end());
  if (coding == 4) return predicted_camf(block, 0x0800);
  constexpr uint32_t kKey = 0x1234567;
  Bytes s;
  put_text(s, "SECc");
  put_u32(s, 0x20000);
  put_u32(s, 2);
  put_u32(s, 0);
  put_u32(s, 0);
  put_u32(s, 0);
  put_u32(s, kKey);
  scramble(block, kKey);
  s.insert(s.end(), block.begin(), block.end());
  return s;
}

inline Bytes property_section(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::u16string chars;
  std::vector<uint32_t> index;
  for (const auto& [name, value] : pairs) {
    index.push_back(uint32_t(chars.size()));
    for (char c : name) chars.push_back(char16_t(uint8_t(c)));
    chars.push_back(0);
    index.push_back(uint32_t(chars.size()));
    for (char c : value) chars.push_back(char16_t(uint8_t(c)));
    chars.push_back(0);
  }
  Bytes s;
  put_text(s, "SECp");
  put_u32(s, 0x20000);
  put_u32(s, uint32_t(pairs.size()));
  put_u32(s, 0);
  put_u32(s, 0);
  put_u32(s, uint32_t(chars.size()));
  for (uint32_t i : index) put_u32(s, i);
  for (char16_t c : chars) put_u16(s, c);
  return s;
}

inline Bytes image_section(uint32_t type, uint32_t format, int32_t columns, int32_t rows,
                           uint32_t row_bytes, const Bytes& data) {
  Bytes s;
  put_text(s, "SECi");
  put_u32(s, 0x20000);
  put_u32(s, type);
  put_u32(s, format);
  put_u32(s, uint32_t(columns));
  put_u32(s, uint32_t(rows));
  put_u32(s, row_bytes);
  s.insert(s.end(), data.begin(), data.end());
  return s;
}

// The header's fields read (version 2.x, size, rotation).
inline Bytes x3f_header(const X3fSpec& s) {
  Bytes f;
  put_text(f, "FOVb");
  put_u16(f, s.minor_version);
  put_u16(f, 2);
  f.resize(28, 0x11);
  put_u32(f, uint32_t(header_width(s)));
  put_u32(f, uint32_t(header_height(s)));
  put_u32(f, uint32_t(s.rotation));
  return f;
}

inline std::vector<std::pair<std::string, std::string>> x3f_properties(const X3fSpec& s) {
  return {{"CAMMANUF", "SIGMA"},
          {"CAMMODEL", s.model},
          {"CAMSERIAL", "93312345"},
          {"ISO", std::to_string(s.iso)},
          {"WB_DESC", s.white_balance},
          {"AP_DESC", "5.6"},
          {"FLENGTH", "30.0"},
          {"LENSFRANGE", "30 to 30"},
          {"SHUTTER", "0.5"}};
}

// Sections placed one after another on 16-byte boundaries, then the directory naming them and
// its offset in the last four bytes.
struct X3fLayout {
  struct Placed {
    uint32_t offset, length;
    const char* type;
  };
  Bytes file;
  std::vector<Placed> placed;

  void place(const char* type, const Bytes& section) {
    file.resize((file.size() + 15) / 16 * 16, 0);
    placed.push_back({uint32_t(file.size()), uint32_t(section.size()), type});
    file.insert(file.end(), section.begin(), section.end());
  }
  Bytes finish() {
    const uint32_t directory = uint32_t(file.size());
    put_text(file, "SECd");
    put_u32(file, 0x20000);
    put_u32(file, uint32_t(placed.size()));
    for (const Placed& p : placed) {
      put_u32(file, p.offset);
      put_u32(file, p.length);
      put_text(file, p.type);
    }
    put_u32(file, directory);
    return std::move(file);
  }
};

inline Bytes write_x3f(const X3fSpec& s) {
  X3fLayout f{x3f_header(s), {}};
  Bytes preview;
  for (int i = 0; i < 16 * 8 * 3; ++i) preview.push_back(uint8_t(i * 7));
  f.place("IMA2", image_section(2, 3, 16, 8, 48, preview));
  const bool older = s.coding == X3fCoding::kSd9 || s.coding == X3fCoding::kSd14;
  if (s.raw_section) {
    f.place("IMAG", image_section(older ? 1 : 3, older ? 6 : 30, s.width, s.height, 0,
                                  older ? sd_block(s) : true_block(s)));
  }
  f.place("PROP", property_section(x3f_properties(s)));
  if (s.camf_coding != 0) f.place("CAMF", camf_section(s.camf_coding, camf_entries(s)));
  return f.finish();
}

// What is left of each image and metadata section in a stripped file: its head and the first
// bytes of its data.
constexpr size_t kStrippedSectionBytes = 48;

// A real camera's file stripped to its tables, as small public samples of the SD10 and DP2 are:
// a format 2.x header (the fields read, then the white-balance label and the extended data
// types and values), an RGB thumbnail, a JPEG preview (no row size), the raw image section and
// the metadata block, each cut to kStrippedSectionBytes, then the whole property section.
inline Bytes write_stripped_x3f(const X3fSpec& s) {
  constexpr size_t kWhiteBalanceLabel = 32, kExtendedTypes = 32, kExtendedValues = 32 * 4;
  Bytes header = x3f_header(s);
  const size_t label = header.size();
  put_text(header, s.white_balance);
  header.resize(label + kWhiteBalanceLabel + kExtendedTypes + kExtendedValues, 0);
  X3fLayout f{header, {}};
  const auto stripped = [](Bytes section) {
    section.resize(kStrippedSectionBytes, 0);
    return section;
  };
  constexpr int32_t kThumbWidth = 640, kThumbHeight = 426, kPreviewWidth = 1536;
  f.place("IMAG", stripped(image_section(2, 3, kThumbWidth, kThumbHeight, 3 * kThumbWidth,
                                         Bytes(3 * kThumbWidth, 0x80))));
  f.place("IMA2", stripped(image_section(2, 18, kPreviewWidth, kPreviewWidth * 2 / 3, 0,
                                         {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'})));
  const bool older = s.coding == X3fCoding::kSd9 || s.coding == X3fCoding::kSd14;
  f.place("IMAG", stripped(image_section(older ? 1 : 3, older ? 6 : 30, s.width, s.height, 0,
                                         older ? sd_tables() : true_seeds_and_table(s))));
  f.place("CAMF", stripped(camf_section(s.camf_coding, camf_entries(s))));
  f.place("PROP", property_section(x3f_properties(s)));
  return f.finish();
}

// The planes a loader keeps: the stored planes inside the trims (left, top, right, bottom).
inline std::vector<uint16_t> kept_planes(const X3fSpec& s, std::array<int32_t, 4> trims) {
  const std::vector<uint16_t> all = x3f_planes(s);
  const size_t n = size_t(s.width) * size_t(s.height);
  std::vector<uint16_t> kept;
  for (int k = 0; k < 3; ++k) {
    for (int32_t r = trims[1]; r < s.height - trims[3]; ++r) {
      for (int32_t c = trims[0]; c < s.width - trims[2]; ++c) {
        kept.push_back(all[size_t(k) * n + size_t(r) * size_t(s.width) + size_t(c)]);
      }
    }
  }
  return kept;
}

}  // namespace x3f_fixtures
