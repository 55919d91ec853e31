#include "rawdecoder/loaders/coding_floors.h"

#include <algorithm>
#include <span>

#include "platform/codec/jpeg_markers.h"
#include "rawdecoder/loaders/canon_crw_loaders.h"
#include "rawdecoder/loaders/canon_loaders.h"
#include "rawdecoder/loaders/casio_loaders.h"
#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/dng_sdk_loaders.h"
#include "rawdecoder/loaders/foveon_loaders.h"
#include "rawdecoder/loaders/fuji_loaders.h"
#include "rawdecoder/loaders/kodak_loaders.h"
#include "rawdecoder/loaders/libraw_loaders.h"
#include "rawdecoder/loaders/lossless_jpeg_loaders.h"
#include "rawdecoder/loaders/minolta_loaders.h"
#include "rawdecoder/loaders/nikon_loaders.h"
#include "rawdecoder/loaders/olympus_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/loaders/panasonic_loaders.h"
#include "rawdecoder/loaders/pentax_loaders.h"
#include "rawdecoder/loaders/phaseone_loaders.h"
#include "rawdecoder/loaders/rgb_loaders.h"
#include "rawdecoder/loaders/rollei_loaders.h"
#include "rawdecoder/loaders/samsung_loaders.h"
#include "rawdecoder/loaders/sinar_loaders.h"
#include "rawdecoder/loaders/sony_loaders.h"
#include "rawdecoder/loaders/sony_pixel_shift_merge.h"
#include "rawdecoder/loaders/two_field_loaders.h"
#include "rawdecoder/loaders/vc5_loader.h"
#include "rawdecoder/record/tiff_compression.h"

namespace {

// Floors of the codings, each with the reason it holds for every valid file.
// A code that gives every sample its own prefix code (Huffman, unary or Golomb-like): a bit.
constexpr CodingFloor kPrefixCoded{1, 1};
// Huffman-coded DCT JPEG: each 8 x 8 block of the full-size component opens with its DC code.
constexpr CodingFloor kDctJpeg{1, 64};
// Deflate never expands a byte more than 1032 times (a 258-byte match in two one-bit codes);
// the bits of the inflated samples come from the record.
constexpr uint64_t kDeflateMostExpansion = 1032;
// VC-5: the coarsest lowpass band of each of the four channels holds a coefficient of at least
// 8 bits for every 16 x 16 pixels of the mosaic (three wavelet levels on half-size channels).
constexpr CodingFloor kVc5{8 * 4, 16 * 16};
// Canon CRW: every block of 64 samples takes at least two bits.
constexpr CodingFloor kCrw{2, 64};
// Kodak 262: both fixed trees have no code shorter than two bits.
constexpr CodingFloor kKodak262{2, 1};
// Kodak 65000: every value carries a 4-bit length nibble; a pixel has at least one value.
constexpr CodingFloor kKodak65000{4, 1};
// Kodak RADC: each group of four rows, at most 768 pixels wide, opens with three 6-bit
// multipliers and holds at least a code for each of its four passes.
constexpr CodingFloor kKodakRadc{1, 256};
// Samsung versions 1 and 3: every block of 16 samples holds at least its mode or direction bit.
constexpr CodingFloor kSamsungBlocks{1, 16};
// Panasonic's classic code reads at least eight bits for every sample.
constexpr CodingFloor kPanasonicClassic{8, 1};
// Panasonic's packed units: 128 bits hold 9 samples of 14 bits, 10 of 12 bits or 11 of format 6.
constexpr CodingFloor kPanasonic14{128, 9};
constexpr CodingFloor kPanasonic12{128, 10};
constexpr CodingFloor kPanasonicFormat6{128, 11};
// Sony ARW2: 16 samples in every 128 bits.
constexpr CodingFloor kSonyArw2{8, 1};
// Foveon SD9 to SD14: three codes of at least one bit for every pixel.
constexpr CodingFloor kFoveonSd{3, 1};
// SuperCCD: 16-bit stored samples placed along diagonals of a plane up to about twice their
// number; a quarter of the samples' bits leaves room.
constexpr CodingFloor kSuperCcd{4, 1};
// Minolta RD175: a byte a stored sample, a third of the plane interpolated.
constexpr CodingFloor kRd175{4, 1};
// Rollei: five eighths of the positions are stored samples of 10 bits.
constexpr CodingFloor kRollei{4, 1};
// Reduced-size YCbCr streams: every pixel's luma sample takes at least a bit, and the stored
// frame counts at most three samples for a pixel, or 4:2:0 rows in pairs.
constexpr CodingFloor kSubsampledLjpeg{1, 4};

constexpr uint64_t kRgbSamples = 3;

// Stored samples of a fixed number of bits.
constexpr CodingFloor bits_per_sample(uint64_t bits) { return {bits, 1}; }

enum class Family : uint8_t {
  kRaw,
  kDng,
  kCanon,
  kCanonCrw,
  kCanonCr3,
  kNikon,
  kSony,
  kFuji,
  kOlympus,
  kPanasonic,
  kPentax,
  kSamsung,
  kPhaseOne,
  kKodak,
  kSigma,
};

const char* family_format(Family family) {
  switch (family) {
    case Family::kDng:
      return "a DNG file";
    case Family::kCanon:
      return "a Canon CR2 file";
    case Family::kCanonCrw:
      return "a Canon CRW file";
    case Family::kCanonCr3:
      return "a Canon CR3 file";
    case Family::kNikon:
      return "a Nikon NEF file";
    case Family::kSony:
      return "a Sony raw file";
    case Family::kFuji:
      return "a Fujifilm RAF file";
    case Family::kOlympus:
      return "an Olympus ORF file";
    case Family::kPanasonic:
      return "a Panasonic RW2 file";
    case Family::kPentax:
      return "a Pentax raw file";
    case Family::kSamsung:
      return "a Samsung SRW file";
    case Family::kPhaseOne:
      return "a Phase One IIQ file";
    case Family::kKodak:
      return "a Kodak raw file";
    case Family::kSigma:
      return "a Sigma X3F file";
    case Family::kRaw:
      break;
  }
  return "a raw file";
}

enum class FloorRule : uint8_t {
  kFixed,        // the row's floor
  kStoredDepth,  // the record's bits per sample for each of its samples per pixel (DNG)
  kStoredBits,   // the record's bits per sample, one sample a pixel
  kStoredRgb,    // the record's bits per sample, three samples a pixel
  kDngToolkit,   // by the compression the DNG toolkit decodes
  kNone,         // no honest floor
};

struct LoaderRow {
  LoadRawFn loader;
  Family family;
  FloorRule rule;
  CodingFloor floor;
  bool walks_block_tables = false;
};

constexpr bool kBlocks = true;

// clang-format off
constexpr LoaderRow kLoaderRows[] = {
    // DNG: uncompressed strips and tiles, colour stripes, the toolkit, VC-5.
    {load_dng_cfa_raw, Family::kDng, FloorRule::kStoredDepth, {}, kBlocks},
    {load_dng_cfa8_raw, Family::kDng, FloorRule::kFixed, bits_per_sample(8), kBlocks},
    {load_dng_mono_raw, Family::kDng, FloorRule::kStoredDepth, {}, kBlocks},
    {load_dng_rgb_raw, Family::kDng, FloorRule::kStoredDepth, {}, kBlocks},
    {load_dng_rgb8_raw, Family::kDng, FloorRule::kFixed, bits_per_sample(24), kBlocks},
    {load_dng_stripe_raw, Family::kDng, FloorRule::kFixed, bits_per_sample(16), kBlocks},
    {load_dng_stripe_ljpeg_raw, Family::kDng, FloorRule::kFixed, kPrefixCoded, kBlocks},
    {load_dng_sdk_cfa_raw, Family::kDng, FloorRule::kDngToolkit, {}, kBlocks},
    {load_dng_sdk_rgb_raw, Family::kDng, FloorRule::kDngToolkit, {}, kBlocks},
    {load_vc5_raw, Family::kDng, FloorRule::kFixed, kVc5},
    // Lossless JPEG in its several wrappings.
    {load_lossless_jpeg_tiled_raw, Family::kRaw, FloorRule::kFixed, kPrefixCoded, kBlocks},
    {load_lossless_jpeg_tile_grid_raw, Family::kSony, FloorRule::kFixed, kPrefixCoded, kBlocks},
    {load_sony_ycbcr_ljpeg_raw, Family::kSony, FloorRule::kFixed, kSubsampledLjpeg, kBlocks},
    {load_lossless_jpeg_raw, Family::kRaw, FloorRule::kFixed, kPrefixCoded},
    {load_hasselblad_compressed_raw, Family::kRaw, FloorRule::kFixed, kPrefixCoded},
    {load_canon_cr2_raw, Family::kCanon, FloorRule::kFixed, kPrefixCoded},
    {load_canon_dual_pixel_raw, Family::kCanon, FloorRule::kFixed, kPrefixCoded},
    {load_canon_sraw_raw, Family::kCanon, FloorRule::kFixed, kSubsampledLjpeg},
    {load_pentax_hdr_ljpeg_raw, Family::kDng, FloorRule::kFixed, kPrefixCoded},
    {load_pentax_pixel_shift_ljpeg_raw, Family::kDng, FloorRule::kFixed, kPrefixCoded},
    // Canon's own codings.
    {load_canon_crw_raw, Family::kCanonCrw, FloorRule::kFixed, kCrw},
    {load_canon_600_raw, Family::kRaw, FloorRule::kFixed, bits_per_sample(10)},
    {load_canon_10bit_raw, Family::kRaw, FloorRule::kFixed, bits_per_sample(10)},
    // Nikon.
    {load_nikon_fixed_tree_raw, Family::kNikon, FloorRule::kFixed, kPrefixCoded},
    {load_nikon_compressed_raw, Family::kNikon, FloorRule::kFixed, kPrefixCoded},
    {load_nikon_yuv_raw, Family::kNikon, FloorRule::kFixed, bits_per_sample(24)},
    {load_packed_12bit_raw, Family::kRaw, FloorRule::kFixed, bits_per_sample(12)},
    {load_nikon_e2100_raw, Family::kRaw, FloorRule::kFixed, bits_per_sample(12)},
    // Uncompressed and packed rows other makers share.
    {load_unpacked_16bit_raw, Family::kRaw, FloorRule::kFixed, bits_per_sample(16)},
    {load_unpacked_16bit_be_raw, Family::kRaw, FloorRule::kFixed, bits_per_sample(16)},
    {load_unpacked_16bit_zero_fill_raw, Family::kRaw, FloorRule::kFixed, bits_per_sample(16)},
    {load_unpacked_16bit_full_raw, Family::kRaw, FloorRule::kFixed, bits_per_sample(16)},
    {load_unpacked_16bit_mask_black_raw, Family::kRaw, FloorRule::kFixed, bits_per_sample(16)},
    {load_eight_bit_raw, Family::kRaw, FloorRule::kFixed, bits_per_sample(8)},
    {load_packed_12bit_rows_raw, Family::kRaw, FloorRule::kFixed, bits_per_sample(12)},
    {load_packed_12bit_le_stride_raw, Family::kRaw, FloorRule::kFixed, bits_per_sample(12)},
    {load_packed_14bit_le_stride_raw, Family::kRaw, FloorRule::kFixed, bits_per_sample(14)},
    {load_packed_12bit_le_raw, Family::kRaw, FloorRule::kFixed, bits_per_sample(12)},
    {load_olympus_e300_raw, Family::kOlympus, FloorRule::kFixed, bits_per_sample(12)},
    {load_olympus_e300_zero_fill_raw, Family::kOlympus, FloorRule::kFixed, bits_per_sample(12)},
    {load_packed_12bit_dword_le_raw, Family::kRaw, FloorRule::kFixed, bits_per_sample(12)},
    {load_packed_12bit_dword_le_raw_raw, Family::kRaw, FloorRule::kFixed, bits_per_sample(12)},
    {load_packed_12bit_dword_be_raw, Family::kRaw, FloorRule::kFixed, bits_per_sample(12)},
    {load_packed_14bit_dword_le_raw, Family::kRaw, FloorRule::kFixed, bits_per_sample(14)},
    {load_packed_24le_swapped_skip_raw, Family::kRaw, FloorRule::kStoredBits, {}},
    {load_packed_12bit_24le_swapped_raw, Family::kRaw, FloorRule::kFixed, bits_per_sample(12)},
    {load_packed_12bit_24le_swapped_fgetc_raw, Family::kRaw, FloorRule::kFixed,
     bits_per_sample(12)},
    {load_packed_10bit_interlaced_raw, Family::kRaw, FloorRule::kFixed, bits_per_sample(10)},
    {load_half_interleaved_16bit_raw, Family::kRaw, FloorRule::kFixed, bits_per_sample(16)},
    {load_casio_qv5700_raw, Family::kRaw, FloorRule::kFixed, bits_per_sample(10)},
    {load_minolta_rd175_raw, Family::kRaw, FloorRule::kFixed, kRd175},
    {load_rollei_raw, Family::kRaw, FloorRule::kFixed, kRollei},
    {load_sinar_ia_8bit_raw, Family::kRaw, FloorRule::kFixed, bits_per_sample(8)},
    {load_sinar_ia_16bit_raw, Family::kRaw, FloorRule::kFixed, bits_per_sample(16)},
    {load_banded_rgb_16bit_raw, Family::kRaw, FloorRule::kFixed, bits_per_sample(48)},
    {load_interleaved_rgb_raw, Family::kRaw, FloorRule::kStoredRgb, {}},
    {load_rgb16_raw, Family::kRaw, FloorRule::kFixed, bits_per_sample(48)},
    // Sony.
    {load_sony_arw1_raw, Family::kSony, FloorRule::kFixed, kPrefixCoded},
    {load_sony_arw2_raw, Family::kSony, FloorRule::kFixed, kSonyArw2},
    {load_sony_arq_raw, Family::kSony, FloorRule::kFixed, bits_per_sample(64)},
    {load_sony_srf_raw, Family::kSony, FloorRule::kFixed, bits_per_sample(16)},
    // Only the opened frame of a pixel-shift set is in the file; its siblings are files of
    // their own.
    {load_sony_pixel_shift_merge_raw, Family::kSony, FloorRule::kFixed, bits_per_sample(16)},
    // Fujifilm.
    {load_fuji_s2_raw, Family::kFuji, FloorRule::kFixed, kSuperCcd},
    {load_fuji_rotated_clip_raw, Family::kFuji, FloorRule::kFixed, kSuperCcd},
    {load_fuji_rotated_raw, Family::kFuji, FloorRule::kFixed, kSuperCcd},
    {load_fuji_rotated_secondary_raw, Family::kFuji, FloorRule::kFixed, kSuperCcd},
    {load_fuji_exr_halves_raw, Family::kFuji, FloorRule::kFixed, bits_per_sample(12)},
    {load_fuji_exr_average_raw, Family::kFuji, FloorRule::kFixed, bits_per_sample(12)},
    {load_fuji_exr_dr_raw, Family::kFuji, FloorRule::kFixed, bits_per_sample(12)},
    {load_fuji_exr_unpacked_raw, Family::kFuji, FloorRule::kFixed, bits_per_sample(16)},
    {load_fuji_exr_dr_merge_raw, Family::kFuji, FloorRule::kFixed, bits_per_sample(16)},
    // Kodak.
    {load_eight_bit_curve_raw, Family::kKodak, FloorRule::kFixed, bits_per_sample(8)},
    {load_kodak_262_raw, Family::kKodak, FloorRule::kFixed, kKodak262},
    {load_kodak_65000_raw, Family::kKodak, FloorRule::kFixed, kKodak65000},
    {load_kodak_rgb_raw, Family::kKodak, FloorRule::kFixed, kKodak65000},
    {load_kodak_ycbcr_raw, Family::kKodak, FloorRule::kFixed, kKodak65000},
    {load_kodak_radc_raw, Family::kKodak, FloorRule::kFixed, kKodakRadc},
    {load_kodak_dc120_raw, Family::kKodak, FloorRule::kFixed, bits_per_sample(8)},
    // Olympus, Panasonic, Pentax, Samsung, Phase One.
    {load_olympus_compressed_raw, Family::kOlympus, FloorRule::kFixed, kPrefixCoded},
    {load_olympus_cseries_raw, Family::kOlympus, FloorRule::kFixed, bits_per_sample(12)},
    {load_panasonic_raw, Family::kPanasonic, FloorRule::kFixed, kPanasonicClassic},
    {load_panasonic_packed14_raw, Family::kPanasonic, FloorRule::kFixed, kPanasonic14},
    {load_panasonic_packed12_raw, Family::kPanasonic, FloorRule::kFixed, kPanasonic12},
    {load_panasonic_format6_raw, Family::kPanasonic, FloorRule::kFixed, kPanasonicFormat6},
    {load_pentax_compressed_raw, Family::kPentax, FloorRule::kFixed, kPrefixCoded},
    {load_pentax_multi_shot_first_frame_raw, Family::kPentax, FloorRule::kFixed, kPrefixCoded},
    {load_pentax_pixel_shift_raw, Family::kPentax, FloorRule::kFixed, kPrefixCoded},
    {load_pentax_hdr_raw, Family::kPentax, FloorRule::kFixed, kPrefixCoded},
    {load_samsung_v1_raw, Family::kSamsung, FloorRule::kFixed, kSamsungBlocks},
    {load_samsung_v2_raw, Family::kSamsung, FloorRule::kFixed, kPrefixCoded},
    {load_samsung_v3_raw, Family::kSamsung, FloorRule::kFixed, kSamsungBlocks},
    {load_phase_one_raw, Family::kPhaseOne, FloorRule::kFixed, bits_per_sample(16)},
    {load_phase_one_compressed_raw, Family::kPhaseOne, FloorRule::kFixed, kPrefixCoded},
    {load_phase_one_compressed2_raw, Family::kPhaseOne, FloorRule::kFixed, kPrefixCoded},
    // Sigma.
    {load_foveon_sd9_raw, Family::kSigma, FloorRule::kFixed, kFoveonSd},
    {load_foveon_sd14_raw, Family::kSigma, FloorRule::kFixed, kFoveonSd},
    {load_foveon_true_raw, Family::kSigma, FloorRule::kFixed, kPrefixCoded},
    {load_foveon_quattro_raw, Family::kSigma, FloorRule::kFixed, kPrefixCoded},
    // Handed to LibRaw. Sony's, Olympus's, Fujifilm's and the Panasonic codings LibRaw reads
    // give every sample a code of its own; Canon's CR3 coding codes runs of zeros in a bit and
    // has no floor, only LibRaw's own limit.
    {load_sony_libraw_raw, Family::kSony, FloorRule::kFixed, kPrefixCoded},
    {load_olympus_libraw_raw, Family::kOlympus, FloorRule::kFixed, kPrefixCoded},
    {load_hasselblad_libraw_raw, Family::kFuji, FloorRule::kFixed, kPrefixCoded},
    {load_hasselblad_libraw2_raw, Family::kFuji, FloorRule::kFixed, kPrefixCoded},
    {load_panasonic_libraw_raw, Family::kPanasonic, FloorRule::kFixed, kPrefixCoded},
    {load_canon_cr3_libraw_raw, Family::kCanonCr3, FloorRule::kNone, {}},
};
// clang-format on

uint64_t stored_bits_per_pixel(const _QVImageInfo& info) {
  return uint64_t{info.bits_per_sample} * std::max<uint64_t>(info.samples_per_pixel, 1);
}

// SOF9 to SOF15 open arithmetic-coded frames.
constexpr uint8_t kArithmeticFrameBit = 0x08;

// Whether the JPEG stream's frame is arithmetic-coded: such a coder spends next to nothing on a
// flat block, so the DCT floor does not hold for it. The tile decoder of lossless-JPEG data
// takes Huffman frames only; libjpeg, which reads lossy JPEG tiles, takes both.
bool arithmetic_coded_jpeg(std::span<const uint8_t> stream) {
  const std::optional<JpegMarker> frame = jpeg_frame_marker(stream);
  return frame && (*frame & kArithmeticFrameBit) != 0;
}

// The bytes of the record's first strip or tile, as far as the file holds them.
std::span<const uint8_t> first_block(const _QVImageInfo& info, std::span<const uint8_t> file) {
  const bool strips = info.strip_count > 0 && info.strip_offsets && info.strip_byte_counts;
  const bool tiles = info.tile_count > 0 && info.tile_offsets && info.tile_byte_counts;
  if (!strips && !tiles) return {};
  const int64_t offset = strips ? info.strip_offsets[0] : info.tile_offsets[0];
  const uint64_t length = strips ? info.strip_byte_counts[0] : info.tile_byte_counts[0];
  if (offset < 0 || uint64_t(offset) >= file.size()) return {};
  return file.subspan(uint64_t(offset), std::min<uint64_t>(length, file.size() - uint64_t(offset)));
}

// The toolkit's codings: uncompressed samples, Deflate over them, lossless JPEG (which may
// carry sequential-DCT data under the same code, so only the DCT floor holds), lossy JPEG;
// JPEG XL codes a flat tile in a few bytes whatever its size.
std::optional<CodingFloor> dng_toolkit_floor(const _QVImageInfo& info,
                                             std::span<const uint8_t> file) {
  switch (info.tiff_data_compression) {
    case kCompressionNone:
      return CodingFloor{stored_bits_per_pixel(info), 1};
    case kCompressionDeflate: {
      const uint64_t bytes_per_sample = std::max<uint64_t>((info.bits_per_sample + 7) / 8, 1);
      const uint64_t samples = std::max<uint64_t>(info.samples_per_pixel, 1);
      return CodingFloor{bytes_per_sample * samples * 8, kDeflateMostExpansion};
    }
    case kCompressionLosslessJpeg:
      return kDctJpeg;
    case kCompressionLossyJpeg:
      if (arithmetic_coded_jpeg(first_block(info, file))) return std::nullopt;
      return kDctJpeg;
    default:
      return std::nullopt;
  }
}

std::optional<CodingFloor> row_floor(const LoaderRow& row, const _QVImageInfo& info,
                                     std::span<const uint8_t> file) {
  switch (row.rule) {
    case FloorRule::kFixed:
      return row.floor;
    case FloorRule::kStoredDepth:
      return CodingFloor{stored_bits_per_pixel(info), 1};
    case FloorRule::kStoredBits:
      return CodingFloor{info.bits_per_sample, 1};
    case FloorRule::kStoredRgb:
      return CodingFloor{uint64_t{info.bits_per_sample} * kRgbSamples, 1};
    case FloorRule::kDngToolkit:
      return dng_toolkit_floor(info, file);
    case FloorRule::kNone:
      break;
  }
  return std::nullopt;
}

}  // namespace

std::optional<LoaderCoding> loader_coding(const _QVImageInfo& info, std::span<const uint8_t> file) {
  if (info.load_raw == nullptr) return std::nullopt;
  for (const LoaderRow& row : kLoaderRows) {
    if (row.loader != info.load_raw) continue;
    // Loaders other formats share name a DNG file as one.
    const Family family = info.dng.is_dng != 0 ? Family::kDng : row.family;
    return LoaderCoding{family_format(family), row_floor(row, info, file), row.walks_block_tables};
  }
  return std::nullopt;
}
