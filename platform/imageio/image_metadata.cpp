#include "platform/imageio/image_metadata.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>

// Debian's Exiv2 0.27 headers still name std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include "platform/imageio/property_keys.h"

using foundation::PlistArray;
using foundation::PlistDictionary;
using foundation::PlistValue;

namespace {

constexpr uint8_t kIptcApplicationRecord = 2;
constexpr long kLensInfoValues = 4;
constexpr size_t kGpsTimeTextSize = 24;

enum class GpsTag : uint16_t {
  kVersion = 0,
  kLatitude = 2,
  kLongitude = 4,
  kTimeStamp = 7,
  kDestLatitude = 20,
  kDestLongitude = 22,
};

enum class ExifValue { kReal, kInteger, kIntegerArray, kText, kComment };

struct ExifField {
  const char* exiv2_key;
  const char* key;
  ExifValue value;
};

constexpr ExifField kTiffFields[] = {
    {"Exif.Image.Make", "Make", ExifValue::kText},
    {"Exif.Image.Model", "Model", ExifValue::kText},
    {"Exif.Image.Copyright", "Copyright", ExifValue::kText},
    {"Exif.Image.Artist", "Artist", ExifValue::kText},
    {"Exif.Image.DocumentName", "DocumentName", ExifValue::kText},
    {"Exif.Image.ImageDescription", "ImageDescription", ExifValue::kText},
    {"Exif.Image.Orientation", "Orientation", ExifValue::kInteger},
};

constexpr ExifField kExifFields[] = {
    {"Exif.Photo.ExposureTime", "ExposureTime", ExifValue::kReal},
    {"Exif.Photo.ShutterSpeedValue", "ShutterSpeedValue", ExifValue::kReal},
    {"Exif.Photo.FNumber", "FNumber", ExifValue::kReal},
    {"Exif.Photo.ApertureValue", "ApertureValue", ExifValue::kReal},
    {"Exif.Photo.MaxApertureValue", "MaxApertureValue", ExifValue::kReal},
    {"Exif.Photo.DigitalZoomRatio", "DigitalZoomRatio", ExifValue::kReal},
    {"Exif.Photo.FocalPlaneXResolution", "FocalPlaneXResolution", ExifValue::kReal},
    {"Exif.Photo.FocalPlaneYResolution", "FocalPlaneYResolution", ExifValue::kReal},
    {"Exif.Photo.FocalLength", "FocalLength", ExifValue::kReal},
    {"Exif.Photo.SubjectDistance", "SubjectDistance", ExifValue::kReal},
    {"Exif.Photo.ExposureIndex", "ExposureIndex", ExifValue::kReal},
    {"Exif.Photo.ExposureBiasValue", "ExposureBiasValue", ExifValue::kReal},
    {"Exif.Photo.ISOSpeedRatings", "ISOSpeedRatings", ExifValue::kIntegerArray},
    {"Exif.Photo.SensitivityType", "SensitivityType", ExifValue::kInteger},
    {"Exif.Photo.StandardOutputSensitivity", "StandardOutputSensitivity", ExifValue::kInteger},
    {"Exif.Photo.RecommendedExposureIndex", "RecommendedExposureIndex", ExifValue::kInteger},
    {"Exif.Photo.ISOSpeed", "ISOSpeed", ExifValue::kInteger},
    {"Exif.Photo.ISOSpeedLatitudeyyy", "ISOSpeedLatitudeyyy", ExifValue::kInteger},
    {"Exif.Photo.ISOSpeedLatitudezzz", "ISOSpeedLatitudezzz", ExifValue::kInteger},
    {"Exif.Photo.SceneCaptureType", "SceneCaptureType", ExifValue::kInteger},
    {"Exif.Photo.FocalPlaneResolutionUnit", "FocalPlaneResolutionUnit", ExifValue::kInteger},
    {"Exif.Photo.FocalLengthIn35mmFilm", "FocalLenIn35mmFilm", ExifValue::kInteger},
    {"Exif.Photo.Flash", "Flash", ExifValue::kInteger},
    {"Exif.Photo.ExposureMode", "ExposureMode", ExifValue::kInteger},
    {"Exif.Photo.ExposureProgram", "ExposureProgram", ExifValue::kInteger},
    {"Exif.Photo.MeteringMode", "MeteringMode", ExifValue::kInteger},
    {"Exif.Photo.SubjectDistanceRange", "SubjectDistRange", ExifValue::kInteger},
    {"Exif.Photo.LightSource", "LightSource", ExifValue::kInteger},
    {"Exif.Photo.WhiteBalance", "WhiteBalance", ExifValue::kInteger},
    {"Exif.Photo.FileSource", "FileSource", ExifValue::kInteger},
    {"Exif.Photo.SceneType", "SceneType", ExifValue::kInteger},
    {"Exif.Photo.SensingMethod", "SensingMethod", ExifValue::kInteger},
    {"Exif.Photo.DateTimeOriginal", "DateTimeOriginal", ExifValue::kText},
    {"Exif.Photo.SubSecTimeOriginal", "SubsecTimeOriginal", ExifValue::kText},
    {"Exif.Photo.DateTimeDigitized", "DateTimeDigitized", ExifValue::kText},
    {"Exif.Photo.SubSecTimeDigitized", "SubsecTimeDigitized", ExifValue::kText},
    {"Exif.Photo.UserComment", "UserComment", ExifValue::kComment},
};

constexpr ExifField kExifAuxFields[] = {
    {"Exif.Photo.LensModel", "LensModel", ExifValue::kText},
    {"Exif.Photo.BodySerialNumber", "SerialNumber", ExifValue::kText},
    {"Exif.Photo.LensSerialNumber", "LensSerialNumber", ExifValue::kText},
    {"Exif.Photo.CameraOwnerName", "OwnerName", ExifValue::kText},
};

// The containers of the standard images read here. Exiv2 also parses camera raws (CRW and
// others) whose parsers overrun on damaged files; bytes it takes for those are not handed to it.
constexpr int kStandardImageTypes[] = {Exiv2::ImageType::jpeg, Exiv2::ImageType::tiff,
                                       Exiv2::ImageType::png, Exiv2::ImageType::psd,
                                       Exiv2::ImageType::bmff};

bool is_standard_image_type(std::span<const uint8_t> bytes) {
  const int type = Exiv2::ImageFactory::getType(bytes.data(), static_cast<long>(bytes.size()));
  for (int standard : kStandardImageTypes)
    if (type == standard) return true;
  return false;
}

void start_exiv2() {
  static std::once_flag started;
  std::call_once(started, [] {
    // Exiv2's XMP toolkit must be set up before threads parse at once.
    Exiv2::XmpParser::initialize();
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::enableBMFF(true);
  });
}

bool is_rational(Exiv2::TypeId type) {
  return type == Exiv2::unsignedRational || type == Exiv2::signedRational;
}

bool is_integer(Exiv2::TypeId type) {
  switch (type) {
    case Exiv2::unsignedByte:
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::signedByte:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
    case Exiv2::undefined:
      return true;
    default:
      return false;
  }
}

// Value `n` as a real: rationals with a zero denominator and other kinds give none.
std::optional<double> real_at(const Exiv2::Metadatum& datum, long n = 0) {
  if (datum.count() <= n) return std::nullopt;
  const Exiv2::TypeId type = datum.typeId();
  if (is_rational(type)) {
    const Exiv2::Rational r = datum.toRational(n);
    if (r.second == 0) return std::nullopt;
    return static_cast<double>(r.first) / r.second;
  }
  if (is_integer(type)) return static_cast<double>(datum.toLong(n));
  return std::nullopt;
}

std::optional<int64_t> integer_at(const Exiv2::Metadatum& datum, long n = 0) {
  if (datum.count() <= n || !is_integer(datum.typeId())) return std::nullopt;
  return static_cast<int64_t>(datum.toLong(n));
}

std::string up_to_nul(std::string text) {
  if (const size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  return text;
}

// An EXIF text under its character code, decoded.
std::optional<std::string> comment_of(const Exiv2::Metadatum& datum) {
  const auto* comment = dynamic_cast<const Exiv2::CommentValue*>(&datum.value());
  if (comment == nullptr) return std::nullopt;
  std::string text = up_to_nul(comment->comment());
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<PlistValue> exif_value(const Exiv2::Exifdatum& datum, ExifValue kind) {
  switch (kind) {
    case ExifValue::kReal:
      if (const auto value = real_at(datum); value && std::isfinite(*value)) return *value;
      return std::nullopt;
    case ExifValue::kInteger:
      if (const auto value = integer_at(datum)) return *value;
      return std::nullopt;
    case ExifValue::kIntegerArray: {
      PlistArray values;
      for (long n = 0; n < datum.count(); ++n)
        if (const auto value = integer_at(datum, n)) values.emplace_back(*value);
      if (values.empty()) return std::nullopt;
      return values;
    }
    case ExifValue::kText:
      if (datum.typeId() != Exiv2::asciiString) return std::nullopt;
      return up_to_nul(datum.toString());
    case ExifValue::kComment:
      if (const auto text = comment_of(datum)) return *text;
      return std::nullopt;
  }
  return std::nullopt;
}

PlistDictionary dictionary_of(const Exiv2::ExifData& exif, std::span<const ExifField> fields) {
  PlistDictionary dictionary;
  for (const ExifField& field : fields) {
    const auto found = exif.findKey(Exiv2::ExifKey(field.exiv2_key));
    if (found == exif.end()) continue;
    if (std::optional<PlistValue> value = exif_value(*found, field.value))
      dictionary[field.key] = std::move(*value);
  }
  return dictionary;
}

PlistDictionary exif_aux_of(const Exiv2::ExifData& exif) {
  PlistDictionary aux = dictionary_of(exif, kExifAuxFields);
  const auto spec = exif.findKey(Exiv2::ExifKey("Exif.Photo.LensSpecification"));
  if (spec != exif.end() && spec->count() == kLensInfoValues) {
    PlistArray values;
    for (long n = 0; n < kLensInfoValues; ++n) values.emplace_back(real_at(*spec, n).value_or(0.0));
    aux["LensInfo"] = std::move(values);
  }
  return aux;
}

std::optional<PlistValue> gps_value(const Exiv2::Exifdatum& datum) {
  const auto tag = static_cast<GpsTag>(datum.tag());
  const Exiv2::TypeId type = datum.typeId();
  if (is_rational(type)) {
    const bool coordinate = tag == GpsTag::kLatitude || tag == GpsTag::kLongitude ||
                            tag == GpsTag::kDestLatitude || tag == GpsTag::kDestLongitude;
    if (datum.count() == 3 && coordinate) {
      const double degrees = real_at(datum, 0).value_or(0) + real_at(datum, 1).value_or(0) / 60 +
                             real_at(datum, 2).value_or(0) / 3600;
      if (!std::isfinite(degrees)) return std::nullopt;
      return degrees;
    }
    if (datum.count() == 3 && tag == GpsTag::kTimeStamp) {
      const double hours = real_at(datum, 0).value_or(0);
      const double minutes = real_at(datum, 1).value_or(0);
      const double seconds = real_at(datum, 2).value_or(0);
      if (!(hours >= 0 && hours < 100 && minutes >= 0 && minutes < 100 && seconds >= 0 &&
            seconds < 100))
        return std::nullopt;
      char text[kGpsTimeTextSize];
      std::snprintf(text, sizeof text, "%.2u:%.2u:%4.2f", static_cast<unsigned>(hours),
                    static_cast<unsigned>(minutes), seconds);
      return std::string(text);
    }
    const std::optional<double> value = real_at(datum);
    if (datum.count() != 1 || !value || !std::isfinite(*value)) return std::nullopt;
    return *value;
  }
  if (tag == GpsTag::kVersion && type == Exiv2::unsignedByte) {
    PlistArray version;
    for (long n = 0; n < datum.count(); ++n) version.emplace_back(datum.toLong(n));
    return version;
  }
  if (type == Exiv2::asciiString) return up_to_nul(datum.toString());
  if (const auto text = comment_of(datum)) return *text;
  const std::optional<int64_t> value = integer_at(datum);
  if (datum.count() != 1 || !value) return std::nullopt;
  return *value;
}

PlistDictionary gps_of(const Exiv2::ExifData& exif) {
  PlistDictionary gps;
  for (const Exiv2::Exifdatum& datum : exif) {
    if (datum.groupName() != "GPSInfo") continue;
    const char* key = gps_dictionary_key(datum.tag());
    if (key == nullptr) continue;
    if (std::optional<PlistValue> value = gps_value(datum)) gps[key] = std::move(*value);
  }
  return gps;
}

PlistDictionary iptc_of(const Exiv2::IptcData& iptc) {
  PlistDictionary dictionary;
  for (const Exiv2::Iptcdatum& datum : iptc) {
    if (datum.record() != kIptcApplicationRecord || datum.tag() > UINT8_MAX) continue;
    const char* key = iptc_dictionary_key(static_cast<uint8_t>(datum.tag()));
    if (key == nullptr) continue;
    std::string text = datum.toString();
    const auto found = dictionary.find(key);
    if (found == dictionary.end()) {
      if (std::string_view(key) == "Keywords") {
        dictionary[key] = PlistArray{std::move(text)};
      } else {
        dictionary[key] = std::move(text);
      }
    } else if (PlistArray* items = found->second.as_array()) {
      items->emplace_back(std::move(text));
    } else {
      found->second = PlistArray{std::move(found->second), std::move(text)};
    }
  }
  return dictionary;
}

}  // namespace

std::optional<ImageMetadata> read_image_metadata(std::span<const uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > static_cast<uint64_t>(std::numeric_limits<long>::max()))
    return std::nullopt;
  start_exiv2();
  try {
    if (!is_standard_image_type(bytes)) return std::nullopt;
    auto image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
    if (image.get() == nullptr) return std::nullopt;
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    ImageMetadata metadata;
    metadata.tiff = dictionary_of(exif, kTiffFields);
    metadata.exif = dictionary_of(exif, kExifFields);
    metadata.exif_aux = exif_aux_of(exif);
    metadata.gps = gps_of(exif);
    metadata.iptc = iptc_of(image->iptcData());
    return metadata;
  } catch (const std::exception&) {
    // Exiv2 throws on files it cannot parse, and so may memory running out.
    return std::nullopt;
  }
}
