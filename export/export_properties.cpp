#include "export/export_properties.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include "export/writer_support.h"
#include "rawdecoder/record/image_info.h"

using foundation::PlistArray;
using foundation::PlistDictionary;
using foundation::PlistValue;

namespace {

constexpr uint16_t kIsoSpeedSensitivityType = 3;
constexpr uint32_t kMaxIsoSpeedRating = 65535;
constexpr uint16_t kInchUnit = 2;

bool present(const uint32_t (&rational)[2]) { return rational[1] != 0; }
bool present(const int32_t (&rational)[2]) { return rational[1] != 0; }
bool present(uint16_t enumeration) { return enumeration != kExifShortAbsent; }

// Single-precision quotients, as the platform's number objects hold them.
double quotient(const uint32_t (&rational)[2]) {
  return static_cast<float>(static_cast<double>(rational[0]) / rational[1]);
}
double quotient(const int32_t (&rational)[2]) {
  return static_cast<float>(static_cast<double>(rational[0]) / rational[1]);
}

// The integer part of `value` when it is finite and fits [low, high].
std::optional<int64_t> inRange(double value, double low, double high) {
  if (!std::isfinite(value) || value < low || value > high) return std::nullopt;
  return static_cast<int64_t>(std::floor(value));
}

// A heap text or fixed array of the record, when present.
template <typename Text>
std::optional<std::string> textOf(const Text& text) {
  const std::string_view view = recordText(text);
  if (view.empty()) return std::nullopt;
  return std::string(view);
}

bool printable(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

// A dictionary of the decoder's own (libplist), copied into a value; none when it is not a
// dictionary.
std::optional<PlistDictionary> copiedDictionary(plist_t source) {
  if (source == nullptr || plist_get_node_type(source) != PLIST_DICT) return std::nullopt;
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(source, &xml, &length);
  std::unique_ptr<char, decltype(&plist_to_xml_free)> owned(xml, &plist_to_xml_free);
  if (xml == nullptr) return std::nullopt;
  std::optional<PlistValue> value =
      foundation::parse_property_list({reinterpret_cast<const uint8_t*>(xml), length});
  if (!value || value->as_dictionary() == nullptr) return std::nullopt;
  return std::move(*value->as_dictionary());
}

size_t entriesOf(plist_t dictionary) {
  return dictionary != nullptr && plist_get_node_type(dictionary) == PLIST_DICT
             ? plist_dict_get_size(dictionary)
             : 0;
}

PlistArray numbers(std::initializer_list<int64_t> values) {
  return PlistArray(values.begin(), values.end());
}

class PropertyBuilder {
 public:
  PropertyBuilder(const ExportPropertyInputs& inputs, ExportPropertyForm form)
      : in_(inputs), info_(*inputs.record), form_(form), exposure_(completeExposure(info_)) {}

  PlistDictionary build() {
    PlistDictionary properties;
    if (in_.embedEXIF) {
      if (form_ == ExportPropertyForm::kPlatform) put(properties, kPropertyTIFFDictionary, tiff());
      put(properties, kPropertyExifDictionary, exif());
      PlistDictionary aux = exifAux();
      if (entriesOf(info_.metadata.exif_aux_metadata_dict) > 1) {
        aux = copiedDictionary(info_.metadata.exif_aux_metadata_dict).value_or(std::move(aux));
      }
      put(properties, kPropertyExifAuxDictionary, std::move(aux));
      if (entriesOf(info_.metadata.gps_metadata_dict) > 1) {
        put(properties, kPropertyGPSDictionary,
            copiedDictionary(info_.metadata.gps_metadata_dict).value_or(PlistDictionary{}));
      }
    }
    if (in_.embedIPTC) {
      if (std::optional<PlistDictionary> iptc_dictionary = iptc()) {
        put(properties, kPropertyIPTCDictionary, std::move(*iptc_dictionary));
      }
    }
    return properties;
  }

 private:
  static void put(PlistDictionary& into, const char* key, PlistDictionary dictionary) {
    if (!dictionary.empty()) into[key] = std::move(dictionary);
  }

  template <typename Text>
  static void putText(PlistDictionary& into, const char* key, const Text& text) {
    if (std::optional<std::string> value = textOf(text)) into[key] = std::move(*value);
  }

  static void putFloat(PlistDictionary& into, const char* key, const uint32_t (&rational)[2]) {
    if (present(rational)) into[key] = quotient(rational);
  }
  static void putFloat(PlistDictionary& into, const char* key, const int32_t (&rational)[2]) {
    if (present(rational)) into[key] = quotient(rational);
  }

  static void putEnum(PlistDictionary& into, const char* key, uint16_t value) {
    if (present(value)) into[key] = value;
  }

  static void putNonzero(PlistDictionary& into, const char* key, uint32_t value) {
    if (value != 0) into[key] = value;
  }

  PlistDictionary tiff() const {
    PlistDictionary d;
    d["XResolution"] = static_cast<double>(in_.resolution);
    d["YResolution"] = static_cast<double>(in_.resolution);
    d["ResolutionUnit"] = kInchUnit;
    d["Software"] = softwareText();
    d["HostComputer"] = hostComputerText();
    d["DateTime"] = exifDateText(std::chrono::system_clock::to_time_t(in_.exportMoment));
    putText(d, "DocumentName", info_.metadata.document_name);
    putText(d, "ImageDescription", info_.metadata.image_description);
    putText(d, "Make", info_.metadata.full_make);
    putText(d, "Model", info_.metadata.full_model);
    putText(d, "Artist", info_.metadata.artist);
    // Stored as the camera wrote it, only when it holds more than white space.
    if (trimmedRecordText(recordText(info_.metadata.copyright)))
      putText(d, "Copyright", info_.metadata.copyright);
    return d;
  }

  PlistDictionary exif() const {
    PlistDictionary d;
    d["ExifVersion"] =
        form_ == ExportPropertyForm::kPlatform ? numbers({2, 3, 0, 0}) : numbers({2, 3, 0});
    d["FlashPixVersion"] = numbers({1, 0, 0});
    d["ColorSpace"] = in_.exifColorSpace;
    if (form_ == ExportPropertyForm::kPlatform) putDates(d);
    putFloat(d, "ExposureTime", exposure_.exposure_time);
    putFloat(d, "ShutterSpeedValue", exposure_.shutter_speed);
    putFloat(d, "FNumber", exposure_.f_number);
    putFloat(d, "ApertureValue", exposure_.aperture);
    putFloat(d, "MaxApertureValue", info_.metadata.max_aperture);
    if (info_.metadata.iso_speed[0] != 0) {
      d["ISOSpeedRatings"] = numbers({std::min(info_.metadata.iso_speed[0], kMaxIsoSpeedRating)});
    }
    if (in_.isMacOSX109orlater) {
      putNonzero(d, "SensitivityType", exposure_.sensitivity_type);
      putNonzero(d, "StandardOutputSensitivity", info_.metadata.standard_output_sensitivity);
      putNonzero(d, "RecommendedExposureIndex", info_.metadata.recommended_exposure_index);
      putNonzero(d, "ISOSpeed", exposure_.iso_speed_v23);
      putNonzero(d, "ISOSpeedLatitudeyyy", info_.metadata.iso_speed_latitude_yyy);
      putNonzero(d, "ISOSpeedLatitudezzz", info_.metadata.iso_speed_latitude_zzz);
    }
    putFloat(d, "FocalLength", info_.metadata.focal_length);
    putNonzero(d, "FocalLenIn35mmFilm", info_.metadata.focal_length35mm);
    putText(d, "UserComment", info_.metadata.user_comment);
    putFloat(d, "DigitalZoomRatio", info_.metadata.digital_zoom);
    putEnum(d, "SceneCaptureType", info_.metadata.scene_capture_type);
    putNonzero(d, "FileSource", info_.metadata.file_source);
    putNonzero(d, "SceneType", info_.metadata.scene_type);
    putEnum(d, "SensingMethod", info_.metadata.sensing_method);
    putFloat(d, "FocalPlaneXResolution", info_.metadata.focal_plane_x_resolution);
    putFloat(d, "FocalPlaneYResolution", info_.metadata.focal_plane_y_resolution);
    if (present(info_.metadata.focal_plane_x_resolution) ||
        present(info_.metadata.focal_plane_y_resolution)) {
      const uint16_t unit = info_.metadata.focal_plane_units;
      d["FocalPlaneResolutionUnit"] = unit == 0 || !present(unit) ? kInchUnit : unit;
    }
    putEnum(d, "Flash", info_.metadata.flash);
    putFloat(d, "FlashEnergy", info_.metadata.flash_energy);
    putEnum(d, "ExposureMode", info_.metadata.exposure_mode);
    putEnum(d, "ExposureProgram", info_.metadata.exposure_program);
    putEnum(d, "MeteringMode", info_.metadata.metering_mode);
    putFloat(d, "ExposureBiasValue", info_.metadata.exposure_bias);
    putFloat(d, "SubjectDistance", info_.metadata.subj_distance);
    putEnum(d, "SubjectDistRange", info_.metadata.subj_distance_range);
    putEnum(d, "LightSource", info_.metadata.light_source);
    putEnum(d, "WhiteBalance", info_.metadata.white_balance);
    putFloat(d, "ExposureIndex", info_.metadata.exposure_index);
    if (in_.isMacOSX107orlater) {
      putText(d, "CameraOwnerName", info_.metadata.camera_owner_name);
      putText(d, "BodySerialNumber", info_.metadata.body_serial_number);
      const float* lens = info_.metadata.lens_specification;
      if (std::any_of(lens, lens + 4, [](float v) { return v != 0; })) {
        d["LensSpecification"] = PlistArray{lens[0], lens[1], lens[2], lens[3]};
      }
      putText(d, "LensMake", info_.metadata.lens_make);
      putText(d, "LensModel", info_.metadata.lens_model);
      putText(d, "LensSerialNumber", info_.metadata.lens_serial_number);
    }
    return d;
  }

  void putDates(PlistDictionary& d) const {
    const std::optional<std::string> original = textOf(info_.metadata.date_time_org);
    const std::optional<std::string> digitized = textOf(info_.metadata.date_time);
    if (original) {
      d["DateTimeOriginal"] = *original;
    } else if (!digitized) {
      if (std::optional<std::string> stamp = captureTimeText(info_)) {
        d["DateTimeOriginal"] = *stamp;
        d["DateTimeDigitized"] = *stamp;
      }
    }
    if (digitized) d["DateTimeDigitized"] = *digitized;
    const auto since_second = in_.exportMoment.time_since_epoch() % std::chrono::seconds(1);
    const int64_t hundredths =
        std::chrono::duration_cast<std::chrono::milliseconds>(since_second).count() / 10;
    char subsec[8];
    std::snprintf(subsec, sizeof subsec, "%.2d", static_cast<int>(hundredths));
    d["SubsecTime"] = std::string(subsec);
    if (original) putText(d, "SubsecTimeOriginal", info_.metadata.date_time_org_subsecs);
    if (digitized) putText(d, "SubsecTimeDigitized", info_.metadata.date_time_subsecs);
  }

  PlistDictionary exifAux() const {
    PlistDictionary d;
    putText(d, "OwnerName", info_.metadata.camera_owner_name);
    if (!textOf(info_.metadata.body_serial_number)) {
      putText(d, "SerialNumber", info_.metadata.serial_number);
    } else {
      putText(d, "SerialNumber", info_.metadata.body_serial_number);
    }
    if (std::optional<std::string> lens = textOf(info_.metadata.lens_model)) {
      d["LensModel"] = *lens;
    } else if (std::optional<std::string> name = textOf(info_.metadata.lens_name_str)) {
      d["LensModel"] = *name;
    } else if (in_.documentLens && !in_.documentLens->empty()) {
      d["LensModel"] = *in_.documentLens;
    }
    // Makers store binary lens codes in the same field; those are no text to write.
    const char(&lens_id)[8] = reinterpret_cast<const char(&)[8]>(info_.metadata.lensID);
    if (std::optional<std::string> id = textOf(lens_id); id && printable(*id)) d["LensID"] = *id;
    putText(d, "LensSerialNumber", info_.metadata.lens_serial_number);
    const uint32_t(*const lens_info[4])[2] = {
        &info_.metadata.min_focal_length, &info_.metadata.max_focal_length,
        &info_.metadata.min_focal_length_aperture, &info_.metadata.max_focal_length_aperture};
    if (std::any_of(std::begin(lens_info), std::end(lens_info),
                    [](const uint32_t(*r)[2]) { return present(*r); })) {
      PlistArray values;
      for (const uint32_t(*r)[2] : lens_info) values.push_back(present(*r) ? quotient(*r) : 0.0);
      d["LensInfo"] = std::move(values);
    }
    putText(d, "Firmware", info_.metadata.firmware);
    return d;
  }

  std::optional<PlistDictionary> iptc() const {
    const size_t source_entries = entriesOf(info_.metadata.iptc_metadata_dict);
    if (!in_.starRatingChanged) {
      if (source_entries > 1) return copiedDictionary(info_.metadata.iptc_metadata_dict);
      return std::nullopt;
    }
    PlistDictionary d;
    if (source_entries >= 2) d = copiedDictionary(info_.metadata.iptc_metadata_dict).value_or(d);
    if (in_.starRating != 0) {
      d[kPropertyIPTCStarRating] = in_.starRating;
    } else {
      d.erase(kPropertyIPTCStarRating);
    }
    if (d.empty()) return std::nullopt;
    return d;
  }

  const ExportPropertyInputs& in_;
  const _QVImageInfo& info_;
  ExportPropertyForm form_;
  CompletedExposure exposure_;
};

}  // namespace

CompletedExposure completeExposure(const _QVImageInfo& record) {
  CompletedExposure c;
  std::copy_n(record.metadata.exposure_time, 2, c.exposure_time);
  std::copy_n(record.metadata.shutter_speed, 2, c.shutter_speed);
  std::copy_n(record.metadata.f_number, 2, c.f_number);
  std::copy_n(record.metadata.aperture, 2, c.aperture);
  c.sensitivity_type = record.metadata.sensitivity_type;
  c.iso_speed_v23 = record.metadata.iso_speed_v23;

  if (present(record.metadata.shutter_speed) && !present(record.metadata.exposure_time)) {
    const double seconds = std::exp2(-static_cast<double>(record.metadata.shutter_speed[0]) /
                                     record.metadata.shutter_speed[1]);
    // Exposures below half a millisecond keep their value in microseconds.
    uint32_t denominator = 1000;
    std::optional<int64_t> n = inRange(seconds * denominator + 0.5, 0, UINT32_MAX);
    if (n && *n == 0) {
      denominator = 1000000;
      n = inRange(seconds * denominator + 0.5, 1, UINT32_MAX);
    }
    if (n) {
      c.exposure_time[0] = static_cast<uint32_t>(*n);
      c.exposure_time[1] = denominator;
    }
  }
  if (present(record.metadata.exposure_time) && !present(record.metadata.shutter_speed) &&
      record.metadata.exposure_time[0] != 0) {
    const double tv = -std::log2(static_cast<double>(record.metadata.exposure_time[0]) /
                                 record.metadata.exposure_time[1]);
    if (std::optional<int64_t> n = inRange(std::trunc(tv * 1000000), INT32_MIN, INT32_MAX)) {
      c.shutter_speed[0] = static_cast<int32_t>(*n);
      c.shutter_speed[1] = 1000000;
    }
  }
  if (present(record.metadata.aperture) && !present(record.metadata.f_number)) {
    const double av =
        static_cast<double>(record.metadata.aperture[0]) / record.metadata.aperture[1];
    if (std::optional<int64_t> n = inRange(std::exp2(av / 2) * 100 + 0.5, 0, UINT32_MAX)) {
      c.f_number[0] = static_cast<uint32_t>(*n);
      c.f_number[1] = 100;
    }
  }
  if (present(record.metadata.f_number) && !present(record.metadata.aperture) &&
      record.metadata.f_number[0] != 0) {
    const double av = 2 * std::log2(static_cast<double>(record.metadata.f_number[0]) /
                                    record.metadata.f_number[1]);
    // The record's aperture is unsigned: f-numbers below 1 have none.
    if (std::optional<int64_t> n = inRange(std::trunc(av * 1000), 0, UINT32_MAX)) {
      c.aperture[0] = static_cast<uint32_t>(*n);
      c.aperture[1] = 1000;
    }
  }
  if (record.metadata.iso_speed[0] != 0) {
    if (c.sensitivity_type == 0) c.sensitivity_type = kIsoSpeedSensitivityType;
    if (c.iso_speed_v23 == 0) c.iso_speed_v23 = record.metadata.iso_speed[0];
  }
  return c;
}

std::optional<int64_t> recordCaptureTime(const _QVImageInfo& record) {
  constexpr int64_t kDateTextMark = 1;
  if (record.metadata.timestamp == 0 || record.metadata.timestamp == kDateTextMark)
    return std::nullopt;
  return record.metadata.timestamp;
}

std::optional<std::string> captureTimeText(const _QVImageInfo& record) {
  const std::optional<int64_t> seconds = recordCaptureTime(record);
  if (!seconds) return std::nullopt;
  const std::time_t time = static_cast<std::time_t>(*seconds);
  std::tm parts{};
  if (::gmtime_r(&time, &parts) == nullptr) return std::nullopt;
  char text[64];
  std::snprintf(text, sizeof text, "%.4d:%.2d:%.2d %.2d:%.2d:%.2d", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return std::string(text);
}

PlistDictionary exportProperties(const ExportPropertyInputs& inputs, ExportPropertyForm form) {
  if (inputs.record == nullptr) return {};
  return PropertyBuilder(inputs, form).build();
}
