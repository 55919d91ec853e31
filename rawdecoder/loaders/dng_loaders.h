#pragma once

#include <cstdint>
#include <span>

#include "platform/foundation/status_code.h"

struct _QVImageInfo;
struct _DNG_ImageData;

// Loaders of uncompressed DNG raw data and of raw data stored as lossless-JPEG strips or tiles.
// Identification stores one of them in load_raw; each reads the strip or tile tables of the
// record, checks them against the output buffer and the file before it writes, and reports
// through error_code.

// Codes of the DNG and tile loaders.
enum class DngLoadError : int32_t {
  // No output buffer, neither strips nor tiles. Working memory that cannot be had shows this
  // number too, stored as kNoMemoryShownAsMissingInput.
  kDngMissingInput = -9292,
  // Strip or tile data unusable (tables, sizes, bytes past the file), or a decoder or reorder
  // buffer cannot be allocated.
  kDngUnusableBlocks = -9293,
  kDngBlockBuffer = -9294,         // the block buffer cannot be allocated
  kTileFrameHeader = -1991,        // a block's frame header
  kTileScanHeader = -1992,         // a block's scan header
  kTileSetup = -1993,              // a block's tables or decoder set-up
  kTileSingleFrameOrGrid = -1994,  // single block frame, or grid shape
  kTileSingleScanHeader = -1995,
  kTileSingleSetup = -1996,
};
using enum DngLoadError;
template <>
inline constexpr bool kStatusCodeFamily<DngLoadError> = true;

// ---- Uncompressed DNG data (compression 1 and codes handled nowhere else) ----------------------
// LinearRaw, 3 samples of 9 to 16 bits, into img_pix; then the levels with white-level
// equalisation.
void load_dng_rgb_raw(_QVImageInfo* info);
// LinearRaw, 3 samples of 8 bits, into img_pix.
void load_dng_rgb8_raw(_QVImageInfo* info);
// LinearRaw, 1 sample of 1 to 16 bits, copied to the three samples of each img_pix pixel. The
// data must be one block.
void load_dng_mono_raw(_QVImageInfo* info);
// CFA data of 8 bits into cfa_pix.
void load_dng_cfa8_raw(_QVImageInfo* info);
// CFA data of any other depth into cfa_pix; samples above 16 bits saturate at 65535.
void load_dng_cfa_raw(_QVImageInfo* info);

// ---- The DNG level sequence ---------------------------------------------------------------------

// The buffer the sequence works on: cfa_pix (one sample a pixel) or img_pix (three).
enum class DngLevelBuffer { kCfa, kRgb };

struct DngLevelSteps {
  bool opcode_list1 = true;               // the VC-5 loader leaves list 1 out
  bool white_level_equalisation = false;  // full-colour loaders with three white levels
};

// Runs after a loader has read raw_width x raw_height pixels: restores (or, on the record's
// first load, saves) the identified black and maximum, applies opcode list 1, the
// LinearizationTable, the optional white-level equalisation, opcode list 2 and, when list 3
// will follow after demosaicing, brings the buffer to the full 16-bit range. Afterwards black
// and maximum describe the buffer as it stands (0 and 65535 once rescaled).
void finish_dng_levels(_QVImageInfo* info, DngLevelBuffer buffer, DngLevelSteps steps = {});

// ---- Lossless-JPEG strips and tiles (compression 7, or 99) -------------------------------------
// One JPEG sample per raw sample, in one block, strips or tiles (alternate row order of some
// backs with leaf_alt_row_layout bit 0), into cfa_pix; then the DNG levels.
void load_lossless_jpeg_tiled_raw(_QVImageInfo* info);
// A grid of at least two blocks whose four-component frames of half the block's size carry one
// 2 x 2 quad of the mosaic per pixel, into cfa_pix; then the DNG levels.
void load_lossless_jpeg_tile_grid_raw(_QVImageInfo* info);
// A grid of YCbCr frames decoded to RGB with sony_sraw_mul into img_pix. No DNG levels.
void load_sony_ycbcr_ljpeg_raw(_QVImageInfo* info);

// ---- Colour-stripe DNG data (a 1 x 3 CFA repeat of 16-bit samples) ------------------------------
// Each colour comes from every third column: its samples are stretched back to the full width,
// smoothed with an X-shaped kernel and interleaved into img_pix. No DNG level steps run.
void load_dng_stripe_raw(_QVImageInfo* info);
void load_dng_stripe_ljpeg_raw(_QVImageInfo* info);

// The stored frame (raw_width x raw_height samples) of an uncompressed or lossless-JPEG raw IFD
// into `plane`, read as the CFA loaders read it. False with the code stored when it cannot be
// read; a cancel between bands is no failure.
bool read_dng_cfa_samples(_QVImageInfo* info, std::span<uint16_t> plane);
bool decode_dng_ljpeg_samples(_QVImageInfo* info, std::span<uint16_t> plane);

// The lossless-JPEG stream at `offset` (one frame of a multi-shot DNG) into `frame`, rows one
// after another: 0, or kTileSingleFrameOrGrid, kTileSingleScanHeader or kTileSingleSetup when its
// headers or tables fail or it holds more samples than `frame`. A stream that ends early or
// fills fewer samples records a data error and still counts as decoded.
int32_t decode_ljpeg_frame(_QVImageInfo* info, int64_t offset, std::span<uint16_t> frame);
// Whether the raw IFD's tables make each frame one such block: one tile of the whole frame, or
// strips of at least as many rows as the frame (no RowsPerStrip counts as all of them).
bool ljpeg_frames_are_single_blocks(const _QVImageInfo* info);

// Maps every sample through the DNG's LinearizationTable, values past its end to its last entry;
// nothing without a table.
void linearise_dng_samples(std::span<uint16_t> samples, const _DNG_ImageData* dng);
