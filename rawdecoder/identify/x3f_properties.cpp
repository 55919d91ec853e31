#include "rawdecoder/identify/x3f_properties.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/codec/byte_reader.h"
#include "rawdecoder/record/image_info.h"

namespace {

constexpr uint64_t kCountOffset = 8;
constexpr uint64_t kLengthOffset = 20;
constexpr uint64_t kIndexOffset = 24;
constexpr size_t kNumberText = 24;  // numeric values and names are cut to 23 characters
constexpr uint32_t kMilli = 1000;
constexpr uint32_t kShutterScale = 100000;
constexpr int32_t kShutterSpeedScale = 1000000;
constexpr int32_t kApexScale = 2000;

// A value cut to 23 characters, as the decimal conversions read it.
struct NumberText {
  char text[kNumberText] = {};
  explicit NumberText(std::string_view value) {
    std::memcpy(text, value.data(), std::min(value.size(), kNumberText - 1));
  }
  double real() const { return std::strtod(text, nullptr); }
  long integer() const { return std::strtol(text, nullptr, 10); }
};

// Rounded, not cut: decimal texts such as "2.8" are a hair below their value in binary.
uint32_t thousandths(double value) {
  return value > 0 && value < 4e6 ? static_cast<uint32_t>(std::lround(value * kMilli)) : 0;
}

// log2 of a value in thousandths, times 2 as APEX wants, in thousandths; the unsigned field
// holds no aperture wider than f/1, which gives 0.
uint32_t apex_thousandths(uint32_t value_thousandths) {
  const double value = value_thousandths / double(kMilli);
  return value > 1 ? static_cast<uint32_t>(std::trunc(std::log2(value) * kApexScale)) : 0;
}

void set_f_number(_QVImageInfo* info, std::string_view value) {
  info->metadata.f_number[0] = thousandths(NumberText(value).real());
  info->metadata.f_number[1] = kMilli;
  info->metadata.aperture[0] = apex_thousandths(info->metadata.f_number[0]);
  info->metadata.aperture[1] = kMilli;
}

void set_exposure_time(_QVImageInfo* info, std::string_view value) {
  const double t = NumberText(value).real();
  info->metadata.exposure_time[0] =
      t > 0 && t < 4e4 ? static_cast<uint32_t>(std::lround(t * kShutterScale)) : 0;
  info->metadata.exposure_time[1] = kShutterScale;
  const double kept = info->metadata.exposure_time[0] / double(kShutterScale);
  info->metadata.shutter_speed[0] =
      kept > 0 ? static_cast<int32_t>(std::trunc(-std::log2(kept) * kShutterSpeedScale)) : 0;
  info->metadata.shutter_speed[1] = kShutterSpeedScale;
}

// "A to B" or "A"; B is 0 when absent.
std::pair<double, double> range_of(std::string_view value) {
  const NumberText text(value);
  char* end = nullptr;
  const double a = std::strtod(text.text, &end);
  const double b = std::strncmp(end, " to ", 4) == 0 ? std::strtod(end + 4, nullptr) : 0.0;
  return {a, b};
}

void set_lens_apertures(_QVImageInfo* info, std::string_view value) {
  const auto [a, b] = range_of(value);
  const double lo = b == 0 ? a : std::min(a, b), hi = b == 0 ? a : std::max(a, b);
  info->metadata.min_focal_length_aperture[0] = thousandths(lo);
  info->metadata.min_focal_length_aperture[1] = kMilli;
  info->metadata.max_focal_length_aperture[0] = thousandths(hi);
  info->metadata.max_focal_length_aperture[1] = kMilli;
  info->metadata.max_aperture[0] = apex_thousandths(thousandths(lo));
  info->metadata.max_aperture[1] = kMilli;
}

// Whole millimetres.
void set_focal_range(_QVImageInfo* info, std::string_view value) {
  const auto [a, b] = range_of(value);
  const auto whole = [](double mm) {
    return mm > 0 && mm < 4e6 ? static_cast<uint32_t>(std::trunc(mm)) * kMilli : 0u;
  };
  info->metadata.min_focal_length[0] = whole(a);
  info->metadata.min_focal_length[1] = kMilli;
  info->metadata.max_focal_length[0] = whole(b == 0 ? a : b);
  info->metadata.max_focal_length[1] = kMilli;
}

void set_exposure_mode(_QVImageInfo* info, std::string_view value) {
  struct Mode {
    std::string_view key;
    uint16_t program;
  };
  static constexpr Mode kModes[] = {{"A", 3}, {"S", 4}, {"P", 2}};
  info->metadata.exposure_mode = 1;
  info->metadata.exposure_program = 1;
  for (const Mode& mode : kModes) {
    if (value == mode.key) {
      info->metadata.exposure_mode = 0;
      info->metadata.exposure_program = mode.program;
    }
  }
}

void apply_property(_QVImageInfo* info, std::string_view name, std::string_view value,
                    X3fShotLabels* labels) {
  if (name == "CAMMANUF") {
    copy_text(info->metadata.make, value);
  } else if (name == "CAMMODEL") {
    copy_text(info->metadata.model, value);
  } else if (name == "CAMSERIAL") {
    replace_text(info->metadata.serial_number, value);
  } else if (name == "FIRMVERS") {
    replace_text(info->metadata.firmware, value);
  } else if (name == "TIME") {
    info->metadata.timestamp = NumberText(value).integer();
  } else if (name == "AEMODE") {
    info->metadata.metering_mode = value == "C" ? 2 : value == "8" ? 5 : 1;
  } else if (name == "APERTURE") {
    if (info->metadata.f_number[1] == 0) set_f_number(info, value);
  } else if (name == "AP_DESC") {
    set_f_number(info, value);
  } else if (name == "EXPNET" || name == "EXPCOMP") {
    const double bias = NumberText(value).real();
    info->metadata.exposure_bias[0] =
        std::isfinite(bias)
            ? static_cast<int32_t>(std::lround(std::clamp(bias, -1e6, 1e6) * kMilli))
            : 0;
    info->metadata.exposure_bias[1] = kMilli;
  } else if (name == "FLASH") {
    info->metadata.flash = value == "REDEYE" ? 65 : value == "ON" ? 1 : 0;
  } else if (name == "FLENGTH") {
    info->metadata.focal_length[0] = thousandths(NumberText(value).real());
    info->metadata.focal_length[1] = kMilli;
  } else if (name == "FLEQ35MM") {
    info->metadata.focal_length35mm =
        static_cast<uint16_t>(std::clamp(std::trunc(NumberText(value).real()), 0.0, 65535.0));
  } else if (name == "LENSARANGE") {
    set_lens_apertures(info, value);
  } else if (name == "LENSFRANGE") {
    set_focal_range(info, value);
  } else if (name == "AFMODE") {
    replace_text(info->metadata.focus_mode, value);
  } else if (name == "WB_DESC") {
    copy_text(labels->white_balance, value);
  } else if (name == "ISO") {
    info->metadata.iso_speed[0] = static_cast<uint32_t>(NumberText(value).integer());
  } else if (name == "PMODE") {
    set_exposure_mode(info, value);
  } else if (name == "SHUTTER") {
    if (info->metadata.exposure_time[1] == 0) set_exposure_time(info, value);
  }
}

// The zero-terminated text starting at character `start`; the end of the characters ends it too.
std::string_view text_at(const std::vector<char>& characters, uint32_t start) {
  const char* first = characters.data() + start;
  return {first, strnlen(first, characters.size() - start)};
}

}  // namespace

bool read_x3f_properties(std::span<const uint8_t> section, _QVImageInfo* info,
                         X3fShotLabels* labels) {
  ByteReader head(section.data(), section.size(), kByteOrderIntel);
  head.seek(kCountOffset);
  const uint64_t count = head.u32();
  head.seek(kLengthOffset);
  const uint64_t length = head.u32();
  if (head.overrun() || count > section.size() / 8 || length > section.size() / 2 ||
      kIndexOffset + 8 * count + 2 * length > section.size()) {
    return false;
  }
  std::vector<char> characters(length);
  ByteReader text(section.data() + kIndexOffset + 8 * count, 2 * length, kByteOrderIntel);
  for (char& c : characters) c = static_cast<char>(text.u16() & 0xFF);
  ByteReader pairs(section.data() + kIndexOffset, 8 * count, kByteOrderIntel);
  for (uint64_t i = 0; i < count; ++i) {
    const uint32_t name_start = pairs.u32(), value_start = pairs.u32();
    if (name_start >= length || value_start >= length) return false;
    const std::string_view name = text_at(characters, name_start);
    apply_property(info, name.substr(0, kNumberText - 1), text_at(characters, value_start),
                   labels);
  }
  return true;
}
