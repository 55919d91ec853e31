/*
 * Reads what ties a standard image to the image it came from: its own properties, hand-over lists
 * and placeholders. Unusable input comes back as nullopt rather than as an error text. A
 * placeholder takes two steps: readPlaceholder filters the file by size and first character before
 * parsing it, then placeholderOutput combines the parsed content with the file's extension.
 * takeEditHandover is the one function here that changes the disk, since it deletes the list it
 * has read.
 */
#include "app/document/edit_handovers.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <fstream>
#include <system_error>
#include <vector>

#include "app/base/openable_types.h"
#include "engine/standard_image_loading.h"
#include "platform/foundation/property_list.h"
#include "platform/imageio/image_source.h"

namespace {

namespace fs = std::filesystem;

constexpr double kBaseDpi = 72;
// A horizontal resolution below this is not taken as the image's own and is replaced by the base
// value.
constexpr double kLowestOwnDpi = 73;

// Types outside the list become kStandardImageOther, which makes readStandardImageSource give up
// on the image.
uint32_t standardImageTypeOf(ImageSourceType type) {
  switch (type) {
    case ImageSourceType::kTIFF:
      return kStandardImageTIFF;
    case ImageSourceType::kJPEG:
      return kStandardImageJPEG;
    case ImageSourceType::kPNG:
      return kStandardImagePNG;
    case ImageSourceType::kPhotoshop:
      return kStandardImagePhotoshop;
    case ImageSourceType::kHEIF:
      return kStandardImageHEIF;
    default:
      return kStandardImageOther;
  }
}

bool isFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// Well-formed UTF-8: no stray continuation bytes, overlong forms, surrogates or values past
// U+10FFFF.
bool isUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte's top bits tell the sequence length. A continuation byte in lead position
    // matches no pattern, gets 0 and fails, as does a sequence cut off by the end of the text.
    size_t length = lead < 0x80           ? 1
                    : (lead >> 5) == 0x6  ? 2
                    : (lead >> 4) == 0xE  ? 3
                    : (lead >> 3) == 0x1E ? 4
                                          : 0;
    if (length == 0 || i + length > text.size()) return false;
    // The shift leaves just the payload bits of the lead byte, 0x1F for two bytes and 0x07 for
    // four. The bytes C3 A9 give 3, then 3 * 64 + 0x29 = 0xE9.
    uint32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      value = (value << 6) | (next & 0x3F);
    }
    // Smallest value that needs each length, indexed by length, so overlong forms are caught: C0
    // 80 decodes to 0, below 0x80.
    static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kLeast[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
      return false;
    i += length;
  }
  return true;
}

// Looks only at the document's direct children, as the elements need not share one root. Nested
// elements of the same name are ignored, and the first match wins.
const tinyxml2::XMLElement* topLevelElement(const tinyxml2::XMLDocument& document,
                                            const char* name) {
  for (const tinyxml2::XMLNode* node = document.FirstChild(); node; node = node->NextSibling())
    if (const tinyxml2::XMLElement* element = node->ToElement();
        element && std::string_view(element->Name()) == name)
      return element;
  return nullptr;
}

// Surrounding white space is allowed, but the rest must be digits with an optional minus: " 16 "
// gives 16, while "16 bit", "+16", empty text and values too large for int64_t give nullopt.
std::optional<int64_t> wholeNumber(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The file's bytes when it can be a placeholder: small, and its first character, after a byte
// order mark and white space, opens a tag.
std::optional<std::string> placeholderBytes(const fs::path& file) {
  std::error_code ec;
  // The size is checked before any byte is read, so a large image with a placeholder's extension
  // costs no memory.
  const uint64_t size = fs::file_size(file, ec);
  if (ec || size > kMaxPlaceholderBytes) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  std::string bytes(size, '\0');
  // Fewer bytes than the size measured above, as when the file shrinks in between, count as a
  // failure.
  if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) return std::nullopt;
  size_t at = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
  if (at == bytes.size() || bytes[at] != '<') return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<StandardImageSource> readStandardImageSource(const fs::path& image) {
  const std::optional<ImageSourceProperties> properties = read_image_source_properties(image);
  if (!properties) return std::nullopt;
  StandardImageSource source;
  source.type = standardImageTypeOf(properties->type);
  if (source.type == kStandardImageOther) return std::nullopt;
  source.path = image;
  source.depth = properties->depth;
  // The larger of the two resolutions is kept, with 72 as the floor: 300 x 240 gives 300, and 1 x
  // 300 gives 300 as well.
  double dpi = properties->dpi_x >= kLowestOwnDpi ? properties->dpi_x : kBaseDpi;
  if (properties->dpi_y > dpi) dpi = properties->dpi_y;
  source.dpi = static_cast<uint32_t>(std::lround(std::min(dpi, double(UINT32_MAX))));
  source.tiffCompression = properties->has_tiff_dictionary ? properties->tiff_compression : 0;
  // Profiles of other colour models are left out, so colorSpace keeps its initial value for them.
  // The created profile passes to shared ownership with its own deleter.
  if (properties->color_model == ImageColorModel::kRGB && !properties->icc.empty())
    source.colorSpace = std::shared_ptr<const IccProfile>(
        icc_profile_create(properties->icc).release(), IccProfileDeleter());
  return source;
}

std::optional<EditHandover> takeEditHandover(const fs::path& list) {
  const std::optional<foundation::PlistValue> content = foundation::read_property_list(list);
  if (!content) return std::nullopt;
  const foundation::PlistValue* source = content->find("sourceImagePath");
  const foundation::PlistValue* destination = content->find("destinationImagePath");
  if (!source || !destination || !source->as_string() || !destination->as_string())
    return std::nullopt;
  EditHandover handover{*source->as_string(), *destination->as_string()};
  const bool bothFiles = isFile(handover.source) && isFile(handover.destination);
  std::error_code ec;
  // A list naming both images is used up even when one of them is no longer a file, so it is not
  // taken again. A list that lacks a name has already returned above and stays on disk. A failed
  // deletion does not change the result.
  fs::remove(list, ec);
  if (!bothFiles) return std::nullopt;
  return handover;
}

std::optional<Placeholder> readPlaceholder(const fs::path& file) {
  const std::optional<std::string> bytes = placeholderBytes(file);
  if (!bytes) return std::nullopt;
  // White space is preserved because it may be part of the raw's path; the depth is trimmed
  // separately by wholeNumber.
  tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
  if (document.Parse(bytes->data(), bytes->size()) != tinyxml2::XML_SUCCESS) return std::nullopt;
  Placeholder placeholder;
  if (const tinyxml2::XMLElement* raw = topLevelElement(document, "originalRawFilePath")) {
    // Set apart from rawPath so a caller can tell an element with unusable text from no element at
    // all.
    placeholder.hasRawElement = true;
    if (const char* text = raw->GetText(); text && *text && isUtf8(text))
      placeholder.rawPath = text;
  }
  if (const tinyxml2::XMLElement* depth = topLevelElement(document, "outputBitDepth");
      depth && depth->GetText())
    placeholder.outputBitDepth = wholeNumber(depth->GetText());
  return placeholder;
}

std::optional<PlaceholderOutput> placeholderOutput(const fs::path& placeholder,
                                                   const Placeholder& content) {
  const std::string extension = lowerExtension(placeholder);
  PlaceholderOutput output;
  if (extension == "tif") {
    // A TIFF without a readable depth counts as 8 bits; a depth other than 8 or 16 refuses the
    // placeholder. 16 bits selects the ROMM RGB profile, 8 bits Adobe RGB.
    const int64_t depth = content.outputBitDepth.value_or(StandardImageSource::kEightBits);
    if (depth != StandardImageSource::kEightBits && depth != StandardImageSource::kSixteenBits)
      return std::nullopt;
    output = {kStandardImageTIFF, static_cast<uint32_t>(depth),
              depth == StandardImageSource::kSixteenBits ? PlaceholderProfile::kROMMRGB
                                                         : PlaceholderProfile::kAdobeRGB};
  } else if (extension == "jpg") {
    // A depth named in the content is ignored here, as baseline JPEG holds 8 bits.
    output = {kStandardImageJPEG, StandardImageSource::kEightBits, PlaceholderProfile::kAdobeRGB};
  } else {
    return std::nullopt;
  }
  return output;
}
