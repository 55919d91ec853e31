#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <span>
#include <type_traits>

#include <plist/plist.h>

#include "platform/icc/icc_profile.h"
#include "rawdecoder/record/colour_fields.h"
#include "rawdecoder/record/dng_fields.h"
#include "rawdecoder/record/geometry_fields.h"
#include "rawdecoder/record/level_fields.h"
#include "rawdecoder/record/maker_fields.h"
#include "rawdecoder/record/metadata_fields.h"
#include "rawdecoder/record/raw_status.h"
#include "rawdecoder/record/record_heap.h"
#include "rawdecoder/record/refusal_fields.h"
#include "rawdecoder/record/thumbnail_fields.h"
#include "rawdecoder/record/tiff_image_data.h"
#include "rawdecoder/record/tiff_tag.h"

// The raw decoder's record of one image: every step of opening and decoding reads and writes
// it, and no parser returns its findings any other way.
//
// Ownership: the document embeds the record and owns its heap members (listed at
// release_image_info); the image processor keeps a byte copy that shares them, attaches its own
// pixel buffers to it and never frees anything. Heap members are malloc/calloc blocks (see
// record_heap.h); a writer that replaces one releases the earlier block. Profiles are
// IccProfile handles, dictionaries libplist dictionaries, the user comment a heap text.
//
// Threads: a record is written by one thread at a time and read by others only once it is
// done. The opening fills the document's record before any other thread sees the document;
// after that only cancel_loading is written in place (atomically, below), and a finished load
// replaces the document's record whole with a new one, so a reader sees the one or the other,
// never a mix (QVImageDocument::setInfo). The processor's copy belongs to its preview thread
// (or job worker), which replaces it whole under the colour-world lock and writes in place only
// its pixel and demosaic fields; the settings' thread reads its other fields, under that lock,
// and the pixel probes read it between passes.

struct DecompressInfo;  // the lossless-JPEG decoder's state
struct _QVImageInfo;

// The pixel loader chosen by identification; failures go to error_code.
using LoadRawFn = void (*)(_QVImageInfo* info);
// Opens another file of the set being loaded (a sibling frame) from its bytes into a cleared
// record, as a plain open with the camera's crop does, and returns that open's status.
using OpenSiblingFn = int (*)(std::span<const uint8_t> bytes, const char* path,
                              _QVImageInfo* sibling);

// CFA codes held in filters.
inline constexpr uint32_t kFiltersUndecided = 0xFFFFFFFF;
inline constexpr uint32_t kFiltersNone = 0;
inline constexpr uint32_t kFiltersXTrans = 9;  // the 6 x 6 pattern is in xtrans
inline constexpr uint32_t kFiltersDefaultBayer = 0x94949494;

inline constexpr int64_t kNotEipMember = -1;  // phase_one_eip_offset of a plain file
inline constexpr int32_t kDefaultTrim = 2;
inline constexpr int kMaxTiffIfdRecords = 11;

// The half-pixel re-centring a merged multi-shot image still needs once it is loaded: its kind
// names the maker's kernel. Loaders below the demosaic layer place the frames and set it.
enum class PixelShiftRecentring : uint8_t { kNone, kSony, kPentax };

struct _QVImageInfo {
  // File and container (offsets are file positions).
  int16_t order;
  const char* file_path_weak_ptr;  // borrowed, set only while load_raw runs
  OpenSiblingFn open_sibling;      // set only while load_raw runs
  // The bytes of the file being opened or loaded (for a load, an EIP package's raw member
  // alone), read once per step; borrowed, set only while an opening or load step runs. Parsers
  // read them through file_view.h, loaders through file_bytes_from.
  const uint8_t* file_bytes;
  uint64_t file_bytes_size;
  int64_t data_offset;
  uint32_t data_length;
  int64_t curve_offset;
  uint32_t curve_length;
  int64_t meta_offset;
  uint32_t meta_length;
  int32_t tiff_data_compression;
  // A TIFF directory the walk was sent to lies, in part or whole, past the file's end.
  bool ifd_past_end;
  // Set when identification recognised the format but found its pixels missing or unreadable.
  RefusalFields refusal;
  // Set by a load whose coded data, of no length the file's tables give, ran into the file's end
  // before the frame was whole: the file is cut inside its data.
  bool coded_data_past_end;

  GeometryFields geometry;
  LevelFields levels;
  ColourFields colour;
  MetadataFields metadata;
  ThumbnailFields thumbnail;
  DngFields dng;

  CanonFields canon;
  FujiFields fuji;
  KodakFields kodak;
  LeafFields leaf;
  NikonFields nikon;
  OlympusFields olympus;
  PanasonicFields panasonic;
  PentaxFields pentax;
  PhaseOneFields phase_one;
  SigmaFields sigma;
  SonyFields sony;
  // Makers with a field or two of their own.
  int32_t samsung_raw_w;
  int32_t samsung_raw_h;
  uint32_t arri_color_processing_ver;
  uint32_t arri_exposure_index;
  int32_t is_hasselblad_imacon_fff;
  char* sinar_br_file_name;
  int32_t is_sinar_ia;

  // Standard (non-raw) images.
  bool is_standard_image;
  uint32_t standard_image_type;
  uint32_t standard_image_bps;
  uint32_t standard_image_dpi;
  uint32_t standard_image_tiff_compression;
  IccProfile* standard_image_icc_profile;
  // The file ends inside the embedded profile, which is left out: the commands say so.
  bool standard_image_profile_cut;
  // The embedded profile describes no colours and is left out: the commands say so.
  bool standard_image_profile_unusable;
  // The file's primaries make no sound profile: its format's default primaries stand in, and
  // the commands say so.
  bool standard_image_primaries_unusable;
  // The memory the image's decoder takes beside the decoded image, as its header declares it.
  uint64_t standard_image_decoder_bytes;
  bool tiff_software_not_raw;
  // The TIFF walk found no raw data, only pages coded as standard images are (a scanned document).
  bool tiff_holds_no_raw_data;
  bool is_apple_cg_raw;
  bool using_apple_cg_raw_autoNoiseReduction;

  // Samples and the colour-filter layout (CFA code in filters: kFilters* constants).
  int32_t colors;
  uint16_t bits_per_sample;
  uint16_t samples_per_pixel;
  int32_t no_cfa_used;
  int32_t trim;
  int8_t xtrans[6][6];
  uint32_t filters;
  uint32_t exif_cfa;

  // The strip / tile tables.
  int32_t strip_count;  // elements really stored in strip_offsets
  int64_t* strip_offsets;
  uint32_t* strip_byte_counts;  // strip_count elements
  int32_t rows_per_strip;
  int32_t tile_count;
  int64_t* tile_offsets;
  uint32_t* tile_byte_counts;  // tile_count elements
  int32_t tile_width;
  int32_t tile_height;

  // The decoder's loader and processing choices.
  LoadRawFn load_raw;
  TiffTag loader_tag;  // a tag that places the raw data for a loader identification then chooses
  int32_t quick_interpolate;
  int32_t demosaicType;
  bool interpolatedImageCacheIsInvalid;
  int32_t verbose;
  int32_t use_auto_wb;
  int32_t use_camera_wb;
  int32_t use_secondary;
  uint8_t identification_complete;
  uint8_t cancel_loading;  // written across threads: use the accessors below
  DecompressInfo* dcPtr;   // borrowed while a lossless-JPEG loader runs
  int32_t use_bag_interpolation;
  int32_t needs_64bit_pixels;
  int32_t has_alpha;

  // Pixel buffers: owned by the image processor, never by the record.
  uint16_t (*image)[4];
  uint64_t cfa_pix_size;
  uint16_t* cfa_pix;
  uint16_t* cfa_pix_canon_dual_pixel;
  uint16_t* filtered_cfa_pix;
  uint64_t img_pix_size;
  uint16_t* img_pix;

  // Status (kStatus* codes) and descrambler state.
  int32_t error_code;
  uint32_t pad[128];
  uint32_t p;

  // Pixel-shift state.
  bool do_combine_pixel_shift;
  bool is_pixel_shift_merge;
  PixelShiftRecentring pixel_shift_recentring;

  // Camera lens corrections wanted and the IFD records of identification.
  bool cameraLensCorrectionDistortionEnabled;
  bool cameraLensCorrectionVignettingEnabled;
  bool cameraLensCorrectionTCAEnabled;
  int32_t ifd_count;  // records in tiff_img_data, at most kMaxTiffIfdRecords
  _TIFF_ImageData* tiff_img_data[kMaxTiffIfdRecords];  // live only during identification
};

static_assert(std::is_trivially_copyable_v<_QVImageInfo>,
              "the processor copies the record with one byte copy");
static_assert(std::is_standard_layout_v<_QVImageInfo>);

// cancel_loading is the one field written across threads: other threads request a stop, the
// loaders poll it between rows, the entries clear it when they start.
inline void request_cancel_loading(_QVImageInfo* info) {
  std::atomic_ref<uint8_t>(info->cancel_loading).store(1, std::memory_order_relaxed);
}
inline void clear_cancel_loading(_QVImageInfo* info) {
  std::atomic_ref<uint8_t>(info->cancel_loading).store(0, std::memory_order_relaxed);
}
inline bool loading_cancelled(_QVImageInfo* info) {
  return std::atomic_ref<uint8_t>(info->cancel_loading).load(std::memory_order_relaxed) != 0;
}

// Sets every byte to zero (a fresh record). Does not release anything: use on new storage or
// after release_image_info.
void clear_image_info(_QVImageInfo* info);

// Releases the heap members of an owning record, then clears it (the document's reset before a
// read or a retry). Never call it on the processor's copy.
void reset_image_info(_QVImageInfo* info);

// The defaults an opening step writes before the file is opened. An owned member it resets
// (standard_image_icc_profile) is released, not dropped.
void set_opening_defaults(_QVImageInfo* info);

// The defaults identification writes before it reads the head. The Foveon tables it resets
// are released, not dropped.
void set_identification_defaults(_QVImageInfo* info);

// Frees every heap member of the document's record exactly once and nulls it: thumb_data,
// the strip and tile tables, the heap texts, iptc_data, xmp_data, the DNG opcode lists and gain
// table map, the embedded profile bytes, matrices and profiles, the Leaf tone curve, the Foveon
// tables and matrices, the lens-correction records, the DNG tag record, any IFD records still
// listed, and the dictionaries. Borrowed pointers (ifp, file_path_weak_ptr, dcPtr, pana_bit_buffer,
// the pixel buffers) are left alone. Calling it again is harmless.
void release_image_info(_QVImageInfo* info);

// The DNG tag record for a writer: the existing one, or a new zero-filled one stored in
// dng_img_data. Null (and dng_img_data still null) when it cannot be allocated.
_DNG_ImageData* dng_image_data_for_writing(_QVImageInfo* info);

// Copy the strip (or tile) tables of the chosen IFD into the record, releasing earlier tables:
// strip_count, rows_per_strip and the two arrays (tile_count, tile_width, tile_height and theirs).
// The count is the number of offsets really stored, and a byte-count array, when the IFD has one,
// is copied zero-padded or cut to that many values, so both arrays can be indexed below the
// count. A table that cannot be allocated stays null (an offsets failure leaves the count 0).
void copy_strip_tables(_QVImageInfo* info, const _TIFF_ImageData& ifd);
void copy_tile_tables(_QVImageInfo* info, const _TIFF_ImageData& ifd);

// Hands an input profile to a record slot, releasing the profile it held before.
void replace_profile(IccProfile*& slot, IccProfileHandle profile);

// Hands a dictionary to a record slot, freeing the dictionary it held before.
void replace_dictionary(plist_t& slot, plist_t dictionary);
