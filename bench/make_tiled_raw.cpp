// make_tiled_raw: the batch bench's 20-megapixel DNG, the colour-chart sample's sensor data
// tiled 3x3 (its packed rows repeated, so the pixels stay exactly the camera's) with every
// other tag of its first IFD copied.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/tiff_builder.h"
#include "tools/tool_main.h"

namespace {

// Builds a larger DNG by repeating one uncompressed frame three times across and three times down.
// The input is loaded whole and its first IFD is parsed into entries whose value ranges have been
// checked; the sizes and strips found through them yield one contiguous frame. Tags that stay true
// for the larger picture are copied to a new IFD, and those for geometry and strips are written
// afresh. Sample bits are never unpacked, which is why rows must end on a byte and the output
// keeps the input's byte order. Bad input ends the work with an exception, before the output is
// written.
constexpr const char* kUsage = "usage: make_tiled_raw COLORCHART.dng OUTPUT.dng\n";

constexpr int kTiles = 3;
constexpr uint64_t kMaxInputBytes = 256ull << 20;  // the sample is 4 MB
constexpr uint32_t kStripRows = 64;

enum Tag : uint16_t {
  kImageWidth = 256,
  kImageLength = 257,
  kBitsPerSample = 258,
  kCompression = 259,
  kStripOffsets = 273,
  kRowsPerStrip = 278,
  kStripByteCounts = 279,
  kSubIfds = 330,
  kExifIfd = 34665,
  kDngPrivateData = 50740,
  kDefaultCropOrigin = 50719,
  kDefaultCropSize = 50720,
  kActiveArea = 50829,
};

constexpr uint16_t kUncompressed = 1;

using test_support::TiffType;

// Bounded reads from the input file; anything outside it is an error.
class Bytes {
 public:
  Bytes(std::vector<uint8_t> bytes, bool little) : bytes_(std::move(bytes)), little_(little) {}
  size_t size() const { return bytes_.size(); }
  // The order of the two tests matters: once the start is known to lie inside the file, the
  // subtraction cannot wrap, so even a huge count is refused properly.
  std::span<const uint8_t> span(uint64_t at, uint64_t count) const {
    if (at > bytes_.size() || count > bytes_.size() - at)
      throw std::runtime_error("the input is cut short");
    return std::span<const uint8_t>(bytes_).subspan(at, count);
  }
  // Assembles the value from its least significant byte up. The bytes 12 34 (hex) in a big-endian
  // file give 34 first, then 12 shifted by 8, so 0x1234; a little-endian file stores the same
  // number as 34 12. The width may be 1 to 8 bytes.
  uint64_t unsigned_at(uint64_t at, int width) const {
    const std::span<const uint8_t> b = span(at, static_cast<uint64_t>(width));
    uint64_t v = 0;
    for (int i = 0; i < width; ++i) v |= uint64_t{b[little_ ? i : width - 1 - i]} << (8 * i);
    return v;
  }

 private:
  std::vector<uint8_t> bytes_;
  bool little_;
};

struct Entry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  uint64_t value_at;  // where the values are: in the entry or at its offset
};

constexpr uint16_t kLastTiffType = static_cast<uint16_t>(TiffType::f64);

// Bytes of one value; 0 for a type TIFF does not define.
int unit_size(uint16_t type) {
  if (type == 0 || type > kLastTiffType) return 0;
  const auto t = static_cast<TiffType>(type);
  const bool rational = t == TiffType::urational || t == TiffType::srational;
  return static_cast<int>(test_support::type_unit_size(t)) * (rational ? 2 : 1);
}

// Reads the IFD whose offset stands at byte 4 of the header: a 2-byte count, then entries of 12
// bytes each. An unknown type stops the read, since the size of its values could not be told.
std::vector<Entry> first_ifd(const Bytes& file) {
  const uint64_t ifd = file.unsigned_at(4, 4);
  const uint64_t count = file.unsigned_at(ifd, 2);
  std::vector<Entry> entries;
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t at = ifd + 2 + 12 * i;
    Entry e{static_cast<uint16_t>(file.unsigned_at(at, 2)),
            static_cast<uint16_t>(file.unsigned_at(at + 2, 2)),
            static_cast<uint32_t>(file.unsigned_at(at + 4, 4)), at + 8};
    const int unit = unit_size(e.type);
    if (unit == 0) throw std::runtime_error("an entry of unknown type");
    const uint64_t bytes = uint64_t{e.count} * static_cast<uint64_t>(unit);
    // Values of up to 4 bytes sit in the entry itself; longer ones are reached through an offset
    // stored there. Two 16-bit values stay inside, three (6 bytes) do not.
    if (bytes > 4) e.value_at = file.unsigned_at(at + 8, 4);
    // Called only for its bounds check, so a bad range fails here, before anything uses the entry.
    file.span(e.value_at, bytes);
    entries.push_back(e);
  }
  return entries;
}

// Reads a tag that must hold exactly one number. An entry with another count ends the search and
// gives the same error as a missing tag, so an image with three BitsPerSample values is refused.
uint64_t single_value(const Bytes& file, const std::vector<Entry>& entries, uint16_t tag) {
  for (const Entry& e : entries) {
    if (e.tag != tag) continue;
    if (e.count != 1) break;
    return file.unsigned_at(e.value_at, unit_size(e.type));
  }
  throw std::runtime_error("tag " + std::to_string(tag) + " is missing or not single");
}

// Extends the sign by moving the value's top bit to bit 63 and shifting back arithmetically. For
// width 2, 0xFFFE is shifted by 48 each way and becomes -2.
int64_t signed_value(uint64_t v, int width) {
  const int shift = 64 - 8 * width;
  return static_cast<int64_t>(v << shift) >> shift;
}

// Decodes the values from the input's byte order and hands them to the builder as numbers, using
// the one list that fits the type. Single-byte types have no byte order and go over as they are.
void copy_entry(const Bytes& file, const Entry& e, test_support::TiffIfd* ifd) {
  const auto type = static_cast<TiffType>(e.type);
  const int unit = unit_size(e.type);
  if (unit == 1) {
    ifd->set_bytes(e.tag, type, file.span(e.value_at, e.count));
    return;
  }
  std::vector<int64_t> integers;
  std::vector<test_support::URational> rationals;
  std::vector<test_support::SRational> signed_rationals;
  std::vector<float> floats;
  std::vector<double> doubles;
  for (uint32_t i = 0; i < e.count; ++i) {
    const uint64_t at = e.value_at + uint64_t{i} * static_cast<uint64_t>(unit);
    switch (type) {
      case TiffType::urational:
        rationals.push_back({static_cast<uint32_t>(file.unsigned_at(at, 4)),
                             static_cast<uint32_t>(file.unsigned_at(at + 4, 4))});
        break;
      case TiffType::srational:
        signed_rationals.push_back(
            {static_cast<int32_t>(signed_value(file.unsigned_at(at, 4), 4)),
             static_cast<int32_t>(signed_value(file.unsigned_at(at + 4, 4), 4))});
        break;
      case TiffType::f32:
        // Reinterprets the stored bits instead of converting the integer's value, so the float is
        // carried over exactly.
        floats.push_back(std::bit_cast<float>(static_cast<uint32_t>(file.unsigned_at(at, 4))));
        break;
      case TiffType::f64:
        doubles.push_back(std::bit_cast<double>(file.unsigned_at(at, 8)));
        break;
      case TiffType::s16:
      case TiffType::s32:
        integers.push_back(signed_value(file.unsigned_at(at, unit), unit));
        break;
      default:
        integers.push_back(static_cast<int64_t>(file.unsigned_at(at, unit)));
        break;
    }
  }
  if (type == TiffType::urational) {
    ifd->set_rationals(e.tag, rationals);
  } else if (type == TiffType::srational) {
    ifd->set_srationals(e.tag, signed_rationals);
  } else if (type == TiffType::f32) {
    ifd->set_floats(e.tag, floats);
  } else if (type == TiffType::f64) {
    ifd->set_doubles(e.tag, doubles);
  } else {
    ifd->set(e.tag, type, integers);
  }
}

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  in.seekg(0, std::ios::end);
  // A failed tellg returns -1, which becomes the largest unsigned value and is refused by the
  // limit below, before any memory is allocated.
  const auto size = static_cast<uint64_t>(in.tellg());
  if (size > kMaxInputBytes) throw std::runtime_error("the input is too large");
  in.seekg(0);
  std::vector<uint8_t> bytes(size);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return bytes;
}

void make_tiled_raw(const std::filesystem::path& input, const std::filesystem::path& output) {
  std::vector<uint8_t> raw = read_file(input);
  // Eight bytes are the whole TIFF header, including the IFD offset that is read next.
  if (raw.size() < 8 || !((raw[0] == 'I' && raw[1] == 'I') || (raw[0] == 'M' && raw[1] == 'M')))
    throw std::runtime_error("not a TIFF-based file");
  // Must be read before the next line moves the bytes away.
  const bool little = raw[0] == 'I';
  const Bytes file(std::move(raw), little);
  const std::vector<Entry> entries = first_ifd(file);

  const uint64_t width = single_value(file, entries, kImageWidth);
  const uint64_t height = single_value(file, entries, kImageLength);
  const uint64_t bits = single_value(file, entries, kBitsPerSample);
  if (single_value(file, entries, kCompression) != kUncompressed)
    throw std::runtime_error("the sensor data are compressed");
  // Rows are later joined end to end as bytes, so each must fill whole bytes. Four 14-bit samples
  // make 56 bits, or 7 bytes, and pass; three make 42 bits and are refused.
  if (width == 0 || height == 0 || bits == 0 || bits > 16 || (width * bits) % 8 != 0)
    throw std::runtime_error("rows that do not end on a byte cannot be tiled");
  const uint64_t row_bytes = width * bits / 8;
  // One strip holds the frame (as in the sample); several are gathered in order.
  std::vector<uint8_t> frame;
  const auto offsets = std::find_if(entries.begin(), entries.end(),
                                    [](const Entry& e) { return e.tag == kStripOffsets; });
  const auto counts = std::find_if(entries.begin(), entries.end(),
                                   [](const Entry& e) { return e.tag == kStripByteCounts; });
  if (offsets == entries.end() || counts == entries.end() || offsets->count != counts->count)
    throw std::runtime_error("no strips");
  for (uint32_t i = 0; i < offsets->count; ++i) {
    // Offsets and byte counts may be stored in different integer types, so each array is stepped
    // by its own unit.
    const int ou = unit_size(offsets->type), cu = unit_size(counts->type);
    const uint64_t at = file.unsigned_at(offsets->value_at + uint64_t{i} * ou, ou);
    const uint64_t n = file.unsigned_at(counts->value_at + uint64_t{i} * cu, cu);
    const std::span<const uint8_t> strip = file.span(at, n);
    frame.insert(frame.end(), strip.begin(), strip.end());
  }
  // Surplus bytes after the last row are allowed; the tiling below never reaches them.
  if (frame.size() < row_bytes * height) throw std::runtime_error("the sensor data are cut short");

  test_support::TiffBuilder builder(little ? test_support::ByteOrder::little
                                           : test_support::ByteOrder::big);
  test_support::TiffIfd& ifd = builder.add_ifd();
  for (const Entry& e : entries) {
    switch (e.tag) {
      case kImageWidth:
      case kImageLength:
      case kStripOffsets:
      case kStripByteCounts:
      case kRowsPerStrip:
      case kSubIfds:
      case kExifIfd:
      case kDngPrivateData:
      case kActiveArea:
      case kDefaultCropOrigin:
      case kDefaultCropSize:
        break;  // offsets into the input, or the geometry, which changes
      default:
        copy_entry(file, e, &ifd);
    }
  }
  const uint64_t tiled_width = width * kTiles, tiled_height = height * kTiles;
  ifd.set(kImageWidth, TiffType::u32, {static_cast<int64_t>(tiled_width)});
  ifd.set(kImageLength, TiffType::u32, {static_cast<int64_t>(tiled_height)});
  ifd.set(kRowsPerStrip, TiffType::u32, {kStripRows});
  // The first tile's masked top rows and left columns stay masked; the last tile's right
  // border too. Masked areas of the inner tiles fall inside the picture, as dark bands.
  std::array<int64_t, 4> area{0, 0, static_cast<int64_t>(height), static_cast<int64_t>(width)};
  for (const Entry& e : entries) {
    if (e.tag != kActiveArea || e.count != 4) continue;
    for (int k = 0; k < 4; ++k)
      area[k] = static_cast<int64_t>(file.unsigned_at(e.value_at + k * unit_size(e.type),
                                                      unit_size(e.type)));
  }
  const int64_t top = area[0], left = area[1];
  // Moves the edge from the first tile to the last. With a height of 3000 and an active bottom of
  // 2990, the result is 2990 + 6000 = 8990 of 9000 rows.
  const int64_t bottom = area[2] + static_cast<int64_t>(height) * (kTiles - 1);
  const int64_t right = area[3] + static_cast<int64_t>(width) * (kTiles - 1);
  ifd.set(kActiveArea, TiffType::u32, {top, left, bottom, right});
  ifd.set(kDefaultCropOrigin, TiffType::u32, {0, 0});
  // The crop takes in the whole active area. Its size is given width first, whereas ActiveArea
  // puts the vertical coordinate first.
  ifd.set(kDefaultCropSize, TiffType::u32, {right - left, bottom - top});

  std::vector<std::vector<uint8_t>> strips;
  // The last strip may be shorter: 9000 rows make 140 strips of 64 and one of 40.
  for (uint64_t first = 0; first < tiled_height; first += kStripRows) {
    std::vector<uint8_t> strip;
    for (uint64_t y = first; y < std::min<uint64_t>(first + kStripRows, tiled_height); ++y) {
      // The remainder picks the input row, so with a height of 3000 output row 3005 repeats row 5.
      // The inner loop then lays that row side by side once per tile.
      const auto row = frame.begin() + static_cast<std::ptrdiff_t>((y % height) * row_bytes);
      for (int t = 0; t < kTiles; ++t)
        strip.insert(strip.end(), row, row + static_cast<std::ptrdiff_t>(row_bytes));
    }
    strips.push_back(std::move(strip));
  }
  ifd.set_strips(std::move(strips));
  builder.write_file(output);
}

}  // namespace

int main(int argc, char** argv) {
  return tool_support::run_tool("make_tiled_raw", kUsage, argc, argv, [&] {
    if (argc != 3) throw tool_support::UsageError("expected the sample and an output file");
    make_tiled_raw(argv[1], argv[2]);
    return 0;
  });
}
