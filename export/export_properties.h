#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/property_list.h"

struct _QVImageInfo;

// The capture metadata of an export's source as the platform's image-property dictionaries
// (their key names): TIFF, EXIF, auxiliary EXIF, GPS and IPTC dictionaries under their names in
// one properties dictionary. The platform form goes with the image to the HEIC, JPEG 2000 and
// PSD writers; the placeholder form is written with a small image whose metadata the native and
// JPEG XL routes take apart.

inline constexpr char kPropertyTIFFDictionary[] = "{TIFF}";
inline constexpr char kPropertyExifDictionary[] = "{Exif}";
inline constexpr char kPropertyExifAuxDictionary[] = "{ExifAux}";
inline constexpr char kPropertyGPSDictionary[] = "{GPS}";
inline constexpr char kPropertyIPTCDictionary[] = "{IPTC}";
inline constexpr char kPropertyIPTCStarRating[] = "StarRating";

enum class ExportPropertyForm {
  kPlatform,     // with the TIFF dictionary, the EXIF dates and EXIF version 2.3.0.0
  kPlaceholder,  // without them (the dates follow as field values), EXIF version 2.3.0
};

// What the dictionaries are made from: the job's choices, its document, the output profile's
// EXIF colour space and the moment the export step began.
struct ExportPropertyInputs {
  bool embedEXIF = false;
  bool embedIPTC = false;
  float resolution = 0;  // pixels per inch
  const _QVImageInfo* record = nullptr;
  double starRating = 0;
  bool starRatingChanged = false;
  std::optional<std::string> documentLens;
  int exifColorSpace = 65535;
  std::chrono::system_clock::time_point exportMoment;
  // Whether the EXIF 2.3 owner, serial and lens fields and the CIPA sensitivity fields are
  // written (the platform's version gates; every Linux build has them).
  bool isMacOSX107orlater = true;
  bool isMacOSX109orlater = true;
};

// The exposure values the dictionaries read, completed from their counterparts where the
// source has only one of a pair: exposure time from shutter speed and back, f-number from
// aperture and back, and the sensitivity type and ISO speed of EXIF 2.3 from the ISO rating.
// Rationals with denominator 0 are absent; a value whose computation has no finite result in
// its field's range (log2 of 0, powers beyond 32 bits) stays absent.
struct CompletedExposure {
  uint32_t exposure_time[2] = {0, 0};
  int32_t shutter_speed[2] = {0, 0};
  uint32_t f_number[2] = {0, 0};
  uint32_t aperture[2] = {0, 0};
  uint16_t sensitivity_type = 0;
  uint32_t iso_speed_v23 = 0;
};
CompletedExposure completeExposure(const _QVImageInfo& record);

// The record's capture time in seconds since 1970. None for 0 and for 1: date tags store 1 only
// to mark that a date text was read, and that text (possibly empty) is in the date fields.
std::optional<int64_t> recordCaptureTime(const _QVImageInfo& record);

// That time as an EXIF date text in UTC; none without it or for a time the calendar cannot hold.
std::optional<std::string> captureTimeText(const _QVImageInfo& record);

// The properties dictionary of `form`; dictionaries that would be empty are left out.
foundation::PlistDictionary exportProperties(const ExportPropertyInputs& inputs,
                                              ExportPropertyForm form);
