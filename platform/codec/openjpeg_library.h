#pragma once

#include <openjpeg.h>

// OpenJPEG's entry points the JPEG 2000 encoder calls, with the types of the header built
// against.
struct OpenJpegLibrary {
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
};

// Opened by the first JPEG 2000 file written; null when the library of the header's version is
// not installed or lacks an entry point.
const OpenJpegLibrary* openjpeg_library();
