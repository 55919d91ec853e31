#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/codec/huffman_table.h"

// The lossless-JPEG decoder (T.81 lossless process, Huffman coded, predictors 1 to 7) shared by
// the CR2, DNG, tile, Pentax, Sony YCbCr and dual-pixel loaders and the DNG toolkit's tiles. It
// reads one stream from a span of bytes, never outside it, and copies finished rows into the
// caller's output span, never past its end.

struct ljpeg_component {
  int16_t component_id;     // Ci of the frame header
  int16_t component_index;  // position in the frame header
  int16_t h_samp;
  int16_t v_samp;
  int16_t dc_table;  // table identifier from the scan header
};

inline constexpr int kLjpegMaxScanComponents = 4;

// One decoded stream's state; value-initialise a fresh one per stream.
struct DecompressInfo {
  int32_t image_width = 0;
  int32_t image_height = 0;
  int32_t data_precision = 0;
  std::vector<ljpeg_component> comp_info;  // num_components entries
  int16_t num_components = 0;
  std::array<ljpeg_component*, kLjpegMaxScanComponents> cur_comp_info{};
  int16_t comps_in_scan = 0;
  int16_t mcu_membership[10] = {};
  std::array<std::unique_ptr<ljpeg_huffman_table>, 4> huff_tables;
  int32_t predictor = 0;
  int32_t point_transform = 0;
  int32_t restart_interval = 0;
  int32_t restart_in_rows = 0;
  int32_t restart_rows_to_go = 0;
  uint16_t next_restart_num = 0;
  std::span<const uint8_t> input;  // the stream's bytes and whatever follows them
  uint64_t input_pos = 0;
  uint64_t bit_buffer = 0;
  int32_t bits_in_buffer = 0;
  // Low bits of bit_buffer made up after a marker or the end of the data; a row that consumes
  // them decoded data the stream does not hold.
  int32_t padding_bits = 0;
  // image_width columns of comps_in_scan samples each; one holds the previous row.
  std::vector<uint16_t> row_buffer_1;
  std::vector<uint16_t> row_buffer_2;
  std::span<uint16_t> output;  // rows are appended at output_pos
  uint64_t output_pos = 0;
  int32_t status = 0;        // -1 once anything failed; never reset during a decode
  uint8_t abort_decode = 0;  // set from another thread: use ljpeg_request_abort
  // A caller's cancel flag (the loading record's cancel_loading) polled with abort_decode, so a
  // cancel path never has to write into a state that may be gone.
  const uint8_t* cancel_flag = nullptr;
  uint8_t ssss16_extra_bits = 0;
  int32_t ycbcr_mode = 0;  // 1: subsampled components allowed (scaled YCbCr decoding)
};

// ---- Header, markers and tables ----------------------------------------------------------------

// The next input byte, or -1 once the data are exhausted.
int ljpeg_next_byte(DecompressInfo* info);

// Searches for the next 0xFF, skips fill bytes and returns the code after them (0x00 for a
// stuffed 0xFF), or -1 with status -1 when the data end first.
int ljpeg_next_marker_code(DecompressInfo* info);

// Reads up to the next frame, scan, SOI or EOI marker, taking DHT and DRI segments on the way;
// returns the marker code, or -1 (with status -1) when the data end first.
int ljpeg_read_markers(DecompressInfo* info);
void ljpeg_read_frame_header(DecompressInfo* info);
// 0 when there is no scan (EOI or another marker), else 1; status tells whether it was valid.
int ljpeg_read_scan_header(DecompressInfo* info);
void ljpeg_decoder_init(DecompressInfo* info);
void ljpeg_scan_setup(DecompressInfo* info);

// ---- Rows ------------------------------------------------------------------------------------

// The lossless predictors 1 to 7 from the left (a), upper (b) and upper-left (c) neighbours;
// other selection values predict 0. Differences shift arithmetically.
inline int32_t ljpeg_predict(int predictor, int32_t a, int32_t b, int32_t c) {
  switch (predictor) {
    case 1:
      return a;
    case 2:
      return b;
    case 3:
      return c;
    case 4:
      return a + b - c;
    case 5:
      return a + ((b - c) >> 1);
    case 6:
      return b + ((a - c) >> 1);
    case 7:
      return (a + b) >> 1;
    default:
      return 0;
  }
}

void ljpeg_fill_bit_buffer(DecompressInfo* info, int nbits);
// True once a stop was asked for through abort_decode or the linked record's cancel_loading.
bool ljpeg_abort_requested(const DecompressInfo* info);
void ljpeg_decode_first_row(DecompressInfo* info, std::vector<uint16_t>& row);
void ljpeg_decode_rows(DecompressInfo* info);
// YCbCr scans (ycbcr_mode 1, three components, luma sampled 2 x 1 or 2 x 2) straight to
// three samples per pixel, scaled by the multipliers.
void ljpeg_decode_rows_scaled(DecompressInfo* info, float mul_r, float mul_g, float mul_b);

// ---- Calling sequence ------------------------------------------------------------------------

enum class LjpegOpenResult {
  kReady,
  kBadFrame,  // frame header rejected
  kBadScan,   // no scan, or the scan header rejected
  kBadSetup,  // a scan component's table is missing, or set-up failed
};

// Reads the frame and scan headers from `input` (starting at the stream's SOI), checks sampling,
// allocates the row buffers and builds the scan's tables. The state keeps a view of `input`,
// which must outlive the decode.
LjpegOpenResult ljpeg_open(DecompressInfo* info, std::span<const uint8_t> input, bool ycbcr_mode);

// Samples per decoded row: image_width x comps_in_scan, or image_width x 3 when scaled.
uint64_t ljpeg_row_samples(const DecompressInfo* info, bool scaled);

// Points the decoder at its output; false (nothing set) when `output` cannot hold every row.
bool ljpeg_set_output(DecompressInfo* info, std::span<uint16_t> output, bool scaled);

// The DNG rule: 16-bit-category differences carry 16 extra bits in DNG files older than 1.1.
bool ljpeg_ssss16_extra_bits_for(int32_t dng_version);

// Asks a running decode to stop before its next row; safe from any thread.
void ljpeg_request_abort(DecompressInfo* info);
