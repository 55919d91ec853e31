// Row decoding of the lossless-JPEG decoder: Huffman-coded differences added to predictions
// from the neighbours, restart markers between rows, and the scaled YCbCr variant.
#include <algorithm>
#include <cstring>

#include "platform/codec/lossless_jpeg.h"
#include "platform/codec/lossless_jpeg_entropy.h"

void ljpeg_fill_bit_buffer(DecompressInfo* info, int nbits) {
  const uint8_t* const data = info->input.data();
  const uint64_t size = info->input.size();
  uint64_t pos = info->input_pos;
  uint64_t buffer = info->bit_buffer;
  int32_t held = info->bits_in_buffer;
  while (held <= 56) {
    int c = pos < size ? data[pos++] : -1;
    bool made_up = c < 0;  // the end of the data reads as one bits
    if (c == 0xFF) {
      const int next = pos < size ? data[pos++] : -1;
      if (next != 0) {
        // A marker (or the end of the data): leave the bytes read for the restart handling.
        pos -= next < 0 ? 1 : 2;
        if (held >= nbits) break;
        c = 0;
        made_up = true;
      }
    }
    buffer = buffer << 8 | static_cast<uint8_t>(c);
    held += 8;
    // Past 64 the exact count no longer matters: the buffer cannot hold that many real bits.
    if (made_up) info->padding_bits = std::min(info->padding_bits + 8, 72);
  }
  info->input_pos = pos;
  info->bit_buffer = buffer;
  info->bits_in_buffer = held;
}

int ljpeg_decode_long_code(DecompressInfo* info, const ljpeg_huffman_table& table) {
  auto code = static_cast<int32_t>(ljpeg_take_bits(info, kHuffmanLookupBits));
  int length = kHuffmanLookupBits;
  while (code > table.maxcode[length]) {
    code = code << 1 | static_cast<int32_t>(ljpeg_take_bits(info, 1));
    ++length;
  }
  if (length > 16) return -1;
  const int index = code + table.valptr[length] - table.mincode[length];
  if (index < 0 || index > 255) return -1;
  return table.huffval[index];
}

namespace {

// The tables of the scan components in scan order; false when one is missing.
bool scan_tables(const DecompressInfo* info, const ljpeg_huffman_table* tables[4]) {
  for (int k = 0; k < info->comps_in_scan; ++k) {
    const ljpeg_component* component = info->cur_comp_info[info->mcu_membership[k]];
    const int id = component ? component->dc_table : -1;
    if (id < 0 || id > 3 || !info->huff_tables[id]) return false;
    tables[k] = info->huff_tables[id].get();
  }
  return true;
}

bool state_decodable(DecompressInfo* info, uint64_t row_samples) {
  return info->comps_in_scan >= 1 && info->comps_in_scan <= kLjpegMaxScanComponents &&
         info->image_width > 0 && info->data_precision > info->point_transform &&
         info->row_buffer_1.size() >= row_samples && info->row_buffer_2.size() >= row_samples;
}

// Copies a finished row to the output; rows that do not fit are an error, never written.
void emit_row(DecompressInfo* info, const std::vector<uint16_t>& row, uint64_t samples) {
  if (info->bits_in_buffer < info->padding_bits) info->status = -1;
  if (info->output_pos > info->output.size() || info->output.size() - info->output_pos < samples) {
    info->status = -1;
    return;
  }
  std::memcpy(info->output.data() + info->output_pos, row.data(), samples * sizeof(uint16_t));
  info->output_pos += samples;
}

// Finds the next restart marker in the input; it must be the expected RSTn.
void process_restart(DecompressInfo* info) {
  info->bits_in_buffer = 0;
  info->padding_bits = 0;
  for (;;) {
    const int c = ljpeg_next_marker_code(info);
    if (c < 0) return;
    if (c == 0) continue;
    if (c == 0xD0 + info->next_restart_num) {
      info->restart_rows_to_go = info->restart_in_rows;
      info->next_restart_num = (info->next_restart_num + 1) & 7;
    } else {
      info->status = -1;
    }
    return;
  }
}

// A row after the first: the leftmost pixel from the one above, the others from the
// predictor, which is a template argument so that its choice leaves the sample loop.
template <int kPredictor>
void decode_row_with(DecompressInfo* info, const ljpeg_huffman_table* const tables[4],
                     const uint16_t* above, uint16_t* out, uint64_t samples) {
  const int comps = info->comps_in_scan;
  for (int k = 0; k < comps; ++k) {
    out[k] = static_cast<uint16_t>(above[k] + ljpeg_decode_difference(info, *tables[k]));
  }
  for (uint64_t i = comps; i < samples; i += comps) {
    for (int k = 0; k < comps; ++k) {
      const uint64_t at = i + k;
      const int32_t prediction =
          ljpeg_predict(kPredictor, out[at - comps], above[at], above[at - comps]);
      out[at] = static_cast<uint16_t>(prediction + ljpeg_decode_difference(info, *tables[k]));
    }
  }
}

void decode_predicted_row(DecompressInfo* info, const ljpeg_huffman_table* const tables[4],
                          const uint16_t* above, uint16_t* out, uint64_t samples) {
  using RowDecoder = void (*)(DecompressInfo*, const ljpeg_huffman_table* const[4], const uint16_t*,
                              uint16_t*, uint64_t);
  // Selection values past 7 predict 0, as 0 does.
  static constexpr RowDecoder kByPredictor[] = {
      decode_row_with<0>, decode_row_with<1>, decode_row_with<2>, decode_row_with<3>,
      decode_row_with<4>, decode_row_with<5>, decode_row_with<6>, decode_row_with<7>};
  const int32_t predictor = info->predictor >= 1 && info->predictor <= 7 ? info->predictor : 0;
  kByPredictor[predictor](info, tables, above, out, samples);
}

}  // namespace

void ljpeg_decode_first_row(DecompressInfo* info, std::vector<uint16_t>& row) {
  const int comps = info->comps_in_scan;
  const uint64_t samples = ljpeg_row_samples(info, false);
  const ljpeg_huffman_table* tables[4] = {};
  if (!state_decodable(info, samples) || row.size() < samples || !scan_tables(info, tables)) {
    info->status = -1;
    return;
  }
  const int32_t initial = 1 << (info->data_precision - info->point_transform - 1);
  for (int k = 0; k < comps; ++k) {
    row[k] = static_cast<uint16_t>(initial + ljpeg_decode_difference(info, *tables[k]));
  }
  for (uint64_t i = comps; i < samples; i += comps) {
    for (int k = 0; k < comps; ++k) {
      row[i + k] =
          static_cast<uint16_t>(row[i + k - comps] + ljpeg_decode_difference(info, *tables[k]));
    }
  }
  if (info->restart_in_rows != 0) --info->restart_rows_to_go;
}

void ljpeg_decode_rows(DecompressInfo* info) {
  const uint64_t samples = ljpeg_row_samples(info, false);
  const ljpeg_huffman_table* tables[4] = {};
  if (!state_decodable(info, samples) || !scan_tables(info, tables)) {
    info->status = -1;
    return;
  }
  std::vector<uint16_t>* previous = &info->row_buffer_2;
  std::vector<uint16_t>* current = &info->row_buffer_1;
  ljpeg_decode_first_row(info, *previous);
  emit_row(info, *previous, samples);

  for (int32_t row = 1; row < info->image_height; ++row) {
    if (ljpeg_abort_requested(info)) return;
    if (info->restart_in_rows != 0) {
      if (info->restart_rows_to_go == 0) {
        process_restart(info);
        ljpeg_decode_first_row(info, *previous);
        emit_row(info, *previous, samples);
        continue;
      }
      --info->restart_rows_to_go;
    }
    decode_predicted_row(info, tables, previous->data(), current->data(), samples);
    emit_row(info, *current, samples);
    std::swap(previous, current);
  }
}

namespace {

inline uint16_t to_output_sample(double value) {
  if (!(value >= 1.0)) return 0;
  if (value >= 16383.0) return 16383;
  return static_cast<uint16_t>(static_cast<int32_t>(value));
}

// Y, Cb, Cr to three scaled samples; the integers pass through float as the camera's decoder
// did.
inline void convert_pixel(int32_t y, int32_t cb, int32_t cr, const double mul[3], uint16_t* out) {
  const int32_t luma = y > 512 ? y - 512 : 0;
  const double fy = static_cast<float>(luma);
  const double fcb = static_cast<float>(cb);
  const double fcr = static_cast<float>(cr);
  out[0] = to_output_sample(mul[0] * (1.402 * fcr + fy));
  out[1] = to_output_sample(mul[1] * ((-0.344136 * fcb + fy) + (-0.714136 * fcr)));
  out[2] = to_output_sample(mul[2] * (1.772 * fcb + fy));
}

// Signed 32-bit sums that wrap instead of overflowing on hostile data.
inline int32_t add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

void ljpeg_decode_rows_scaled(DecompressInfo* info, float mul_r, float mul_g, float mul_b) {
  const uint64_t samples = ljpeg_row_samples(info, true);
  const ljpeg_huffman_table* tables[4] = {};
  if (info->comps_in_scan != 3 || !state_decodable(info, samples) || !scan_tables(info, tables)) {
    info->status = -1;
    return;
  }
  const ljpeg_huffman_table& ty = *tables[0];
  const ljpeg_huffman_table& tcb = *tables[1];
  const ljpeg_huffman_table& tcr = *tables[2];
  const double mul[3] = {mul_r, mul_g, mul_b};
  const int32_t initial = 1 << (info->data_precision - info->point_transform - 1);
  const int32_t width = info->image_width;
  uint16_t* upper = info->row_buffer_1.data();
  uint16_t* lower = info->row_buffer_2.data();
  // Pixels of a block past an odd width or height are decoded but not written.
  auto put = [&](uint16_t* row, int32_t x, int32_t y, int32_t cb, int32_t cr) {
    if (x < width) convert_pixel(y, cb, cr, mul, row + 3 * uint64_t(x));
  };

  // Blocks are two columns wide and one (4:2:2) or two (4:2:0) luma rows high; each block's
  // luma comes row by row, then its Cb and Cr. A row (pair) starts from the first block of the
  // one before.
  const int luma_rows = info->cur_comp_info[0]->v_samp == 2 ? 2 : 1;
  int32_t first_y = initial, first_cb = initial / 2, first_cr = initial / 2;
  for (int32_t row = 0; row < info->image_height; row += luma_rows) {
    int32_t right[2] = {}, cb = first_cb, cr = first_cr;  // the previous block's right luma
    for (int32_t x = 0; x < width; x += 2) {
      int32_t y[2][2] = {};
      for (int r = 0; r < luma_rows; ++r) {
        const int32_t left = x > 0 ? right[r] : r == 0 ? first_y : y[0][0];
        y[r][0] = add(left, ljpeg_decode_difference(info, ty));
        y[r][1] = add(y[r][0], ljpeg_decode_difference(info, ty));
        right[r] = y[r][1];
      }
      cb = add(x == 0 ? first_cb : cb, ljpeg_decode_difference(info, tcb));
      cr = add(x == 0 ? first_cr : cr, ljpeg_decode_difference(info, tcr));
      if (x == 0) {
        first_y = y[0][0];
        first_cb = cb;
        first_cr = cr;
      }
      for (int r = 0; r < luma_rows; ++r) {
        put(r == 0 ? upper : lower, x, y[r][0], cb, cr);
        put(r == 0 ? upper : lower, x + 1, y[r][1], cb, cr);
      }
    }
    emit_row(info, info->row_buffer_1, samples);
    if (luma_rows == 2 && row + 1 < info->image_height) {
      emit_row(info, info->row_buffer_2, samples);
    }
  }
}
