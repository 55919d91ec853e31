#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace test_support {

// A Huffman table in the form a DHT segment carries it.
struct HuffmanTable {
  std::array<uint8_t, 16> counts{};  // number of codes of each length 1 to 16
  std::vector<uint8_t> symbols;      // in code order

  // The shortest table for these category frequencies (0 to 16), limited to 16-bit codes and
  // with no code of all one bits.
  static HuffmanTable optimal(const std::array<uint64_t, 17>& frequencies);
};

struct HuffmanCode {
  uint16_t bits = 0;
  uint8_t length = 0;  // 0: the symbol has no code
};

// Canonical codes of a table: shorter codes first, counting up within a length.
std::array<HuffmanCode, 256> huffman_codes(const HuffmanTable& table);

struct JpegComponent {
  uint8_t id = 1;
  uint8_t h = 1;  // sampling factors
  uint8_t v = 1;
  uint8_t table = 0;  // Huffman table identifier, 0 to 3
};

// The raw decoders read the lossless process in three ways; the encoder predicts as told.
enum class LjpegPrediction {
  // Each restart interval starts like the first line: column 0 from 2^(P-Pt-1), then the left
  // neighbour.
  standard,
  // Column 0 follows a running predictor per slot (2^(P-1) at each restart, then the slot
  // above); the other columns keep the selected predictor across restarts; the first
  // `chained_slots` slots of an MCU predict from the slot decoded before them (luma pairs).
  running_columns,
  // Subsampled Y Cb Cr blocks (first component 2x1 or 2x2): each luma from its left luma, chroma
  // from the previous block; a line starts from the first block of the line before. The
  // selected predictor is not used and values do not wrap at 16 bits.
  ycbcr_blocks,
};

struct RestartMarkerFault {
  int index;       // which marker, counted from 0
  uint8_t number;  // written as RST<number> instead of the expected one
};

struct LosslessJpegOptions {
  int precision = 16;       // P of the frame header
  int predictor = 1;        // Ss of the scan header
  int point_transform = 0;  // Al; it only enters the prediction of the first sample
  std::vector<JpegComponent> components{JpegComponent{}};  // frame and scan order
  int mcus_per_line = 0;
  int lines = 0;
  LjpegPrediction prediction = LjpegPrediction::standard;
  int chained_slots = 0;                     // running_columns only
  std::optional<int32_t> first_prediction;   // overrides the start value of column 0
  std::map<uint8_t, HuffmanTable> tables;    // identifiers used without a table get optimal ones
  bool separate_dht_segments = false;        // one DHT per table instead of one for all
  int restart_lines = 0;                     // a restart marker after every this many lines
  std::optional<uint16_t> restart_interval;  // DRI value; default restart_lines x mcus_per_line
  std::optional<RestartMarkerFault> wrong_marker;
  bool category16_extra_bits = false;  // 16 more bits after every difference of category 16
  // The byte cameras write after a one-component frame segment outside DNG files.
  bool camera_frame_filler = false;
  // SOF X; default MCUs x largest h, as T.81 counts samples (a reader that takes X as its
  // MCU count wants mcus_per_line here).
  std::optional<uint16_t> frame_width;
  std::optional<uint16_t> frame_height;  // SOF Y; default lines x largest v
};

// A marker segment; `payload` excludes the length field. Marker 0 writes the payload as it
// is, for filler or broken bytes between segments.
struct JpegSegment {
  uint8_t marker = 0;
  std::vector<uint8_t> payload;
};

struct LosslessJpegStream {
  std::vector<JpegSegment> headers;  // between SOI and the scan data: DHT, SOF3, DRI, SOS
  std::vector<uint8_t> scan;         // entropy-coded data with its RSTn markers

  JpegSegment* find(uint8_t marker);
  std::vector<uint8_t> bytes() const;  // SOI, headers, scan, EOI
};

// One coded sample: the Huffman table it uses and the difference to its prediction; 32768
// stands for category 16.
struct CodedDifference {
  uint8_t table;
  int32_t difference;
};

// `samples` are in coded order: lines of MCUs, each MCU the slots of every component (h x v
// per component, raster order), e.g. Y0 Y1 Cb Cr for a 2x1 luma.
std::vector<CodedDifference> ljpeg_differences(const LosslessJpegOptions& options,
                                               std::span<const int32_t> samples);
LosslessJpegStream encode_lossless_jpeg(const LosslessJpegOptions& options,
                                        std::span<const int32_t> samples);
std::vector<uint8_t> encode_lossless_jpeg(const LosslessJpegOptions& options,
                                          std::span<const uint16_t> samples);

struct CanonSlices {
  int count = 0;  // full-width slices before the last one
  int width = 0;
  int last_width = 0;
};

// The order in which a sliced Canon stream holds an image: slice after slice, each row by row.
std::vector<uint16_t> canon_slice_order(std::span<const uint16_t> image, int width, int height,
                                        const CanonSlices& slices);

}  // namespace test_support
