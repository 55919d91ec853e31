#include "platform/imageio/jpeg_coded_data.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/codec/byte_reader.h"
#include "platform/codec/jpeg_markers.h"

namespace {

constexpr uint8_t kStuffedZero = 0x00;  // FF 00 stands for a data byte FF
constexpr uint64_t kSignatureBytes = 2;
constexpr uint64_t kLengthBytes = 2;
constexpr uint64_t kBlockSide = 8;
constexpr uint64_t kMaxSamplingFactor = 4;
// A block of a sequential scan codes its DC difference and at least one AC code (a coefficient
// or the end of the block), each at least a bit; a progressive scan of DC coefficients spends at
// least a bit a block, one of AC coefficients may cover runs of empty blocks with one code.
constexpr uint64_t kSequentialBlockBits = 2;
constexpr uint64_t kProgressiveDcBlockBits = 1;

struct Component {
  uint8_t id = 0;
  uint64_t h = 1, v = 1;
};

// The first frame header's layout; `bounded` only for the Huffman-coded DCT processes, whose
// blocks take a known least number of bits.
struct Frame {
  bool read = false;
  bool bounded = false;
  bool progressive = false;
  uint64_t width = 0, height = 0, h_max = 1, v_max = 1;
  std::vector<Component> components;
};

uint64_t ceil_div(uint64_t value, uint64_t divisor) { return (value + divisor - 1) / divisor; }

bool is_frame_marker(uint8_t code) {
  return code >= kJpegSof0 && code <= kJpegSof15 && code != kJpegDht && code != kJpegJpg &&
         code != kJpegDac;
}

bool is_standalone_marker(uint8_t code) {
  return code == kJpegTem || (code >= kJpegRst0 && code <= kJpegSoi);
}

Frame read_frame(uint8_t code, ByteReader in) {
  Frame frame;
  frame.read = true;
  in.skip(1);  // precision
  frame.height = in.u16();
  frame.width = in.u16();
  const uint8_t count = in.u8();
  bool sampling_valid = true;
  for (uint8_t i = 0; i < count; ++i) {
    Component component;
    component.id = in.u8();
    const uint8_t sampling = in.u8();
    in.skip(1);  // quantisation table
    component.h = sampling >> 4;
    component.v = sampling & 0x0F;
    if (component.h == 0 || component.v == 0 || component.h > kMaxSamplingFactor ||
        component.v > kMaxSamplingFactor)
      sampling_valid = false;
    frame.h_max = std::max(frame.h_max, component.h);
    frame.v_max = std::max(frame.v_max, component.v);
    frame.components.push_back(component);
  }
  frame.progressive = code == kJpegSof2;
  frame.bounded = (code == kJpegSof0 || code == kJpegSof1 || frame.progressive) && sampling_valid &&
                  !in.overrun() && count > 0 && frame.width > 0 && frame.height > 0;
  return frame;
}

const Component* find_component(const Frame& frame, uint8_t id) {
  for (const Component& component : frame.components)
    if (component.id == id) return &component;
  return nullptr;
}

// The fewest bits the blocks of the scan whose header is `in` can be coded in; 0 when unknown.
uint64_t scan_least_bits(const Frame& frame, ByteReader in) {
  if (!frame.bounded) return 0;
  const uint8_t count = in.u8();
  std::vector<const Component*> components;
  for (uint8_t i = 0; i < count; ++i) {
    components.push_back(find_component(frame, in.u8()));
    in.skip(1);  // tables
  }
  const uint8_t spectral_start = in.u8();
  if (in.overrun() || components.empty()) return 0;
  for (const Component* component : components)
    if (component == nullptr) return 0;
  const uint64_t block_bits = !frame.progressive
                                  ? kSequentialBlockBits
                                  : (spectral_start == 0 ? kProgressiveDcBlockBits : 0);
  // A scan of one component codes its own blocks; an interleaved one whole MCUs.
  if (components.size() == 1) {
    const Component& c = *components.front();
    return ceil_div(frame.width * c.h, frame.h_max * kBlockSide) *
           ceil_div(frame.height * c.v, frame.v_max * kBlockSide) * block_bits;
  }
  uint64_t mcu_blocks = 0;
  for (const Component* component : components) mcu_blocks += component->h * component->v;
  return ceil_div(frame.width, frame.h_max * kBlockSide) *
         ceil_div(frame.height, frame.v_max * kBlockSide) * mcu_blocks * block_bits;
}

// The next marker's code from `at` on, leaving `at` after it. Fill bytes and stray data before
// a marker are passed over, as decoders pass them; inside a scan stuffed zeros and restart
// markers are data. Nullopt when the file ends first.
std::optional<uint8_t> next_marker(std::span<const uint8_t> bytes, uint64_t& at, bool in_scan) {
  while (at < bytes.size()) {
    const auto* found = static_cast<const uint8_t*>(
        std::memchr(bytes.data() + at, kJpegMarkerPrefix, bytes.size() - at));
    if (found == nullptr) break;
    at = static_cast<uint64_t>(found - bytes.data()) + 1;
    while (at < bytes.size() && bytes[at] == kJpegMarkerPrefix) ++at;
    if (at == bytes.size()) break;
    const uint8_t code = bytes[at++];
    if (code == kStuffedZero || (in_scan && code >= kJpegRst0 && code <= kJpegRst7)) continue;
    return code;
  }
  at = bytes.size();
  return std::nullopt;
}

// Calls `visit(code, at, length)` for each marker segment up to the end-of-image marker (`at`
// where its length field lies), until it answers false or a segment runs past the file's end;
// a scan's coded data are passed over.
template <class Visit>
void walk_segments(std::span<const uint8_t> bytes, Visit visit) {
  uint64_t at = kSignatureBytes;
  std::optional<uint8_t> code = next_marker(bytes, at, false);
  while (code && *code != kJpegEoi) {
    if (is_standalone_marker(*code)) {
      code = next_marker(bytes, at, false);
      continue;
    }
    if (*code < kJpegSof0 || bytes.size() - at < kLengthBytes) return;
    const uint64_t segment = at, length = uint64_t{bytes[at]} << 8 | bytes[at + 1];
    if (length < kLengthBytes || length > bytes.size() - at || !visit(*code, segment, length))
      return;
    at += length;
    code = next_marker(bytes, at, *code == kJpegSos);
  }
}

}  // namespace

bool jpeg_data_stop_short(std::span<const uint8_t> bytes) {
  Frame frame;
  uint64_t at = kSignatureBytes;
  std::optional<uint8_t> code = next_marker(bytes, at, false);
  for (;;) {
    if (!code) return true;
    if (*code == kJpegEoi) return false;
    if (is_standalone_marker(*code)) {
      code = next_marker(bytes, at, false);
      continue;
    }
    // Reserved codes and impossible lengths are damage, which the decoder names.
    if (*code < kJpegSof0) return false;
    if (bytes.size() - at < kLengthBytes) return true;
    const uint64_t length = uint64_t{bytes[at]} << 8 | bytes[at + 1];
    if (length < kLengthBytes) return false;
    if (length > bytes.size() - at) return true;
    const ByteReader segment(bytes.data() + at + kLengthBytes, length - kLengthBytes);
    at += length;
    if (is_frame_marker(*code) && !frame.read) frame = read_frame(*code, segment);
    if (*code != kJpegSos) {
      code = next_marker(bytes, at, false);
      continue;
    }
    const uint64_t data_start = at;
    code = next_marker(bytes, at, true);
    if (!code) return true;
    // The count takes in the marker that ends the data: it errs on the side of the file.
    if ((at - data_start) * 8 < scan_least_bits(frame, segment)) return true;
  }
}

std::optional<uint8_t> jpeg_first_frame_marker(std::span<const uint8_t> bytes) {
  std::optional<uint8_t> marker;
  walk_segments(bytes, [&](uint8_t code, uint64_t, uint64_t) {
    if (is_frame_marker(code)) marker = code;
    return !marker;
  });
  return marker;
}

std::optional<JpegLinesFromMarker> jpeg_lines_from_marker(std::span<const uint8_t> bytes) {
  // After the frame header's length: its precision, then its height.
  constexpr uint64_t kHeightOffset = kLengthBytes + 1;
  constexpr uint64_t kLinesSegmentLength = kLengthBytes + 2;
  const auto word = [&](uint64_t at) { return uint16_t(bytes[at] << 8 | bytes[at + 1]); };
  std::optional<uint64_t> height_at;
  std::optional<JpegLinesFromMarker> lines;
  bool scanned = false;
  walk_segments(bytes, [&](uint8_t code, uint64_t at, uint64_t length) {
    if (code == kJpegDnl) {
      if (height_at && scanned && length == kLinesSegmentLength)
        lines = JpegLinesFromMarker{*height_at, word(at + kLengthBytes)};
      return false;
    }
    if (is_frame_marker(code) && !height_at) {
      if (length < kHeightOffset + 2 || word(at + kHeightOffset) != 0) return false;
      height_at = at + kHeightOffset;
    }
    scanned = scanned || code == kJpegSos;
    return true;
  });
  return lines;
}
