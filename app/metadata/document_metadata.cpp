/*
 * Turns the raw fields of a decoder record into display texts, numbers and sizes, and keeps no
 * state between calls. Two-number fields are divided by rational, converted where needed and
 * printed by format, while coded fields are looked up in tables through name_of. A missing value
 * travels as an empty optional up to the caller, so each step must be tested before it is read.
 * The camera name is chosen by a fixed order of sources and maker prefixes, and the white-balance
 * and rotation functions work on plain numbers.
 */
#include "app/metadata/document_metadata.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "rawdecoder/record/dng_image_data.h"
#include "rawdecoder/record/image_info.h"

namespace document_metadata {
namespace {

template <typename... Args>
std::string format(const char* pattern, Args... args) {
  // The text is cut at 127 characters plus the terminator. The arguments reach a C variadic
  // function, so a std::string must be passed as c_str() and each type must match its pattern.
  char text[128];
  std::snprintf(text, sizeof text, pattern, args...);
  return text;
}

template <typename T>
std::optional<double> rational(const T (&r)[2]) {
  // Only a zero denominator counts as missing. 0/5 gives 0.0, so a caller for which zero means
  // "not set" has to test the numerator itself.
  if (r[1] == 0) return std::nullopt;
  return static_cast<double>(r[0]) / static_cast<double>(r[1]);
}

// The first row with the code wins, and a code that has no row gives nullopt. Zero is looked up
// like any other code, so 0 can have a real name.
std::optional<std::string> name_of(uint16_t code,
                                   std::initializer_list<std::pair<uint16_t, const char*>> table) {
  for (const auto& [value, text] : table)
    if (value == code) return std::string(text);
  return std::nullopt;
}

template <size_t N>
std::string text_of(const char (&field)[N]) {
  // A field filled to its last byte has no terminator, so strnlen stops the read at N characters.
  return std::string(field, strnlen(field, N));
}

// With start position 0, rfind can match only at the front and does not search the rest of the
// text.
bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// strchr also finds the terminator of its own list, so trailing NUL characters are removed along
// with blanks and line ends.
std::string trim_end(std::string text) {
  while (!text.empty() && std::strchr(" \t\r\n", text.back())) text.pop_back();
  return text;
}

}  // namespace

double standardExposureTime(double t) {
  // Written as a negated test so that NaN, which fails each comparison, also gives 0.
  if (!(t > 0)) return 0;
  static const double kTimes[70] = {
      30,        25,        20,         15,         13,         10,        8,         6,
      5,         4,         3.2,        3,          2.5,        2,         1.6,       1.5,
      1.3,       1,         0.8,        0.7,        0.6,        0.5,       0.4,       0.3,
      1. / 4,    1. / 5,    1. / 6,     1. / 8,     1. / 10,    1. / 13,   1. / 15,   1. / 20,
      1. / 25,   1. / 30,   1. / 40,    1. / 45,    1. / 50,    1. / 60,   1. / 80,   1. / 90,
      1. / 100,  1. / 125,  1. / 160,   1. / 180,   1. / 200,   1. / 250,  1. / 320,  1. / 350,
      1. / 400,  1. / 500,  1. / 640,   1. / 750,   1. / 800,   1. / 1000, 1. / 1250, 1. / 1500,
      1. / 1600, 1. / 2000, 1. / 2500,  1. / 3000,  1. / 3200,  1. / 4000, 1. / 5000, 1. / 6000,
      1. / 6400, 1. / 8000, 1. / 10000, 1. / 12000, 1. / 12800, 1. / 16000};
  // Each table time accepts values within 2 percent. The closest neighbours, such as 1/750 and
  // 1/800, differ by more than 6 percent, so the ranges do not overlap and the order of the table
  // does not affect the result. Times added closer than about 4 percent would change that.
  auto match = [](double v) -> std::optional<double> {
    for (double T : kTimes)
      if (0.98 * T <= v && v <= 1.02 * T) return T;
    return std::nullopt;
  };
  // The marked time is returned, not the measured one. 1/64 is 0.015625, below the 0.01633 where
  // the range of 1/60 starts, so it fails here; scaled by 16/15 it becomes exactly 1/60 and is
  // found on the second try.
  if (auto found = match(t)) return *found;
  // Times written as powers of two (1/64, 1/1024) land on the marked times.
  if (t < 0.1)
    if (auto found = match(t >= 0.01 ? t * 16.0 / 15.0 : t * 1.024)) return *found;
  // From here on the time is near no marked one and is only rounded: 47.3 becomes 47, and below
  // ten seconds 1.14 becomes 1.1.
  if (t >= 10) return std::floor(t + 0.5);
  if (t >= 0.5) return std::floor(10 * t + 0.5) / 10;
  // The step r sets how coarsely the denominator is rounded: to a multiple of 1/r, so to whole
  // numbers for 1, fives for 0.2, tens for 0.1 and thousands for 0.001. For t = 1/143, r is 0.1, r
  // / t is 14.3, which rounds to 14, and 0.1 / 14 gives 1/140.
  double r = t >= 0.05         ? 1
             : t >= 1. / 130   ? 0.2
             : t >= 1. / 750   ? 0.1
             : t >= 1. / 1300  ? 0.02
             : t >= 1. / 15000 ? 0.01
                               : 0.001;
  // In each range r / t is above 2, so the rounded divisor cannot be 0. Keep this true when
  // changing a limit or a step.
  return r / std::floor(r / t + 0.5);
}

// Prefers the exposure time and falls back to the APEX shutter value when that time is missing or
// zero. Both go through standardExposureTime, so they show the same marked times.
std::optional<std::string> shutterSpeed(const _QVImageInfo& info) {
  std::optional<double> t = rational(info.metadata.exposure_time);
  if (!t || *t == 0) {
    auto apex = rational(info.metadata.shutter_speed);
    if (!apex) return std::nullopt;
    // An APEX shutter value counts in powers of two: 6 gives 2^-6 = 1/64 s, which is then shown as
    // 1/60.
    t = std::pow(2.0, -*apex);
  }
  double standard = standardExposureTime(*t);
  // The limit lies just above 1/4, so that 1/4 itself is written as a fraction, while the next
  // marked time, 0.3, is written as a decimal. The test for a positive value keeps zero out of the
  // division.
  if (standard > 0 && standard < 0.25001)
    return format("1/%d", static_cast<int>(std::lround(1.0 / standard)));
  return format("%.1f", standard);
}

// The f-number is used as it stands. Without one, the APEX aperture value v is converted by f =
// 2^(v/2), so 3 gives 2.83 and shows as "f/2.8".
std::optional<std::string> aperture(const _QVImageInfo& info) {
  if (auto f = rational(info.metadata.f_number); f && *f != 0) return format("f/%.1f", *f);
  // A zero numerator is taken as not set; otherwise an empty field would turn into f/1.0, since
  // 2^0 is 1.
  if (auto v = rational(info.metadata.aperture); v && info.metadata.aperture[0] != 0)
    return format("f/%.1f", std::pow(2.0, *v / 2));
  return std::nullopt;
}

std::optional<std::string> maxAperture(const _QVImageInfo& info) {
  auto v = rational(info.metadata.max_aperture);
  // This field has the same APEX form as the fallback in aperture, so zero again means not set
  // rather than f/1.0.
  if (!v || info.metadata.max_aperture[0] == 0) return std::nullopt;
  return format("f/%.1f", std::pow(2.0, *v / 2));
}

std::optional<uint32_t> isoSpeedValue(const _QVImageInfo& info) {
  uint32_t iso = info.metadata.iso_speed[0];
  // 65535 is replaced even if the next fields turn out empty: with 65535 here and zero in the
  // other three the answer is nullopt, not 65535.
  if (iso == 0 || iso == 65535) iso = info.metadata.iso_speed_v23;
  if (iso == 0) iso = info.metadata.recommended_exposure_index;
  if (iso == 0) iso = info.metadata.standard_output_sensitivity;
  if (iso == 0) return std::nullopt;
  return iso;
}

std::optional<std::string> isoSpeedText(const _QVImageInfo& info) {
  auto iso = isoSpeedValue(info);
  if (!iso) return std::nullopt;
  return format("%u", *iso);
}

std::optional<std::string> focalLength(const _QVImageInfo& info) {
  auto f = rational(info.metadata.focal_length);
  // A focal length of zero is treated as not recorded. The numerator is tested directly, as
  // rational reports 0/1 as a valid 0.
  if (!f || info.metadata.focal_length[0] == 0) return std::nullopt;
  return format("%.1fmm", *f);
}

std::optional<std::string> exposureBias(const _QVImageInfo& info) {
  auto v = rational(info.metadata.exposure_bias);
  // Only the denominator decides here, unlike in focalLength: a bias of 0/1 is a real setting and
  // shows as "0.0 EV".
  if (!v) return std::nullopt;
  return format("%.1f EV", *v);
}

std::optional<std::string> exposureIndex(const _QVImageInfo& info) {
  auto v = rational(info.metadata.exposure_index);
  if (!v || info.metadata.exposure_index[0] == 0) return std::nullopt;
  return format("%.1f EV", *v);
}

std::optional<std::string> fullModel(const _QVImageInfo& info) {
  std::string text = text_of(info.metadata.full_model);
  // The optional is built explicitly so that both branches have a common type; the text is moved
  // into it.
  return text.empty() ? std::nullopt : std::optional(std::move(text));
}

std::optional<std::string> focusMode(const _QVImageInfo& info) {
  // The text is held by pointer, so null has to be tested before the first character is read.
  if (info.metadata.focus_mode == nullptr || info.metadata.focus_mode[0] == '\0')
    return std::nullopt;
  return std::string(info.metadata.focus_mode);
}

std::optional<std::string> distance(const _QVImageInfo& info) {
  // The order matters. Once the denominator is known not to be zero, rational below must return a
  // value and can be dereferenced. The two special numerators are caught before the division,
  // which would otherwise print 0.00m or a huge number; 250/100 prints "2.50m".
  if (info.metadata.subj_distance[1] == 0) return std::nullopt;
  if (info.metadata.subj_distance[0] == 0) return std::string("Unknown");
  if (info.metadata.subj_distance[0] == 0xFFFFFFFFu) return std::string("Infinity");
  return format("%.2fm", *rational(info.metadata.subj_distance));
}

namespace {

// A GPS coordinate of the dictionary with its reference letter, or none.
std::optional<std::string> gps_coordinate_text(plist_t gps, const char* key,
                                               const char* reference_key) {
  // The items still belong to the dictionary and are not freed here. Both are checked for null and
  // for their type before they are read, and a coordinate stored as an integer node is refused.
  plist_t value = plist_dict_get_item(gps, key);
  plist_t reference = plist_dict_get_item(gps, reference_key);
  if (value == nullptr || plist_get_node_type(value) != PLIST_REAL || reference == nullptr ||
      plist_get_node_type(reference) != PLIST_STRING)
    return std::nullopt;
  double degrees = 0;
  plist_get_real_val(value, &degrees);
  constexpr double kLargestDegrees = 180;
  // The value is a magnitude and its direction is in the reference letter, so negative numbers are
  // refused. The negated form refuses NaN too, which must not reach the integer conversions below.
  // The same limit of 180 serves latitude and longitude.
  if (!(degrees >= 0 && degrees <= kLargestDegrees)) return std::nullopt;
  // plist_get_string_val hands over an allocated copy. It is copied into hemisphere before being
  // freed; a null letter becomes an empty text, and free accepts null.
  char* letter = nullptr;
  plist_get_string_val(reference, &letter);
  const std::string hemisphere = letter != nullptr ? letter : "";
  std::free(letter);
  // Each step cuts off the whole part and multiplies the rest by 60. 48.8584 leaves 0.8584, which
  // is 51.504 minutes; the remaining 0.504 is 30.24 seconds, giving 48°51'30.24".
  const int whole = static_cast<int>(degrees);
  const double minutes = (degrees - whole) * 60;
  const int whole_minutes = static_cast<int>(minutes);
  return format("%d\u00B0%d'%.2f\" %s", whole, whole_minutes, (minutes - whole_minutes) * 60,
                hemisphere.c_str());
}

}  // namespace

std::optional<std::string> location(const _QVImageInfo& info) {
  plist_t gps = info.metadata.gps_metadata_dict;
  // The node type is checked first because the lookups by key need a dictionary.
  if (gps == nullptr || plist_get_node_type(gps) != PLIST_DICT) return std::nullopt;
  const auto latitude = gps_coordinate_text(gps, "Latitude", "LatitudeRef");
  const auto longitude = gps_coordinate_text(gps, "Longitude", "LongitudeRef");
  if (!latitude || !longitude) return std::nullopt;
  return *latitude + ", " + *longitude;
}

std::optional<std::string> exposureMode(const _QVImageInfo& info) {
  return name_of(info.metadata.exposure_mode, {{0, "Auto"}, {1, "Manual"}, {2, "Auto Bracket"}});
}

std::optional<std::string> exposureProgram(const _QVImageInfo& info) {
  // Code 0 has a text of its own here, so an unset field shows as "Not defined". Codes from 9 up
  // give nullopt.
  return name_of(info.metadata.exposure_program, {{0, "Not defined"},
                                                  {1, "Manual"},
                                                  {2, "Normal Program"},
                                                  {3, "Aperture Priority"},
                                                  {4, "Shutter Priority"},
                                                  {5, "Creative"},
                                                  {6, "Action"},
                                                  {7, "Portrait"},
                                                  {8, "Landscape"}});
}

std::optional<std::string> meteringMode(const _QVImageInfo& info) {
  // Codes 7 to 254 have no row and give nullopt; 255 is a named answer.
  return name_of(info.metadata.metering_mode, {{0, "Unknown"},
                                               {1, "Average"},
                                               {2, "Center Weighted Average"},
                                               {3, "Spot"},
                                               {4, "MultiSpot"},
                                               {5, "Pattern"},
                                               {6, "Partial"},
                                               {255, "Other"}});
}

std::optional<std::string> whiteBalance(const _QVImageInfo& info) {
  return name_of(info.metadata.white_balance, {{0, "Auto"}, {1, "Manual"}});
}

std::optional<std::string> flash(const _QVImageInfo& info) {
  // The code is a set of flags, but whole values are looked up, not single bits. 73 is 64 + 8 + 1:
  // red-eye reduction, compulsory mode, fired. A combination without a row, such as 3, gives
  // nullopt, so a new one needs its own row.
  return name_of(info.metadata.flash, {{0, "Off"},
                                       {1, "On"},
                                       {5, "Strobe Return Not Detected"},
                                       {7, "Strobe Return Detected"},
                                       {9, "On (compulsory)"},
                                       {13, "On (compulsory)"},
                                       {15, "On (compulsory)"},
                                       {16, "Off (compulsory)"},
                                       {24, "Off (auto)"},
                                       {25, "On (auto)"},
                                       {29, "On (auto)"},
                                       {31, "On (auto)"},
                                       {32, "No flash"},
                                       {65, "On (red-eye)"},
                                       {69, "On (red-eye)"},
                                       {71, "On (red-eye)"},
                                       {73, "On (compulsory, red-eye)"},
                                       {77, "On (compulsory, red-eye)"},
                                       {79, "On (auto, red-eye)"},
                                       {89, "On (auto, red-eye)"},
                                       {93, "On (auto, red-eye)"},
                                       {95, "On (auto, red-eye)"}});
}

std::optional<std::string> lightSource(const _QVImageInfo& info) {
  // The numbering has gaps: 5 to 8, 16 and 25 to 254 give nullopt.
  return name_of(info.metadata.light_source, {{0, "Unknown"},
                                              {1, "Daylight"},
                                              {2, "Flourescent"},
                                              {3, "Tungsten"},
                                              {4, "Flash"},
                                              {9, "Clear Skies"},
                                              {10, "Cloudy"},
                                              {11, "Shade"},
                                              {12, "Daylight Flourescent (D 5700-7100K)"},
                                              {13, "Day White Flourescent (N 4600-5400K)"},
                                              {14, "Cool White Flourescent (W 3900-4500K)"},
                                              {15, "White Flourescent (WW 3200-3700K)"},
                                              {17, "Standard Light A"},
                                              {18, "Standard Light B"},
                                              {19, "Standard Light C"},
                                              {20, "D55"},
                                              {21, "D65"},
                                              {22, "D75"},
                                              {23, "D50"},
                                              {24, "ISO Studio Tungsten"},
                                              {255, "other"}});
}

bool isDNG(const _QVImageInfo& info) { return info.dng.dng_img_data != nullptr; }

// Sources are tried from the most to the least specific: the DNG tag's own name, the settings
// model of a standard image, the Canon model number, then a name put together from maker and
// model. The result is a lookup key, so a changed spelling or blank would miss its colour data.
std::string dngUniqueCameraModel(const _QVImageInfo& info) {
  if (info.dng.dng_img_data && info.dng.dng_img_data->unique_camera_model &&
      info.dng.dng_img_data->unique_camera_model[0])
    return trim_end(info.dng.dng_img_data->unique_camera_model);
  // A standard image stops here, with a fixed name if it has no settings model, and does not reach
  // the maker rules.
  if (info.is_standard_image)
    return trim_end(info.metadata.model_for_settings && info.metadata.model_for_settings[0]
                        ? info.metadata.model_for_settings
                        : "Standard Image");
  const std::string full_model = text_of(info.metadata.full_model);
  const std::string make = text_of(info.metadata.make), model = text_of(info.metadata.model);
  // Canon is recognised by the full model text, not by the maker field. The number then decides
  // the name whatever model text the file carries; a number outside the table falls back to the
  // full model.
  if (starts_with(full_model, "Canon")) {
    static const std::pair<uint32_t, const char*> kCanon[] = {
        {0x80000170, "Canon EOS 300D"},  {0x80000176, "Canon EOS 450D"},
        {0x80000189, "Canon EOS 350D"},  {0x80000236, "Canon EOS 400D"},
        {0x80000252, "Canon EOS 500D"},  {0x80000254, "Canon EOS 1000D"},
        {0x80000270, "Canon EOS 550D"},  {0x80000286, "Canon EOS 600D"},
        {0x80000288, "Canon EOS 1100D"}, {0x80000301, "Canon EOS 650D"},
        {0x80000326, "Canon EOS 700D"},  {0x80000327, "Canon EOS 1200D"},
        {0x80000346, "Canon EOS 100D"},  {0x80000347, "Canon EOS 760D"},
        {0x80000393, "Canon EOS 750D"},  {0x80000404, "Canon EOS 1300D"},
        {0x80000405, "Canon EOS 800D"},  {0x80000408, "Canon EOS 77D"},
        {0x80000417, "Canon EOS 200D"},  {0x80000422, "Canon EOS 4000D"},
        {0x80000432, "Canon EOS 2000D"}, {0x80000435, "Canon EOS 850D"},
        {0x80000436, "Canon EOS 250D"}};
    for (const auto& [id, name] : kCanon)
      if (id == info.canon.canon_model_id) return name;
    return trim_end(full_model);
  }
  std::string name;
  // Prefixes are compared with upper and lower case kept apart, so "NIKON CORPORATION" matches and
  // "Nikon" does not. The first matching branch wins.
  if (starts_with(make, "NIKON")) {
    name = "Nikon " + model;
  } else if (starts_with(make, "OLYMP")) {
    // Any model starting with E-20 gets one name. "SP350" becomes "Olympus SP-350" and "C8080WZ"
    // becomes "Olympus C-8080WZ", while models starting with C70 share one name. A model of just
    // "C" is also handled, as position 1 is then the end of the text, which compare and substr
    // accept.
    if (starts_with(model, "E-20"))
      name = "Olympus E-20";
    else if (starts_with(model, "SP"))
      name = "Olympus SP-" + model.substr(2);
    else if (starts_with(model, "C"))
      name = model.compare(1, 2, "70") == 0 ? "Olympus C-7000Z" : "Olympus C-" + model.substr(1);
    else
      name = "Olympus " + model;
  } else if (starts_with(make, "PENTA") || starts_with(make, "RICOH")) {
    // A model that already contains the brand is kept, to avoid naming it twice. For the *ist
    // models the five characters "*ist " are dropped, so "*ist DS" becomes "Pentax *istDS"; the
    // length test keeps substr within the text.
    if (starts_with(model, "PENTAX"))
      name = model;
    else if (starts_with(model, "*ist"))
      name = "Pentax *ist" + (model.size() > 5 ? model.substr(5) : std::string());
    else
      name = "Pentax " + model;
  } else if (starts_with(make, "SAMSUNG")) {
    name = "Samsung " + model;
  } else if (starts_with(make, "SONY")) {
    name = "Sony " + model;
  } else if (starts_with(make, "Panasonic")) {
    name = "Panasonic " + model;
  } else if (starts_with(make, "Creo") || starts_with(make, "Leaf")) {
    name = "Leaf " + model;
  } else if (starts_with(make, "Phase")) {
    name = model;
  } else if (starts_with(full_model, "MAMIYA")) {
    name = "Mamiya ZD";
  } else if (starts_with(make, "Hasselblad")) {
    name = "Hasselblad " + model;
  } else if (starts_with(make, "FUJIFILM")) {
    name = "FUJIFILM " + model;
  } else if (strncasecmp(make.c_str(), "OM Digi", 7) == 0) {
    name = "OM Digital Solutions " + model;
  } else {
    name = full_model;
  }
  // text_of keeps blanks that pad a field, so they are removed here for all the maker branches at
  // once.
  return trim_end(name);
}

std::optional<Multipliers> getWBPreset(const _QVImageInfo& info, int32_t code) {
  // The multipliers start at zero, so a code without a case reaches the zero test at the end and
  // gives nullopt.
  Multipliers m;
  switch (code) {
    case 5:
      m = {info.colour.daylight_red, info.colour.daylight_green, info.colour.daylight_blue};
      break;
    case 6:
      m = {info.colour.cloudy_red, info.colour.cloudy_green, info.colour.cloudy_blue};
      break;
    case 7:
      m = {info.colour.tungsten_red, info.colour.tungsten_green, info.colour.tungsten_blue};
      break;
    case 8:
      m = {info.colour.flourescent_red, info.colour.flourescent_green,
           info.colour.flourescent_blue};
      break;
    case 9:
      m = {info.colour.flash_red, info.colour.flash_green, info.colour.flash_blue};
      break;
    case 12:
      m = {info.colour.shade_red, info.colour.shade_green, info.colour.shade_blue};
      break;
    default:
      break;
  }
  if (info.sigma.foveon_matrix_sunlight) {
    // Foveon presets are relative to daylight; a zero daylight value leaves no preset.
    if (info.colour.daylight_red == 0 || info.colour.daylight_green == 0 ||
        info.colour.daylight_blue == 0)
      return std::nullopt;
    // Daylight itself becomes 1, 1, 1. A cloudy red of 2.4 against a daylight red of 2.0 becomes
    // 1.2.
    m = {m.red / info.colour.daylight_red, m.green / info.colour.daylight_green,
         m.blue / info.colour.daylight_blue};
  }
  // Tested after the division, so it covers both kinds of preset: one zero channel makes the whole
  // preset unusable.
  if (m.red == 0 || m.green == 0 || m.blue == 0) return std::nullopt;
  return m;
}

// Only codes 5 and 7 have a temperature; for the others the result is 0, which therefore means
// "none known".
int32_t getWBPresetTemperature(const _QVImageInfo& info, int32_t code) {
  float t = code == 5   ? info.colour.daylight_temperature
            : code == 7 ? info.colour.tungsten_temperature
                        : 0;
  // Converting NaN or a float outside the int32_t range is undefined, so those give 0; 2e9 lies
  // just below the largest int32_t. The fraction is cut off: 5200.7 gives 5200.
  return std::isfinite(t) && std::fabs(t) < 2e9f ? static_cast<int32_t>(t) : 0;
}

Multipliers getAnalogBalance(const _QVImageInfo& info) {
  // The three gains are used together or not at all. If one is zero, negative or NaN, the neutral
  // 1, 1, 1 replaces the whole set.
  if (info.colour.camera_analog_balance_red > 0 && info.colour.camera_analog_balance_green > 0 &&
      info.colour.camera_analog_balance_blue > 0)
    return {info.colour.camera_analog_balance_red, info.colour.camera_analog_balance_green,
            info.colour.camera_analog_balance_blue};
  return {1, 1, 1};
}

QVSize rotatedSize(QVSize size, double a) {
  // One turn at most is added or taken off: -90 becomes 270 and 450 becomes 90, but 800 becomes
  // 440, still outside, and gives 0 × 0.
  if (a >= 360)
    a -= 360;
  else if (a < 0)
    a += 360;
  if (a < 0 || a >= 360) return {0, 0};
  return turnedBoundingBox(size, a);
}

QVSize turnedBoundingBox(QVSize size, double a) {
  // Quarter turns are answered without trigonometry, because the computed cosine of 90 degrees is
  // not exactly 0 and would leave a tiny error in the size.
  if (a == 0 || a == 180) return size;
  if (a == 90 || a == 270) return {size.height, size.width};
  double radians = a * M_PI / 180.0;
  // Beyond 90 degrees the sine or cosine can be negative, yet each side must add to the box, hence
  // the absolute values. 400 × 300 turned by 30 degrees gives 400 · 0.866 + 300 · 0.5 = 496.4 wide
  // and 400 · 0.5 + 300 · 0.866 = 459.8 high.
  double c = std::fabs(std::cos(radians)), s = std::fabs(std::sin(radians));
  return {size.width * c + size.height * s, size.width * s + size.height * c};
}

}  // namespace document_metadata
