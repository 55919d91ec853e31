/*
 * Builds curve files in memory for tests to read. Each writer fills one ByteSink, whose byte order
 * is fixed when it is constructed, appending the header and then the records in file order, and
 * ends with take(). Stated counts and lengths come straight from the arguments, so a caller can
 * also describe a damaged file.
 */
#include "tests/support/curve_file_writer.h"

namespace test_support {
namespace {

class ByteSink {
 public:
  explicit ByteSink(bool little) : little_(little) {}
  ByteSink& text(std::string_view s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
  }
  ByteSink& zeros(size_t n) {
    bytes_.resize(bytes_.size() + n, 0);
    return *this;
  }
  ByteSink& u16(uint32_t v) { return put(v, 2); }
  ByteSink& u32(uint32_t v) { return put(v, 4); }
  // Moves the bytes out, so it is the last call on a sink.
  std::vector<uint8_t> take() { return std::move(bytes_); }

 private:
  ByteSink& put(uint32_t v, int size) {
    for (int i = 0; i < size; ++i) {
      // For the two bytes of 0x0102 the shifts are 0 then 8 in little-endian (02 01) and 8 then 0
      // in big-endian (01 02); the cast keeps the low byte.
      int shift = little_ ? 8 * i : 8 * (size - 1 - i);
      bytes_.push_back(static_cast<uint8_t>(v >> shift));
    }
    return *this;
  }
  bool little_;
  std::vector<uint8_t> bytes_;
};

constexpr size_t kTransferFunctionBytes = 114;
constexpr size_t kLeafNameBytes = 32;

}  // namespace

std::vector<uint8_t> big_endian_words(std::initializer_list<int> values) {
  ByteSink sink(false);
  for (int v : values) sink.u16(static_cast<uint16_t>(static_cast<int16_t>(v)));
  return sink.take();
}

std::vector<uint8_t> transfer_function_file(const std::array<int, 13>& levels, int version) {
  ByteSink sink(false);
  sink.u16(static_cast<uint16_t>(static_cast<int16_t>(version)));
  for (int level : levels) sink.u16(static_cast<uint16_t>(static_cast<int16_t>(level)));
  std::vector<uint8_t> bytes = sink.take();
  // Fourteen words make 28 bytes; the other 86 stay zero.
  bytes.resize(kTransferFunctionBytes, 0);
  return bytes;
}

std::vector<uint8_t> own_tone_curve_file(std::string_view name,
                                         const std::vector<OwnToneCurveRecord>& records) {
  ByteSink sink(true);
  sink.text("KCRV").u16(1).u16(0).u16(static_cast<uint32_t>(records.size()));
  sink.u16(static_cast<uint32_t>(name.size())).text(name);
  for (const OwnToneCurveRecord& r : records) {
    sink.u16(r.channel).u16(r.flag).u16(static_cast<uint32_t>(r.points.size()));
    // The header just written states the real point count, so a record with flag 0 and a single
    // point announces 1 and no point follows.
    if (r.flag != 0 || r.points.size() < 2) continue;
    for (auto [input, output] : r.points) sink.u16(input).u16(output);
  }
  return sink.take();
}

std::vector<uint8_t> leaf_tone_curve_file(bool littleEndian,
                                          const std::vector<LeafRecord>& records) {
  ByteSink sink(littleEndian);
  for (const LeafRecord& r : records) {
    sink.text(littleEndian ? "STKP" : "PKTS").zeros(4);
    // The name and its padding fill 32 bytes, which makes the header 4 + 4 + 32 + 8 + 4 = 52.
    sink.text(r.name).zeros(kLeafNameBytes - r.name.size()).zeros(8);
    sink.u32(static_cast<uint32_t>(r.data.size()) + r.extraLength).text(r.data);
  }
  return sink.take();
}

std::vector<uint8_t> fcrv_file(bool littleEndian,
                               const std::vector<std::pair<uint32_t, uint32_t>>& points,
                               uint32_t announced) {
  ByteSink sink(littleEndian);
  // The announced count is written as given, whatever the number of points.
  sink.text(littleEndian ? "II" : "MM").zeros(4).u32(announced);
  for (auto [input, output] : points) sink.u32(input).u32(output);
  return sink.zeros(4).take();
}

}  // namespace test_support
