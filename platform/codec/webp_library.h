#pragma once

#include <webp/decode.h>

// libwebp's entry points the WebP reader calls, with the types of the header built against.
struct WebpLibrary {
  decltype(&WebPGetFeaturesInternal) get_features_internal;
  decltype(&WebPDecodeRGBAInto) decode_rgba_into;
  decltype(&WebPInitDecoderConfigInternal) init_decoder_config_internal;
  decltype(&WebPDecode) decode;
};

// Opened by the first WebP file read; null when the library of the header's version is not
// installed or lacks an entry point.
const WebpLibrary* webp_library();

// The features of a WebP bitstream (the inline WebPGetFeatures over the opened library).
VP8StatusCode webp_features(const uint8_t* data, size_t size, WebPBitstreamFeatures* features);
