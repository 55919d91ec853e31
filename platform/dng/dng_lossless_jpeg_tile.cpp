#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_tag_types.h"
#include "platform/dng/dng_tile_decoders.h"
#include "rawdecoder/byte_reader.h"
#include "rawdecoder/loaders/lossless_jpeg.h"

namespace {

constexpr uint8_t kMarkerDHT = 0xC4;
constexpr uint8_t kMarkerDQT = 0xDB;
constexpr uint8_t kMarkerSOS = 0xDA;

struct FileCloser {
  void operator()(FILE* f) const { fclose(f); }
};

void put_segment(std::vector<uint8_t>& out, uint8_t marker, const std::vector<uint8_t>& body) {
  const size_t length = body.size() + 2;
  out.insert(out.end(), {0xFF, marker, static_cast<uint8_t>(length >> 8),
                         static_cast<uint8_t>(length & 0xFF)});
  out.insert(out.end(), body.begin(), body.end());
}

// Keeps the DC tables of a DHT segment; lossless coding has no AC tables.
std::vector<uint8_t> dc_tables_only(ByteReader body) {
  std::vector<uint8_t> kept;
  while (body.remaining() >= 17) {
    const uint64_t start = body.position();
    const uint8_t table = body.u8();
    uint32_t count = 0;
    for (int length = 1; length <= 16; ++length) count += body.u8();
    body.skip(count);
    if (body.overrun()) break;
    if ((table & 0xF0) == 0)
      kept.insert(kept.end(), body.data() + start, body.data() + body.position());
  }
  return kept;
}

// Some cameras write lossless tiles labelled as extended sequential DCT: quantisation and AC
// tables that nothing uses, and a predictor selection of 0 for data coded with predictor 1.
// The header is rewritten to the lossless form; conforming streams come out unchanged.
std::vector<uint8_t> lossless_header(std::span<const uint8_t> data) {
  ByteReader in(data.data(), data.size());
  std::vector<uint8_t> out;
  out.reserve(data.size());
  if (in.u8() != 0xFF || in.u8() != 0xD8) return {data.begin(), data.end()};
  out.insert(out.end(), {0xFF, 0xD8});
  while (in.remaining() >= 4) {
    if (in.u8() != 0xFF) break;
    const uint8_t marker = in.u8();
    const uint16_t length = in.u16();
    if (length < 2 || length - 2u > in.remaining()) break;
    ByteReader body = in.sub_reader(length - 2u);
    std::vector<uint8_t> bytes(body.data(), body.data() + body.size());
    if (marker == kMarkerDQT) continue;
    if (marker == kMarkerDHT) {
      bytes = dc_tables_only(body);
      if (bytes.empty()) continue;
    }
    if (marker == kMarkerSOS) {
      // Ss follows the component count and the count's selector pairs.
      const uint64_t ss = 1 + uint64_t{bytes.empty() ? 0u : bytes[0]} * 2;
      if (ss < bytes.size() && bytes[ss] == 0) bytes[ss] = 1;
      put_segment(out, marker, bytes);
      out.insert(out.end(), data.begin() + static_cast<ptrdiff_t>(in.position()), data.end());
      return out;
    }
    put_segment(out, marker, bytes);
  }
  return {data.begin(), data.end()};  // no scan found: let the decoder report it
}

}  // namespace

void DecodeLosslessJpegTile(std::span<const uint8_t> data, const dng_tile_spec& spec,
                            dng_pixel_buffer& out) {
  if (data.empty()) ThrowBadFormat("Empty lossless JPEG tile");
  std::vector<uint8_t> stream = lossless_header(data);
  // The decoder reads through stdio; the tile's bytes are its whole stream.
  std::unique_ptr<FILE, FileCloser> file(fmemopen(stream.data(), stream.size(), "rb"));
  if (!file) ThrowMemoryFull();
  DecompressInfo state;
  if (ljpeg_open(&state, file.get(), false) != LjpegOpenResult::kReady) {
    ThrowBadFormat("Lossless JPEG header");
  }
  const uint64_t row_samples = uint64_t{spec.cols} * spec.planes;
  const uint64_t needed = row_samples * spec.rows;
  const uint64_t frame_row = ljpeg_row_samples(&state, false);
  const uint64_t frame = frame_row * static_cast<uint64_t>(state.image_height);
  // The frame holds the tile's samples in row order, whatever its own shape; a strip cut
  // short at the image's end may still be coded at full length.
  const bool same_count = frame == needed;
  const bool full_strip = frame_row == row_samples && frame > needed &&
                          static_cast<uint64_t>(state.image_height) <= spec.fullRows;
  if (!same_count && !full_strip) ThrowBadFormat("Lossless JPEG frame does not fit the tile");
  std::vector<uint16_t> decoded(frame);
  if (!ljpeg_set_output(&state, decoded, false)) ThrowBadFormat("Lossless JPEG frame");
  state.ssss16_extra_bits = ljpeg_ssss16_extra_bits_for(static_cast<int32_t>(spec.dngVersion));
  ljpeg_decode_rows(&state);
  // Some writers end a whole tile a few bits short; the missing bits read as zeros, as other
  // raw readers take them. A tile cut by the end of the file, or any other fault (a code or a
  // restart marker that does not fit), fails.
  const bool ran_short = spec.dataComplete && state.padding_bits > 0 && state.output_pos == frame;
  if (state.status != 0 && !ran_short) ThrowBadFormat("Lossless JPEG data");

  for (uint32_t r = 0; r < spec.rows; ++r) {
    const uint16_t* src = decoded.data() + r * row_samples;
    void* dst = out.DirtyPixel(out.fArea.t + static_cast<int32_t>(r), out.fArea.l, out.fPlane);
    if (out.fPixelType == ttShort) {
      std::memcpy(dst, src, row_samples * sizeof(uint16_t));
    } else {
      auto* bytes = static_cast<uint8_t*>(dst);
      for (uint64_t i = 0; i < row_samples; ++i) {
        bytes[i] = static_cast<uint8_t>(std::min<uint16_t>(src[i], 255));
      }
    }
  }
}
