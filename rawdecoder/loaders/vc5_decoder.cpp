#include "rawdecoder/loaders/vc5_decoder.h"

#include <cstring>

#include "rawdecoder/loaders/vc5_bitstream.h"
#include "rawdecoder/loaders/vc5_wavelets.h"

namespace {

enum Vc5Tag : uint16_t {
  kTagChannelCount = 12,
  kTagImageWidth = 20,
  kTagImageHeight = 21,
  kTagLowpassBits = 35,
  kTagSubband = 48,
  kTagQuantisation = 53,
  kTagChannel = 62,
  kTagImageFormat = 84,
  kTagPrecision = 101,
  kTagMaxBitsPerComponent = 102,
  kTagChannelWidth = 104,
  kTagChannelHeight = 105,
  kTagPatternWidth = 106,
  kTagPatternHeight = 107,
  kTagComponentsPerSample = 108,
  kTagPrescale = 109,
  kTagComponentTable = 0x4001,
  kTagComponentMatrix = 0x4002,
  kTagUnsupportedChunk = 0x4003,
  kTagIdentification = 0x4004,
  kTagSectionHeader = 0x2500,
};

// Bits of the header tags in the required-tag mask.
enum RequiredTag : uint16_t {
  kRequiredWidth = 1,
  kRequiredHeight = 2,
  kRequiredChannelCount = 4,
  kRequiredImageFormat = 16,
  kRequiredPatternWidth = 32,
  kRequiredPatternHeight = 64,
  kRequiredComponentsPerSample = 128,
  kRequiredMaxBits = 256,
};

// Enabled parts: bit n - 1 is VC-5 part n.
constexpr uint32_t kPartElementary = 1u << 0;
constexpr uint32_t kPartConformance = 1u << 1;
constexpr uint32_t kPartImageFormats = 1u << 2;
constexpr uint32_t kPartColourSampling = 1u << 3;
constexpr uint32_t kPartSections = 1u << 5;
constexpr uint32_t kKnownParts = 0x2F;

constexpr uint32_t kStartCode = 0x56432D35;  // "VC-5"
constexpr uint16_t kChunkFlag = 0x2000;
constexpr uint16_t kCodeblockFlags = 0x6000;
constexpr int kMinLowpassBits = 8;
constexpr int kMaxLowpassBits = 32;
constexpr uint8_t kDefaultPrecision = 12;
constexpr uint8_t kDefaultLowpassBits = 16;
constexpr uint8_t kSubbandsPerChannel = 10;
constexpr uint32_t kDefaultVersion = 1;
constexpr uint32_t kDefaultParts = 0x2D;
constexpr uint32_t kDefaultPixelFormat = kVc5Rggb14;
constexpr uint32_t kFirstPlaneMode = 4;  // modes from here on reconstruct the planes
constexpr int32_t kBayerImageFormat = 4;
constexpr uint32_t kIdentificationWords = 9;
constexpr uint8_t kUmidLabel[12] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01,
                                    0x01, 0x05, 0x01, 0x01, 0x01, 0x20};
constexpr uint32_t kUmidLength = 0x13;

// Subband number to wavelet level and band.
constexpr struct {
  int level;
  int band;
} kSubbands[kSubbandsPerChannel] = {{2, 0}, {2, 1}, {2, 2}, {2, 3}, {1, 1},
                                    {1, 2}, {1, 3}, {0, 1}, {0, 2}, {0, 3}};

// Section tags and their numbers.
constexpr struct {
  uint16_t tag;
  uint16_t number;
} kSections[] = {{0x2000, 6}, {0x2100, 5}, {0x2400, 4}, {0x2500, 2}, {0x2600, 3}, {0x2700, 1}};

bool parts_valid(uint32_t parts) {
  return (parts & kPartElementary) != 0 && (parts & kPartConformance) == 0 &&
         (parts & ~kKnownParts) == 0 &&
         !((parts & kPartColourSampling) != 0 && (parts & kPartImageFormats) == 0);
}

bool has_part(const vc5_decoder* d, uint32_t part) { return (d->enabled_parts & part) != 0; }

uint16_t level_size(uint16_t size, int level) {
  const uint32_t divisor = 2u << level;
  return static_cast<uint16_t>((uint32_t{size} + divisor - 1) / divisor);
}

// Allocates the channel's missing wavelets and renews those of another size. A channel whose
// coarsest lowpass band could not be coded in the stream's bytes (at least 8 bits a
// coefficient) gets none, so no allocation is sized beyond what the file can describe.
void allocate_channel_wavelets(vc5_decoder* d, int c) {
  const vc5_channel& channel = d->channels[c];
  const uint64_t coarsest =
      uint64_t{level_size(channel.width, 2)} * level_size(channel.height, 2);
  if (coarsest > d->stream_bytes) return;
  for (int level = 0; level < kVc5Levels; ++level) {
    const uint16_t w = level_size(channel.width, level), h = level_size(channel.height, level);
    vc5_wavelet*& slot = d->wavelets[c][level];
    if (slot != nullptr && slot->width == w && slot->height == h) continue;
    vc5_release_wavelet(d->allocator, slot);
    if (w != 0 && h != 0) slot = vc5_allocate_wavelet(d->allocator, w, h);
  }
}

// At the end of the header: every channel half the image each way. A header without an image
// size, a pattern or the Bayer format allocates nothing; the subbands then find no wavelet.
void allocate_at_header_end(vc5_decoder* d) {
  for (int c = 0; c < d->channel_count; ++c) {
    if (d->image_width == 0 || d->image_height == 0 || d->pattern_width == 0 ||
        d->pattern_height == 0 || d->image_format != kBayerImageFormat) {
      return;
    }
    vc5_channel& channel = d->channels[c];
    channel.width = d->image_width / 2;
    channel.height = d->image_height / 2;
    channel.precision = d->channel_precision;
    channel.dimensions_set = true;
    allocate_channel_wavelets(d, c);
  }
}

int32_t decode_subband(vc5_decoder* d, vc5_bitstream* bits) {
  const int c = d->channel;
  const int level = kSubbands[d->subband].level, band = kSubbands[d->subband].band;
  allocate_channel_wavelets(d, c);
  vc5_wavelet* w = d->wavelets[c][level];
  if (w == nullptr) return status_code(kVc5EmptyWavelet);
  const uint64_t count = uint64_t{w->width} * w->height;
  int32_t result = status_code(kVc5Ok);
  if (band == 0) {
    vc5_decode_lowpass_band(bits, w->bands[0], count, d->lowpass_bits);
  } else {
    result = vc5_decode_highpass_band(bits, w->bands[band], count);
    w->quantisation[band] = d->quantisation;
  }
  // A band that ran past the block stopped there: it is not whole, and the data's end is why.
  if (bits->error != 0) return status_code(kVc5BitstreamError) + bits->error;
  if (result != kVc5Ok) return result;
  w->valid_band_mask |= 1u << band;
  if (w->valid_band_mask != kVc5CompleteWavelet || level == 0) return status_code(kVc5Ok);
  vc5_wavelet* finer = d->wavelets[c][level - 1];
  if (finer == nullptr) return status_code(kVc5MissingFinerWavelet);  // zero-sized levels have none
  const Vc5Output output{reinterpret_cast<uint16_t*>(finer->bands[0]), finer->width,
                         finer->height, finer->width};
  result = vc5_inverse_transform(d->allocator, *w, output, d->prescale[level]);
  if (result != kVc5Ok) return result;
  finer->valid_band_mask |= 1u;
  return status_code(kVc5Ok);
}

int32_t handle_codeblock(vc5_decoder* d, vc5_bitstream* bits, uint32_t length) {
  if (d->channel >= kVc5MaxChannels) return status_code(kVc5BadChannel);
  vc5_channel& channel = d->channels[d->channel];
  if (!channel.dimensions_set) {
    channel.width = d->channel_width;
    channel.height = d->channel_height;
    channel.dimensions_set = true;
  }
  if (!channel.precision_set) {
    channel.precision = d->channel_precision;
    channel.precision_set = true;
  }
  int32_t result = status_code(kVc5Ok);
  if (d->subband < d->subband_limit) {
    result = decode_subband(d, bits);
  } else {
    vc5_skip_bytes(bits, uint64_t{length} * kVc5WordBytes);
    if (d->subband < kSubbandsPerChannel) {
      vc5_wavelet* w = d->wavelets[d->channel][kSubbands[d->subband].level];
      if (w != nullptr) w->valid_band_mask = kVc5CompleteWavelet;
    }
  }
  if (++d->subband == d->subbands_per_channel) {
    ++d->channel;
    d->subband = 0;
  }
  return result;
}

// Reads `count` bytes and a tail of (words x 32 - 8 x count) bits, modulo 256, both dropped.
// Past the block every byte reads as zero, so the reading stops there (a count may reach 2^32).
int32_t discard_chunk(vc5_bitstream* bits, uint64_t count, uint32_t words) {
  for (uint64_t i = 0; i < count && bits->error == 0; ++i) vc5_get_bits(bits, 8);
  const uint64_t tail = (uint64_t{words} * kVc5WordBits - 8 * count) % 256;
  if (tail >= uint64_t(kVc5WordBits)) return status_code(kVc5LongDiscard);
  vc5_get_bits(bits, int(tail));
  return status_code(kVc5Ok);
}

int32_t read_identification(vc5_decoder* d, vc5_bitstream* bits, uint32_t length) {
  if (length != kIdentificationWords) return status_code(kVc5BadChunk);
  uint8_t label[sizeof kUmidLabel];
  for (uint8_t& byte : label) byte = static_cast<uint8_t>(vc5_get_bits(bits, 8));
  if (std::memcmp(label, kUmidLabel, sizeof kUmidLabel) != 0)
    return status_code(kVc5BadUniversalLabel);
  const uint32_t umid_length = vc5_get_bits(bits, 8);
  if (umid_length != kUmidLength || vc5_get_bits(bits, 24) != 0) return status_code(kVc5BadChunk);
  for (uint8_t& byte : d->material_number) byte = static_cast<uint8_t>(vc5_get_bits(bits, 8));
  d->material_word = vc5_get_bits(bits, kVc5WordBits);
  return status_code(kVc5Ok);
}

// Chunks, sections and unknown tags.
int32_t handle_other_tag(vc5_decoder* d, vc5_bitstream* bits, uint16_t t, uint16_t v,
                         bool optional) {
  const uint32_t length = (t & kChunkFlag) != 0 ? (uint32_t{t} & 0xFF) << 16 | v : v;
  if ((t & kCodeblockFlags) == kCodeblockFlags) return handle_codeblock(d, bits, length);
  const uint64_t samples = has_part(d, kPartColourSampling)
                               ? uint64_t{d->pattern_width} * d->pattern_height + 2
                               : d->channel_count;
  switch (t) {
    case kTagComponentTable:
      if (optional) return status_code(kVc5BadChunk);
      return discard_chunk(bits, samples, length);
    case kTagComponentMatrix:
      if (optional) return status_code(kVc5BadChunk);
      return discard_chunk(bits, samples * (samples + 2), length);
    case kTagUnsupportedChunk:
      return status_code(kVc5UnsupportedChunk);
    case kTagIdentification:
      if (!optional) return status_code(kVc5BadChunk);
      return read_identification(d, bits, length);
    default:
      break;
  }
  if (has_part(d, kPartSections) && d->enable_sections == 1) {
    for (const auto& section : kSections) {
      if (section.tag != t) continue;
      d->section_number = section.number;
      d->section_length = v;
      d->header_tag_seen = t == kTagSectionHeader;
      return status_code(kVc5Ok);
    }
  }
  if ((t & kChunkFlag) != 0) return status_code(kVc5Ok);  // its contents follow as segments
  if (!optional) return status_code(kVc5BadTag);
  vc5_skip_bytes(bits, uint64_t{length} * kVc5WordBytes);
  return status_code(kVc5Ok);
}

// The tag's own effect; sets the required bit of a header tag.
int32_t handle_tag(vc5_decoder* d, vc5_bitstream* bits, uint16_t t, uint16_t v, bool optional,
                   uint16_t* required) {
  const bool image_formats = has_part(d, kPartImageFormats);
  switch (t) {
    case kTagChannelCount:
      if (v > kVc5MaxChannels) return status_code(kVc5BadChannel);
      d->channel_count = static_cast<uint8_t>(v);
      *required = kRequiredChannelCount;
      return status_code(kVc5Ok);
    case kTagImageWidth:
      d->image_width = d->channel_width = v;
      *required = kRequiredWidth;
      return status_code(kVc5Ok);
    case kTagImageHeight:
      d->image_height = d->channel_height = v;
      *required = kRequiredHeight;
      return status_code(kVc5Ok);
    case kTagLowpassBits: {
      const int16_t bits_each = static_cast<int16_t>(v);
      if (bits_each < kMinLowpassBits || bits_each > kMaxLowpassBits)
        return status_code(kVc5BadLowpassBits);
      d->lowpass_bits = static_cast<uint8_t>(bits_each);
      return status_code(kVc5Ok);
    }
    case kTagSubband:
      d->subband = v;
      return status_code(kVc5Ok);
    case kTagQuantisation:
      d->quantisation = v;
      return status_code(kVc5Ok);
    case kTagChannel:
      if (v >= kVc5MaxChannels) return status_code(kVc5BadChannel);
      d->channel = v;
      return status_code(kVc5Ok);
    case kTagImageFormat:
      if (!image_formats) return status_code(kVc5BadTag);
      d->image_format = static_cast<int16_t>(v);
      *required = kRequiredImageFormat;
      return status_code(kVc5Ok);
    case kTagPrecision:
      d->channel_precision = static_cast<uint8_t>(v);
      return status_code(kVc5Ok);
    case kTagMaxBitsPerComponent:
      if (!image_formats) return status_code(kVc5BadTag);
      d->tag_102 = static_cast<uint8_t>(v);
      *required = kRequiredMaxBits;
      return status_code(kVc5Ok);
    case kTagChannelWidth:
      if (image_formats) return status_code(kVc5BadTag);
      d->channel_width = v;
      return status_code(kVc5Ok);
    case kTagChannelHeight:
      if (image_formats) return status_code(kVc5BadTag);
      d->channel_height = v;
      return status_code(kVc5Ok);
    case kTagPatternWidth:
      if (!image_formats) return status_code(kVc5BadTag);
      d->pattern_width = v;
      *required = kRequiredPatternWidth;
      return status_code(kVc5Ok);
    case kTagPatternHeight:
      if (!image_formats) return status_code(kVc5BadTag);
      d->pattern_height = v;
      *required = kRequiredPatternHeight;
      return status_code(kVc5Ok);
    case kTagComponentsPerSample:
      if (!image_formats) return status_code(kVc5BadTag);
      d->components_per_sample = v;
      *required = kRequiredComponentsPerSample;
      return status_code(kVc5Ok);
    case kTagPrescale:
      for (int level = 0; level < kVc5Levels; ++level) {
        d->prescale[level] = static_cast<uint16_t>((v >> (14 - 2 * level)) & 3);
      }
      return status_code(kVc5Ok);
    default:
      return handle_other_tag(d, bits, t, v, optional);
  }
}

int32_t handle_segment(vc5_decoder* d, vc5_bitstream* bits, Vc5Segment segment) {
  d->header_tag_seen = false;
  const bool optional = segment.tag < 0;
  const uint16_t t = static_cast<uint16_t>(optional ? -int32_t{segment.tag} : segment.tag);
  uint16_t required = 0;
  const int32_t result = handle_tag(d, bits, t, segment.value, optional, &required);
  if (result != kVc5Ok) return result;
  if (required != 0) d->header_tag_seen = true;
  if (d->header_tag_seen) {
    if (!optional) {
      if (d->header_complete) return status_code(kVc5BadTag);
      if ((d->required_tags & required) != 0) return status_code(kVc5RepeatedHeaderTag);
      d->required_tags |= required;
    }
  } else {
    d->header_complete = true;
  }
  if (has_part(d, kPartImageFormats) && d->header_complete && !d->wavelets_allocated) {
    allocate_at_header_end(d);
    for (auto& channel : d->wavelets) {
      for (vc5_wavelet* w : channel) {
        if (w != nullptr) w->valid_band_mask = 0;
      }
    }
    d->wavelets_allocated = true;
  }
  return status_code(kVc5Ok);
}

bool decode_finished(const vc5_decoder* d) {
  if (d->header_tag_seen) return false;
  if (d->channel_count == 0) return true;
  for (int c = 0; c < d->channel_count; ++c) {
    const vc5_wavelet* w = d->wavelets[c][0];
    if (w == nullptr || w->valid_band_mask != kVc5CompleteWavelet) return false;
  }
  return true;
}

int32_t reconstruct_planes(vc5_decoder* d, vc5_unpacked_image* image) {
  const vc5_allocator& allocator = d->allocator;
  image->component_count = 0;
  if (d->channel_count == 0) return status_code(kVc5Ok);
  if (allocator.allocate == nullptr) return status_code(kVc5PlaneAllocation);
  const size_t array_bytes = sizeof(vc5_component_plane) * d->channel_count;
  auto* planes = static_cast<vc5_component_plane*>(allocator.allocate(array_bytes));
  if (planes == nullptr) return status_code(kVc5PlaneAllocation);
  std::memset(planes, 0, array_bytes);
  image->planes = planes;
  for (int c = 0; c < d->channel_count; ++c) {
    const vc5_channel& channel = d->channels[c];
    vc5_component_plane& plane = planes[c];
    plane.width = channel.width;
    plane.height = channel.height;
    plane.pitch = 2 * uint64_t{channel.width};
    plane.precision = channel.precision;
    plane.samples = static_cast<uint16_t*>(
        allocator.allocate(sizeof(uint16_t) * size_t{channel.width} * channel.height));
    int32_t result =
        plane.samples == nullptr ? status_code(kVc5PlaneAllocation) : status_code(kVc5Ok);
    if (result == kVc5Ok) {
      result = vc5_inverse_transform(allocator, *d->wavelets[c][0],
                                     {plane.samples, channel.width, channel.height, channel.width},
                                     d->prescale[0]);
    }
    if (result != kVc5Ok) {
      // Planes made so far go back here: the image counts none until all are made.
      vc5_unpacked_image_release(&allocator, image, uint32_t(c + 1));
      return result;
    }
  }
  image->component_count = d->channel_count;
  return status_code(kVc5Ok);
}

}  // namespace

int32_t vc5_set_default_parameters(vc5_parameters* parameters) {
  *parameters = vc5_parameters{};
  parameters->version = kDefaultVersion;
  parameters->enabled_parts = kDefaultParts;
  parameters->pixel_format = kDefaultPixelFormat;
  parameters->decode_mode = kVc5FullDecode;
  return status_code(kVc5Ok);
}

int32_t vc5_unpacked_image_init(vc5_unpacked_image* image) {
  if (image == nullptr) return 1;
  *image = {};
  return status_code(kVc5Ok);
}

int32_t vc5_decode(vc5_decoder* d, vc5_bitstream* bits, vc5_unpacked_image* image,
                   const vc5_parameters* parameters) {
  *d = vc5_decoder{};
  d->allocator = parameters->allocator;
  d->enabled_parts = parameters->enabled_parts;
  d->decode_mode = parameters->decode_mode;
  d->stream_bytes = bits->stream != nullptr ? bits->stream->size : 0;
  if (!parts_valid(d->enabled_parts)) return status_code(kVc5BadPartsMask);
  d->subbands_per_channel = kSubbandsPerChannel;
  d->channel_precision = kDefaultPrecision;
  d->lowpass_bits = kDefaultLowpassBits;
  d->image_width = d->channel_width = parameters->initial_width;
  d->image_height = d->channel_height = parameters->initial_height;
  if (has_part(d, kPartSections)) d->enable_sections = parameters->enable_sections;
  d->subband_limit = kSubbandsPerChannel;
  const Vc5Segment start = vc5_read_segment(bits);
  if ((uint32_t{static_cast<uint16_t>(start.tag)} << 16 | start.value) != kStartCode) {
    return status_code(kVc5NoStartCode);
  }
  if (d->decode_mode >= 1 && d->decode_mode <= 3) d->subband_limit = 3 * d->decode_mode - 2;
  for (;;) {
    const Vc5Segment segment = vc5_read_segment(bits);
    const int32_t result =
        bits->error == 0 ? handle_segment(d, bits, segment) : status_code(kVc5Ok);
    if (bits->error != 0) {
      d->error = status_code(kVc5BitstreamError) + bits->error;
      return d->error;
    }
    if (result != kVc5Ok) return result;
    if (!decode_finished(d)) continue;
    if (d->decode_mode < kFirstPlaneMode || d->decode_mode > kVc5FullDecode)
      return status_code(kVc5Ok);
    return reconstruct_planes(d, image);
  }
}

int32_t vc5_get_image_info(const vc5_decoder* decoder, const vc5_parameters* parameters,
                           uint16_t* width, uint16_t* height, uint32_t* format) {
  if (width != nullptr) *width = decoder->image_width;
  if (height != nullptr) *height = decoder->image_height;
  if (format != nullptr) *format = parameters->pixel_format;
  return status_code(kVc5Ok);
}

int32_t vc5_unpacked_image_release(const vc5_allocator* allocator, vc5_unpacked_image* image,
                                   uint32_t count) {
  if (image->planes != nullptr && allocator->release != nullptr) {
    for (uint32_t c = 0; c < count; ++c) {
      if (image->planes[c].samples != nullptr) allocator->release(image->planes[c].samples);
    }
    allocator->release(image->planes);
  }
  image->planes = nullptr;
  image->component_count = 0;
  return status_code(kVc5Ok);
}

int32_t vc5_release(vc5_decoder* decoder) {
  for (auto& channel : decoder->wavelets) {
    for (vc5_wavelet*& w : channel) vc5_release_wavelet(decoder->allocator, w);
  }
  return status_code(kVc5Ok);
}
