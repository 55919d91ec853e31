/*
 * Declares the table of OpenJPEG functions and owning pointers for the three kinds of object the
 * library hands out. Code gets the table from openjpeg_library, checks it for null, creates
 * objects through it and wraps them in the owners, whose deleters fetch the same table again to
 * release them.
 */
#pragma once

#include <openjpeg.h>

#include <memory>

// OpenJPEG's entry points the JPEG 2000 encoder and reader call, with the types of the header built
// against.
struct OpenJpegLibrary {
  // decltype only reads the declaration's type, so naming the function here creates no link
  // dependency, while a changed signature in the header carries through to callers.
  decltype(&opj_image_create) image_create;
  decltype(&opj_image_destroy) image_destroy;
  decltype(&opj_set_default_encoder_parameters) set_default_encoder_parameters;
  decltype(&opj_create_compress) create_compress;
  decltype(&opj_setup_encoder) setup_encoder;
  decltype(&opj_codec_set_threads) codec_set_threads;
  decltype(&opj_destroy_codec) destroy_codec;
  decltype(&opj_stream_create) stream_create;
  decltype(&opj_stream_destroy) stream_destroy;
  decltype(&opj_stream_set_user_data) stream_set_user_data;
  decltype(&opj_stream_set_write_function) stream_set_write_function;
  decltype(&opj_stream_set_seek_function) stream_set_seek_function;
  decltype(&opj_stream_set_skip_function) stream_set_skip_function;
  decltype(&opj_start_compress) start_compress;
  decltype(&opj_encode) encode;
  decltype(&opj_end_compress) end_compress;

  decltype(&opj_set_default_decoder_parameters) set_default_decoder_parameters;
  decltype(&opj_create_decompress) create_decompress;
  decltype(&opj_setup_decoder) setup_decoder;
  decltype(&opj_decoder_set_strict_mode) decoder_set_strict_mode;
  decltype(&opj_set_error_handler) set_error_handler;
  decltype(&opj_set_warning_handler) set_warning_handler;
  decltype(&opj_read_header) read_header;
  decltype(&opj_set_decoded_resolution_factor) set_decoded_resolution_factor;
  decltype(&opj_set_decoded_components) set_decoded_components;
  decltype(&opj_decode) decode;
  decltype(&opj_end_decompress) end_decompress;
  decltype(&opj_stream_set_read_function) stream_set_read_function;
  decltype(&opj_stream_set_user_data_length) stream_set_user_data_length;
};

// Opened by the first JPEG 2000 file written or read; null when the library of the header's version
// is not installed or lacks an entry point.
const OpenJpegLibrary* openjpeg_library();

struct OpjCodecDestroyer {
  // The table is used unchecked: unique_ptr skips its deleter for null, and a real codec can only
  // have been created through a loaded table.
  void operator()(opj_codec_t* codec) const noexcept { openjpeg_library()->destroy_codec(codec); }
};
struct OpjImageDestroyer {
  void operator()(opj_image_t* image) const noexcept { openjpeg_library()->image_destroy(image); }
};
struct OpjStreamDestroyer {
  // Destroying the stream also runs the free callback given to stream_set_user_data, if one was
  // set.
  void operator()(opj_stream_t* stream) const noexcept {
    openjpeg_library()->stream_destroy(stream);
  }
};
using OpjCodecOwner = std::unique_ptr<opj_codec_t, OpjCodecDestroyer>;
using OpjImageOwner = std::unique_ptr<opj_image_t, OpjImageDestroyer>;
using OpjStreamOwner = std::unique_ptr<opj_stream_t, OpjStreamDestroyer>;
