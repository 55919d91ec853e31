/*
 * Describes the standard image file behind a document and tells whether a develop may be written
 * over it. A RAW document answers from openedFrom_, while others combine their own file's path
 * with values from the record. The colour profile is read from the file on each call to
 * standardImage() and is kept only when it describes RGB images.
 */
#include "app/document/image_document.h"

#include <lcms2.h>

#include "engine/standard_image_loading.h"
#include "platform/imageio/image_source.h"

namespace {

bool writableDepth(uint32_t depth) {
  return depth == StandardImageSource::kEightBits || depth == StandardImageSource::kSixteenBits;
}

// Only an RGB colour space can describe the develop that replaces the file.
bool describesRgbImages(const IccProfile* profile) {
  // Both the device class and the colour space must fit: a CMYK output profile fails on its space,
  // a device link on its class.
  const IccProfileHeader header = icc_profile_header(profile);
  const bool colourClass =
      header.device_class == cmsSigDisplayClass || header.device_class == cmsSigOutputClass ||
      header.device_class == cmsSigInputClass || header.device_class == cmsSigColorSpaceClass;
  return colourClass && header.color_space == cmsSigRgbData;
}

// The profile embedded in the file when it can be the develop's; the record keeps none of its
// own.
std::shared_ptr<const IccProfile> embeddedProfile(const std::filesystem::path& path) {
  const auto properties = read_image_source_properties(path);
  if (!properties || properties->icc.empty()) return nullptr;
  std::shared_ptr<const IccProfile> profile(icc_profile_create(properties->icc).release(),
                                            IccProfileDeleter());
  // The null test comes first, so the header is read only from a profile that exists.
  return profile && describesRgbImages(profile.get()) ? profile : nullptr;
}

}  // namespace

std::filesystem::path QVImageDocument::standardImagePath() const {
  if (isRAW()) return openedFrom_.path;
  return fileURL().value_or(std::filesystem::path{});
}

StandardImageSource QVImageDocument::standardImage() const {
  if (isRAW()) return openedFrom_;
  StandardImageSource own;
  own.path = standardImagePath();
  if (!own.path.empty()) own.colorSpace = embeddedProfile(own.path);
  own.type = record().standard_image_type;
  own.depth = record().standard_image_bps;
  own.dpi = record().standard_image_dpi;
  own.tiffCompression = record().standard_image_tiff_compression;
  return own;
}

bool QVImageDocument::supportsOverwrite() const {
  if (isRAW()) {
    // A RAW document without a source path has no standard file to replace, so it is refused
    // before type and depth are looked at.
    return !openedFrom_.path.empty() && openedFrom_.type != kStandardImageOther &&
           writableDepth(openedFrom_.depth);
  }
  return record().standard_image_type != kStandardImageOther &&
         writableDepth(record().standard_image_bps);
}
