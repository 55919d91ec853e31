/*
 * Reads the first part of an OpenEXR file for callers behind a C boundary: its header into a plain
 * struct, its pixels as rows of RGB floats; a separate helper turns chromaticities into a matrix.
 * Reading rows first opens the file and checks window size and layer, then hands a deep part to
 * read_deep_rgb_rows, or closes the file and lets the flat reader open the path again. Exceptions
 * become return values, with memory exhaustion told apart only when reading rows.
 */
#include "platform/codec/exr_module/exr_module.h"

#include <ImfChannelList.h>
#include <ImfChromaticities.h>
#include <ImfHeader.h>
#include <ImfMultiPartInputFile.h>
#include <ImfPartType.h>
#include <ImfRgbaFile.h>
#include <ImfStandardAttributes.h>
#include <ImfThreading.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/codec/exr_module/exr_channels.h"
#include "platform/codec/exr_module/exr_deep.h"

// OpenEXR reports every failure by an exception, which ends at these entry points.

namespace {

// The pointer refers to the header's own string, which goes away with the file object, so a sink
// that keeps the text must copy it during the call.
void send_text(ExrTextSink sink, void* context, ExrHeaderText which, const std::string& text) {
  sink(context, which, text.data(), text.size());
}

// Writes most fields only when the file sets them, and so relies on the caller having zeroed
// `values`.
void read_header_values(const Imf::Header& header, ExrHeaderValues& values, ExrTextSink sink,
                        void* context) {
  // Both corners are inclusive: the width is max - min + 1.
  const Imath::Box2i window = header.dataWindow();
  values.window_min_x = window.min.x, values.window_min_y = window.min.y;
  values.window_max_x = window.max.x, values.window_max_y = window.max.y;
  // Looks at every channel of the part, so a 32-bit float depth or alpha channel sets the flag
  // too.
  for (auto channel = header.channels().begin(); channel != header.channels().end(); ++channel)
    if (channel.channel().type == Imf::FLOAT) values.has_float_channel = 1;
  if (Imf::hasChromaticities(header)) {
    const Imf::Chromaticities file = Imf::chromaticities(header);
    const float xy[8] = {file.red.x,  file.red.y,  file.green.x, file.green.y,
                         file.blue.x, file.blue.y, file.white.x, file.white.y};
    values.has_chromaticities = 1;
    std::copy(std::begin(xy), std::end(xy), values.chromaticities);
  }
  if (Imf::hasAdoptedNeutral(header)) {
    values.has_adopted_neutral = 1;
    values.adopted_neutral[0] = Imf::adoptedNeutral(header).x;
    values.adopted_neutral[1] = Imf::adoptedNeutral(header).y;
  }
  if (Imf::hasOwner(header)) send_text(sink, context, kExrOwner, Imf::owner(header));
  if (Imf::hasComments(header)) send_text(sink, context, kExrComments, Imf::comments(header));
  if (Imf::hasCapDate(header)) send_text(sink, context, kExrCapDate, Imf::capDate(header));
  // The flag is stored and tested in one step, because OpenEXR's accessors throw when the
  // attribute is missing.
  if ((values.has_focus = Imf::hasFocus(header))) values.focus = Imf::focus(header);
  if ((values.has_exp_time = Imf::hasExpTime(header))) values.exp_time = Imf::expTime(header);
  if ((values.has_aperture = Imf::hasAperture(header))) values.aperture = Imf::aperture(header);
  if ((values.has_iso_speed = Imf::hasIsoSpeed(header))) values.iso_speed = Imf::isoSpeed(header);
  values.deep = Imf::isDeepData(header.type());
  // The row reader picks its layer by the same call, so a part without one here is refused there
  // with kOtherSize.
  values.has_rgb = exr_rgb_layer(header).has_value();
}

// Reads the flat part's window of `layer` through `sink`.
ExrRowsRead read_flat_rgb_rows(const char* path, const std::string& layer, int64_t width,
                               int64_t height, ExrRowSink sink, void* context) {
  Imf::RgbaInputFile input(path, layer, Imf::globalThreadCount());
  const Imath::Box2i window = input.dataWindow();
  // The caller has checked width and height against the data window, so the buffer holds exactly
  // its pixels.
  std::vector<Imf::Rgba> pixels(static_cast<size_t>(width * height));
  // The library addresses the buffer by data-window coordinates.
  const int64_t origin = -int64_t{window.min.x} - int64_t{window.min.y} * width;
  // For a window starting at (10, 20) and 100 wide, origin is -2010; the library adds 10 + 20 *
  // 100 for the first pixel and lands on pixels[0].
  input.setFrameBuffer(pixels.data() + origin, 1, static_cast<size_t>(width));
  // The whole window is decoded before the first row is sent, so a decoding failure leaves the
  // sink without rows.
  input.readPixels(window.min.y, window.max.y);
  // One buffer serves all rows: the sink must use or copy a row before it returns.
  std::vector<float> row(static_cast<size_t>(width) * 3);
  for (int64_t y = 0; y < height; ++y) {
    const Imf::Rgba* in = pixels.data() + y * width;
    for (int64_t x = 0; x < width; ++x) {
      row[x * 3] = in[x].r;
      row[x * 3 + 1] = in[x].g;
      row[x * 3 + 2] = in[x].b;
    }
    sink(context, row.data());
  }
  return ExrRowsRead::kRead;
}

}  // namespace

extern "C" {

int32_t quillmark_exr_read_header(const char* path, ExrHeaderValues* values, ExrTextSink sink,
                                  void* context) {
  try {
    Imf::MultiPartInputFile input(path, Imf::globalThreadCount());
    *values = ExrHeaderValues{};
    // The struct is cleared only once the file has opened. A failure in here can leave it partly
    // filled, with some texts already sent.
    read_header_values(input.header(0), *values, sink, context);
    return 1;
  } catch (const std::exception&) {
    return 0;
  }
}

int32_t quillmark_exr_rgb_to_xyz(const float c[8], float matrix[9]) {
  const Imf::Chromaticities chromaticities({c[0], c[1]}, {c[2], c[3]}, {c[4], c[5]}, {c[6], c[7]});
  try {
    const Imath::M44f xyz = Imf::RGBtoXYZ(chromaticities, 1.0f);
    // Keeps the upper left 3x3 of Imath's 4x4 matrix in its row-vector convention: the colour
    // multiplies from the left, so the first row is the XYZ of red.
    for (int row = 0; row < 3; ++row)
      for (int column = 0; column < 3; ++column) matrix[row * 3 + column] = xyz[row][column];
    return 1;
  } catch (const std::exception&) {
    return 0;
  }
}

ExrRowsRead quillmark_exr_read_rgb_rows(const char* path, int64_t width, int64_t height,
                                        uint64_t most_sample_bytes, ExrRowSink sink,
                                        void* context) {
  // Held in an optional so that opening has its own handlers and the file can be closed early
  // below.
  std::optional<Imf::MultiPartInputFile> input;
  try {
    input.emplace(path, Imf::globalThreadCount());
  } catch (const std::bad_alloc&) {
    return ExrRowsRead::kOutOfMemory;
  } catch (const std::exception&) {
    // A file that does not open counts as gone or changed; kUnreadable is kept for failures after
    // the opening.
    return ExrRowsRead::kOtherSize;
  }
  try {
    const Imf::Header& header = input->header(0);
    const Imath::Box2i window = header.dataWindow();
    const std::optional<std::string> layer = exr_rgb_layer(header);
    // Widened to 64 bits before subtracting, since the span between two int32 corners can exceed
    // int32.
    if (int64_t{window.max.x} - window.min.x + 1 != width ||
        int64_t{window.max.y} - window.min.y + 1 != height || !layer)
      return ExrRowsRead::kOtherSize;
    if (Imf::isDeepData(header.type())) {
      // Deep samples are stored raw, run-length or Deflate coded: no coded byte makes more than
      // a Deflate match of 258 bytes coded in two bits.
      constexpr uint64_t kMostSampleBytesPerCodedByte = 258 * 8 / 2;
      std::error_code error;
      const uint64_t file_bytes = std::filesystem::file_size(path, error);
      if (error) return ExrRowsRead::kOtherSize;
      // Saturates instead of wrapping: a file of 1,000 bytes bounds its samples at 1,032,000
      // bytes, and one too large for the product sets no bound of its own.
      const uint64_t coded_bound = file_bytes > UINT64_MAX / kMostSampleBytesPerCodedByte
                                       ? UINT64_MAX
                                       : file_bytes * kMostSampleBytesPerCodedByte;
      // The tighter bound wins, so a small file that declares huge sample counts is refused even
      // when the caller allows more memory.
      return read_deep_rgb_rows(*input, *layer, std::min(most_sample_bytes, coded_bound), sink,
                                context);
    }
    // `header` refers into the file closed here and must not be used after this; `layer` is a copy
    // of its own.
    input.reset();
    return read_flat_rgb_rows(path, *layer, width, height, sink, context);
  } catch (const std::bad_alloc&) {
    return ExrRowsRead::kOutOfMemory;
  } catch (const std::exception&) {
    return ExrRowsRead::kUnreadable;
  }
}
}
