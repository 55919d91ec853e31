#pragma once

#include <jxl/decode.h>
#include <jxl/encode.h>
#include <jxl/thread_parallel_runner.h>

#include <memory>

// libjxl's entry points the JPEG XL reader, the DNG tile decoder and the writer call, with the
// types of the header built against.
struct JxlLibrary {
  decltype(&JxlDecoderCreate) decoder_create;
  decltype(&JxlDecoderDestroy) decoder_destroy;
  decltype(&JxlDecoderSubscribeEvents) decoder_subscribe_events;
  decltype(&JxlDecoderSetKeepOrientation) decoder_set_keep_orientation;
  decltype(&JxlDecoderSetInput) decoder_set_input;
  decltype(&JxlDecoderCloseInput) decoder_close_input;
  decltype(&JxlDecoderProcessInput) decoder_process_input;
  decltype(&JxlDecoderGetBasicInfo) decoder_get_basic_info;
  decltype(&JxlDecoderGetICCProfileSize) decoder_get_icc_profile_size;
  decltype(&JxlDecoderGetColorAsICCProfile) decoder_get_color_as_icc_profile;
  decltype(&JxlDecoderImageOutBufferSize) decoder_image_out_buffer_size;
  decltype(&JxlDecoderSetImageOutBuffer) decoder_set_image_out_buffer;
  decltype(&JxlDecoderSetImageOutCallback) decoder_set_image_out_callback;
  decltype(&JxlDecoderSetUnpremultiplyAlpha) decoder_set_unpremultiply_alpha;
  decltype(&JxlDecoderGetExtraChannelInfo) decoder_get_extra_channel_info;
  decltype(&JxlDecoderExtraChannelBufferSize) decoder_extra_channel_buffer_size;
  decltype(&JxlDecoderSetExtraChannelBuffer) decoder_set_extra_channel_buffer;

  decltype(&JxlEncoderCreate) encoder_create;
  decltype(&JxlEncoderDestroy) encoder_destroy;
  decltype(&JxlEncoderSetParallelRunner) encoder_set_parallel_runner;
  decltype(&JxlEncoderUseContainer) encoder_use_container;
  decltype(&JxlEncoderUseBoxes) encoder_use_boxes;
  decltype(&JxlEncoderInitBasicInfo) encoder_init_basic_info;
  decltype(&JxlEncoderSetBasicInfo) encoder_set_basic_info;
  decltype(&JxlEncoderSetColorEncoding) encoder_set_color_encoding;
  decltype(&JxlEncoderSetICCProfile) encoder_set_icc_profile;
  decltype(&JxlEncoderFrameSettingsCreate) encoder_frame_settings_create;
  decltype(&JxlEncoderFrameSettingsSetOption) encoder_frame_settings_set_option;
  decltype(&JxlEncoderFrameSettingsSetFloatOption) encoder_frame_settings_set_float_option;
  decltype(&JxlEncoderSetFrameLossless) encoder_set_frame_lossless;
  decltype(&JxlEncoderSetFrameDistance) encoder_set_frame_distance;
  decltype(&JxlEncoderInitFrameHeader) encoder_init_frame_header;
  decltype(&JxlEncoderSetFrameHeader) encoder_set_frame_header;
  decltype(&JxlEncoderAddImageFrame) encoder_add_image_frame;
  decltype(&JxlEncoderCloseFrames) encoder_close_frames;
  decltype(&JxlEncoderAddBox) encoder_add_box;
  decltype(&JxlEncoderCloseBoxes) encoder_close_boxes;
  decltype(&JxlEncoderProcessOutput) encoder_process_output;
};

// libjxl's thread pool, a library of its own.
struct JxlThreadsLibrary {
  decltype(&JxlThreadParallelRunnerCreate) runner_create;
  decltype(&JxlThreadParallelRunnerDestroy) runner_destroy;
  decltype(&JxlThreadParallelRunnerDefaultNumWorkerThreads) default_worker_threads;
  decltype(&JxlThreadParallelRunner) runner;
};

// Opened by the first JPEG XL file read or written (libjxl and its dependencies cost every start
// of the program otherwise). Null when the library of the header's version is not installed or
// lacks an entry point.
const JxlLibrary* jxl_library();
const JxlThreadsLibrary* jxl_threads_library();

struct JxlDecoderDestroyer {
  void operator()(JxlDecoder* decoder) const noexcept { jxl_library()->decoder_destroy(decoder); }
};
struct JxlEncoderDestroyer {
  void operator()(JxlEncoder* encoder) const noexcept { jxl_library()->encoder_destroy(encoder); }
};
struct JxlRunnerDestroyer {
  void operator()(void* runner) const noexcept { jxl_threads_library()->runner_destroy(runner); }
};
using JxlDecoderOwner = std::unique_ptr<JxlDecoder, JxlDecoderDestroyer>;
using JxlEncoderOwner = std::unique_ptr<JxlEncoder, JxlEncoderDestroyer>;
using JxlRunnerOwner = std::unique_ptr<void, JxlRunnerDestroyer>;

// A decoder or encoder with the default memory manager; null when libjxl cannot be opened.
JxlDecoderOwner make_jxl_decoder();
JxlEncoderOwner make_jxl_encoder();
// A thread pool of the library's default size; null when libjxl_threads cannot be opened.
JxlRunnerOwner make_jxl_runner();
