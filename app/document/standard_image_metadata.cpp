/*
 * Moves the property dictionaries of a decoded image header into the record and the source
 * properties. store_standard_image_metadata drives it: the primary directory goes to
 * ImageSourceProperties first, unless that already has one, then the EXIF values, the auxiliary
 * texts and whole copies of three dictionaries go to the record. The small store helpers look a
 * key up, check its type and range, and write only a value that passes, so a missing or unusable
 * item leaves its record field as it came.
 */
#include "app/document/standard_image_metadata.h"

#include <plist/plist.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "app/document/standard_image_identification.h"
#include "export/property_tiff.h"
#include "rawdecoder/record/record_heap.h"

using foundation::PlistDictionary;
using foundation::PlistValue;

namespace {

constexpr size_t kSerialNumberBytes = 255;
// Exactly the length of an EXIF date and time such as "2024:05:01 12:30:00".
constexpr size_t kDateBytes = 19;
constexpr int64_t kLastOrientationCode = 8;
// TIFF numbers its orientations 1 to 8, so 0 is free to mean that none is known yet.
constexpr uint32_t kShutterSpeedScale = 100000;
constexpr uint32_t kExifValueScale = 1000;

// Null when the key is absent. The pointer leads into the dictionary itself, so it is good only
// while that dictionary lives unchanged.
const PlistValue* item(const PlistDictionary& dictionary, const char* key) {
  const auto found = dictionary.find(key);
  return found == dictionary.end() ? nullptr : &found->second;
}

// An absent key, an item of another type and an empty text all come back as an empty string;
// callers test for that alone.
std::string text_item(const PlistDictionary& dictionary, const char* key) {
  const PlistValue* value = item(dictionary, key);
  const std::string* text = value ? value->as_string() : nullptr;
  return text ? *text : std::string();
}

// value x scale + 0.5, truncated toward zero, over scale.
template <typename T>
void store_rational(const PlistDictionary& exif, const char* key, T (&field)[2], uint32_t scale) {
  const PlistValue* value = item(exif, key);
  const std::optional<double> real = value ? value->to_real() : std::nullopt;
  if (!real) return;
  // With a scale of 1000, an f-number of 2.8 gives 2800.5, truncated to 2800 and stored as
  // 2800/1000; 0.0126 gives 13.1 and is stored as 13/1000.
  const double numerator = std::trunc(*real * scale + 0.5);
  // Written as a negated "within range" so that NaN, which fails both comparisons, is refused too.
  // The check has to precede the cast below, since converting an out-of-range double to an integer
  // is undefined.
  if (!(numerator >= static_cast<double>(std::numeric_limits<T>::min()) &&
        numerator <= static_cast<double>(std::numeric_limits<T>::max())))
    return;
  field[0] = static_cast<T>(numerator);
  field[1] = static_cast<T>(scale);
}

// The exposure time as the rational it was written as: steps of a fixed scale would move short
// shutter speeds (1/8000 s) off the speeds they name.
void store_exposure_time(const PlistDictionary& exif, uint32_t (&field)[2]) {
  const PlistValue* value = item(exif, "ExposureTime");
  const std::optional<double> real = value ? value->to_real() : std::nullopt;
  // The denominator comes from the value itself here, so 1/8000 s can stay 1/8000; at a fixed
  // scale of 1000 it would round to 0. Without a rational the field is left alone.
  const std::optional<TiffRational> rational = real ? tiffRationalOf(*real, false) : std::nullopt;
  if (!rational) return;
  field[0] = static_cast<uint32_t>(rational->numerator);
  field[1] = static_cast<uint32_t>(rational->denominator);
}

// Takes only items stored as integers; a real or a text is ignored, not converted. Negative
// numbers and those too large for the field are dropped instead of wrapping: 65537 would otherwise
// turn into 1 in a 16-bit field.
template <typename T>
void store_integer(const PlistDictionary& exif, const char* key, T& field) {
  const PlistValue* value = item(exif, key);
  const std::optional<int64_t> number =
      value && value->type() == PlistValue::Type::Integer ? value->to_integer() : std::nullopt;
  if (number && *number >= 0 && static_cast<uint64_t>(*number) <= std::numeric_limits<T>::max())
    field = static_cast<T>(*number);
}

// An empty or missing text keeps what the field holds. The cut to 19 bytes applies to the
// subsecond texts as well, and falls between characters.
template <size_t N>
void store_date(const PlistDictionary& exif, const char* key, char (&field)[N]) {
  if (const std::string text = text_item(exif, key); !text.empty())
    copy_text(field, utf8_prefix(text, kDateBytes));
}

// The lines are independent of each other and may run in any order. Keys are matched exactly, so
// one spelled differently from the dictionary's stores nothing and reports nothing.
void store_exposure(const PlistDictionary& exif, _QVImageInfo* info) {
  store_exposure_time(exif, info->metadata.exposure_time);
  store_rational(exif, "ShutterSpeedValue", info->metadata.shutter_speed, kShutterSpeedScale);
  store_rational(exif, "FNumber", info->metadata.f_number, kExifValueScale);
  store_rational(exif, "ApertureValue", info->metadata.aperture, kExifValueScale);
  store_rational(exif, "MaxApertureValue", info->metadata.max_aperture, kExifValueScale);
  store_rational(exif, "DigitalZoomRatio", info->metadata.digital_zoom, kExifValueScale);
  store_rational(exif, "FocalPlaneXResolution", info->metadata.focal_plane_x_resolution,
                 kExifValueScale);
  store_rational(exif, "FocalPlaneYResolution", info->metadata.focal_plane_y_resolution,
                 kExifValueScale);
  store_rational(exif, "FocalLength", info->metadata.focal_length, kExifValueScale);
  store_rational(exif, "SubjectDistance", info->metadata.subj_distance, kExifValueScale);
  store_rational(exif, "ExposureIndex", info->metadata.exposure_index, kExifValueScale);
  store_rational(exif, "ExposureBiasValue", info->metadata.exposure_bias, kExifValueScale);

  // This item is a list, of which only the first entry is kept, in the first slot of iso_speed.
  // The emptiness test must come before front(), which is undefined on an empty array.
  if (const PlistValue* iso = item(exif, "ISOSpeedRatings");
      iso && iso->as_array() && !iso->as_array()->empty()) {
    const std::optional<int64_t> first = iso->as_array()->front().to_integer();
    if (first && *first >= 0 && *first <= std::numeric_limits<uint32_t>::max())
      info->metadata.iso_speed[0] = static_cast<uint32_t>(*first);
  }
  store_integer(exif, "SensitivityType", info->metadata.sensitivity_type);
  store_integer(exif, "StandardOutputSensitivity", info->metadata.standard_output_sensitivity);
  store_integer(exif, "RecommendedExposureIndex", info->metadata.recommended_exposure_index);
  store_integer(exif, "ISOSpeed", info->metadata.iso_speed_v23);
  store_integer(exif, "ISOSpeedLatitudeyyy", info->metadata.iso_speed_latitude_yyy);
  store_integer(exif, "ISOSpeedLatitudezzz", info->metadata.iso_speed_latitude_zzz);
  store_integer(exif, "SceneCaptureType", info->metadata.scene_capture_type);
  store_integer(exif, "FocalPlaneResolutionUnit", info->metadata.focal_plane_units);
  store_integer(exif, "FocalLenIn35mmFilm", info->metadata.focal_length35mm);
  store_integer(exif, "Flash", info->metadata.flash);
  store_integer(exif, "ExposureMode", info->metadata.exposure_mode);
  store_integer(exif, "ExposureProgram", info->metadata.exposure_program);
  store_integer(exif, "MeteringMode", info->metadata.metering_mode);
  store_integer(exif, "SubjectDistRange", info->metadata.subj_distance_range);
  store_integer(exif, "LightSource", info->metadata.light_source);
  store_integer(exif, "WhiteBalance", info->metadata.white_balance);
  store_integer(exif, "FileSource", info->metadata.file_source);
  store_integer(exif, "SceneType", info->metadata.scene_type);
  store_integer(exif, "SensingMethod", info->metadata.sensing_method);

  store_date(exif, "DateTimeOriginal", info->metadata.date_time_org);
  store_date(exif, "SubsecTimeOriginal", info->metadata.date_time_org_subsecs);
  // The record's plain date_time is filled from the digitized date, not from the primary
  // directory.
  store_date(exif, "DateTimeDigitized", info->metadata.date_time);
  store_date(exif, "SubsecTimeDigitized", info->metadata.date_time_subsecs);
  if (const std::string comment = text_item(exif, "UserComment"); !comment.empty())
    replace_text(info->metadata.user_comment, comment);
}

// Unlike the record helpers, this overwrites the six texts even when an item is missing, which
// leaves them empty. It is therefore called only when the reader brought no TIFF dictionary.
void store_primary_directory(const PlistDictionary& tiff, ImageSourceProperties& properties) {
  properties.make = text_item(tiff, "Make");
  properties.model = text_item(tiff, "Model");
  properties.copyright = text_item(tiff, "Copyright");
  properties.artist = text_item(tiff, "Artist");
  properties.document_name = text_item(tiff, "DocumentName");
  properties.image_description = text_item(tiff, "ImageDescription");
  const PlistValue* orientation = item(tiff, "Orientation");
  const std::optional<int64_t> code = orientation ? orientation->to_integer() : std::nullopt;
  // An orientation already found by the reader wins; the dictionary's code counts only while the
  // field is 0 and only from 1 to 8.
  if (properties.orientation == 0 && code && *code >= 1 && *code <= kLastOrientationCode)
    properties.orientation = static_cast<uint16_t>(*code);
  properties.has_tiff_dictionary = !tiff.empty();
}

// Builds a separate libplist tree by recursion, sharing nothing with the source value. Null means
// there is nothing to store, and the containers below leave such elements out.
plist_t plist_of(const PlistValue& value) {
  switch (value.type()) {
    case PlistValue::Type::Boolean:
      return plist_new_bool(value.to_bool().value_or(false));
    case PlistValue::Type::Integer:
      return plist_new_uint(static_cast<uint64_t>(value.to_integer().value_or(0)));
    case PlistValue::Type::Real:
      return plist_new_real(value.to_real().value_or(0.0));
    case PlistValue::Type::String:
      return plist_new_string(value.as_string()->c_str());
    case PlistValue::Type::Array: {
      plist_t array = plist_new_array();
      // Appending hands the node to the array, which frees it with itself, so it must not be freed
      // here. A skipped element moves the later ones up by one index.
      for (const PlistValue& element : *value.as_array())
        if (plist_t node = plist_of(element); node != nullptr && array != nullptr)
          plist_array_append_item(array, node);
      return array;
    }
    case PlistValue::Type::Dictionary: {
      plist_t dictionary = plist_new_dict();
      for (const auto& [key, element] : *value.as_dictionary())
        if (plist_t node = plist_of(element); node != nullptr && dictionary != nullptr)
          plist_dict_set_item(dictionary, key.c_str(), node);
      return dictionary;
    }
    default:
      return nullptr;  // no data or dates among these properties
  }
}

// An empty dictionary leaves the slot untouched instead of storing an empty plist. A built copy is
// handed over to replace_dictionary.
void store_dictionary(const PlistDictionary& dictionary, plist_t& slot) {
  if (dictionary.empty()) return;
  if (plist_t copy = plist_of(PlistValue(dictionary))) replace_dictionary(slot, copy);
}

}  // namespace

void store_standard_image_metadata(const ImageMetadata& metadata, ImageSourceProperties& properties,
                                   _QVImageInfo* info) {
  // Tested before anything is stored, because store_primary_directory sets this same flag from the
  // dictionary it reads.
  if (!properties.has_tiff_dictionary) store_primary_directory(metadata.tiff, properties);
  store_exposure(metadata.exif, info);
  // Only texts longer than one character name anything.
  if (const std::string serial = text_item(metadata.exif_aux, "SerialNumber"); serial.size() > 1)
    replace_text(info->metadata.serial_number, utf8_prefix(serial, kSerialNumberBytes));
  // The limit stays one byte under kNameTextSize, and the prefix may end earlier still so that no
  // UTF-8 character is split.
  if (const std::string lens = text_item(metadata.exif_aux, "LensModel"); lens.size() > 1)
    copy_text(info->metadata.lens_name_str, utf8_prefix(lens, kNameTextSize - 1));
  store_dictionary(metadata.exif_aux, info->metadata.exif_aux_metadata_dict);
  store_dictionary(metadata.gps, info->metadata.gps_metadata_dict);
  store_dictionary(metadata.iptc, info->metadata.iptc_metadata_dict);
}
