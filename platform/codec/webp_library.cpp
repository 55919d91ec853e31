/*
 * Opens libwebp on first use and keeps its decoding functions in a static table, or remembers that
 * the open failed. webp_features goes through that table and reports a missing library as an
 * unsupported feature, so its callers need no null check.
 */
#include "platform/codec/webp_library.h"

#include <optional>

#include "platform/codec/shared_library.h"

namespace {

// The soname of the version the table's types were compiled against.
static_assert(WEBP_DECODER_ABI_VERSION == 0x0209,
              "libwebp's decoder interface changed: check the soname below");
constexpr const char* kWebpSoname = "libwebp.so.7";

bool find_webp_entries(const SharedLibraryEntries& library, WebpLibrary& entries) {
  return library.find("WebPGetFeaturesInternal", &entries.get_features_internal) &&
         library.find("WebPDecodeRGBAInto", &entries.decode_rgba_into) &&
         library.find("WebPInitDecoderConfigInternal", &entries.init_decoder_config_internal) &&
         library.find("WebPDecode", &entries.decode);
}

}  // namespace

const WebpLibrary* webp_library() {
  static const std::optional<WebpLibrary> library =
      open_shared_library<WebpLibrary>(kWebpSoname, find_webp_entries);
  return library ? &*library : nullptr;
}

VP8StatusCode webp_features(const uint8_t* data, size_t size, WebPBitstreamFeatures* features) {
  const WebpLibrary* webp = webp_library();
  if (webp == nullptr) return VP8_STATUS_UNSUPPORTED_FEATURE;
  // Passing the header's ABI version lets the library refuse a caller whose structures have an
  // incompatible layout.
  return webp->get_features_internal(data, size, features, WEBP_DECODER_ABI_VERSION);
}
