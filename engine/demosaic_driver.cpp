#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "demosaic/demosaic_dispatch.h"
#include "demosaic/mirrored_demosaic.h"
#include "engine/foveon_develop.h"
#include "engine/processing_codes.h"
#include "engine/processor.h"
#include "engine/scan_linearisation.h"
#include "engine/source_size.h"
#include "engine/superccd_rotation.h"
#include "platform/imaging/row_bands.h"
#include "rawdecoder/dng_bridge/dng_opcode_lists.h"

namespace {

constexpr uint32_t kDemosaicedImageOpcodeList = 3;

uint16_t level16(int32_t level) { return static_cast<uint16_t>(std::clamp(level, 0, 65535)); }

// DNG opcode list 3 works on the demosaiced image of the current size, in place: done, or the
// toolkit's failure, which leaves the image as far as the list got.
DngOpcodeStatus applyDemosaicedImageOpcodes(const _QVImageInfo& info, uint16_t* pixels,
                                               uint64_t width, uint64_t height) {
  if (info.dng.dng_opcode_list3_length == 0 || info.dng.dng_opcode_list3 == nullptr)
    return kDngOpcodeDone;
  const ImageBuffer image{pixels, static_cast<int64_t>(height), static_cast<int64_t>(width),
                          static_cast<int64_t>(width * 6)};
  return dng_apply_opcodes_rgb(image, 0, 0, static_cast<int32_t>(height),
                               static_cast<int32_t>(width), level16(info.levels.final_black),
                               level16(info.levels.final_maximum), info.dng.dng_opcode_list3,
                               info.dng.dng_opcode_list3_length, kDemosaicedImageOpcodeList);
}

}  // namespace

int32_t QVImageProcessor::demosaicCode(const ProcessingParameters& p) const {
  const _QVImageInfo& info = imageDocumentInfo_;
  if (info.filters == kFiltersXTrans && p.noiseReduction.nrSoftLookEnabled)
    return kDemosaicSoftLook;
  return p.demosaic.demosaicType;
}

int32_t QVImageProcessor::interpolateDCRawImage(const ProcessingParameters& p) {
  _QVImageInfo& info = imageDocumentInfo_;
  info.interpolatedImageCacheIsInvalid = true;
  // Trims that leave nothing (or more than the image) are a broken record, not an empty image.
  const std::optional<SourceSize> trimmed = trimmedSourceSize(info);
  if (!trimmed) return status_code(kStatusUnusableInput);
  const uint64_t width = trimmed->width, height = trimmed->height;
  SourceSize current = *trimmed;

  auto source_buffer = [&]() -> uint16_t* {
    info.img_pix = static_cast<uint16_t*>(getSourceBufferForWidth(width, height, 3, 16));
    info.img_pix_size = info.img_pix ? width * height * 6 : 0;
    return info.img_pix;
  };

  if (info.is_standard_image || info.dng.is_dng_full_image || info.canon.canon_sraw_type) {
    info.demosaicType = -1;
    const uint64_t needed = width * height * 6;
    if (info.img_pix == nullptr || info.img_pix_size < needed)
      return status_code(kStatusUnusableInput);
    const bool hasTrims = info.geometry.left_trim != 0 || info.geometry.right_trim != 0 ||
                          info.geometry.top_trim != 0 || info.geometry.bottom_trim != 0;
    if (!info.is_standard_image && !info.dng.dng_full_image_trim_applied && hasTrims) {
      auto* bytes = reinterpret_cast<uint8_t*>(info.img_pix);
      const uint64_t fullRow = static_cast<uint64_t>(info.geometry.width) * 6;
      for (uint64_t r = 0; r < height; ++r) {
        std::memmove(bytes + r * width * 6,
                     bytes + (r + static_cast<uint64_t>(info.geometry.top_trim)) * fullRow +
                         static_cast<uint64_t>(info.geometry.left_trim) * 6,
                     width * 6);
      }
      info.dng.dng_full_image_trim_applied = 1;
    }
  } else if (demosaics_mirrored(info)) {
    // The drivers work on the crop grown by a margin, in the source buffer, and leave the crop
    // packed at its start.
    const uint64_t grown_width = width + 2 * kMirroredMargin;
    const uint64_t grown_height = height + 2 * kMirroredMargin;
    auto* out = static_cast<uint16_t*>(getSourceBufferForWidth(grown_width, grown_height, 3, 16));
    if (out == nullptr) return -1;
    info.img_pix = out;
    info.img_pix_size = width * height * 6;
    const int status =
        demosaic_dispatch_mirrored(&info, demosaicCode(p), out, grown_width * grown_height);
    if (status != 0) return status;
  } else if (info.use_bag_interpolation) {
    if (source_buffer() == nullptr) return -1;
    const int status = demosaic_dispatch(&info, demosaicCode(p));
    if (status != 0) return status;
    if (info.fuji.fuji_width != 0) {
      const int32_t cut = cutSuperCcdPicture(current);
      if (cut != 0) return cut;
    }
  } else if (info.sigma.is_foveon) {
    if (source_buffer() == nullptr || foveonDevelop(&info, info.img_pix, p) != 0) return -1;
  } else {
    if (info.image == nullptr) return status_code(kStatusOutOfMemory);
    const int status = demosaic_dispatch(&info, 0);
    if (status != 0) return status;
    // The four-sample image stays with the loaded buffers, so a later demosaic without a new
    // load still has its pixels.
    uint16_t* out = source_buffer();
    if (out == nullptr) return -1;
    const auto fullWidth = static_cast<uint64_t>(info.geometry.width);
    for (uint64_t r = 0; r < height; ++r) {
      const uint16_t(*row)[4] = info.image +
                                (r + static_cast<uint64_t>(info.geometry.top_trim)) * fullWidth +
                                static_cast<uint64_t>(info.geometry.left_trim);
      for (uint64_t c = 0; c < width; ++c) std::memcpy(out + (r * width + c) * 3, row[c], 6);
    }
  }

  // A loaded full-colour image stays in its load buffer for the next demosaic: the opcodes and
  // the resize work on a copy in the source buffer, as they do on a demosaiced mosaic, so they
  // never apply twice.
  uint16_t* rendered = info.img_pix;
  if (!srcBuffer_ || rendered != srcBuffer_->data()) {
    rendered =
        static_cast<uint16_t*>(getSourceBufferForWidth(current.width, current.height, 3, 16));
    if (rendered == nullptr) return -1;
    // In bands: the copy is a full image's first touch of a fresh buffer.
    const uint64_t row_bytes = current.width * 6;
    const auto* from = reinterpret_cast<const uint8_t*>(info.img_pix);
    auto* to = reinterpret_cast<uint8_t*>(rendered);
    for_each_row_band(static_cast<int64_t>(current.height), [&](int64_t begin, int64_t end) {
      std::memcpy(to + static_cast<uint64_t>(begin) * row_bytes,
                  from + static_cast<uint64_t>(begin) * row_bytes,
                  static_cast<uint64_t>(end - begin) * row_bytes);
    });
    if (p.scanDecodedToLinear && isDisplayCodedScan(info) &&
        !decodeScanToLinear(info, rendered, current.width * current.height))
      return status_code(kProcessingFailed);
  }
  // The image is still worth showing without the list; the render says what it lacks.
  if (applyDemosaicedImageOpcodes(info, rendered, current.width, current.height) !=
      kDngOpcodeDone)
    noteSkipped(SkippedStage::DngOpcodeList3);
  const SourceSize target = targetSourceSize(info, current);
  const ResizeRoute route = resizeRoute(info);
  if (target == current || route == ResizeRoute::KeepSize) {
    setupSourceBitmap(rendered, current.width, current.height);
    return 0;
  }
  return resampleSource(rendered, current, target, route);
}

int32_t QVImageProcessor::cutSuperCcdPicture(SourceSize& current) {
  _QVImageInfo& info = imageDocumentInfo_;
  const std::optional<SourceSize> picture = superccdOutputSize(info.geometry.width);
  if (!picture) return kSuperCcdWidthUnknown;
  const std::optional<SuperCcdWindow> window =
      superccdWindowFor(current.width, current, *picture);
  if (!window) return kSuperCcdWidthUnknown;
  const std::optional<uint64_t> bytes = sourceBufferBytes(picture->width, picture->height, 3, 16);
  std::shared_ptr<PixelBlock> block = bytes ? PixelBlock::allocate(*bytes) : nullptr;
  if (!block) return -1;
  auto* out = static_cast<uint16_t*>(block->data());
  if (!cutSuperccdPicture(info.img_pix, current, *window, out))
    return status_code(kStatusOutOfMemory);
  if (srcBuffer_ && srcQVBitmap_.data == srcBuffer_->data()) srcQVBitmap_ = QVBitmap{};
  srcBuffer_ = std::move(block);
  srcBufferSize_ = *bytes;
  info.img_pix = out;
  info.img_pix_size = picture->width * picture->height * 6;
  current = *picture;
  return 0;
}
