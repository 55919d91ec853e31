#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "rawdecoder/record/tiff_tag.h"
#include "tests/support/bit_writer.h"
#include "tests/support/tiff_builder.h"

// Kit-made Minolta MRW files: the block header (raw parameters, white-balance gains, camera
// presets and the TIFF block with the names), then the samples as big-endian 16-bit words or
// packed 12-bit rows; the same header and samples inside a TIFF file.
namespace minolta_fixtures {

using test_support::BitOrder;
using test_support::BitWriter;
using test_support::ByteOrder;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;

struct MrwSpec {
  std::string model = "DiMAGE 7Hi";
  bool packed = false;
  char order = 'M';  // the header's byte order: 'M' big-endian, 'I' little-endian
  int32_t raw_width = 40, raw_height = 12;
  int32_t width = 36, height = 8;
  std::array<uint8_t, 4> gain_scales = {2, 1, 2, 2};
  std::array<uint16_t, 4> gains = {512, 256, 256, 384};
  // Red and blue over 256 for tungsten, daylight, cloudy, fluorescent, flash and shade.
  std::array<std::array<uint16_t, 2>, 6> presets = {
      {{300, 700}, {500, 400}, {550, 380}, {450, 500}, {520, 390}, {600, 350}}};
};

class BlockBytes {
 public:
  explicit BlockBytes(char order) : little_(order == 'I') {}
  void u8(uint8_t v) { bytes_.push_back(v); }
  void u16(uint16_t v) {
    bytes_.insert(bytes_.end(), little_
                                    ? std::initializer_list<uint8_t>{uint8_t(v), uint8_t(v >> 8)}
                                    : std::initializer_list<uint8_t>{uint8_t(v >> 8), uint8_t(v)});
  }
  void u32(uint32_t v) {
    if (little_) {
      u16(uint16_t(v));
      u16(uint16_t(v >> 16));
    } else {
      u16(uint16_t(v >> 16));
      u16(uint16_t(v));
    }
  }
  void text(const std::string& t) { bytes_.insert(bytes_.end(), t.begin(), t.end()); }
  void block(const char (&type)[4], const std::vector<uint8_t>& content) {
    u8(0);
    text(std::string(type, 3));
    u32(uint32_t(content.size()));
    bytes_.insert(bytes_.end(), content.begin(), content.end());
  }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  bool little_;
  std::vector<uint8_t> bytes_;
};

// 12-bit samples of the stored frame, row after row.
inline std::vector<uint16_t> mrw_samples(const MrwSpec& spec) {
  std::vector<uint16_t> v(size_t(spec.raw_width) * size_t(spec.raw_height));
  for (size_t i = 0; i < v.size(); ++i) v[i] = uint16_t((i * 389 + 71) % 4096);
  return v;
}

// The block header: raw parameters, the TIFF block with the names (when `tiff_block`), the
// white-balance gains and the presets.
inline std::vector<uint8_t> mrw_header(const MrwSpec& spec, bool tiff_block = true) {
  BlockBytes parameters(spec.order);
  parameters.text("21810002");
  for (int32_t v : {spec.raw_height, spec.raw_width, spec.height, spec.width}) {
    parameters.u16(uint16_t(v));
  }
  parameters.u32(0);
  parameters.u32(0);
  BlockBytes gains(spec.order);
  for (uint8_t k : spec.gain_scales) gains.u8(k);
  for (uint16_t w : spec.gains) gains.u16(w);
  BlockBytes presets(spec.order);
  for (int i = 0; i < 8; ++i) presets.u8(0);
  for (const auto& [red, blue] : spec.presets) {
    presets.u16(red);
    presets.u16(blue);
  }
  BlockBytes blocks(spec.order);
  blocks.block("PRD", parameters.bytes());
  if (tiff_block) {
    TiffBuilder tiff(ByteOrder::big);
    TiffIfd& ifd = tiff.add_ifd();
    ifd.set_ascii(TiffTag::kMake, "MINOLTA");
    ifd.set_ascii(TiffTag::kModel, spec.model);
    blocks.block("TTW", tiff.bytes());
  }
  blocks.block("WBG", gains.bytes());
  blocks.block("RIF", presets.bytes());
  BlockBytes file(spec.order);
  file.u8(0);
  file.text("MR");
  file.u8(uint8_t(spec.order));
  file.u32(uint32_t(blocks.bytes().size()));
  std::vector<uint8_t> out = file.bytes();
  out.insert(out.end(), blocks.bytes().begin(), blocks.bytes().end());
  return out;
}

// The samples as big-endian words, or packed 12-bit rows.
inline std::vector<uint8_t> mrw_data(const MrwSpec& spec, const std::vector<uint16_t>& samples) {
  std::vector<uint8_t> out;
  if (spec.packed) {
    BitWriter bits(BitOrder::msb_first);
    for (uint16_t s : samples) bits.put(s, 12);
    return bits.take();
  }
  for (uint16_t s : samples) out.insert(out.end(), {uint8_t(s >> 8), uint8_t(s)});
  return out;
}

inline std::vector<uint8_t> write_mrw(const MrwSpec& spec, const std::vector<uint16_t>& samples) {
  std::vector<uint8_t> out = mrw_header(spec);
  const std::vector<uint8_t> data = mrw_data(spec, samples);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// A TIFF file that holds an MRW header: IFD0 names the camera and points at the header with tag
// 0x7250; the samples follow the header, as in an MRW file.
inline std::vector<uint8_t> write_mrw_in_tiff(const MrwSpec& spec,
                                              const std::vector<uint16_t>& samples,
                                              ByteOrder order = ByteOrder::little) {
  TiffBuilder tiff(order);
  TiffIfd& ifd = tiff.add_ifd();
  ifd.set_ascii(TiffTag::kMake, "MINOLTA");
  ifd.set_ascii(TiffTag::kModel, spec.model);
  std::vector<uint8_t> block = write_mrw(spec, samples);
  ifd.set_offsets(TiffTag::kMinoltaBlock, TiffType::u32, {ifd.add_payload(std::move(block))});
  return tiff.bytes();
}

}  // namespace minolta_fixtures
