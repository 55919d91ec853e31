/*
 * Turns a dictionary of image properties into serialized TIFF metadata. Tables pair each property
 * key with a tag and a kind; directoryOf walks a table and fieldEntry converts each value it
 * finds, leaving out a value that does not fit its kind instead of failing the whole block. The
 * directories meet in a MetadataTiff, which writeMetadataTiff serializes. One entry point returns
 * just these directories, the other adds a small black picture with IPTC and XMP blocks. No state
 * is kept between calls.
 */
#include "export/property_tiff.h"

#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "export/export_properties.h"
#include "export/iim_block.h"
#include "export/metadata_tiff.h"
#include "platform/imageio/property_keys.h"
#include "platform/xmp/xmp_meta.h"

using foundation::PlistArray;
using foundation::PlistDictionary;
using foundation::PlistValue;

namespace {

// Selects both the check a value must pass and its encoding in fieldEntry. A new kind needs a case
// there, or its fields fall through to the final nullopt and are left out.
enum class Kind {
  kAscii,
  kByte,
  kShort,
  kLong,
  kRational,
  kSRational,
  kUndefinedByte,  // one byte of an enumeration (file source, scene type)
  kVersion,        // four ASCII digits from [major, minor, patch]: 2, 3, 0 is "0230"
  kGpsVersion,     // four bytes
  kShortArray,
  kRationalArray,
  kUserComment,   // an EXIF text with its character code
  kGpsReference,  // one letter
  kGpsDegrees,    // decimal degrees as degrees, minutes and seconds
  kGpsTime,       // "hh:mm:ss.ss" as three rationals
};

// One property and its place in a directory. The tag has a meaning only within the directory its
// table is used for: the GPS tags start again at 0.
struct FieldMapping {
  const char* key;
  uint16_t tag;
  Kind kind;
};

// Fields of the primary directory. They must not include a tag that placeholderTiffOfProperties
// adds itself, such as 256 to 259, or that directory would hold the tag twice.
constexpr FieldMapping kTiffFields[] = {
    {"XResolution", 0x011A, Kind::kRational},
    {"YResolution", 0x011B, Kind::kRational},
    {"ResolutionUnit", 0x0128, Kind::kShort},
    {"Orientation", 0x0112, Kind::kShort},
    {"Software", 0x0131, Kind::kAscii},
    {"HostComputer", 0x013C, Kind::kAscii},
    {"DateTime", 0x0132, Kind::kAscii},
    {"DocumentName", 0x010D, Kind::kAscii},
    {"ImageDescription", 0x010E, Kind::kAscii},
    {"Make", 0x010F, Kind::kAscii},
    {"Model", 0x0110, Kind::kAscii},
    {"Artist", 0x013B, Kind::kAscii},
    {"Copyright", 0x8298, Kind::kAscii},
};

// Fields of the EXIF directory. The keys must match the dictionary's spelling exactly, since a key
// that is not found is skipped without notice. Shutter speed and exposure bias are signed because
// they are logarithmic values that can fall below zero: an exposure of 2 seconds has a shutter
// speed value of -1.
constexpr FieldMapping kExifFields[] = {
    {"ExifVersion", 0x9000, Kind::kVersion},
    {"FlashPixVersion", 0xA000, Kind::kVersion},
    {"ColorSpace", 0xA001, Kind::kShort},
    {"PixelXDimension", 0xA002, Kind::kLong},
    {"PixelYDimension", 0xA003, Kind::kLong},
    {"DateTimeOriginal", 0x9003, Kind::kAscii},
    {"DateTimeDigitized", 0x9004, Kind::kAscii},
    {"SubsecTime", 0x9290, Kind::kAscii},
    {"SubsecTimeOriginal", 0x9291, Kind::kAscii},
    {"SubsecTimeDigitized", 0x9292, Kind::kAscii},
    {"ExposureTime", 0x829A, Kind::kRational},
    {"ShutterSpeedValue", 0x9201, Kind::kSRational},
    {"FNumber", 0x829D, Kind::kRational},
    {"ApertureValue", 0x9202, Kind::kRational},
    {"MaxApertureValue", 0x9205, Kind::kRational},
    {"ISOSpeedRatings", 0x8827, Kind::kShortArray},
    {"SensitivityType", 0x8830, Kind::kShort},
    {"StandardOutputSensitivity", 0x8831, Kind::kLong},
    {"RecommendedExposureIndex", 0x8832, Kind::kLong},
    {"ISOSpeed", 0x8833, Kind::kLong},
    {"ISOSpeedLatitudeyyy", 0x8834, Kind::kLong},
    {"ISOSpeedLatitudezzz", 0x8835, Kind::kLong},
    {"FocalLength", 0x920A, Kind::kRational},
    {"FocalLenIn35mmFilm", 0xA405, Kind::kShort},
    {"UserComment", 0x9286, Kind::kUserComment},
    {"DigitalZoomRatio", 0xA404, Kind::kRational},
    {"SceneCaptureType", 0xA406, Kind::kShort},
    {"FileSource", 0xA300, Kind::kUndefinedByte},
    {"SceneType", 0xA301, Kind::kUndefinedByte},
    {"SensingMethod", 0xA217, Kind::kShort},
    {"FocalPlaneXResolution", 0xA20E, Kind::kRational},
    {"FocalPlaneYResolution", 0xA20F, Kind::kRational},
    {"FocalPlaneResolutionUnit", 0xA210, Kind::kShort},
    {"Flash", 0x9209, Kind::kShort},
    {"FlashEnergy", 0xA20B, Kind::kRational},
    {"ExposureMode", 0xA402, Kind::kShort},
    {"ExposureProgram", 0x8822, Kind::kShort},
    {"MeteringMode", 0x9207, Kind::kShort},
    {"ExposureBiasValue", 0x9204, Kind::kSRational},
    {"SubjectDistance", 0x9206, Kind::kRational},
    {"SubjectDistRange", 0xA40C, Kind::kShort},
    {"LightSource", 0x9208, Kind::kShort},
    {"WhiteBalance", 0xA403, Kind::kShort},
    {"ExposureIndex", 0xA215, Kind::kRational},
    {"CameraOwnerName", 0xA430, Kind::kAscii},
    {"BodySerialNumber", 0xA431, Kind::kAscii},
    {"LensSpecification", 0xA432, Kind::kRationalArray},
    {"LensMake", 0xA433, Kind::kAscii},
    {"LensModel", 0xA434, Kind::kAscii},
    {"LensSerialNumber", 0xA435, Kind::kAscii},
};

// The GPS dictionary's keys are the decoder's (rawdecoder/tiff/gps_ifd.h), one per GPS tag.
constexpr FieldMapping kGpsFields[] = {
    {"GPSVersion", 0, Kind::kGpsVersion},
    {"LatitudeRef", 1, Kind::kGpsReference},
    {"Latitude", 2, Kind::kGpsDegrees},
    {"LongitudeRef", 3, Kind::kGpsReference},
    {"Longitude", 4, Kind::kGpsDegrees},
    {"AltitudeRef", 5, Kind::kByte},
    {"Altitude", 6, Kind::kRational},
    {"TimeStamp", 7, Kind::kGpsTime},
    {"Satellites", 8, Kind::kAscii},
    {"Status", 9, Kind::kGpsReference},
    {"MeasureMode", 10, Kind::kGpsReference},
    {"DOP", 11, Kind::kRational},
    {"SpeedRef", 12, Kind::kGpsReference},
    {"Speed", 13, Kind::kRational},
    {"TrackRef", 14, Kind::kGpsReference},
    {"Track", 15, Kind::kRational},
    {"ImgDirectionRef", 16, Kind::kGpsReference},
    {"ImgDirection", 17, Kind::kRational},
    {"MapDatum", 18, Kind::kAscii},
    {"DestLatRef", 19, Kind::kGpsReference},
    {"DestLat", 20, Kind::kGpsDegrees},
    {"DestLongRef", 21, Kind::kGpsReference},
    {"DestLong", 22, Kind::kGpsDegrees},
    {"DestBearingRef", 23, Kind::kGpsReference},
    {"DestBearing", 24, Kind::kRational},
    {"DestDistanceRef", 25, Kind::kGpsReference},
    {"DestDistance", 26, Kind::kRational},
    {"ProcessingMethod", 27, Kind::kUserComment},
    {"AreaInformation", 28, Kind::kUserComment},
    {"DateStamp", 29, Kind::kAscii},
    {"Differental", 30, Kind::kShort},
};

// Pairs a key of the auxiliary dictionary with the name of its XMP property.
struct AuxMapping {
  const char* key;
  const char* property;
};

// The names agree except for LensModel, which becomes Lens. These are text values; LensInfo is an
// array and is handled separately in xmpOf.
constexpr AuxMapping kAuxProperties[] = {
    {"OwnerName", "OwnerName"}, {"SerialNumber", "SerialNumber"},         {"LensModel", "Lens"},
    {"LensID", "LensID"},       {"LensSerialNumber", "LensSerialNumber"}, {"Firmware", "Firmware"},
};

constexpr uint32_t kPlaceholderSide = 16;
constexpr uint16_t kXmpTag = 700;
// Bounds the denominators tiffRationalOf may choose. A positive value below about one millionth
// therefore comes out as 0/1.
constexpr int64_t kMaxDenominator = 1000000;

// Drops a fraction, so 2.9 becomes 2, but refuses what is out of range instead of clamping it. The
// checks must come before the cast, because converting a double that does not fit the integer type
// is undefined.
std::optional<uint32_t> unsignedOf(const PlistValue& value, uint32_t max) {
  const std::optional<double> number = value.to_real();
  if (!number || !std::isfinite(*number) || *number < 0 || *number > max) return std::nullopt;
  return static_cast<uint32_t>(*number);
}

// Pairs lie flat in the vector, numerator first, so n rationals take 2n numbers.
void appendRational(std::vector<uint32_t>& pairs, const TiffRational& r) {
  pairs.push_back(static_cast<uint32_t>(r.numerator));
  pairs.push_back(static_cast<uint32_t>(r.denominator));
}

// One value that cannot be expressed drops the whole entry: leaving out just that one would shift
// the meaning of those after it, such as minutes read as degrees.
std::optional<MetadataTiffEntry> rationalsEntry(uint16_t tag, const std::vector<double>& values) {
  std::vector<uint32_t> pairs;
  for (double value : values) {
    const std::optional<TiffRational> r = tiffRationalOf(value, false);
    if (!r) return std::nullopt;
    appendRational(pairs, *r);
  }
  return tiffRationalEntry(tag, pairs);
}

// UTF-8 text as UTF-16LE; none when it is not valid UTF-8.
std::optional<std::vector<uint8_t>> utf16leOf(const std::string& text) {
  // The byte order is named in the encoding, so the output starts with the text itself and no byte
  // order mark.
  iconv_t converter = ::iconv_open("UTF-16LE", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // UTF-16 needs at most twice the bytes of the UTF-8 text, the worst case being ASCII. The buffer
  // is thus never too small, and a failed conversion points to the text.
  std::vector<uint8_t> out(text.size() * 4 + 4);
  char* in_at = const_cast<char*>(text.data());
  size_t in_left = text.size();
  char* out_at = reinterpret_cast<char*>(out.data());
  size_t out_left = out.size();
  const size_t converted = ::iconv(converter, &in_at, &in_left, &out_at, &out_left);
  ::iconv_close(converter);
  if (converted == static_cast<size_t>(-1)) return std::nullopt;
  // out_left counts the bytes not written: a two-byte "é" gets a buffer of 12, leaves 10 and keeps
  // 2.
  out.resize(out.size() - out_left);
  return out;
}

// An EXIF text: ASCII under its code when it is ASCII, else UTF-16 (little-endian, as the
// stream) under the Unicode code.
std::optional<MetadataTiffEntry> encodedTextEntry(uint16_t tag, const std::string& text) {
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // Both codes are eight bytes long and contain zero bytes, so they are copied by length and not
  // as C strings. An empty text counts as ASCII and yields the code alone.
  const char* code = ascii ? "ASCII\0\0\0" : "UNICODE\0";
  std::vector<uint8_t> bytes(code, code + 8);
  if (ascii) {
    bytes.insert(bytes.end(), text.begin(), text.end());
  } else {
    const std::optional<std::vector<uint8_t>> utf16 = utf16leOf(text);
    if (!utf16) return std::nullopt;
    bytes.insert(bytes.end(), utf16->begin(), utf16->end());
  }
  return tiffBytesEntry(tag, kMetadataTiffUndefined, bytes);
}

// Converts one property value to a directory entry as its kind asks. A value of another type, or
// out of range, gives nullopt, and directoryOf then omits the field.
std::optional<MetadataTiffEntry> fieldEntry(const FieldMapping& field, const PlistValue& value) {
  const std::string* text = value.as_string();
  const PlistArray* array = value.as_array();
  switch (field.kind) {
    case Kind::kAscii:
      if (!text) return std::nullopt;
      return tiffAsciiEntry(field.tag, std::string_view(*text));
    // Keeps just the first byte: "North" is stored as "N".
    case Kind::kGpsReference:
      if (!text || text->empty()) return std::nullopt;
      return tiffAsciiEntry(field.tag, std::string_view(*text).substr(0, 1));
    case Kind::kUserComment:
      if (!text) return std::nullopt;
      return encodedTextEntry(field.tag, *text);
    case Kind::kByte:
    // Both kinds hold one byte from 0 to 255 and differ only in the TIFF type they are stored
    // under.
    case Kind::kUndefinedByte: {
      const std::optional<uint32_t> number = unsignedOf(value, UINT8_MAX);
      if (!number) return std::nullopt;
      const uint8_t byte[] = {static_cast<uint8_t>(*number)};
      return tiffBytesEntry(
          field.tag, field.kind == Kind::kByte ? kMetadataTiffByte : kMetadataTiffUndefined, byte);
    }
    case Kind::kShort: {
      const std::optional<uint32_t> number = unsignedOf(value, UINT16_MAX);
      if (!number) return std::nullopt;
      const uint16_t values[] = {static_cast<uint16_t>(*number)};
      return tiffShortEntry(field.tag, values);
    }
    case Kind::kLong: {
      const std::optional<uint32_t> number = unsignedOf(value, UINT32_MAX);
      if (!number) return std::nullopt;
      const uint32_t values[] = {*number};
      return tiffLongEntry(field.tag, values);
    }
    case Kind::kRational:
    case Kind::kSRational: {
      // The sign matters twice: tiffRationalOf refuses negative values for the unsigned type and
      // halves the range for the signed one, and the pair is stored as 32-bit numbers of the same
      // signedness.
      const bool is_signed = field.kind == Kind::kSRational;
      const std::optional<double> number = value.to_real();
      if (!number) return std::nullopt;
      const std::optional<TiffRational> r = tiffRationalOf(*number, is_signed);
      if (!r) return std::nullopt;
      if (!is_signed) {
        const uint32_t pair[] = {static_cast<uint32_t>(r->numerator),
                                 static_cast<uint32_t>(r->denominator)};
        return tiffRationalEntry(field.tag, pair);
      }
      const int32_t pair[] = {static_cast<int32_t>(r->numerator),
                              static_cast<int32_t>(r->denominator)};
      return tiffSrationalEntry(field.tag, pair);
    }
    case Kind::kVersion: {
      if (!array || array->size() < 3) return std::nullopt;
      // These limits keep the text at exactly four digits, as the major number is padded to two
      // and the others take one each: [1, 0, 0] gives "0100". Elements after the third are
      // ignored.
      const std::optional<uint32_t> major = unsignedOf((*array)[0], 99);
      const std::optional<uint32_t> minor = unsignedOf((*array)[1], 9);
      const std::optional<uint32_t> patch = unsignedOf((*array)[2], 9);
      if (!major || !minor || !patch) return std::nullopt;
      char digits[8];
      std::snprintf(digits, sizeof digits, "%.2u%u%u", *major, *minor, *patch);
      // Stores the four digits without the terminating zero that snprintf adds.
      return tiffBytesEntry(field.tag, kMetadataTiffUndefined,
                              {reinterpret_cast<const uint8_t*>(digits), 4});
    }
    case Kind::kGpsVersion: {
      if (!array || array->size() != 4) return std::nullopt;
      std::vector<uint8_t> bytes;
      for (const PlistValue& part : *array) {
        const std::optional<uint32_t> number = unsignedOf(part, UINT8_MAX);
        if (!number) return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(*number));
      }
      return tiffBytesEntry(field.tag, kMetadataTiffByte, bytes);
    }
    // One bad element drops the entry, as does an empty array, so a stored list is complete.
    case Kind::kShortArray: {
      if (!array || array->empty()) return std::nullopt;
      std::vector<uint16_t> values;
      for (const PlistValue& part : *array) {
        const std::optional<uint32_t> number = unsignedOf(part, UINT16_MAX);
        if (!number) return std::nullopt;
        values.push_back(static_cast<uint16_t>(*number));
      }
      return tiffShortEntry(field.tag, values);
    }
    case Kind::kRationalArray: {
      if (!array || array->empty()) return std::nullopt;
      std::vector<double> values;
      for (const PlistValue& part : *array) {
        const std::optional<double> number = part.to_real();
        if (!number) return std::nullopt;
        values.push_back(*number);
      }
      return rationalsEntry(field.tag, values);
    }
    case Kind::kGpsDegrees: {
      const std::optional<double> number = value.to_real();
      if (!number || !std::isfinite(*number)) return std::nullopt;
      // The sign is dropped here, as a GPS coordinate is stored without one and its direction has
      // a reference field of its own. For -33.8568 the whole degrees are 33, the remainder times
      // 60 is 51.408, which gives 51 minutes, and 0.408 times 60 gives 24.48 seconds.
      const double degrees = std::fabs(*number);
      const double whole = std::floor(degrees);
      const double minutes = std::floor((degrees - whole) * 60);
      const double seconds = ((degrees - whole) * 60 - minutes) * 60;
      return rationalsEntry(field.tag, {whole, minutes, seconds});
    }
    case Kind::kGpsTime: {
      // "09:05:07.5" becomes 9/1, 5/1 and 15/2. All three parts must be read, so a time without
      // seconds gives no entry.
      unsigned hours = 0, minutes = 0;
      double seconds = 0;
      if (!text || std::sscanf(text->c_str(), "%2u:%2u:%lf", &hours, &minutes, &seconds) != 3) {
        return std::nullopt;
      }
      return rationalsEntry(field.tag, {double(hours), double(minutes), seconds});
    }
  }
  return std::nullopt;
}

// Collects the entries one table finds in the named dictionary. The result is empty when that
// dictionary is absent or is a value of another type. The table's length is deduced from the
// array, so adding a row needs no other change.
template <size_t N>
std::vector<MetadataTiffEntry> directoryOf(const PlistDictionary& properties, const char* name,
                                            const FieldMapping (&fields)[N]) {
  std::vector<MetadataTiffEntry> entries;
  const auto dictionary = properties.find(name);
  if (dictionary == properties.end() || dictionary->second.as_dictionary() == nullptr) {
    return entries;
  }
  for (const FieldMapping& field : fields) {
    if (const PlistValue* value = dictionary->second.find(field.key)) {
      if (std::optional<MetadataTiffEntry> entry = fieldEntry(field, *value)) {
        entries.push_back(std::move(*entry));
      }
    }
  }
  return entries;
}

// Shared by both entry points, so the EXIF block and the placeholder carry the same fields.
MetadataTiff metadataDirectories(const PlistDictionary& properties) {
  MetadataTiff tiff;
  tiff.primary = directoryOf(properties, kPropertyTIFFDictionary, kTiffFields);
  tiff.exif = directoryOf(properties, kPropertyExifDictionary, kExifFields);
  tiff.gps = directoryOf(properties, kPropertyGPSDictionary, kGpsFields);
  return tiff;
}

// Null both when the name is absent and when its value is not a dictionary, so callers need one
// test.
const PlistDictionary* subDictionary(const PlistDictionary& properties, const char* name) {
  const auto found = properties.find(name);
  return found == properties.end() ? nullptr : found->second.as_dictionary();
}

// Record 2 data sets of the IPTC dictionary, after the UTF-8 declaration and record version.
std::vector<uint8_t> iimOf(const PlistDictionary& iptc) {
  std::vector<IimDataSet> sets;
  // Adds text values only; a number or other type is passed over, also inside an array.
  auto add = [&](uint8_t number, const PlistValue& value) {
    if (const std::string* text = value.as_string()) {
      sets.push_back({2, number, std::vector<uint8_t>(text->begin(), text->end())});
    }
  };
  for (const IptcDataSetKey& mapping : kIptcDataSetKeys) {
    const PlistValue* value = nullptr;
    if (const auto found = iptc.find(mapping.key); found != iptc.end()) value = &found->second;
    if (value == nullptr) continue;
    // IPTC expresses a list by repeating the data set, so each item of an array becomes a set with
    // the same number.
    if (const PlistArray* items = value->as_array()) {
      for (const PlistValue& item : *items) add(mapping.number, item);
    } else {
      add(mapping.number, *value);
    }
  }
  // Tested before the two leading sets go in, as those alone would otherwise make a block without
  // content.
  if (sets.empty()) return {};
  // The three bytes are the escape sequence ESC % G, which announces UTF-8. It goes first because
  // it governs the texts that follow; the version is the two-byte number 4, high byte first.
  sets.insert(sets.begin(), {{1, 90, {0x1B, 0x25, 0x47}}, {2, 0, {0, 4}}});
  return serializeIimBlock(sets);
}

// The auxiliary EXIF values and the star rating as XMP; empty when there are none.
std::vector<uint8_t> xmpOf(const PlistDictionary& properties) {
  XmpMeta meta = XmpMeta::make_empty();
  // Becomes true once a property has really been set, so that an empty packet is never written.
  bool any = false;
  if (const PlistDictionary* aux = subDictionary(properties, kPropertyExifAuxDictionary)) {
    for (const AuxMapping& mapping : kAuxProperties) {
      const auto found = aux->find(mapping.key);
      if (found == aux->end()) continue;
      if (const std::string* text = found->second.as_string()) {
        any |= meta.set_property(xmp_ns::kExifAux, mapping.property, *text);
      }
    }
    const auto info = aux->find("LensInfo");
    const PlistArray* values = info == aux->end() ? nullptr : info->second.as_array();
    // The lens information is four numbers: shortest and longest focal length, then the smallest
    // f-number at each. An array of another length is ignored.
    if (values != nullptr && values->size() == 4) {
      std::string text;
      for (const PlistValue& value : *values) {
        // A value that is not a number becomes -1, which tiffRationalOf refuses for an unsigned
        // rational.
        const std::optional<TiffRational> r = tiffRationalOf(value.to_real().value_or(-1), false);
        if (!r) return {};
        // A 24-70 mm f/2.8 lens gives "24/1 70/1 14/5 14/5".
        text += (text.empty() ? "" : " ") + std::to_string(r->numerator) + "/" +
                std::to_string(r->denominator);
      }
      any |= meta.set_property(xmp_ns::kExifAux, "LensInfo", text);
    }
  }
  if (const PlistDictionary* iptc = subDictionary(properties, kPropertyIPTCDictionary)) {
    const auto rating = iptc->find(kPropertyIPTCStarRating);
    // Tests that there is a number and not what it is, so a rating of 0 is passed on too.
    if (rating != iptc->end() && rating->second.to_real()) {
      any |= meta.set_property_float(xmp_ns::kXmp, "Rating", *rating->second.to_real());
    }
  }
  if (!any) return {};
  const std::optional<std::string> packet =
      meta.serialize(XMP_SERIAL_USECOMPACTFORMAT, 0, "", "", 0);
  if (!packet) return {};
  return std::vector<uint8_t>(packet->begin(), packet->end());
}

}  // namespace

// Finds a fraction with a small denominator close to `value`. Infinite and NaN values, negative
// ones for the unsigned type and magnitudes beyond 32 bits give nullopt. The sign is set aside
// during the search and put back on the numerator, so the denominator stays positive.
std::optional<TiffRational> tiffRationalOf(double value, bool is_signed) {
  if (!std::isfinite(value) || (!is_signed && value < 0)) return std::nullopt;
  const double magnitude = std::fabs(value);
  const double limit = is_signed ? INT32_MAX : UINT32_MAX;
  if (magnitude > limit) return std::nullopt;
  // Convergents h/k of the continued fraction, until one is within float precision.
  int64_t h0 = 0, h1 = 1, k0 = 1, k1 = 0;
  // Each step takes the whole part of `rest` as the next term and goes on with the reciprocal of
  // what remains. For 2.5 the first term 2 gives 2/1; the remainder 0.5 becomes 2, and 2 * 2 + 1
  // over 2 * 1 + 0 gives 5/2.
  double rest = magnitude;
  TiffRational best{static_cast<int64_t>(std::llround(magnitude)), 1};
  for (int step = 0; step < 64; ++step) {
    const double whole = std::floor(rest);
    const int64_t a = static_cast<int64_t>(whole);
    const int64_t h2 = a * h1 + h0;
    const int64_t k2 = a * k1 + k0;
    // Checked before `best` is replaced, so the last fraction that fits is the one returned.
    if (k2 > kMaxDenominator || h2 > limit) break;
    best = {h2, k2};
    // The tolerance is relative to the value. It ends the search at the simple fraction when the
    // input carries float rounding: 0.005 stored as a float still gives 1/200. For 0 the first
    // step is exact and gives 0/1.
    if (std::fabs(static_cast<double>(h2) / k2 - magnitude) <= magnitude * 1e-7) break;
    h0 = h1, h1 = h2, k0 = k1, k1 = k2;
    // Nothing meaningful remains, and the reciprocal below would divide by zero or by rounding
    // noise.
    if (rest - whole < 1e-12) break;
    rest = 1 / (rest - whole);
  }
  if (best.numerator > limit) return std::nullopt;
  if (value < 0) best.numerator = -best.numerator;
  return best;
}

// Returns an empty vector when no field could be converted, so the caller gets no block instead of
// one without entries. IPTC, auxiliary and rating values are not part of it.
std::vector<uint8_t> exifBlockOfProperties(const PlistDictionary& properties) {
  const MetadataTiff tiff = metadataDirectories(properties);
  if (tiff.primary.empty() && tiff.exif.empty() && tiff.gps.empty()) return {};
  return writeMetadataTiff(tiff);
}

// Builds a complete small TIFF image whose purpose is to carry the metadata. Unlike
// exifBlockOfProperties it returns a file even when there are no properties, since the picture's
// own entries are always added.
std::vector<uint8_t> placeholderTiffOfProperties(const PlistDictionary& properties) {
  MetadataTiff tiff = metadataDirectories(properties);
  const uint32_t side[] = {kPlaceholderSide};
  const uint16_t bits[] = {8, 8, 8};
  const uint16_t one[] = {1};
  const uint16_t rgb[] = {2};
  const uint16_t three[] = {3};
  // These describe the picture and must agree with the strip below: width and height, three
  // samples of 8 bits, no compression, RGB, interleaved samples. Rows per strip equals the height,
  // so a single strip holds the image.
  for (MetadataTiffEntry entry :
       {tiffLongEntry(256, side), tiffLongEntry(257, side), tiffShortEntry(258, bits),
        tiffShortEntry(259, one), tiffShortEntry(262, rgb), tiffShortEntry(277, three),
        tiffLongEntry(278, side), tiffShortEntry(284, one)}) {
    tiff.primary.push_back(std::move(entry));
  }
  if (const PlistDictionary* iptc = subDictionary(properties, kPropertyIPTCDictionary)) {
    // Empty when the dictionary has no usable text, in which case the tag is left out.
    const std::vector<uint8_t> iim = iimOf(*iptc);
    if (!iim.empty())
      tiff.primary.push_back(tiffBytesEntry(kIptcTag, kMetadataTiffUndefined, iim));
  }
  const std::vector<uint8_t> xmp = xmpOf(properties);
  if (!xmp.empty()) tiff.primary.push_back(tiffBytesEntry(kXmpTag, kMetadataTiffByte, xmp));
  // 16 * 16 pixels of three bytes make 768 zero bytes, a black picture.
  tiff.strip.assign(size_t{kPlaceholderSide} * kPlaceholderSide * 3, 0);
  return writeMetadataTiff(tiff);
}
