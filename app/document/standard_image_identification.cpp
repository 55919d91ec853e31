#include "app/document/standard_image_identification.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/document/standard_image_metadata.h"
#include "app/document/standard_image_thumbnail.h"
#include "color/icc_builders.h"
#include "engine/develop_memory.h"
#include "engine/load_failure.h"
#include "engine/openexr_loading.h"
#include "engine/standard_image_loading.h"
#include "engine/standard_image_profiles.h"
#include "platform/foundation/status_code.h"
#include "platform/foundation/whole_file.h"
#include "platform/icc/chromaticity_profile.h"
#include "platform/icc/icc_profile_soundness.h"
#include "platform/imageio/image_source.h"
#include "rawdecoder/record/record_heap.h"
#include "settings/standard_image_defaults.h"

namespace {

constexpr double kMinimumDpi = 72;
constexpr size_t kColorSpaceNameBytes = 210;
constexpr size_t kLongTextBytes = 511;
constexpr size_t kArtistBytes = 255;
constexpr uint16_t kLargestOrientation = 8;
constexpr const char* kAdobeRgbName = "Adobe RGB (1998)";
constexpr const char* kSrgbName = "sRGB IEC61966-2.1";

int32_t fail(_QVImageInfo* info, StandardImageError code) {
  info->is_standard_image = false;
  info->error_code = status_code(code);
  return info->error_code;
}

struct TypeNames {
  ImageSourceType type;
  StandardImageType code;
  std::string_view model_for_settings;
};

constexpr TypeNames kTypeNames[] = {
    {ImageSourceType::kTIFF, kStandardImageTIFF, standard_image_model::kTIFF},
    {ImageSourceType::kJPEG, kStandardImageJPEG, standard_image_model::kJPEG},
    {ImageSourceType::kPNG, kStandardImagePNG, standard_image_model::kPNG},
    {ImageSourceType::kPhotoshop, kStandardImagePhotoshop, standard_image_model::kPhotoshop},
    {ImageSourceType::kOpenEXR, kStandardImageOther, standard_image_model::kOpenEXR},
    {ImageSourceType::kRadiance, kStandardImageOther, standard_image_model::kRadiance},
    {ImageSourceType::kJPEGXL, kStandardImageJPEGXL, standard_image_model::kJPEGXL},
    {ImageSourceType::kHEIF, kStandardImageHEIF, standard_image_model::kHEIF},
};

const TypeNames* names_of(ImageSourceType type) {
  for (const TypeNames& names : kTypeNames)
    if (names.type == type) return &names;
  return nullptr;
}

std::string lowercase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Non-empty texts go to a heap slot, cut to `max_bytes`.
void store_text(char*& slot, const std::string& text, size_t max_bytes) {
  if (!text.empty()) replace_text(slot, utf8_prefix(text, max_bytes));
}

void store_camera_names(const ImageSourceProperties& properties, _QVImageInfo* info) {
  if (!properties.make.empty()) {
    copy_text(info->metadata.make, utf8_prefix(properties.make, kNameTextSize - 1));
    copy_text(info->metadata.full_make, info->metadata.make);
  }
  if (!properties.model.empty()) {
    const std::string model = model_without_make(properties.make, properties.model);
    copy_text(info->metadata.model, utf8_prefix(model, kNameTextSize - 1));
    copy_text(info->metadata.full_model, info->metadata.model);
  }
  store_text(info->metadata.copyright, properties.copyright, kLongTextBytes);
  store_text(info->metadata.artist, properties.artist, kArtistBytes);
  store_text(info->metadata.document_name, properties.document_name, kLongTextBytes);
  store_text(info->metadata.image_description, properties.image_description, kLongTextBytes);
}

void store_geometry(const ImageSourceProperties& properties, _QVImageInfo* info) {
  const auto width = static_cast<int32_t>(std::min<uint32_t>(properties.width, INT32_MAX));
  const auto height = static_cast<int32_t>(std::min<uint32_t>(properties.height, INT32_MAX));
  info->geometry.raw_width = info->geometry.width = info->geometry.final_image_width = width;
  info->geometry.raw_height = info->geometry.height = info->geometry.final_image_height = height;
  info->geometry.left_trim = info->geometry.right_trim = info->geometry.top_trim =
      info->geometry.bottom_trim = 0;
  info->geometry.xmag = info->geometry.ymag = 1.0;
  info->bits_per_sample = 16;
  info->samples_per_pixel = 3;
  info->levels.maximum = info->levels.final_maximum = 65535;
  info->levels.final_black = info->levels.black = 0;
  info->no_cfa_used = 1;
  info->colour.camera_red = info->colour.camera_green = info->colour.camera_blue = 1.0f;
  info->standard_image_bps = properties.depth;
  const double dpi =
      std::max({kMinimumDpi, std::trunc(properties.dpi_x), std::trunc(properties.dpi_y)});
  info->standard_image_dpi = static_cast<uint32_t>(std::min<double>(dpi, UINT32_MAX));
  if (properties.orientation >= 1 && properties.orientation <= kLargestOrientation)
    info->metadata.orientation = info->thumbnail.thumb_orientation = properties.orientation;
  info->standard_image_tiff_compression =
      properties.has_tiff_dictionary ? properties.tiff_compression : 0;
}

// The name of the colour space the pixels are in, as the input profile's name will say it:
// an embedded RGB profile's own description; untagged RGB is taken as Adobe RGB (1998) when the
// file name begins with an underscore, else as sRGB; Lab is named by the Lab colour-space profile,
// other models are converted through the standard CMYK profile. Only printable ASCII is kept.
std::string color_space_name(const ImageSourceProperties& properties,
                             const std::filesystem::path& path) {
  std::string name;
  IccProfileHandle lab;
  if (properties.color_model == ImageColorModel::kLab && create_lab_v4_profile(&lab) == 0 &&
      icc_profile_description(lab.get())) {
    name = *icc_profile_description(lab.get());
  } else if (properties.color_model != ImageColorModel::kRGB) {
    name = kStandardImageCMYKProfileName;
  } else if (IccProfileHandle embedded = icc_profile_create(properties.icc);
             embedded && icc_profile_header(embedded.get()).color_space == cmsSigRgbData &&
             icc_profile_description(embedded.get())) {
    name = *icc_profile_description(embedded.get());
  } else {
    name = path.filename().string().starts_with("_") ? kAdobeRgbName : kSrgbName;
  }
  std::erase_if(name, [](char c) { return c < 0x20 || c > 0x7E; });
  return name.substr(0, kColorSpaceNameBytes);
}

// Formats whose EXIF, GPS and IPTC properties are read.
bool carries_exif(ImageSourceType type) {
  switch (type) {
    case ImageSourceType::kTIFF:
    case ImageSourceType::kJPEG:
    case ImageSourceType::kPNG:
    case ImageSourceType::kPhotoshop:
    case ImageSourceType::kHEIF:
    case ImageSourceType::kJPEGXL:
      return true;
    default:
      return false;
  }
}

// The profile's colorants with the white as their sum, which has Y 1.
ProfileColorants exr_profile_colorants(const ExrColorants& colorants) {
  ProfileColorants result{};
  for (size_t i = 0; i < 9; ++i) {
    result[i] = colorants[i];
    result[9 + i % 3] += colorants[i];
  }
  return result;
}

// The input profile of a picture stored in primaries its header names: the linear profile of
// the file's colorants when they make a colour space and the profile describes colours, else
// that of its format's defaults, which the record notes.
void store_primaries_profile(_QVImageInfo* info, const char* description,
                             const std::optional<ProfileColorants>& own,
                             const std::optional<ProfileColorants>& defaults) {
  IccProfileHandle profile = own && colorants_make_colour_space(*own)
                                 ? buildLinearProfile(description, *own)
                                 : nullptr;
  if (!profile || !icc_profile_describes_colours(icc_profile_bytes(profile.get()))) {
    info->standard_image_primaries_unusable = true;
    profile = defaults ? buildLinearProfile(description, *defaults) : nullptr;
  }
  replace_profile(info->colour.embedded_icc_profile1, std::move(profile));
}

// The pixels reduced for the thumbnail, when they are read at all; a frame of too many pixels
// is not decoded.
std::optional<DecodedImage> decode_for_thumbnail(const char* path,
                                                 const ImageSourceProperties& properties,
                                                 StandardImagePixels pixels,
                                                 ImageSourceProperties& seen) {
  if (pixels == StandardImagePixels::kNotRead ||
      properties.defect == ImageSourceDefect::kTooManyPixels)
    return std::nullopt;
  return decode_image_source_thumbnail(path, kStandardThumbnailMaxPixels, &seen);
}

}  // namespace

std::string utf8_prefix(const std::string& text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  size_t end = max_bytes;
  // Back up over continuation bytes to the start of the character that does not fit.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string model_without_make(const std::string& make, const std::string& model) {
  if (make.empty()) return model;
  const std::string lower_make = lowercase(make);
  std::string lower_model = lowercase(model);
  if (lower_model.find(lower_make) == std::string::npos) return model;
  std::string result = model;
  for (size_t at = lower_model.find(lower_make); at != std::string::npos;
       at = lower_model.find(lower_make, at)) {
    result.erase(at, make.size());
    lower_model.erase(at, make.size());
  }
  if (result.starts_with(" ")) result.erase(0, 1);
  return result;
}

int32_t identify_standard_image(const char* path, _QVImageInfo* info, bool /*allow_system_raw*/,
                                bool system_raw_only, StandardImagePixels pixels) {
  if (info == nullptr) return status_code(kNotAStandardImage);
  if (path == nullptr || path[0] == '\0' || system_raw_only) return fail(info, kNotAStandardImage);
  try {
    std::optional<ImageSourceProperties> properties = read_image_source_properties(path);
    // The record keeps sizes as signed 32-bit numbers; larger frames are refused as too large.
    if (!properties || ((properties->width > INT32_MAX || properties->height > INT32_MAX) &&
                        properties->defect != ImageSourceDefect::kTooManyPixels))
      return fail(info, kNotAStandardImage);
    info->is_apple_cg_raw = 0;
    const TypeNames* names = names_of(properties->type);
    info->standard_image_type = names != nullptr ? names->code : kStandardImageOther;
    if (properties->color_model == ImageColorModel::kUnsupported)
      return fail(info, kUnsupportedColorModel);
    if (carries_exif(properties->type) || !properties->exif.empty()) {
      // Without its metadata reader such a file would lose its EXIF, GPS and IPTC on export.
      if (!can_read_image_metadata()) return fail(info, kNotAStandardImage);
      // A format that keeps its EXIF block in a chunk of its own hands it over as a TIFF stream.
      const auto bytes = properties->exif.empty()
                             ? foundation::read_whole_file(path, kMaxImageSourceFileBytes)
                             : std::optional<std::vector<uint8_t>>(properties->exif);
      if (const auto metadata = bytes ? read_image_metadata(*bytes) : std::nullopt)
        store_standard_image_metadata(*metadata, *properties, info);
    }
    // Where the image data ends, so that a file cut short is named as such.
    info->data_offset = static_cast<int64_t>(properties->data_offset);
    info->data_length =
        static_cast<uint32_t>(std::min<uint64_t>(properties->data_length, UINT32_MAX));
    store_geometry(*properties, info);
    info->standard_image_profile_cut = properties->profile_cut;
    info->standard_image_profile_unusable = properties->profile_unusable;
    info->standard_image_primaries_unusable = properties->primaries_unusable;
    info->standard_image_decoder_bytes = properties->decoder_bytes;
    replace_text(info->metadata.model_for_settings,
                 names != nullptr ? names->model_for_settings : standard_image_model::kOther);
    if (properties->has_tiff_dictionary) store_camera_names(*properties, info);
    // The memory budget is asked of the frame the header declares before any pixel is decoded,
    // with the least scratch a render takes, so that the load refuses what is refused here.
    info->is_standard_image = true;
    const std::optional<RefusalFields> beyond_memory = developMemoryRefusal(*info, 0);
    if (beyond_memory) pixels = StandardImagePixels::kNotRead;
    // What the pixels' reading found, for a file cut short or defective.
    ImageSourceProperties seen;
    // The image reader decodes no OpenEXR pixels: such a file is not read again for them.
    if (properties->type == ImageSourceType::kOpenEXR) {
      ExrChromaticities chromaticities = kRec709Chromaticities;
      ExrColorants colorants{};
      read_exr_primaries(path, info, chromaticities, colorants);
      store_primaries_profile(info, kOpenEXRPrimariesProfileName,
                              exr_profile_colorants(colorants),
                              exr_profile_colorants(exrColorants(kRec709Chromaticities)));
    } else if (properties->type == ImageSourceType::kRadiance) {
      if (const auto decoded = decode_for_thumbnail(path, *properties, pixels, seen))
        store_standard_image_thumbnail(*decoded, info);
      store_primaries_profile(info, kRadianceHDRPrimariesProfileName,
                              chromaticity_colorants(read_radiance_chromaticities(path).xy),
                              chromaticity_colorants(RadianceChromaticities{}.xy));
    } else {
      if (const auto decoded = decode_for_thumbnail(path, *properties, pixels, seen))
        store_standard_image_thumbnail(*decoded, info);
      const std::string name = color_space_name(*properties, path);
      char description[256];
      std::snprintf(description, sizeof description, kStandardImageWasProfileFormat, name.c_str());
      replace_profile(info->colour.embedded_icc_profile1,
                      buildStandardImageProfile(description));
    }
    // It opens for its metadata; its pixels are refused with the reason.
    seen.type = properties->type;
    seen.truncated = seen.truncated || properties->truncated;
    if (properties->needed_bytes > seen.needed_bytes) {
      seen.needed_bytes = properties->needed_bytes;
      seen.needed_at_least = properties->needed_at_least;
    }
    if (seen.defect == ImageSourceDefect::kNone) {
      seen.defect = properties->defect;
      seen.undecoded_form = properties->undecoded_form;
      seen.defective_block = properties->defective_block;
      seen.defective_block_index = properties->defective_block_index;
      seen.undecoded_form_memory = properties->undecoded_form_memory;
    }
    if (const auto refusal = standardImageRefusal(seen))
      info->refusal = *refusal;
    else if (beyond_memory)
      info->refusal = *beyond_memory;
    return 0;
  } catch (const std::bad_alloc&) {
    return fail(info, kNotAStandardImage);
  }
}
