/*
 * Turns a tile stored as a sequential-DCT JPEG into samples. read_headers walks the marker
 * segments, gathers the tables, frame size and restart interval in a Frame, and stops at the first
 * scan. DecodeSequentialDctTile then takes symbols from an EntropyReader, dequantises one 8 x 8
 * block per component, passes it through InverseDct and gathers a row of blocks before handing it
 * to the sample writer. The tables a scan names must come before it in the stream. Input that
 * fails a check is reported as a bad-format exception.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "platform/codec/byte_reader.h"
#include "platform/codec/jpeg_markers.h"
#include "platform/codec/lossless_jpeg.h"
#include "platform/codec/lossless_jpeg_entropy.h"
#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_tile_decoders.h"
#include "platform/dng/dng_tile_sample_writer.h"

// Sequential-DCT JPEG (SOF0 and SOF1, Huffman coded, 8 or 12 bits, components not
// subsampled), which some cameras store under the lossless-JPEG compression code. The
// Huffman tables and the bit buffer are the lossless decoder's.

namespace {

constexpr int kMaxComponents = 4;

// Natural (row-major) position of each coefficient in zigzag order.
constexpr std::array<uint8_t, 64> kZigzag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The three table fields are slots 0..3, checked while the headers are read. `predictor` is the DC
// value of the component's previous block before dequantisation; the next block's difference is
// added to it, and a restart sets it back to 0.
struct Component {
  uint8_t id = 0;
  uint8_t quant = 0;
  uint8_t dc_table = 0;
  uint8_t ac_table = 0;
  int32_t predictor = 0;
};

// What the scan needs from the headers. A null entry in `tables` or a false `have_quant` marks a
// slot the stream has not defined; read_scan_header refuses a scan that names one, so the block
// loop can use the tables without testing them.
struct Frame {
  int precision = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<Component> components;
  std::array<std::array<uint16_t, 64>, 4> quant{};  // zigzag order
  std::array<bool, 4> have_quant{};
  std::array<std::unique_ptr<ljpeg_huffman_table>, 8> tables;  // DC 0..3, AC 4..7
  uint32_t restart_interval = 0;
  uint64_t scan_data = 0;  // offset of the entropy-coded data
};

// One segment may hold several tables, so this reads until the body is used up. A later table with
// the same id replaces the earlier one.
void read_quant_tables(ByteReader body, Frame& frame) {
  while (body.remaining() > 0) {
    const uint8_t pq_tq = body.u8();
    const int id = pq_tq & 0x0F;
    // The high four bits give the entry width and the low four the slot: 0x12 announces 16-bit
    // entries for table 2, 0x03 8-bit entries for table 3.
    const bool wide = (pq_tq >> 4) != 0;
    if (id > 3 || (pq_tq >> 4) > 1) ThrowBadFormat("DCT quantisation table");
    for (uint16_t& q : frame.quant[id]) q = wide ? body.u16() : body.u8();
    frame.have_quant[id] = true;
  }
  if (body.overrun()) ThrowBadFormat("DCT quantisation table");
}

void read_huffman_tables(ByteReader body, Frame& frame) {
  while (body.remaining() > 0) {
    const uint8_t tc_th = body.u8();
    const int table_class = tc_th >> 4;
    const int id = tc_th & 0x0F;
    if (table_class > 1 || id > 3) ThrowBadFormat("DCT Huffman table");
    auto table = std::make_unique<ljpeg_huffman_table>();
    int count = 0;
    for (int length = 1; length <= 16; ++length) count += table->bits[length] = body.u8();
    // Sixteen counts could add up to 16 x 255 = 4080, but a symbol is a single byte, so more than
    // 256 is refused before huffval is filled.
    if (count > 256) ThrowBadFormat("DCT Huffman table");
    for (int i = 0; i < count; ++i) table->huffval[i] = body.u8();
    if (body.overrun() || !ljpeg_build_huffman_table(table.get())) {
      ThrowBadFormat("DCT Huffman table");
    }
    // AC tables (class 1) follow the four DC ones: 0x11 goes to slot 1 * 4 + 1 = 5.
    frame.tables[table_class * 4 + id] = std::move(table);
  }
}

void read_frame_header(ByteReader body, Frame& frame) {
  frame.precision = body.u8();
  frame.height = body.u16();
  frame.width = body.u16();
  const int count = body.u8();
  if ((frame.precision != 8 && frame.precision != 12) || frame.width == 0 || frame.height == 0 ||
      count < 1 || count > kMaxComponents) {
    ThrowBadFormat("DCT frame header");
  }
  for (int i = 0; i < count; ++i) {
    Component c;
    c.id = body.u8();
    const uint8_t sampling = body.u8();
    c.quant = body.u8();
    // 0x11 is one-by-one sampling. With that for every component, an MCU is exactly one block per
    // component, which the block loop and the layout of the strip depend on.
    if (sampling != 0x11 || c.quant > 3) ThrowBadFormat("DCT frame header");
    frame.components.push_back(c);
  }
  if (body.overrun()) ThrowBadFormat("DCT frame header");
}

// The scan must hold every component of the frame, in frame order, as one sequential scan.
void read_scan_header(ByteReader body, Frame& frame) {
  const size_t count = body.u8();
  if (count != frame.components.size()) ThrowBadFormat("DCT scan header");
  for (Component& c : frame.components) {
    const uint8_t id = body.u8();
    const uint8_t tables = body.u8();
    if (id != c.id || (tables >> 4) > 3 || (tables & 0x0F) > 3) ThrowBadFormat("DCT scan header");
    c.dc_table = tables >> 4;
    c.ac_table = tables & 0x0F;
    if (!frame.tables[c.dc_table] || !frame.tables[4 + c.ac_table] || !frame.have_quant[c.quant]) {
      ThrowBadFormat("DCT scan tables");
    }
  }
  const uint8_t ss = body.u8(), se = body.u8(), approximation = body.u8();
  // The scan must carry coefficients 0 to 63 at full precision, because the decoder keeps no
  // coefficients that a later scan could refine.
  if (body.overrun() || ss != 0 || se != 63 || approximation != 0) {
    ThrowBadFormat("DCT scan header");
  }
}

Frame read_headers(std::span<const uint8_t> data) {
  ByteReader in(data.data(), data.size());
  if (in.u8() != kJpegMarkerPrefix || in.u8() != kJpegSoi) {
    ThrowBadFormat("DCT stream without SOI");
  }
  Frame frame;
  bool have_frame = false;
  for (;;) {
    if (in.u8() != kJpegMarkerPrefix) ThrowBadFormat("DCT marker expected");
    uint8_t marker = in.u8();
    while (marker == kJpegMarkerPrefix) marker = in.u8();
    // The length counts its own two bytes, so less than 2 is invalid and would wrap in the
    // subtraction. A quantisation segment with one 8-bit table has length 67: 2 for the length, 1
    // for the id and 64 entries.
    const uint16_t length = in.u16();
    if (in.overrun() || length < 2 || length - 2u > in.remaining()) ThrowBadFormat("DCT segment");
    ByteReader body = in.sub_reader(length - 2u);
    switch (marker) {
      case kJpegSof0:
      case kJpegSof1:
        read_frame_header(body, frame);
        have_frame = true;
        break;
      case kJpegDht:
        read_huffman_tables(body, frame);
        break;
      case kJpegDqt:
        read_quant_tables(body, frame);
        break;
      case kJpegDri:
        frame.restart_interval = body.u16();
        break;
      case kJpegSos:
        if (!have_frame) ThrowBadFormat("DCT scan before its frame");
        read_scan_header(body, frame);
        frame.scan_data = in.position();
        return frame;
      default:
        // DHT, JPG and DAC have codes inside the SOF2..SOF15 range without being frame headers, so
        // they are excluded before the other processes are refused.
        if (marker >= kJpegSof2 && marker <= kJpegSof15 && marker != kJpegDht &&
            marker != kJpegJpg && marker != kJpegDac) {
          ThrowBadFormat("DCT process not supported");
        }
        break;  // APPn, COM and the like
    }
  }
}

// Wraps the lossless decoder's bit reader so that a bad code, size or restart marker becomes an
// exception. Running out of data does not throw here; the caller has to ask ran_out().
class EntropyReader {
 public:
  // `data` must outlive the reader; `start` lies inside it.
  EntropyReader(std::span<const uint8_t> data, uint64_t start) {
    state_.input = data;
    state_.input_pos = start;
  }

  int symbol(const ljpeg_huffman_table& table) {
    const int s = ljpeg_decode_symbol(&state_, table);
    if (s < 0) ThrowBadFormat("DCT code not in its table");
    return s;
  }

  // A value of `size` bits with the sign convention of T.81 (F.2.2.1).
  int32_t extended(int size) {
    // A DC symbol can be any byte its table lists, so the size is limited before bits are taken.
    // As an example of the sign rule, size 3 with bits 101 gives 5, and bits 010 give 2 - 7 = -5.
    if (size > 16) ThrowBadFormat("DCT value size");
    return ljpeg_extend_difference(static_cast<int32_t>(ljpeg_take_bits(&state_, size)), size);
  }

  void restart(int expected) {
    // Bits left over from the byte before the marker are only fill, so they are dropped before the
    // search for it. `expected` runs 0..7, for the codes 0xD0 to 0xD7.
    state_.bits_in_buffer = 0;
    state_.padding_bits = 0;
    const int marker = ljpeg_next_marker_code(&state_);
    if (marker != 0xD0 + expected) ThrowBadFormat("DCT restart marker");
  }

  // Decoding used bits the data do not hold.
  bool ran_out() const { return state_.bits_in_buffer < state_.padding_bits; }

 private:
  DecompressInfo state_;
};

// The 8 x 8 inverse DCT with the cosine basis of T.81 (A.3.3), in double precision, level
// shifted and clamped to the sample range.
class InverseDct {
 public:
  // For 8 bits the shift is 128 and the top 255; for 12 bits they are 2048 and 4095.
  explicit InverseDct(int precision)
      : shift_(std::ldexp(1.0, precision - 1)), top_(std::ldexp(1.0, precision) - 1.0) {
    for (int x = 0; x < 8; ++x) {
      for (int u = 0; u < 8; ++u) {
        const double scale = u == 0 ? std::sqrt(0.5) : 1.0;
        // Frequency 0 has the constant basis value 0.35355. It is applied once per direction, so a
        // block with only a DC coefficient of 80 becomes 80 / 8 = 10 everywhere, or 138 after the
        // 8-bit level shift.
        basis_[u][x] = scale / 2.0 * std::cos((2 * x + 1) * u * M_PI / 16.0);
      }
    }
  }

  // Each output is a sum of products taken in order of frequency, starting from +0; the eight
  // sums of a row run side by side, which changes none of them. Zero coefficients, and rows of
  // them, are left out: a sum that starts at +0 cannot become -0, so adding a zero product
  // would change no bit.
  void operator()(const std::array<int32_t, 64>& coefficients,
                  std::array<uint16_t, 64>& out) const {
    // The transform is separable: the first pass runs along each coefficient row, the second down
    // the columns using only the rows listed in live_rows. A row that is all zero is left out of
    // that list.
    double rows[8][8];
    int live_rows[8];
    int live_row_count = 0;
    for (int v = 0; v < 8; ++v) {
      const int32_t* row = coefficients.data() + v * 8;
      double* sums = rows[v];
      bool live = false;
      for (int x = 0; x < 8; ++x) sums[x] = 0.0;
      for (int u = 0; u < 8; ++u) {
        if (row[u] == 0) continue;
        live = true;
        const double c = row[u];
        for (int x = 0; x < 8; ++x) sums[x] += c * basis_[u][x];
      }
      if (live) live_rows[live_row_count++] = v;
    }
    for (int y = 0; y < 8; ++y) {
      double sums[8] = {};
      for (int k = 0; k < live_row_count; ++k) {
        const int v = live_rows[k];
        const double b = basis_[v][y];
        for (int x = 0; x < 8; ++x) sums[x] += rows[v][x] * b;
      }
      for (int x = 0; x < 8; ++x) {
        // Adding a half and taking the floor rounds to nearest. The clamp has to come before the
        // cast, since converting an out-of-range double to uint16_t is undefined.
        out[y * 8 + x] =
            static_cast<uint16_t>(std::clamp(std::floor(sums[x] + shift_ + 0.5), 0.0, top_));
      }
    }
  }

 private:
  double basis_[8][8];  // [frequency][position]
  double shift_;
  double top_;
};

}  // namespace

// A stream in which no frame marker is found gives an empty optional, which equals neither code,
// so the answer is false.
bool IsSequentialDctJpeg(std::span<const uint8_t> data) {
  const std::optional<JpegMarker> frame = jpeg_frame_marker(data);
  return frame == kJpegSof0 || frame == kJpegSof1;
}

void DecodeSequentialDctTile(std::span<const uint8_t> data, const dng_tile_spec& spec,
                             dng_pixel_buffer& out) {
  Frame frame = read_headers(data);
  const uint64_t planes = frame.components.size();
  const uint64_t row_samples = uint64_t{spec.cols} * spec.planes;
  const uint64_t frame_row = uint64_t{frame.width} * planes;
  const uint64_t total = frame_row * frame.height;
  // The frame may have another shape than the tile as long as the sample count agrees: a 128-wide
  // frame with 2 components fills a row of 256 single-plane samples.
  const bool same_count = total == row_samples * spec.rows;
  // A tile cut off at the image's edge may still be coded at its full height, for example 256
  // frame rows where only 100 are wanted. The rows must then match exactly in length.
  const bool full_strip =
      frame_row == row_samples && frame.height >= spec.rows && frame.height <= spec.fullRows;
  if (!same_count && !full_strip) ThrowBadFormat("DCT frame does not fit the tile");

  // One row of blocks at a time, so the samples pass to `out` while they are in cache.
  std::vector<uint16_t> strip(frame_row * 8);
  dng_tile_sample_writer writer(out, spec.rows, row_samples);
  EntropyReader reader(data, frame.scan_data);
  const InverseDct idct(frame.precision);
  // Partial blocks count as whole ones: a width of 100 needs 13 blocks, or 104 columns, and the
  // copy below drops the last 4.
  const uint32_t blocks_across = (frame.width + 7) / 8;
  const uint32_t blocks_down = (frame.height + 7) / 8;
  std::array<int32_t, 64> coefficients;
  std::array<uint16_t, 64> block;
  // Without a restart interval this starts at 0 and wraps on the first decrement. That is
  // harmless, because the interval is tested before the count is looked at.
  uint32_t mcus_left = frame.restart_interval;
  int next_restart = 0;
  for (uint32_t by = 0; by < blocks_down; ++by) {
    for (uint32_t bx = 0; bx < blocks_across; ++bx) {
      // The marker is looked for only when another MCU follows, so none is expected after the last
      // one.
      if (frame.restart_interval != 0 && mcus_left == 0) {
        reader.restart(next_restart);
        next_restart = (next_restart + 1) & 7;
        mcus_left = frame.restart_interval;
        for (Component& c : frame.components) c.predictor = 0;
      }
      --mcus_left;
      for (uint64_t k = 0; k < planes; ++k) {
        Component& c = frame.components[k];
        const std::array<uint16_t, 64>& q = frame.quant[c.quant];
        coefficients.fill(0);
        // The DC symbol is the bit size of a difference from the component's previous block, so
        // blocks must be decoded strictly in order.
        c.predictor += reader.extended(reader.symbol(*frame.tables[c.dc_table]));
        coefficients[0] = c.predictor * q[0];
        for (int i = 1; i < 64; ++i) {
          const int rs = reader.symbol(*frame.tables[4 + c.ac_table]);
          const int run = rs >> 4, size = rs & 0x0F;
          if (size == 0) {
            // Run 15 with size 0 stands for sixteen zeros: 15 are added here and one by the loop's
            // own increment. Another run with size 0 ends the block, leaving the rest at the zeros
            // filled in above.
            if (run != 15) break;  // end of block
            i += 15;
            continue;
          }
          // Skips the zeros before a value. With rs = 0x23 at i = 1, i becomes 3 and a 3-bit value
          // follows, stored at natural position 16 (row 2, column 0). A long run can pass 63, so
          // the check comes before the tables are indexed.
          i += run;
          if (i > 63) ThrowBadFormat("DCT coefficients past the block");
          // The quantiser is indexed in zigzag order and the coefficient array in natural order,
          // so only the latter goes through kZigzag.
          coefficients[kZigzag[i]] = reader.extended(size) * q[i];
        }
        idct(coefficients, block);
        for (uint32_t y = 0; y < 8; ++y) {
          for (uint32_t x = 0; x < 8 && bx * 8 + x < frame.width; ++x) {
            strip[y * frame_row + (uint64_t{bx} * 8 + x) * planes + k] = block[y * 8 + x];
          }
        }
      }
    }
    // Checked after every row of blocks and before it is written, so samples made from padding
    // bits do not reach the output.
    if (reader.ran_out()) ThrowBadFormat("DCT data cut short");
    // The last row of blocks may hang over the frame: with a height of 100, the thirteenth passes
    // on 100 - 96 = 4 rows.
    writer.Append(strip.data(), std::min<uint64_t>(8, frame.height - uint64_t{by} * 8) * frame_row);
  }
}
