/*
 * Describes the standard image file behind a document and tells whether that file can be
 * overwritten. Both answers come from the source recorded in openedFrom_ when the document is RAW,
 * and from the info_ record otherwise.
 */
#include "app/image_document.h"
#include "engine/standard_image_loading.h"
#include "platform/imageio/image_source.h"

namespace {

constexpr uint32_t kEightBits = 8, kSixteenBits = 16;

bool writableDepth(uint32_t depth) { return depth == kEightBits || depth == kSixteenBits; }

// The profile embedded in the file; the record keeps none of its own.
std::shared_ptr<const IccProfile> embeddedProfile(const std::filesystem::path& path) {
  // Unreadable properties and a file without a profile both give null.
  const auto properties = read_image_source_properties(path);
  if (!properties || properties->icc.empty()) return nullptr;
  // release() hands the new profile to the shared pointer, which frees it with IccProfileDeleter.
  return std::shared_ptr<const IccProfile>(icc_profile_create(properties->icc).release(),
                                           IccProfileDeleter());
}

}  // namespace

StandardImageSource QVImageDocument::standardImage() const {
  if (isRAW()) return openedFrom_;
  StandardImageSource own;
  // Without a file path, the path and colour space keep their defaults while the fields below are
  // still filled.
  if (const auto path = fileURL()) {
    own.path = *path;
    own.colorSpace = embeddedProfile(*path);
  }
  own.type = info_->standard_image_type;
  own.depth = info_->standard_image_bps;
  own.dpi = info_->standard_image_dpi;
  own.tiffCompression = info_->standard_image_tiff_compression;
  return own;
}

bool QVImageDocument::supportsOverwrite() const {
  if (isRAW()) {
    // A RAW document also needs a recorded path, since there may be no standard image to write
    // back to.
    return !openedFrom_.path.empty() && openedFrom_.type != kStandardImageOther &&
           writableDepth(openedFrom_.depth);
  }
  return info_->standard_image_type != kStandardImageOther &&
         writableDepth(info_->standard_image_bps);
}
