/*
 * Finds libjxl and libjxl_threads at run time and creates decoders, encoders and thread pools
 * through the function pointers it finds. The first call of either accessor opens its library, and
 * a function-local static keeps the outcome, success or failure, for later calls. The make
 * functions go through these accessors, and the owners' destroyers use the same tables, so an
 * object is freed by the library that created it. The two libraries are opened independently:
 * without the thread pool, decoders and encoders can still be made.
 */
#include "platform/codec/jxl_library.h"

#include <jxl/version.h>

#include <optional>

#include "platform/codec/shared_library.h"

namespace {

// The sonames of the version the tables' types were compiled against.
static_assert(JPEGXL_MAJOR_VERSION == 0 && JPEGXL_MINOR_VERSION == 7,
              "libjxl's soname changed with its version: update the names below");
// The soname carries the minor version, so the dynamic loader does not pick another 0.x release,
// whose functions might not match the header types the pointers are declared with.
constexpr const char* kJxlSoname = "libjxl.so.0.7";
constexpr const char* kJxlThreadsSoname = "libjxl_threads.so.0.7";

// The && chain stops at the first name not found and leaves the later pointers unfilled, so after
// false the table must not be used. The compiler does not check a string against its member: a
// mismatched pair would call one function through another's type.
bool find_decoder_entries(const SharedLibraryEntries& library, JxlLibrary& entries) {
  return library.find("JxlDecoderCreate", &entries.decoder_create) &&
         library.find("JxlDecoderDestroy", &entries.decoder_destroy) &&
         library.find("JxlDecoderSubscribeEvents", &entries.decoder_subscribe_events) &&
         library.find("JxlDecoderSetKeepOrientation", &entries.decoder_set_keep_orientation) &&
         library.find("JxlDecoderSetInput", &entries.decoder_set_input) &&
         library.find("JxlDecoderCloseInput", &entries.decoder_close_input) &&
         library.find("JxlDecoderProcessInput", &entries.decoder_process_input) &&
         library.find("JxlDecoderGetBasicInfo", &entries.decoder_get_basic_info) &&
         library.find("JxlDecoderGetICCProfileSize", &entries.decoder_get_icc_profile_size) &&
         library.find("JxlDecoderGetColorAsICCProfile",
                      &entries.decoder_get_color_as_icc_profile) &&
         library.find("JxlDecoderImageOutBufferSize", &entries.decoder_image_out_buffer_size) &&
         library.find("JxlDecoderSetImageOutBuffer", &entries.decoder_set_image_out_buffer) &&
         library.find("JxlDecoderSetImageOutCallback", &entries.decoder_set_image_out_callback) &&
         library.find("JxlDecoderSetUnpremultiplyAlpha",
                      &entries.decoder_set_unpremultiply_alpha) &&
         library.find("JxlDecoderGetExtraChannelInfo", &entries.decoder_get_extra_channel_info) &&
         library.find("JxlDecoderExtraChannelBufferSize",
                      &entries.decoder_extra_channel_buffer_size) &&
         library.find("JxlDecoderSetExtraChannelBuffer", &entries.decoder_set_extra_channel_buffer);
}

// Works as the decoder half does. A member added to JxlLibrary needs its line in one of the two
// halves, or its pointer is never looked up.
bool find_encoder_entries(const SharedLibraryEntries& library, JxlLibrary& entries) {
  return library.find("JxlEncoderCreate", &entries.encoder_create) &&
         library.find("JxlEncoderDestroy", &entries.encoder_destroy) &&
         library.find("JxlEncoderSetParallelRunner", &entries.encoder_set_parallel_runner) &&
         library.find("JxlEncoderUseContainer", &entries.encoder_use_container) &&
         library.find("JxlEncoderUseBoxes", &entries.encoder_use_boxes) &&
         library.find("JxlEncoderInitBasicInfo", &entries.encoder_init_basic_info) &&
         library.find("JxlEncoderSetBasicInfo", &entries.encoder_set_basic_info) &&
         library.find("JxlEncoderSetColorEncoding", &entries.encoder_set_color_encoding) &&
         library.find("JxlEncoderSetICCProfile", &entries.encoder_set_icc_profile) &&
         library.find("JxlEncoderFrameSettingsCreate", &entries.encoder_frame_settings_create) &&
         library.find("JxlEncoderFrameSettingsSetOption",
                      &entries.encoder_frame_settings_set_option) &&
         library.find("JxlEncoderFrameSettingsSetFloatOption",
                      &entries.encoder_frame_settings_set_float_option) &&
         library.find("JxlEncoderSetFrameLossless", &entries.encoder_set_frame_lossless) &&
         library.find("JxlEncoderSetFrameDistance", &entries.encoder_set_frame_distance) &&
         library.find("JxlEncoderInitFrameHeader", &entries.encoder_init_frame_header) &&
         library.find("JxlEncoderSetFrameHeader", &entries.encoder_set_frame_header) &&
         library.find("JxlEncoderAddImageFrame", &entries.encoder_add_image_frame) &&
         library.find("JxlEncoderCloseFrames", &entries.encoder_close_frames) &&
         library.find("JxlEncoderAddBox", &entries.encoder_add_box) &&
         library.find("JxlEncoderCloseBoxes", &entries.encoder_close_boxes) &&
         library.find("JxlEncoderProcessOutput", &entries.encoder_process_output);
}

// Both halves must succeed, so a library that lacks one encoder function is unavailable to code
// that only decodes as well.
bool find_jxl_entries(const SharedLibraryEntries& library, JxlLibrary& entries) {
  return find_decoder_entries(library, entries) && find_encoder_entries(library, entries);
}

// The last entry is not called by this code: it is the function libjxl calls back to spread work
// over the pool, so its address is handed to an encoder together with the runner object.
bool find_threads_entries(const SharedLibraryEntries& library, JxlThreadsLibrary& entries) {
  return library.find("JxlThreadParallelRunnerCreate", &entries.runner_create) &&
         library.find("JxlThreadParallelRunnerDestroy", &entries.runner_destroy) &&
         library.find("JxlThreadParallelRunnerDefaultNumWorkerThreads",
                      &entries.default_worker_threads) &&
         library.find("JxlThreadParallelRunner", &entries.runner);
}

}  // namespace

const JxlLibrary* jxl_library() {
  // Initialising a local static is thread-safe: concurrent first callers wait for one open. An
  // empty result is kept too, so a library installed later is found only after a restart.
  static const std::optional<JxlLibrary> library =
      open_shared_library<JxlLibrary>(kJxlSoname, find_jxl_entries);
  // Points into the static, so callers may keep the pointer and must not free it.
  return library ? &*library : nullptr;
}

const JxlThreadsLibrary* jxl_threads_library() {
  static const std::optional<JxlThreadsLibrary> library =
      open_shared_library<JxlThreadsLibrary>(kJxlThreadsSoname, find_threads_entries);
  return library ? &*library : nullptr;
}

JxlDecoderOwner make_jxl_decoder() {
  const JxlLibrary* jxl = jxl_library();
  // A null owner never runs its destroyer, which is why JxlDecoderDestroyer can use jxl_library()
  // without a null check: a decoder exists only if the table does.
  return JxlDecoderOwner(jxl != nullptr ? jxl->decoder_create(nullptr) : nullptr);
}

JxlEncoderOwner make_jxl_encoder() {
  const JxlLibrary* jxl = jxl_library();
  return JxlEncoderOwner(jxl != nullptr ? jxl->encoder_create(nullptr) : nullptr);
}

JxlRunnerOwner make_jxl_runner() {
  const JxlThreadsLibrary* threads = jxl_threads_library();
  // Tested before the return because the pool's size is itself asked of the library, through the
  // same table.
  if (threads == nullptr) return nullptr;
  return JxlRunnerOwner(threads->runner_create(nullptr, threads->default_worker_threads()));
}
