#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "app/base/display_transform.h"
#include "export/export_formats.h"

struct _QVImageInfo;

// The thumbnail a document shows before its first render, made from the one embedded in the
// file, and the orientation it is drawn with.
namespace document_thumbnail {

// Largest side of a thumbnail decoded from embedded JPEG data, and of a reduced
// uncompressed one.
inline constexpr double kEncodedLimit = 448;
inline constexpr double kUncompressedLimit = 220;

// An uncompressed embedded thumbnail as the record describes it, completed where the record
// leaves fields 0.
struct Layout {
  int64_t width = 0, height = 0;
  int64_t samplesPerPixel = 0;
  int64_t bitsPerSample = 0;
  int64_t rowBytes = 0;
};
// Nullopt when the layout cannot be drawn (sample sizes other than 8 or 16 bits, one or
// three samples) or when its rows need more bytes than the record stores.
std::optional<Layout> uncompressedLayout(const _QVImageInfo& record);

// The encoded rule shrinks only sides above `limit`; the uncompressed one shrinks to it.
QVSize fitEncoded(QVSize size);
QVSize fitUncompressed(QVSize size);

// The load-time thumbnail, or null when the record holds none that can be used. The record's
// embedded data is released afterwards either way.
std::shared_ptr<const DisplayImage> loadTimeThumbnail(_QVImageInfo& record);
// Releases the record's embedded thumbnail data without making one.
void releaseEmbeddedThumbnail(_QVImageInfo& record);

// The EXIF code that draws an image turned by `rotationDegrees` and flipped as given; 0 for
// turns that are not quarter turns.
uint16_t orientationCode(float rotationDegrees, bool flipHorizontal, bool flipVertical);

}  // namespace document_thumbnail
