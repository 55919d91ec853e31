#include "rawdecoder/identify/xmp_packet.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include <tinyxml2.h>

#include "rawdecoder/record/image_info.h"
#include "rawdecoder/tiff/text_encoding.h"

namespace {

// The name fields hold NUL-terminated text; a name that does not fit or cannot be written in
// Mac OS Roman leaves the field as it was.
void store_name(char (&field)[kNameTextSize], std::string_view utf8) {
  const std::optional<std::string> converted = convert_text_encoding(utf8, "UTF-8", "MACINTOSH");
  if (!converted || converted->size() >= kNameTextSize) return;
  copy_text(field, *converted);
}

// The leading decimal integer of a text (white space and a sign allowed before it); 0 when
// there is none. Values beyond 32 bits are clamped.
int32_t text_int_value(const char* text) {
  const long long value = std::strtoll(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

const char* first_child_text(const tinyxml2::XMLNode* node) {
  const tinyxml2::XMLNode* child = node ? node->FirstChild() : nullptr;
  return child ? child->Value() : nullptr;
}

// "numerator/denominator"; without a '/' or with nothing after it the field is left alone.
template <class T>
void store_rational(T (&field)[2], const char* text) {
  if (text == nullptr) return;
  const char* slash = std::strchr(text, '/');
  if (slash == nullptr || slash[1] == '\0') return;
  const std::string numerator(text, slash);
  field[0] = static_cast<T>(text_int_value(numerator.c_str()));
  field[1] = static_cast<T>(text_int_value(slash + 1));
}

// "2021-03-04T10:11:12..." becomes "2021:03:04 10:11:12". Values shorter than 19 characters
// leave the field alone.
void store_date(char (&field)[kDateTextSize], const char* text) {
  if (text == nullptr) return;
  std::string_view value(text);
  size_t bytes = 0;
  for (int characters = 0; characters < 19; ++characters) {
    if (bytes >= value.size()) return;
    do {
      ++bytes;
    } while (bytes < value.size() && (static_cast<uint8_t>(value[bytes]) & 0xC0) == 0x80);
  }
  const std::optional<std::string> converted =
      convert_text_encoding(value.substr(0, bytes), "UTF-8", "MACINTOSH");
  if (!converted || converted->size() != 19) return;
  char date[kDateTextSize] = {};
  std::memcpy(date, converted->data(), 19);
  date[4] = date[7] = date[13] = date[16] = ':';
  date[10] = ' ';
  std::memcpy(field, date, kDateTextSize);
}

// tinyxml2 refuses processing instructions after the first element, and every packet ends
// with one (<?xpacket end="w"?>). They carry no properties, so they become white space;
// comments and CDATA sections are passed over as they are.
void blank_processing_instructions(std::string& packet) {
  struct Markup {
    std::string_view open, close;
  };
  static constexpr Markup kSkipped[] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
  for (size_t at = packet.find('<'); at != std::string::npos; at = packet.find('<', at + 1)) {
    const std::string_view rest = std::string_view(packet).substr(at);
    for (const Markup& markup : kSkipped) {
      if (!rest.starts_with(markup.open)) continue;
      const size_t end = packet.find(markup.close, at + markup.open.size());
      if (end == std::string::npos) return;  // unterminated: the parser reports it
      if (markup.open == "<?") std::fill(packet.begin() + at, packet.begin() + end + 2, ' ');
      at = end;
      break;
    }
  }
}

bool read_property(const tinyxml2::XMLNode* node, std::string_view name, _QVImageInfo* info) {
  const char* value = first_child_text(node);
  if (name == "tiff:Make") {
    if (value) store_name(info->metadata.full_make, value);
  } else if (name == "tiff:Model") {
    if (value) {
      std::string model(value);
      std::erase(model, ' ');
      store_name(info->metadata.full_model, model);
    }
  } else if (name == "exif:ISOSpeedRatings") {
    const tinyxml2::XMLNode* sequence = node->FirstChild();
    const char* item = first_child_text(sequence ? sequence->FirstChild() : nullptr);
    // A negative ISO is as meaningless as none.
    const int32_t iso = item ? text_int_value(item) : 0;
    if (iso > 0) info->metadata.iso_speed[0] = static_cast<uint32_t>(iso);
  } else if (name == "exif:ApertureValue") {
    store_rational(info->metadata.aperture, value);
  } else if (name == "exif:ShutterSpeedValue") {
    store_rational(info->metadata.shutter_speed, value);
  } else if (name == "exif:FocalLength") {
    store_rational(info->metadata.focal_length, value);
  } else if (name == "exif:ExposureBiasValue") {
    store_rational(info->metadata.exposure_bias, value);
  } else if (name == "exif:ExposureMode") {
    const int32_t mode = value ? text_int_value(value) : 0;
    if (mode > 0 && mode <= UINT16_MAX) info->metadata.exposure_mode = static_cast<uint16_t>(mode);
  } else if (name == "exif:DateTimeOriginal") {
    store_date(info->metadata.date_time_org, value);
  } else {
    return false;
  }
  return true;
}

}  // namespace

void read_xmp_packet_node(const tinyxml2::XMLNode* node, _QVImageInfo* info) {
  const char* name = node->Value();
  if (name != nullptr && read_property(node, name, info)) return;
  // tinyxml2 refuses documents nested deeper than its element depth limit, which bounds this.
  for (const tinyxml2::XMLNode* child = node->FirstChild(); child; child = child->NextSibling()) {
    read_xmp_packet_node(child, info);
  }
}

void read_xmp_packet(_QVImageInfo* info) {
  if (info->metadata.xmp_data == nullptr || info->metadata.xmp_data_length == 0) return;
  std::string packet(reinterpret_cast<const char*>(info->metadata.xmp_data),
                     info->metadata.xmp_data_length);
  blank_processing_instructions(packet);
  tinyxml2::XMLDocument document;
  if (document.Parse(packet.data(), packet.size()) != tinyxml2::XML_SUCCESS) return;
  for (const tinyxml2::XMLNode* node = document.FirstChild(); node; node = node->NextSibling()) {
    read_xmp_packet_node(node, info);
  }
}
