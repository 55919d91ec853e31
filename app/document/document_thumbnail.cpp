/*
 * Makes a small opaque image from the thumbnail embedded in a loaded record. loadTimeThumbnail
 * chooses between two paths: encoded bytes go through libjpeg, and plain samples are first
 * measured by uncompressedLayout, then expanded to pixels. Each path has its own size rule, and
 * both shrink with the same area averaging. The embedded bytes are released at the end whatever
 * the result, so a second call on the same record gives null. orientationCode stands apart and
 * only maps a turn and flips to a code.
 */
#include "app/document/document_thumbnail.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "platform/codec/jpeg_session.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"

namespace document_thumbnail {
namespace {

// Marks a thumbnail whose bytes are an encoded (JPEG) image.
constexpr int32_t kEncodedSamplesPerPixel = 99;
constexpr uint32_t kOpaque = 0xFF000000u;

// Packs alpha, red, green and blue from the top byte down: 1, 2, 3 gives 0xFF010203. Each argument
// must fit in 8 bits, or it would spill into its neighbour.
uint32_t pixel(uint32_t r, uint32_t g, uint32_t b) { return kOpaque | r << 16 | g << 8 | b; }

// Area-averages `source` into a `width` x `height` image.
std::shared_ptr<DisplayImage> reduce(const DisplayImage& source, uint64_t width, uint64_t height) {
  auto image = std::make_shared<DisplayImage>();
  // A very flat or narrow image can have a side rounded to 0 by the size rules; it is drawn one
  // pixel thick instead.
  image->width = std::max<uint64_t>(width, 1);
  image->height = std::max<uint64_t>(height, 1);
  image->pixels.resize(image->width * image->height);
  for (uint64_t y = 0; y < image->height; ++y) {
    // Integer bounds split the source into bands that meet without gaps when shrinking: 10 rows
    // into 4 give 0-2, 2-5, 5-7 and 7-10, upper bound excluded. The maximum with y0 + 1 keeps at
    // least one row in a band, so the count divided by below is never 0. The source itself must
    // not be empty.
    const uint64_t y0 = y * source.height / image->height;
    const uint64_t y1 = std::max(y0 + 1, (y + 1) * source.height / image->height);
    for (uint64_t x = 0; x < image->width; ++x) {
      const uint64_t x0 = x * source.width / image->width;
      const uint64_t x1 = std::max(x0 + 1, (x + 1) * source.width / image->width);
      uint64_t sum[3] = {0, 0, 0};
      for (uint64_t sy = y0; sy < y1; ++sy) {
        for (uint64_t sx = x0; sx < x1; ++sx) {
          const uint32_t p = source.pixels[sy * source.width + sx];
          sum[0] += p >> 16 & 0xFF;
          sum[1] += p >> 8 & 0xFF;
          sum[2] += p & 0xFF;
        }
      }
      const uint64_t count = (y1 - y0) * (x1 - x0);
      image->pixels[y * image->width + x] =
          pixel(static_cast<uint32_t>(sum[0] / count), static_cast<uint32_t>(sum[1] / count),
                static_cast<uint32_t>(sum[2] / count));
    }
  }
  return image;
}

// Decodes into `out` (sized here), scaled down by the decoder by the largest power of two
// that keeps the longer side at least `limit`. libjpeg reports failure by jumping back, so
// the only memory owned here is `out`, sized before any row is read, and the session.
bool decodeJpeg(const uint8_t* data, unsigned long size, double limit, DisplayImage& out) {
  JpegSession<jpeg_decompress_struct> session;
  jpeg_decompress_struct& cinfo = session.object();
  // Must be armed before the first libjpeg call, since any of them may jump here; the second
  // return, with a nonzero value, ends the decode as failed.
  if (setjmp(session.jump())) return false;
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, size);
  jpeg_read_header(&cinfo, TRUE);
  // Greyscale and YCbCr data are converted to three channels by libjpeg. Data it cannot convert to
  // RGB, such as CMYK, raises an error and so ends in the jump above.
  cinfo.out_color_space = JCS_RGB;
  const double longer = std::max(cinfo.image_width, cinfo.image_height);
  // For a limit of 448, a longer side of 4000 passes at 2000, 1000 and 500 and gets 8; a side of
  // 1600 passes at 800 but not at 400 and gets 2. Staying at or above the limit leaves the final
  // reduction to the averaging.
  unsigned denominator = 1;
  while (denominator < 8 && longer / (denominator * 2) >= limit) denominator *= 2;
  cinfo.scale_num = 1;
  cinfo.scale_denom = denominator;
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_components != 3 || cinfo.output_width == 0 || cinfo.output_height == 0)
    return false;
  out.width = cinfo.output_width;
  out.height = cinfo.output_height;
  out.pixels.resize(out.width * out.height);
  // The row buffer belongs to libjpeg's image pool, so a jump out of the loop below leaves nothing
  // for this function to free.
  JSAMPARRAY line = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                               cinfo.output_width * 3, 1);
  for (uint64_t y = 0; y < out.height; ++y) {
    if (jpeg_read_scanlines(&cinfo, line, 1) != 1) return false;
    for (uint64_t x = 0; x < out.width; ++x) {
      const JSAMPLE* rgb = line[0] + 3 * x;
      out.pixels[y * out.width + x] = pixel(rgb[0], rgb[1], rgb[2]);
    }
  }
  return true;
}

std::shared_ptr<const DisplayImage> encodedThumbnail(const _QVImageInfo& record) {
  DisplayImage decoded;
  if (!decodeJpeg(record.thumbnail.thumb_data, record.thumbnail.thumb_length, kEncodedLimit,
                  decoded))
    return nullptr;
  const QVSize fitted =
      fitEncoded({static_cast<double>(decoded.width), static_cast<double>(decoded.height)});
  // An image already within the limit passes through here too, copied pixel for pixel, because its
  // bands are then one pixel wide.
  return reduce(decoded, static_cast<uint64_t>(fitted.width), static_cast<uint64_t>(fitted.height));
}

std::shared_ptr<const DisplayImage> uncompressedThumbnail(const _QVImageInfo& record) {
  // The layout has already been checked against the stored length, and the pointer arithmetic
  // below relies on that: no further bounds are tested per row or sample.
  const std::optional<Layout> layout = uncompressedLayout(record);
  if (!layout) return nullptr;
  DisplayImage full;
  full.width = static_cast<uint64_t>(layout->width);
  full.height = static_cast<uint64_t>(layout->height);
  full.pixels.resize(full.width * full.height);
  const int64_t bytesPerSample = layout->bitsPerSample / 8;
  for (int64_t y = 0; y < layout->height; ++y) {
    const uint8_t* row = record.thumbnail.thumb_data + y * layout->rowBytes;
    for (int64_t x = 0; x < layout->width; ++x) {
      uint32_t samples[3];
      for (int64_t c = 0; c < 3; ++c) {
        // A single-sample thumbnail repeats its one value in all three channels, which gives grey.
        const int64_t sample = layout->samplesPerPixel == 1 ? 0 : c;
        const uint8_t* at = row + (x * layout->samplesPerPixel + sample) * bytesPerSample;
        if (bytesPerSample == 1) {
          samples[c] = *at;
        } else {
          uint16_t value;
          // The address need not be aligned for a 16-bit read, so the bytes are copied. The value
          // is taken in the machine's byte order and its upper byte kept: 0x1234 becomes 0x12.
          std::memcpy(&value, at, sizeof value);
          samples[c] = value >> 8;
        }
      }
      full.pixels[static_cast<uint64_t>(y) * full.width + static_cast<uint64_t>(x)] =
          pixel(samples[0], samples[1], samples[2]);
    }
  }
  const QVSize fitted =
      fitUncompressed({static_cast<double>(full.width), static_cast<double>(full.height)});
  // Nothing to shrink, so the full image is moved out rather than averaged into a second buffer.
  if (fitted.width == static_cast<double>(full.width) &&
      fitted.height == static_cast<double>(full.height)) {
    return std::make_shared<DisplayImage>(std::move(full));
  }
  return reduce(full, static_cast<uint64_t>(fitted.width), static_cast<uint64_t>(fitted.height));
}

}  // namespace

std::optional<Layout> uncompressedLayout(const _QVImageInfo& record) {
  Layout layout;
  layout.width = record.thumbnail.thumb_width;
  layout.height = record.thumbnail.thumb_height;
  layout.samplesPerPixel = record.thumbnail.thumb_spp == 0 ? 3 : record.thumbnail.thumb_spp;
  layout.bitsPerSample = record.thumbnail.thumb_bps == 0 ? 8 : record.thumbnail.thumb_bps;
  if (layout.width <= 0 || layout.height <= 0 ||
      (layout.samplesPerPixel != 1 && layout.samplesPerPixel != 3)) {
    return std::nullopt;
  }
  if (layout.bitsPerSample > 16) {
    layout.bitsPerSample = int64_t{record.thumbnail.thumb_length} / layout.width / layout.height /
                           layout.samplesPerPixel;
  }
  layout.rowBytes = record.thumbnail.thumb_row_bytes;
  if (layout.rowBytes == 0) {
    // Without a stored row length the rows are taken as packed, rounded up to whole bytes: 160
    // pixels of three 8-bit samples take 480.
    layout.rowBytes = (layout.bitsPerSample * layout.width * layout.samplesPerPixel + 7) / 8;
  } else if (layout.rowBytes > 0 &&
             layout.bitsPerSample > layout.rowBytes * 8 / (layout.samplesPerPixel * layout.width)) {
    // The row length wins over a depth it cannot hold. With 160 pixels of three samples, 480 bytes
    // per row and a stated 16 bits, 480 * 8 / 480 gives 8 bits.
    layout.bitsPerSample = layout.rowBytes * 8 / (layout.samplesPerPixel * layout.width);
  }
  if (layout.bitsPerSample != 8 && layout.bitsPerSample != 16) return std::nullopt;
  // The rows the description asks for must lie inside the stored bytes.
  const int64_t used = layout.width * layout.samplesPerPixel * (layout.bitsPerSample / 8);
  // Also turns away a negative row length, which skipped both adjustments above.
  if (layout.rowBytes < used) return std::nullopt;
  // The last row needs only its used bytes, not a full row length, so padding may be absent there.
  // Dividing instead of multiplying avoids overflow. For 160 x 120 with 480-byte rows and 57600
  // bytes stored, (57600 - 480) / 480 is 119, just enough for the 119 rows before the last.
  const uint64_t stored = record.thumbnail.thumb_length;
  if (record.thumbnail.thumb_data == nullptr || static_cast<uint64_t>(used) > stored ||
      static_cast<uint64_t>(layout.height - 1) >
          (stored - static_cast<uint64_t>(used)) / static_cast<uint64_t>(layout.rowBytes)) {
    return std::nullopt;
  }
  return layout;
}

// The longer side becomes the limit and the other follows in proportion: 4000 x 3000 gives 448 x
// 336. Square images take the second branch.
QVSize fitEncoded(QVSize size) {
  if (size.width > size.height && size.width > kEncodedLimit)
    return {kEncodedLimit, std::round(kEncodedLimit * size.height / size.width)};
  if (size.width <= size.height && size.height > kEncodedLimit)
    return {std::round(kEncodedLimit * size.width / size.height), kEncodedLimit};
  return size;
}

// Same proportion rule with the smaller limit: 640 x 480 gives 220 x 165.
QVSize fitUncompressed(QVSize size) {
  if (size.width <= kUncompressedLimit && size.height <= kUncompressedLimit) return size;
  if (size.width > size.height)
    return {kUncompressedLimit, std::round(kUncompressedLimit * size.height / size.width)};
  return {std::round(kUncompressedLimit * size.width / size.height), kUncompressedLimit};
}

std::shared_ptr<const DisplayImage> loadTimeThumbnail(_QVImageInfo& record) {
  if (record.thumbnail.thumb_data == nullptr || record.thumbnail.thumb_length == 0) return nullptr;
  std::shared_ptr<const DisplayImage> image;
  try {
    // A record without usable dimensions is tried as encoded data too, since JPEG data carries its
    // own size.
    const bool encoded = record.thumbnail.thumb_spp == kEncodedSamplesPerPixel ||
                         record.thumbnail.thumb_width <= 0 || record.thumbnail.thumb_height <= 0;
    image = encoded ? encodedThumbnail(record) : uncompressedThumbnail(record);
  } catch (const std::bad_alloc&) {
    image = nullptr;
  }
  // Stands after the try block so the embedded data is freed even when memory ran out while making
  // the image.
  releaseEmbeddedThumbnail(record);
  return image;
}

void releaseEmbeddedThumbnail(_QVImageInfo& record) {
  release_block(record.thumbnail.thumb_data);
  record.thumbnail.thumb_length = 0;
}

uint16_t orientationCode(float rotationDegrees, bool flipHorizontal, bool flipVertical) {
  // Columns: no flip, horizontal only, vertical only, both.
  static constexpr uint16_t kCodes[4][4] = {{1, 2, 4, 3}, {6, 5, 7, 8}, {3, 4, 2, 1}, {8, 7, 5, 6}};
  // The flips form a column number, 1 for horizontal plus 2 for vertical, and the quarter turns
  // pick the row: 90 degrees with a horizontal flip reads row 1, column 1, code 5. The angle must
  // equal 0, 90, 180 or 270 exactly; -90 and 360 give 0.
  const int flips = (flipHorizontal ? 1 : 0) + (flipVertical ? 2 : 0);
  for (int turn = 0; turn < 4; ++turn)
    if (rotationDegrees == 90.0f * static_cast<float>(turn)) return kCodes[turn][flips];
  return 0;
}

}  // namespace document_thumbnail
