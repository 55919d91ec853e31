#include "platform/imageio/heif_coded_size.h"

#include <array>
#include <span>

#include "platform/codec/bit_reader.h"

namespace image_source_formats {
namespace {

// Parameter sets come before a picture's data; a head of more units than this is not walked.
constexpr int kHeadUnitLimit = 32;

// One size from every parameter set seen; a second size makes them disagree.
class AgreedSize {
 public:
  void note(const std::optional<PictureSize>& size) {
    if (!size || (size_ && !(*size_ == *size))) disagree_ = true;
    size_ = size;
  }
  std::optional<PictureSize> size() const { return disagree_ ? std::nullopt : size_; }

 private:
  std::optional<PictureSize> size_;
  bool disagree_ = false;
};

std::span<const uint8_t> bytes_of(const ByteReader& in) { return {in.data(), in.size()}; }

// ---- HEVC

constexpr uint8_t kSequenceParameterSet = 33;
constexpr uint8_t kFirstNonPictureUnit = 32;  // units below it hold a picture's slices
constexpr uint64_t kNalHeaderBytes = 2;
// The general profile, tier and level take 96 bits; a sub-layer's profile 88 and its level 8.
constexpr int kGeneralProfileTierLevelWords = 3;
constexpr int kSubLayerProfileBits = 88;
constexpr int kSubLayerLevelBits = 8;
constexpr int kMaxSubLayers = 8;
constexpr uint32_t kChroma420 = 1, kChroma422 = 2, kChroma444 = 3;

// A NAL unit's payload less the emulation-prevention byte (3) its coder puts after two zeros.
class UnescapedFeed {
 public:
  explicit UnescapedFeed(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool next(uint8_t& byte) {
    if (zeros_ >= 2 && next_ < bytes_.size() && bytes_[next_] == 3) {
      ++next_;
      zeros_ = 0;
    }
    if (next_ >= bytes_.size()) {
      byte = 0;
      return false;
    }
    byte = bytes_[next_++];
    zeros_ = byte == 0 ? zeros_ + 1 : 0;
    return true;
  }

 private:
  std::span<const uint8_t> bytes_;
  uint64_t next_ = 0;
  int zeros_ = 0;
};
using UnescapedBits = MsbBitReader<UnescapedFeed>;

void skip_bits(UnescapedBits& bits, int count) {
  for (; count > 32; count -= 32) bits.read(32);
  bits.read(count);
}

// An unsigned Exp-Golomb code; nullopt for more than 31 leading zeros, which no field read here
// takes, or past the data.
std::optional<uint32_t> exp_golomb(UnescapedBits& bits) {
  int zeros = 0;
  while (bits.read(1) == 0) {
    if (++zeros > 31 || bits.past_end()) return std::nullopt;
  }
  const uint32_t value = (uint32_t{1} << zeros) - 1 + bits.read(zeros);
  return bits.past_end() ? std::nullopt : std::optional<uint32_t>(value);
}

void skip_profile_tier_level(UnescapedBits& bits, uint32_t sub_layers) {
  for (int w = 0; w < kGeneralProfileTierLevelWords; ++w) bits.read(32);
  std::array<bool, kMaxSubLayers> profile{}, level{};
  for (uint32_t i = 0; i < sub_layers; ++i) {
    profile[i] = bits.read(1) != 0;
    level[i] = bits.read(1) != 0;
  }
  if (sub_layers > 0) skip_bits(bits, 2 * (kMaxSubLayers - static_cast<int>(sub_layers)));
  for (uint32_t i = 0; i < sub_layers; ++i)
    skip_bits(bits, (profile[i] ? kSubLayerProfileBits : 0) + (level[i] ? kSubLayerLevelBits : 0));
}

// The picture a sequence parameter set declares, less its conformance window: what the decoder
// delivers.
std::optional<PictureSize> sequence_picture_size(std::span<const uint8_t> unit) {
  if (unit.size() <= kNalHeaderBytes) return std::nullopt;
  UnescapedBits bits(unit.subspan(kNalHeaderBytes));
  bits.read(4);  // the video parameter set's id
  const uint32_t sub_layers = bits.read(3);
  bits.read(1);  // temporal id nesting
  skip_profile_tier_level(bits, sub_layers);
  const std::optional<uint32_t> id = exp_golomb(bits);
  const std::optional<uint32_t> chroma = exp_golomb(bits);
  if (!id || !chroma || *chroma > kChroma444) return std::nullopt;
  const bool separate_planes = *chroma == kChroma444 && bits.read(1) != 0;
  const std::optional<uint32_t> width = exp_golomb(bits);
  const std::optional<uint32_t> height = exp_golomb(bits);
  if (!width || !height) return std::nullopt;
  std::array<std::optional<uint32_t>, 4> window{0u, 0u, 0u, 0u};  // left, right, top, bottom
  if (bits.read(1) != 0)
    for (std::optional<uint32_t>& offset : window) offset = exp_golomb(bits);
  for (const std::optional<uint32_t>& offset : window)
    if (!offset) return std::nullopt;
  // The window counts in chroma samples.
  const bool subsampled = !separate_planes && (*chroma == kChroma420 || *chroma == kChroma422);
  const uint64_t unit_x = subsampled ? 2 : 1;
  const uint64_t unit_y = !separate_planes && *chroma == kChroma420 ? 2 : 1;
  const uint64_t cut_x = unit_x * (uint64_t{*window[0]} + *window[1]);
  const uint64_t cut_y = unit_y * (uint64_t{*window[2]} + *window[3]);
  if (bits.past_end() || cut_x >= *width || cut_y >= *height) return std::nullopt;
  return PictureSize{*width - cut_x, *height - cut_y};
}

uint8_t nal_unit_type(std::span<const uint8_t> unit) {
  return unit.empty() ? 0 : static_cast<uint8_t>(unit[0] >> 1 & 0x3F);
}

// ---- AV1

constexpr uint8_t kSequenceHeaderObu = 1;
constexpr uint8_t kFrameHeaderObu = 3;
constexpr uint8_t kFrameObu = 6;
constexpr uint8_t kObuExtensionFlag = 0x04;
constexpr uint8_t kObuSizeFlag = 0x02;
constexpr int kLeb128MaxBytes = 8;

struct Obu {
  uint8_t type = 0;
  ByteReader payload{nullptr, 0};
};

// The next OBU in `in`; one without a size field runs to the end. Nullopt when cut.
std::optional<Obu> next_obu(ByteReader& in) {
  const uint8_t header = in.u8();
  if ((header & kObuExtensionFlag) != 0) in.skip(1);
  uint64_t size = in.remaining();
  if ((header & kObuSizeFlag) != 0) {
    size = 0;
    for (int b = 0; b < kLeb128MaxBytes; ++b) {
      const uint8_t byte = in.u8();
      size |= uint64_t{byte & 0x7Fu} << (7 * b);
      if ((byte & 0x80) == 0) break;
    }
  }
  if (in.overrun() || size > in.remaining()) return std::nullopt;
  return Obu{static_cast<uint8_t>(header >> 3 & 0x0F), in.sub_reader(size)};
}

// The frame a still picture's reduced sequence header makes: its largest frame, as its frames
// cannot declare another size. Nullopt for a full header, whose frames may.
std::optional<PictureSize> still_picture_size(const ByteReader& header) {
  BitReader bits(bytes_of(header));
  bits.read(3);  // the profile
  bits.read(1);  // still picture
  if (bits.read(1) == 0) return std::nullopt;
  bits.read(5);  // the level
  const int width_bits = static_cast<int>(bits.read(4)) + 1;
  const int height_bits = static_cast<int>(bits.read(4)) + 1;
  const uint64_t width = uint64_t{bits.read(width_bits)} + 1;
  const uint64_t height = uint64_t{bits.read(height_bits)} + 1;
  if (bits.past_end()) return std::nullopt;
  return PictureSize{width, height};
}

}  // namespace

std::optional<PictureSize> hevc_coded_size(ByteReader configuration, ByteReader data) {
  // The configuration record's fixed fields, then arrays of NAL units, each unit 16-bit sized.
  constexpr uint64_t kRecordFixedBytes = 21;
  configuration.skip(kRecordFixedBytes);
  const uint64_t length_bytes = (configuration.u8() & 3u) + uint64_t{1};
  const uint8_t arrays = configuration.u8();
  AgreedSize size;
  for (uint8_t a = 0; a < arrays && !configuration.overrun(); ++a) {
    configuration.u8();  // completeness and type
    const uint16_t units = configuration.u16();
    for (uint16_t u = 0; u < units && !configuration.overrun(); ++u) {
      const ByteReader unit = configuration.sub_reader(configuration.u16());
      if (nal_unit_type(bytes_of(unit)) == kSequenceParameterSet)
        size.note(sequence_picture_size(bytes_of(unit)));
    }
  }
  if (configuration.overrun() || (length_bytes != 1 && length_bytes != 2 && length_bytes != 4))
    return std::nullopt;
  for (int u = 0; u < kHeadUnitLimit; ++u) {
    uint64_t length = 0;
    for (uint64_t b = 0; b < length_bytes; ++b) length = length << 8 | data.u8();
    if (data.overrun() || length == 0 || length > data.remaining()) return std::nullopt;
    const ByteReader unit = data.sub_reader(length);
    const uint8_t type = nal_unit_type(bytes_of(unit));
    if (type < kFirstNonPictureUnit) return size.size();
    if (type == kSequenceParameterSet) size.note(sequence_picture_size(bytes_of(unit)));
  }
  return std::nullopt;
}

std::optional<PictureSize> av1_coded_size(ByteReader configuration, ByteReader data) {
  // Four bytes of marker, version, profile and flags; then the configuration's OBUs.
  constexpr uint64_t kRecordFixedBytes = 4;
  AgreedSize size;
  if (!configuration.skip(kRecordFixedBytes)) return std::nullopt;
  while (configuration.remaining() > 0) {
    const std::optional<Obu> obu = next_obu(configuration);
    if (!obu) return std::nullopt;
    if (obu->type == kSequenceHeaderObu) size.note(still_picture_size(obu->payload));
  }
  for (int u = 0; u < kHeadUnitLimit; ++u) {
    const std::optional<Obu> obu = next_obu(data);
    if (!obu) return std::nullopt;
    if (obu->type == kFrameObu || obu->type == kFrameHeaderObu) return size.size();
    if (obu->type == kSequenceHeaderObu) size.note(still_picture_size(obu->payload));
  }
  return std::nullopt;
}

}  // namespace image_source_formats
