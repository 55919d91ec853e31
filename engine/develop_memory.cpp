#include "engine/develop_memory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/source_size.h"
#include "rawdecoder/load_buffers.h"

namespace {

// The demosaiced source, 16-bit RGB.
constexpr uint64_t kSourceBytesPerPixel = 6;
// Beside the source while an X-Trans mosaic is demosaiced: four float planes. A Bayer
// demosaic's mirrored sensor plane takes less than the second image below.
constexpr uint64_t kXTransDemosaicBytesPerPixel = 16;
// Beside the source after the demosaic: a second image of its size, which a lens correction
// keeps of the uncorrected source while the render runs, and a 16-bit export turned a quarter
// (every camera's portrait shot) makes while it holds the source.
constexpr uint64_t kSecondImageBytesPerPixel = 6;
// A decoded standard image: at most four components of its depth.
constexpr uint64_t kDecodedComponents = 4;
constexpr uint32_t kBitsPerByte = 8;
constexpr uint32_t kMostBits = 32;  // floats

// No render asks for more scratch a pixel; the bound keeps the sums below from overflowing.
constexpr uint64_t kMostScratchPerPixel = 1024;
// Far above any machine's memory; the bound keeps the sum below from overflowing.
constexpr uint64_t kMostDecoderBytes = uint64_t{1} << 50;

constexpr double kBytesPerGigabyte = double(uint64_t{1} << 30);
constexpr double kBytesPerMegabyte = double(uint64_t{1} << 20);

// The pixels of the source the demosaic makes: the larger of the trimmed image and the size
// the driver brings it to.
std::optional<uint64_t> sourcePixels(const _QVImageInfo& info) {
  const std::optional<SourceSize> trimmed = trimmedSourceSize(info);
  if (!trimmed) return std::nullopt;
  SourceSize size = *trimmed;
  if (const std::optional<SourceSize> driven = driverSourceSize(info)) {
    size.width = std::max(size.width, driven->width);
    size.height = std::max(size.height, driven->height);
  }
  // Above this no multiplication below can overflow, and no sensor comes near it.
  constexpr uint64_t kMostSide = uint64_t{1} << 24;
  if (size.width > kMostSide || size.height > kMostSide) return std::nullopt;
  return size.width * size.height;
}

// The bytes a pixel of a standard image takes decoded, before it becomes 16-bit RGB.
uint64_t decodedBytesPerPixel(const _QVImageInfo& info) {
  if (!info.is_standard_image) return 0;
  const uint32_t bits = std::clamp<uint32_t>(info.standard_image_bps, kBitsPerByte, kMostBits);
  return kDecodedComponents * ((bits + kBitsPerByte - 1) / kBitsPerByte);
}

const char* boundPhrase(foundation::MemoryBound bound) {
  switch (bound) {
    case foundation::MemoryBound::kControlGroup:
      return "the memory limit of this program's control group allows";
    case foundation::MemoryBound::kAddressSpace:
      return "this program's address-space limit leaves it";
    case foundation::MemoryBound::kPhysical:
      break;
  }
  return "of this computer";
}

}  // namespace

std::string memorySize(uint64_t bytes, bool up) {
  const auto rounded = [up](double value) { return up ? std::ceil(value) : std::floor(value); };
  char text[32];
  if (double(bytes) >= kBytesPerGigabyte)
    std::snprintf(text, sizeof text, "%.1f GB",
                  rounded(double(bytes) / kBytesPerGigabyte * 10) / 10);
  else
    std::snprintf(text, sizeof text, "%.0f MB", rounded(double(bytes) / kBytesPerMegabyte));
  return text;
}

std::optional<uint64_t> developMemoryNeeded(const _QVImageInfo& info,
                                            uint64_t renderScratchPerPixel) {
  const std::optional<uint64_t> loaded = load_buffer_bytes(info);
  const std::optional<uint64_t> pixels = sourcePixels(info);
  if (!loaded || !pixels) return std::nullopt;
  const uint64_t demosaic = info.filters == kFiltersXTrans ? kXTransDemosaicBytesPerPixel : 0;
  const uint64_t afterLoadPerPixel =
      kSourceBytesPerPixel +
      std::max(demosaic,
               kSecondImageBytesPerPixel + std::min(renderScratchPerPixel, kMostScratchPerPixel));
  // The load buffers stay for the whole develop; a decoded standard image, with what its
  // decoder holds beside it, goes before the source is made.
  const uint64_t decoder = std::min(info.standard_image_decoder_bytes, kMostDecoderBytes);
  return kDevelopProgramBytes + *loaded +
         std::max(*pixels * decodedBytesPerPixel(info) + decoder, *pixels * afterLoadPerPixel);
}

std::optional<RefusalFields> developMemoryRefusal(uint64_t needed,
                                                  const foundation::MemoryCeiling& ceiling) {
  if (ceiling.bytes == 0 || needed <= ceiling.bytes) return std::nullopt;
  return RefusalFields{RefusalReason::kOutOfMemory, nullptr, nullptr, needed};
}

std::optional<RefusalFields> developMemoryRefusal(const _QVImageInfo& info,
                                                  uint64_t renderScratchPerPixel) {
  const std::optional<uint64_t> needed = developMemoryNeeded(info, renderScratchPerPixel);
  return needed ? developMemoryRefusal(*needed, foundation::memory_ceiling()) : std::nullopt;
}

std::string developMemorySentence(uint64_t needed, const foundation::MemoryCeiling& ceiling) {
  return "the image needs about " + memorySize(needed, true) + " to develop, more than the " +
         memorySize(ceiling.bytes, false) + " " + boundPhrase(ceiling.bound);
}
