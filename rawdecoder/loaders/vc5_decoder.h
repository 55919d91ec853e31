#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/foundation/status_code.h"

// The VC-5 wavelet decoder of GoPro raw data: one elementary bitstream held in memory becomes
// four component planes (vc5_decode), then a 2 x 2 Bayer mosaic (vc5_unpack_bayer). Plain
// calls over caller-owned records; each returns a status, 0 for success.

// Status codes, returned as their status_code.
enum class Vc5Status : int32_t {
  kVc5Ok = 0,
  kVc5MissingFinerWavelet = 1,
  kVc5PlaneAllocation = 2,
  kVc5UnsupportedChunk = 3,
  kVc5NullArgument = 4,
  kVc5BadTag = 5,        // unknown, out of place or late header tag
  kVc5EmptyWavelet = 6,  // no wavelet to decode a subband into
  kVc5UnknownCodeword = 10,
  kVc5MissingBandEnd = 11,
  kVc5BadPixelFormat = 20,
  kVc5NoStartCode = 21,
  kVc5RepeatedHeaderTag = 22,
  kVc5BadLowpassBits = 24,
  kVc5BadPartsMask = 29,
  kVc5BadChunk = 30,
  kVc5BadUniversalLabel = 31,
  kVc5BadChannel = 32,        // a channel count or number beyond the tables
  kVc5LongDiscard = 33,       // a chunk's tail of 32 bits or more
  kVc5RunPastBand = 34,       // a run that passes the band's end
  kVc5BandTooSmall = 35,      // a band under 3 rows or columns
  kVc5PlanesMissing = 36,     // fewer or smaller planes than the mosaic needs
  kVc5BitstreamError = 1024,  // plus the bitstream's own error
};
using enum Vc5Status;
template <>
inline constexpr bool kStatusCodeFamily<Vc5Status> = true;

inline constexpr int32_t kVc5EndOfData = 1;  // the bitstream's error at the block's end

inline constexpr int kVc5MaxChannels = 4;
inline constexpr int kVc5Levels = 3;
inline constexpr int kVc5Bands = 4;

// Output layouts: the 2 x 2 cell and the depth.
enum Vc5PixelFormat : uint32_t {
  kVc5Rggb16 = 104,
  kVc5Rggb12 = 106,
  kVc5Rggb14 = 108,
  kVc5Gbrg12 = 109,
  kVc5Gbrg14 = 111,
};

struct vc5_allocator {
  void* (*allocate)(size_t bytes) = nullptr;
  void (*release)(void* block) = nullptr;
};

// The decode mode that decodes everything, the highest of them.
inline constexpr uint32_t kVc5FullDecode = 6;

struct vc5_parameters {
  uint32_t version;
  uint32_t enabled_parts;  // bit n - 1: VC-5 part n
  uint8_t enable_sections;
  uint16_t initial_width;
  uint16_t initial_height;
  uint32_t pixel_format;
  uint32_t decode_mode;  // 1 to 3: first subbands only, no planes; 4 to 6: everything
  vc5_allocator allocator;
};

struct vc5_stream {
  uint32_t kind;
  const uint8_t* block;
  uint64_t size;
  uint64_t position;  // bytes consumed
};

struct vc5_bitstream {
  int32_t error;
  vc5_stream* stream;
  uint32_t buffer;  // valid bits at the top
  int32_t count;
};

struct vc5_wavelet {
  uint16_t width;
  uint16_t height;
  uint16_t pitch;  // bytes
  uint16_t band_count;
  uint32_t valid_band_mask;
  uint32_t quantisation[kVc5Bands];
  int16_t* bands[kVc5Bands];  // one block from the allocator; band 0 owns it
};

struct vc5_channel {
  uint16_t width;
  uint16_t height;
  uint8_t precision;
  bool dimensions_set;
  bool precision_set;
};

struct vc5_decoder {
  int32_t error;
  vc5_allocator allocator;
  uint16_t channel;
  uint16_t subband;
  uint16_t channel_width;
  uint16_t channel_height;
  uint8_t channel_precision;
  uint8_t lowpass_bits;
  uint16_t quantisation;
  uint16_t image_width;
  uint16_t image_height;
  int32_t image_format;
  uint16_t pattern_width;
  uint16_t pattern_height;
  uint16_t components_per_sample;
  uint8_t tag_102;
  uint8_t channel_count;
  uint8_t subbands_per_channel;
  uint32_t subband_limit;
  uint16_t prescale[kVc5Levels];
  uint32_t enabled_parts;
  uint8_t enable_sections;
  uint32_t decode_mode;
  uint16_t required_tags;
  bool header_complete;
  bool wavelets_allocated;
  bool header_tag_seen;
  uint64_t stream_bytes;  // bounds what a wavelet allocation may take
  vc5_channel channels[kVc5MaxChannels];
  vc5_wavelet* wavelets[kVc5MaxChannels][kVc5Levels];
  uint8_t material_number[16];
  uint32_t material_word;
  uint16_t section_number;
  uint32_t section_length;
};

struct vc5_component_plane {
  uint16_t width;
  uint16_t height;
  uint64_t pitch;  // bytes
  uint16_t* samples;
  uint8_t precision;
};

struct vc5_unpacked_image {
  uint32_t component_count;
  vc5_component_plane* planes;
};

struct vc5_packed_image {
  uint16_t width;
  uint16_t height;
  uint64_t pitch;  // bytes
  uint32_t pixel_format;
  uint16_t* buffer;
  uint64_t buffer_size;  // bytes
  uint64_t reserved;
};

int32_t vc5_set_default_parameters(vc5_parameters* parameters);
// The 4096-entry logarithmic curve the mosaic goes through; built once.
const uint16_t* vc5_build_log_curve();
int32_t vc5_open_memory_stream(vc5_stream* stream, const uint8_t* block, uint64_t size);
int32_t vc5_bitstream_init(vc5_bitstream* bitstream);
int32_t vc5_bitstream_attach(vc5_bitstream* bitstream, vc5_stream* stream);
int32_t vc5_unpacked_image_init(vc5_unpacked_image* image);
int32_t vc5_decode(vc5_decoder* decoder, vc5_bitstream* bitstream, vc5_unpacked_image* image,
                   const vc5_parameters* parameters);
int32_t vc5_get_image_info(const vc5_decoder* decoder, const vc5_parameters* parameters,
                           uint16_t* width, uint16_t* height, uint32_t* format);
// Writes height / 2 x width / 2 cells of the four planes (green, red difference, blue
// difference, green difference) into the packed image, which must hold pitch x height bytes.
int32_t vc5_unpack_bayer(const vc5_unpacked_image* image, const vc5_packed_image* packed,
                         const vc5_parameters* parameters);
int32_t vc5_unpacked_image_release(const vc5_allocator* allocator, vc5_unpacked_image* image,
                                   uint32_t count);
int32_t vc5_bitstream_release(vc5_bitstream* bitstream);
int32_t vc5_release(vc5_decoder* decoder);
