/*
 * Encodes 8-bit bitmaps as JPEG through libjpeg. Both exports go through exportJpeg to
 * writeJpegFile, which checks the input and builds the ICC markers and the row buffer before it
 * opens the output. encode then makes the library calls on that prepared content, and a library
 * error comes back to it as a jump, not an exception. The file is committed only after encode
 * succeeds; from its opening on, failures return writerFailure's status.
 */
#include "export/jpeg_writer.h"

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <span>
#include <vector>

#include "export/job_queue_item.h"
#include "export/pending_file.h"
#include "export/writer_support.h"
#include "platform/codec/jpeg_session.h"
#include "platform/icc/icc_profile.h"

namespace {

constexpr int kFullChromaQuality = 85;
constexpr size_t kIccPieceBytes = 65519;  // a marker's 65533 data bytes less the 14-byte header
constexpr size_t kMaxIccMarkers = 255;    // the count is one byte
constexpr int kIccMarker = JPEG_APP0 + 2;
static_assert(kJpegMaxSide == JPEG_MAX_DIMENSION);

// Everything the libjpeg calls need, prepared before the first of them.
struct JpegContent {
  const ImageBuffer* buffer = nullptr;
  int quality = 50;
  JpegVariant variant = JpegVariant::Faster;
  std::vector<std::vector<uint8_t>> icc_markers;
  std::vector<uint8_t> row;  // one packed RGB row
};

using JpegWrite = JpegSession<jpeg_compress_struct>;

// Every libjpeg call of a write. Nothing in this frame needs destroying, so a library error may
// jump back out of it.
bool encode(JpegWrite& session, FILE* stream, JpegContent& content) {
  jpeg_compress_struct& info = session.object();
  // Returns 0 when first called and non-zero when a library error jumps back, so it has to precede
  // the first library call, jpeg_create_compress included.
  if (setjmp(session.jump())) return false;
  jpeg_create_compress(&info);
  info.image_width = static_cast<JDIMENSION>(content.buffer->width);
  info.image_height = static_cast<JDIMENSION>(content.buffer->height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, content.quality, TRUE);
  // jpeg_set_defaults halves chroma in both directions; factors of 1 for all three components keep
  // it at full size. This must follow the defaults, which would overwrite the factors. A job's
  // jpegQuality of 721 is the lowest that reaches 85.
  if (content.quality >= kFullChromaQuality) {
    for (int c = 0; c < 3; ++c) {
      info.comp_info[c].h_samp_factor = 1;
      info.comp_info[c].v_samp_factor = 1;
    }
  }
  info.dct_method = JDCT_ISLOW;
  if (content.variant == JpegVariant::Smaller) {
    // Builds its scan script from the component setup, so it also has to follow jpeg_set_defaults.
    jpeg_simple_progression(&info);
    info.optimize_coding = TRUE;
  }
  jpeg_stdio_dest(&info, stream);
  jpeg_start_compress(&info, TRUE);
  // libjpeg accepts markers only between jpeg_start_compress and the first scanline.
  for (const std::vector<uint8_t>& marker : content.icc_markers) {
    jpeg_write_marker(&info, kIccMarker, marker.data(), static_cast<unsigned>(marker.size()));
  }
  for (int64_t y = 0; y < content.buffer->height; ++y) {
    // One row buffer serves the whole image, as jpeg_write_scanlines takes the samples before it
    // returns.
    packRgbRow(bitmapRow(*content.buffer, y), content.buffer->width, content.row.data());
    JSAMPROW rows[1] = {content.row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  return true;
}

int exportJpeg(const ImageBuffer& buffer, const QVJobQueueItem& job,
                const std::filesystem::path& path, int bits_per_pixel, const IccProfile* profile,
                JpegVariant variant) {
  // Both formats take 8-bit pixels only; 48-bit ones would be read as garbage.
  if (bits_per_pixel != 32) return -1;
  return writeJpegFile(path, buffer, jpegQualityFor(job.jpegQuality()), variant,
                         icc_profile_bytes(profile));
}

}  // namespace

int jpegQualityFor(int32_t jpegQuality) {
  // 0 gives 50 and 1024 gives 99; 512 gives 74.5, which lround takes to 75.
  return static_cast<int>(std::lround(jpegQuality / 1024.0 * 49.0 + 50.0));
}

int writeJpegFile(const std::filesystem::path& path, const ImageBuffer& buffer, int quality,
                    JpegVariant variant, std::span<const uint8_t> icc) {
  if (!usableExportBitmap(buffer, 32) || buffer.width > kJpegMaxSide ||
      buffer.height > kJpegMaxSide) {
    return -1;
  }
  JpegContent content;
  content.buffer = &buffer;
  content.quality = quality;
  content.variant = variant;
  // Rounds up: a profile of 100000 bytes needs 2 markers, with pieces of 65519 and 34481 bytes; an
  // empty one needs none.
  const size_t markers = (icc.size() + kIccPieceBytes - 1) / kIccPieceBytes;
  if (markers > kMaxIccMarkers) return -1;  // the profile cannot be split into numbered markers
  try {
    for (size_t i = 0; i < markers; ++i) {
      const std::span<const uint8_t> piece = icc.subspan(
          i * kIccPieceBytes, std::min(kIccPieceBytes, icc.size() - i * kIccPieceBytes));
      std::vector<uint8_t> marker(14 + piece.size());
      // The 12 bytes are the 11 characters and their terminating zero. The piece's number, counted
      // from 1, and the total follow, so that a reader can join the pieces in order.
      std::memcpy(marker.data(), "ICC_PROFILE", 12);
      marker[12] = static_cast<uint8_t>(i + 1);
      marker[13] = static_cast<uint8_t>(markers);
      std::memcpy(marker.data() + 14, piece.data(), piece.size());
      content.icc_markers.push_back(std::move(marker));
    }
    content.row.resize(static_cast<size_t>(buffer.width * 3));
  } catch (const std::bad_alloc&) {
    return -1;
  }

  PendingFile file(path);
  if (!file.ok()) return writerFailure(file);
  bool written = false;
  {
    // The inner scope ends the session, whose destination is the file's stream, before the file is
    // committed or given up.
    JpegWrite session;
    written = encode(session, file.stream(), content);
  }
  if (!written) return writerFailure(file);
  return file.commit() ? 0 : writerFailure(file);
}

int exportImageWithLibJPEG(const ImageBuffer& buffer, const QVJobQueueItem& job,
                           const std::filesystem::path& path, int bitsPerPixel,
                           const IccProfile* profile) {
  return exportJpeg(buffer, job, path, bitsPerPixel, profile, JpegVariant::Faster);
}

int exportImageWithJPEGLI(const ImageBuffer& buffer, const QVJobQueueItem& job,
                          const std::filesystem::path& path, int bitsPerPixel,
                          const IccProfile* profile) {
  return exportJpeg(buffer, job, path, bitsPerPixel, profile, JpegVariant::Smaller);
}
