/*
 * Builds one table of OpenJPEG function pointers at run time, so the program has no link-time need
 * for the library. Three resolvers, for codec, decoder and stream calls, are chained by
 * find_openjpeg_entries and handed to open_shared_library, which yields the table only if each
 * name is found. openjpeg_library keeps that result in a static and gives callers a pointer to it,
 * or null.
 */
#include "platform/codec/openjpeg_library.h"

#include <opj_config.h>

#include <optional>

#include "platform/codec/shared_library.h"

namespace {

// The soname of the version the table's types were compiled against.
static_assert(OPJ_VERSION_MAJOR == 2,
              "OpenJPEG's soname changed with its major version: update the name below");
// The 7 numbers the binary interface, not the release: OpenJPEG 2.x installs under this soname.
constexpr const char* kOpenJpegSoname = "libopenjp2.so.7";

// The && chain stops at the first missing name and leaves later pointers null; open_shared_library
// then drops the partly filled table and closes the library.
bool find_codec_entries(const SharedLibraryEntries& library, OpenJpegLibrary& entries) {
  return library.find("opj_image_create", &entries.image_create) &&
         library.find("opj_image_destroy", &entries.image_destroy) &&
         library.find("opj_set_default_encoder_parameters",
                      &entries.set_default_encoder_parameters) &&
         library.find("opj_create_compress", &entries.create_compress) &&
         library.find("opj_setup_encoder", &entries.setup_encoder) &&
         library.find("opj_codec_set_threads", &entries.codec_set_threads) &&
         library.find("opj_destroy_codec", &entries.destroy_codec) &&
         library.find("opj_start_compress", &entries.start_compress) &&
         library.find("opj_encode", &entries.encode) &&
         library.find("opj_end_compress", &entries.end_compress);
}

// Encoding depends on these names too: a library without opj_decoder_set_strict_mode, say, gives
// no table at all.
bool find_decoder_entries(const SharedLibraryEntries& library, OpenJpegLibrary& entries) {
  return library.find("opj_set_default_decoder_parameters",
                      &entries.set_default_decoder_parameters) &&
         library.find("opj_create_decompress", &entries.create_decompress) &&
         library.find("opj_setup_decoder", &entries.setup_decoder) &&
         library.find("opj_decoder_set_strict_mode", &entries.decoder_set_strict_mode) &&
         library.find("opj_set_error_handler", &entries.set_error_handler) &&
         library.find("opj_set_warning_handler", &entries.set_warning_handler) &&
         library.find("opj_read_header", &entries.read_header) &&
         library.find("opj_set_decoded_resolution_factor",
                      &entries.set_decoded_resolution_factor) &&
         library.find("opj_set_decoded_components", &entries.set_decoded_components) &&
         library.find("opj_decode", &entries.decode) &&
         library.find("opj_end_decompress", &entries.end_decompress) &&
         library.find("opj_stream_set_read_function", &entries.stream_set_read_function) &&
         library.find("opj_stream_set_user_data_length", &entries.stream_set_user_data_length);
}

bool find_stream_entries(const SharedLibraryEntries& library, OpenJpegLibrary& entries) {
  return library.find("opj_stream_create", &entries.stream_create) &&
         library.find("opj_stream_destroy", &entries.stream_destroy) &&
         library.find("opj_stream_set_user_data", &entries.stream_set_user_data) &&
         library.find("opj_stream_set_write_function", &entries.stream_set_write_function) &&
         library.find("opj_stream_set_seek_function", &entries.stream_set_seek_function) &&
         library.find("opj_stream_set_skip_function", &entries.stream_set_skip_function);
}

bool find_openjpeg_entries(const SharedLibraryEntries& library, OpenJpegLibrary& entries) {
  return find_codec_entries(library, entries) && find_decoder_entries(library, entries) &&
         find_stream_entries(library, entries);
}

}  // namespace

const OpenJpegLibrary* openjpeg_library() {
  // Initialised once even when threads race here. A failed open is remembered as well, so later
  // calls return null without trying again.
  static const std::optional<OpenJpegLibrary> library =
      open_shared_library<OpenJpegLibrary>(kOpenJpegSoname, find_openjpeg_entries);
  // Points into the static, so callers may keep the pointer but must not free it.
  return library ? &*library : nullptr;
}
