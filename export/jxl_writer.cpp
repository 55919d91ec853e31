/*
 * Encodes 8-bit and 16-bit RGB bitmaps as JPEG XL, calling libjxl through the function table that
 * jxl_library() returns. exportImageWithJPEG_XL feeds the encoder in a fixed order: basic info,
 * colour, use of boxes, frame settings, pixels, then the metadata boxes. settingsFor holds the
 * values of a compression type and serves both the basic info and configureFrame. The output file
 * is opened only when the encoder has accepted all of this; streamOutput then drains the encoder
 * into it.
 */
#include "export/jxl_writer.h"

#include <cstring>
#include <new>
#include <vector>

#include "export/job_queue_item.h"
#include "export/pending_file.h"
#include "export/writer_support.h"
#include "platform/codec/jxl_library.h"
#include "platform/icc/icc_profile.h"

namespace {

constexpr size_t kOutputChunkBytes = 81920;

// The frame settings of one compression type.
struct JxlSettings {
  bool uses_original_profile;
  int64_t modular;
  int64_t responsive;  // -1: not set
  int64_t effort;
  int64_t gaborish;
  int64_t epf;  // -1: the encoder's default
};

// The lossless and near-lossless types use modular coding in the image's own profile;
// near-lossless gets its small loss from a distance above 0. The default case, lossy, turns
// modular coding off and the Gabor-like filter on.
JxlSettings settingsFor(int compression) {
  switch (compression) {
    // libjxl 0.7 still runs the Gabor-like and edge-preserving filters on a lossless frame when
    // asked, which makes it lossy; both stay off here.
    case kJxlLossless:
      return {true, 1, -1, 3, 0, 0};
    case kJxlNearLossless:
      return {true, 1, 1, 2, 0, 0};
    default:
      return {false, 0, 1, 6, 1, -1};
  }
}

bool setOption(JxlEncoderFrameSettings* frame, JxlEncoderFrameSettingId id, int64_t value) {
  return jxl_library()->encoder_frame_settings_set_option(frame, id, value) == JXL_ENC_SUCCESS;
}

// Applies the type's settings and the distance to the frame. A step runs only while `ok` holds, so
// the first refusal skips the rest and becomes the result.
bool configureFrame(JxlEncoderFrameSettings* frame, int compression, float distance) {
  const JxlSettings settings = settingsFor(compression);
  bool ok = true;
  if (compression != kJxlLossless) {
    ok = jxl_library()->encoder_set_frame_lossless(frame, JXL_FALSE) == JXL_ENC_SUCCESS;
  }
  ok = ok && setOption(frame, JXL_ENC_FRAME_SETTING_MODULAR, settings.modular);
  // Here -1 skips the call, whereas epf's -1 is passed on, as libjxl itself reads it as its
  // default.
  if (settings.responsive >= 0) {
    ok = ok && setOption(frame, JXL_ENC_FRAME_SETTING_RESPONSIVE, settings.responsive);
  }
  ok = ok && jxl_library()->encoder_set_frame_distance(frame, distance) == JXL_ENC_SUCCESS;
  // Switched on once the distance is set, which the caller gives as 0 for this type.
  if (compression == kJxlLossless) {
    ok = ok && jxl_library()->encoder_set_frame_lossless(frame, JXL_TRUE) == JXL_ENC_SUCCESS;
  }
  ok = ok && setOption(frame, JXL_ENC_FRAME_SETTING_EFFORT, settings.effort);
  // On libjxl's scale of 0 to 4, 1 gives up a little compression for faster decoding.
  ok = ok && setOption(frame, JXL_ENC_FRAME_SETTING_DECODING_SPEED, 1);
  ok = ok && setOption(frame, JXL_ENC_FRAME_SETTING_NOISE, 0);
  ok = ok && jxl_library()->encoder_frame_settings_set_float_option(
                 frame, JXL_ENC_FRAME_SETTING_PHOTON_NOISE, 0.0f) == JXL_ENC_SUCCESS;
  ok = ok && setOption(frame, JXL_ENC_FRAME_SETTING_DOTS, 0);
  ok = ok && setOption(frame, JXL_ENC_FRAME_SETTING_PATCHES, 0);
  ok = ok && setOption(frame, JXL_ENC_FRAME_SETTING_GABORISH, settings.gaborish);
  ok = ok && setOption(frame, JXL_ENC_FRAME_SETTING_EPF, settings.epf);
  return ok;
}

// `type` is a four-character literal whose terminating zero is not copied. JXL_FALSE stores the
// contents without Brotli compression.
bool addBox(JxlEncoder* encoder, const char (&type)[5], std::span<const uint8_t> contents) {
  JxlBoxType box;
  std::memcpy(box, type, 4);
  return jxl_library()->encoder_add_box(encoder, box, contents.data(), contents.size(),
                                        JXL_FALSE) == JXL_ENC_SUCCESS;
}

bool addPixels(JxlEncoderFrameSettings* frame, const ImageBuffer& buffer, int bits_per_pixel) {
  if (bits_per_pixel == 48) {
    // Straight from the buffer: the alignment makes libjxl step by its row bytes.
    const JxlPixelFormat format{3, JXL_TYPE_UINT16, JXL_LITTLE_ENDIAN,
                                static_cast<size_t>(buffer.row_bytes)};
    // The last row counts without its padding: 100 pixels by 3 rows at 640 bytes a row give 640 *
    // 2 + 600 = 1880. The alignment yields the right step only while width * 6 bytes fit in
    // row_bytes.
    const auto size =
        static_cast<size_t>(buffer.row_bytes * (buffer.height - 1) + buffer.width * 6);
    return jxl_library()->encoder_add_image_frame(frame, &format, buffer.data, size) ==
           JXL_ENC_SUCCESS;
  }
  // libjxl has no pixel format with an ignored leading byte, so the rows are packed to 3 bytes a
  // pixel without gaps, hence the alignment of 0 below. The copy takes width * height * 3 bytes;
  // libjxl copies the pixels during the call, so it can be freed on return.
  std::vector<uint8_t> packed;
  try {
    packed.resize(static_cast<size_t>(buffer.width * 3 * buffer.height));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int64_t y = 0; y < buffer.height; ++y) {
    packRgbRow(bitmapRow(buffer, y), buffer.width, packed.data() + y * buffer.width * 3);
  }
  const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_LITTLE_ENDIAN, 0};
  return jxl_library()->encoder_add_image_frame(frame, &format, packed.data(), packed.size()) ==
         JXL_ENC_SUCCESS;
}

// Drains the encoder chunk by chunk until it reports success. Frames and boxes must be closed by
// then, or libjxl cannot finish the stream.
bool streamOutput(JxlEncoder* encoder, FILE* stream) {
  std::vector<uint8_t> chunk(kOutputChunkBytes);
  for (;;) {
    uint8_t* next = chunk.data();
    size_t available = chunk.size();
    const JxlEncoderStatus status =
        jxl_library()->encoder_process_output(encoder, &next, &available);
    if (status == JXL_ENC_ERROR) return false;
    // `available` is what remains free in the chunk, so the difference is what the encoder put
    // there. It is written before success is tested because the last bytes arrive together with
    // that status; otherwise the loop offers the emptied chunk again.
    if (!writeBytes(stream, chunk.data(), chunk.size() - available)) return false;
    if (status == JXL_ENC_SUCCESS) return true;
  }
}

}  // namespace

int jxlCompressionTypeFor(QVExportFileType type) {
  if (type == kExportJxlLossless) return kJxlLossless;
  if (type == kExportJxlNearLossless) return kJxlNearLossless;
  if (type == kExportJxlLossy) return kJxlLossy;
  return -1;
}

float jxlDistanceForQuality(int32_t jpegQuality) {
  // The formula tops out at quality 99.9 and would give 0.109 here, so the full setting gets
  // exactly 0.1.
  if (jpegQuality == 1024) return 0.1f;
  const float quality = static_cast<float>(jpegQuality) / 1024.0f * 49.9f + 50.0f;
  return 0.1f + (100.0f - quality) * 0.09f;
}

int exportImageWithJPEG_XL(const ImageBuffer& buffer, const QVJobQueueItem& job,
                           const std::filesystem::path& path, int bitsPerPixel,
                           const IccProfile* profile, int compressionType,
                           std::span<const uint8_t> exifData, std::span<const uint8_t> iptcData,
                           std::span<const uint8_t> xmpData) {
  // The pixel count is tested by division, so the product cannot overflow; this relies on
  // usableExportBitmap having turned away a height of 0.
  if (!usableExportBitmap(buffer, bitsPerPixel) || buffer.width > kJxlMaxSide ||
      buffer.height > kJxlMaxSide || buffer.width > kJxlMaxPixels / buffer.height ||
      compressionType < kJxlLossless || compressionType > kJxlLossy) {
    return -1;
  }
  const std::span<const uint8_t> icc = icc_profile_bytes(profile);
  // The two other types embed the profile itself, while lossy describes its colours by enumerated
  // values below and does not use `icc`.
  if (compressionType != kJxlLossy && icc.empty()) return -1;
  try {
    // Null also when libjxl cannot be opened: the export then fails.
    JxlEncoderOwner encoder = make_jxl_encoder();
    JxlRunnerOwner runner = make_jxl_runner();
    if (!encoder || !runner) return -1;
    const JxlLibrary* jxl = jxl_library();
    // The encoder keeps the runner's pointer and uses it while encoding, so `runner` has to live
    // until the output is drained.
    if (jxl->encoder_set_parallel_runner(encoder.get(), jxl_threads_library()->runner,
                                         runner.get()) != JXL_ENC_SUCCESS ||
        jxl->encoder_use_container(encoder.get(), JXL_TRUE) != JXL_ENC_SUCCESS) {
      return -1;
    }
    const JxlSettings settings = settingsFor(compressionType);
    JxlBasicInfo info;
    // Gives defaults to the fields that are not set below.
    jxl->encoder_init_basic_info(&info);
    info.have_container = JXL_TRUE;
    info.xsize = info.intrinsic_xsize = static_cast<uint32_t>(buffer.width);
    info.ysize = info.intrinsic_ysize = static_cast<uint32_t>(buffer.height);
    info.bits_per_sample = bitsPerPixel == 48 ? 16 : 8;
    info.exponent_bits_per_sample = 0;
    info.num_color_channels = 3;
    info.num_extra_channels = 0;
    info.have_preview = JXL_FALSE;
    // When this is off, libjxl converts the pixels to its XYB space, which loses precision, so
    // lossless coding needs it on.
    info.uses_original_profile = settings.uses_original_profile ? JXL_TRUE : JXL_FALSE;
    if (jxl->encoder_set_basic_info(encoder.get(), &info) != JXL_ENC_SUCCESS) return -1;
    // These values describe Display P3, the profile QVJobQueueItem::outputProfile gives for the
    // lossy type. They only label the pixels, which must already be in that space.
    if (compressionType == kJxlLossy) {
      JxlColorEncoding colour{};
      colour.color_space = JXL_COLOR_SPACE_RGB;
      colour.white_point = JXL_WHITE_POINT_D65;
      colour.primaries = JXL_PRIMARIES_P3;
      colour.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
      colour.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
      if (jxl->encoder_set_color_encoding(encoder.get(), &colour) != JXL_ENC_SUCCESS) return -1;
    } else if (jxl->encoder_set_icc_profile(encoder.get(), icc.data(), icc.size()) !=
               JXL_ENC_SUCCESS) {
      return -1;
    }
    const bool boxes = !exifData.empty() || !iptcData.empty() || !xmpData.empty();
    // Boxes are announced before the encoder has written anything.
    if (boxes && jxl->encoder_use_boxes(encoder.get()) != JXL_ENC_SUCCESS) return -1;

    // Belongs to the encoder and is freed with it.
    JxlEncoderFrameSettings* frame = jxl->encoder_frame_settings_create(encoder.get(), nullptr);
    // The job's quality counts only for the lossy type; the other two have fixed distances.
    const float distance = compressionType == kJxlLossless ? 0.0f
                           : compressionType == kJxlNearLossless
                               ? 0.1f
                               : jxlDistanceForQuality(job.jpegQuality());
    if (frame == nullptr || !configureFrame(frame, compressionType, distance)) return -1;
    JxlFrameHeader header;
    jxl->encoder_init_frame_header(&header);
    if (jxl->encoder_set_frame_header(frame, &header) != JXL_ENC_SUCCESS) return -1;
    if (!addPixels(frame, buffer, bitsPerPixel)) return -1;
    // Tells libjxl that the frame just added is the last; boxes can still be added and are closed
    // separately.
    jxl->encoder_close_frames(encoder.get());
    if (boxes) {
      if (!exifData.empty()) {
        std::vector<uint8_t> exif(4 + exifData.size(), 0);  // the TIFF header's offset: 0
        std::memcpy(exif.data() + 4, exifData.data(), exifData.size());
        if (!addBox(encoder.get(), "Exif", exif)) return -1;
      }
      if (!iptcData.empty() && !addBox(encoder.get(), "xml ", iptcData)) return -1;
      if (!xmpData.empty() && !addBox(encoder.get(), "xml ", xmpData)) return -1;
      jxl->encoder_close_boxes(encoder.get());
    }

    // Opened this late, the file is not begun for the refusals above. Encoding errors can still
    // surface in streamOutput; they end in writerFailure, not in commit.
    PendingFile file(path);
    if (!file.ok() || !streamOutput(encoder.get(), file.stream())) return writerFailure(file);
    return file.commit() ? 0 : writerFailure(file);
  } catch (const std::bad_alloc&) {
    // Also reached when streamOutput cannot allocate its chunk; unwinding has destroyed `file` by
    // then.
    return -1;
  }
}
