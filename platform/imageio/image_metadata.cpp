/*
 * Turns the EXIF and IPTC metadata of an image held in memory into property dictionaries. Exiv2
 * hands over one datum at a time through a callback, which copies it into an EXIF or an IPTC list.
 * Once that call has returned, field tables pick and convert the TIFF, EXIF and lens values, while
 * GPS and IPTC entries are found by walking their lists. A value that does not fit its expected
 * form is left out without failing the rest. Running out of memory, in the callback or in the
 * conversion, gives no result at all.
 */
#include "platform/imageio/image_metadata.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codec/exiv2_library.h"
#include "platform/imageio/property_keys.h"

using foundation::PlistArray;
using foundation::PlistDictionary;
using foundation::PlistValue;

namespace {

// Data sets of any other record are skipped by iptc_of, since a data set number names a property
// only within its record.
constexpr uint8_t kIptcApplicationRecord = 2;
constexpr int64_t kLensInfoValues = 4;
// The longest text gps_value can print is "99:99:100.00", when 99.999 seconds round up: 12
// characters and the NUL.
constexpr size_t kGpsTimeTextSize = 24;

// The tags gps_value treats in a way of their own; any other tag is converted by the kind of its
// value alone.
enum class GpsTag : uint16_t {
  kVersion = 0,
  kLatitude = 2,
  kLongitude = 4,
  kTimeStamp = 7,
  kDestLatitude = 20,
  kDestLongitude = 22,
};

// The form a field takes in its dictionary. exif_value gives nothing when the stored datum does
// not have that form, so the key is then missing.
enum class ExifValue { kReal, kInteger, kIntegerArray, kText, kComment };

// One row of a field table: where the value is found, the name it goes out under, and its form.
// The two names can differ beyond the prefix, as SubjectDistanceRange goes out as
// SubjectDistRange.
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

// These come from the same EXIF list as the tables above but go into a dictionary of their own;
// exif_aux_of adds the lens range, which needs more than a table row.
constexpr ExifField kExifAuxFields[] = {
    {"Exif.Photo.LensModel", "LensModel", ExifValue::kText},
    {"Exif.Photo.BodySerialNumber", "SerialNumber", ExifValue::kText},
    {"Exif.Photo.LensSerialNumber", "LensSerialNumber", ExifValue::kText},
    {"Exif.Photo.CameraOwnerName", "OwnerName", ExifValue::kText},
};

// A datum the Exiv2 module gave, kept past its call.
struct Datum {
  std::string key;
  std::string group;
  uint16_t tag = 0;
  // 0 for EXIF data; any other value puts the datum into the IPTC list.
  uint16_t record = 0;
  int32_t type = 0;
  // For integers these are the values themselves; for rationals, value n is numerators[n] /
  // denominators[n].
  std::vector<int64_t> numerators;
  // Empty for data that are not rational, else as long as the numerators; is_rational rests on
  // this.
  std::vector<int64_t> denominators;
  std::string text;
  std::optional<std::string> comment;

  // Signed, so that it compares with the signed value indexes used below.
  int64_t count() const { return static_cast<int64_t>(numerators.size()); }
};

// What one read collects. The lists keep the order in which the data came, which decides between
// duplicates and orders repeated IPTC texts.
struct Metadata {
  std::vector<Datum> exif;
  std::vector<Datum> iptc;
  bool failed = false;
};

// Called by the module during read_metadata, with the Metadata of read_image_metadata as its
// context. Everything is copied, because the pointers in the plain datum belong to the module.
void keep_datum(void* context, const Exiv2Datum* plain) {
  auto& metadata = *static_cast<Metadata*>(context);
  try {
    const auto count = static_cast<size_t>(plain->count);
    Datum datum;
    datum.key = plain->key;
    datum.group = plain->group;
    datum.tag = plain->tag;
    datum.record = plain->record;
    datum.type = plain->type;
    datum.numerators.assign(plain->numerators, plain->numerators + count);
    datum.text.assign(plain->text, plain->text_size);
    // A null pointer marks a datum that is not rational, and the list then stays empty.
    if (plain->denominators != nullptr)
      datum.denominators.assign(plain->denominators, plain->denominators + count);
    if (plain->is_comment) datum.comment.emplace(plain->comment, plain->comment_size);
    (plain->record != 0 ? metadata.iptc : metadata.exif).push_back(std::move(datum));
  } catch (const std::exception&) {
    // Nothing may throw back into the module; memory running out fails the read.
    metadata.failed = true;
  }
}

// Returns the first datum under the key, or null. The pointer leads into the vector and holds only
// while that is unchanged.
const Datum* find_key(const std::vector<Datum>& exif, std::string_view key) {
  for (const Datum& datum : exif)
    if (datum.key == key) return &datum;
  return nullptr;
}

// A rational datum with no values has no denominators, so it counts neither as rational nor as an
// integer.
bool is_rational(const Datum& datum) { return !datum.denominators.empty(); }

// Integers as the module gives them: every integer type and undefined bytes.
bool is_integer(const Datum& datum) { return datum.count() > 0 && !is_rational(datum); }

// Value `n` as a real: rationals with a zero denominator and other kinds give none.
std::optional<double> real_at(const Datum& datum, int64_t n = 0) {
  // An index past the last value gives none, which also covers a datum without values. Negative
  // indexes are not checked.
  if (datum.count() <= n) return std::nullopt;
  const auto at = static_cast<size_t>(n);
  if (is_rational(datum)) {
    if (datum.denominators[at] == 0) return std::nullopt;
    // Both parts become doubles before the division, so 28/10 gives 2.8 and not 2.
    return static_cast<double>(datum.numerators[at]) / static_cast<double>(datum.denominators[at]);
  }
  return static_cast<double>(datum.numerators[at]);
}

// Rationals are refused rather than rounded, even where the quotient is whole.
std::optional<int64_t> integer_at(const Datum& datum, int64_t n = 0) {
  if (datum.count() <= n || !is_integer(datum)) return std::nullopt;
  return datum.numerators[static_cast<size_t>(n)];
}

// Stored texts may carry a terminator or padding: "ABC" followed by two NULs gives "ABC". A text
// starting with a NUL becomes empty.
std::string up_to_nul(std::string text) {
  if (const size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  return text;
}

// An EXIF text under its character code, decoded.
std::optional<std::string> comment_of(const Datum& datum) {
  if (!datum.comment) return std::nullopt;
  std::string text = up_to_nul(*datum.comment);
  // An empty comment counts as none, so it makes no dictionary entry.
  if (text.empty()) return std::nullopt;
  return text;
}

// Converts one datum to the form its table row asks for. A failed conversion gives nullopt, which
// dictionary_of takes as no entry.
std::optional<PlistValue> exif_value(const Datum& datum, ExifValue kind) {
  switch (kind) {
    case ExifValue::kReal:
      if (const auto value = real_at(datum); value && std::isfinite(*value)) return *value;
      return std::nullopt;
    case ExifValue::kInteger:
      if (const auto value = integer_at(datum)) return *value;
      return std::nullopt;
    case ExifValue::kIntegerArray: {
      PlistArray values;
      // The whole datum becomes an array, even for a single value: one ISO value of 200 gives an
      // array holding 200.
      for (int64_t n = 0; n < datum.count(); ++n)
        if (const auto value = integer_at(datum, n)) values.emplace_back(*value);
      if (values.empty()) return std::nullopt;
      return values;
    }
    case ExifValue::kText:
      // Other types are refused, since the module's text for them is not a stored string. Unlike a
      // comment, an empty ASCII text is kept as an entry.
      if (datum.type != kExiv2Ascii) return std::nullopt;
      return up_to_nul(datum.text);
    case ExifValue::kComment:
      if (const auto text = comment_of(datum)) return *text;
      return std::nullopt;
  }
  return std::nullopt;
}

// Builds a dictionary by looking up each table row in the EXIF list. Fields that are missing or do
// not convert leave no key, so the result may be empty.
PlistDictionary dictionary_of(const std::vector<Datum>& exif, std::span<const ExifField> fields) {
  PlistDictionary dictionary;
  for (const ExifField& field : fields) {
    const Datum* found = find_key(exif, field.exiv2_key);
    if (found == nullptr) continue;
    if (std::optional<PlistValue> value = exif_value(*found, field.value))
      dictionary[field.key] = std::move(*value);
  }
  return dictionary;
}

PlistDictionary exif_aux_of(const std::vector<Datum>& exif) {
  PlistDictionary aux = dictionary_of(exif, kExifAuxFields);
  const Datum* spec = find_key(exif, "Exif.Photo.LensSpecification");
  // The array needs exactly four values, and any other count leaves LensInfo out. A part with a
  // zero denominator becomes 0.0 so that the others keep their places: 24/1, 70/1, 28/10, 0/0
  // gives 24, 70, 2.8, 0.
  if (spec != nullptr && spec->count() == kLensInfoValues) {
    PlistArray values;
    for (int64_t n = 0; n < kLensInfoValues; ++n)
      values.emplace_back(real_at(*spec, n).value_or(0.0));
    aux["LensInfo"] = std::move(values);
  }
  return aux;
}

// Converts a GPS datum by tag and type. Rationals are settled first, as coordinate, time or single
// number; then come the version bytes, texts, encoded comments and single integers. Values with an
// unexpected count give nullopt.
std::optional<PlistValue> gps_value(const Datum& datum) {
  const auto tag = static_cast<GpsTag>(datum.tag);
  if (is_rational(datum)) {
    const bool coordinate = tag == GpsTag::kLatitude || tag == GpsTag::kLongitude ||
                            tag == GpsTag::kDestLatitude || tag == GpsTag::kDestLongitude;
    if (datum.count() == 3 && coordinate) {
      // Degrees, minutes and seconds are summed into degrees: 48/1, 30/1, 36/1 gives 48 + 0.5 +
      // 0.01 = 48.51. A part with a zero denominator counts as 0. The hemisphere is no part of
      // this value, so the result carries no sign for it.
      const double degrees = real_at(datum, 0).value_or(0) + real_at(datum, 1).value_or(0) / 60 +
                             real_at(datum, 2).value_or(0) / 3600;
      if (!std::isfinite(degrees)) return std::nullopt;
      return degrees;
    }
    if (datum.count() == 3 && tag == GpsTag::kTimeStamp) {
      const double hours = real_at(datum, 0).value_or(0);
      const double minutes = real_at(datum, 1).value_or(0);
      const double seconds = real_at(datum, 2).value_or(0);
      // The bounds keep the casts to unsigned defined and the text within its buffer. Written as a
      // negation, the test would also turn away a NaN, for which each comparison is false.
      if (!(hours >= 0 && hours < 100 && minutes >= 0 && minutes < 100 && seconds >= 0 &&
            seconds < 100))
        return std::nullopt;
      char text[kGpsTimeTextSize];
      // Hours and minutes lose any fraction and are padded to two digits; seconds keep two
      // decimals without a leading zero. So 9, 5 and 7.5 give "09:05:7.50".
      std::snprintf(text, sizeof text, "%.2u:%.2u:%4.2f", static_cast<unsigned>(hours),
                    static_cast<unsigned>(minutes), seconds);
      return std::string(text);
    }
    const std::optional<double> value = real_at(datum);
    if (datum.count() != 1 || !value || !std::isfinite(*value)) return std::nullopt;
    return *value;
  }
  // The version stays an array of its bytes, so 2, 3, 0, 0 gives four integers.
  if (tag == GpsTag::kVersion && datum.type == kExiv2UnsignedByte) {
    PlistArray version;
    for (const int64_t value : datum.numerators) version.emplace_back(value);
    return version;
  }
  if (datum.type == kExiv2Ascii) return up_to_nul(datum.text);
  if (const auto text = comment_of(datum)) return *text;
  const std::optional<int64_t> value = integer_at(datum);
  if (datum.count() != 1 || !value) return std::nullopt;
  return *value;
}

// Walks the list instead of a table, since gps_dictionary_key decides which tags have a name. For
// a repeated tag the last convertible datum wins, while find_key takes the first.
PlistDictionary gps_of(const std::vector<Datum>& exif) {
  PlistDictionary gps;
  for (const Datum& datum : exif) {
    if (datum.group != "GPSInfo") continue;
    const char* key = gps_dictionary_key(datum.tag);
    if (key == nullptr) continue;
    if (std::optional<PlistValue> value = gps_value(datum)) gps[key] = std::move(*value);
  }
  return gps;
}

// Gathers the texts of each data set under its property name. A single text stays a text, except
// for Keywords, which is an array from the first one on.
PlistDictionary iptc_of(const std::vector<Datum>& iptc) {
  PlistDictionary dictionary;
  for (const Datum& datum : iptc) {
    // The range test comes before the narrowing cast below: tag 261 would otherwise be looked up
    // as 5.
    if (datum.record != kIptcApplicationRecord || datum.tag > UINT8_MAX) continue;
    const char* key = iptc_dictionary_key(static_cast<uint8_t>(datum.tag));
    if (key == nullptr) continue;
    std::string text = datum.text;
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
      // A second text turns the entry into an array, and later ones are appended by the branch
      // above: "A", "B", "C" go from "A" to ["A", "B"] to ["A", "B", "C"].
      found->second = PlistArray{std::move(found->second), std::move(text)};
    }
  }
  return dictionary;
}

}  // namespace

bool can_read_image_metadata() { return exiv2_library() != nullptr; }

std::optional<ImageMetadata> read_image_metadata(std::span<const uint8_t> bytes) {
  const Exiv2Library* exiv2 = exiv2_library();
  if (exiv2 == nullptr || bytes.empty()) return std::nullopt;
  Metadata read;
  // A failure noted by keep_datum counts as much as one of the module: the lists may then lack
  // data, so nothing of them is used.
  if (!exiv2->read_metadata(bytes.data(), bytes.size(), keep_datum, &read) || read.failed)
    return std::nullopt;
  // Data that read well but hold no known fields still give a result, with empty dictionaries;
  // nullopt is kept for failures.
  try {
    ImageMetadata metadata;
    metadata.tiff = dictionary_of(read.exif, kTiffFields);
    metadata.exif = dictionary_of(read.exif, kExifFields);
    metadata.exif_aux = exif_aux_of(read.exif);
    metadata.gps = gps_of(read.exif);
    metadata.iptc = iptc_of(read.iptc);
    return metadata;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}
