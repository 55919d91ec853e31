/*
 * Parses a DNG held in memory with the toolkit, reads its stage-1 image and converts the samples
 * into the caller's 16-bit buffer. Both entry points pass a stream maker and their number of
 * outputs per pixel to read_stage1, which parses, reports the white level, checks sizes and then
 * calls convert. That picks a sample conversion from the pixel type and white level, and
 * convert_rows runs it over bands of rows in parallel. Toolkit and standard exceptions end in
 * read_stage1 as status codes.
 */
#include "rawdecoder/dng_bridge/dng_raw_bridge.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/dispatch/band_plan.h"
#include "platform/dispatch/cpu_count.h"
#include "platform/dispatch/parallel_bands.h"
#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_image.h"
#include "platform/dng/dng_info.h"
#include "platform/dng/dng_negative.h"
#include "platform/dng/dng_safe_arithmetic.h"
#include "platform/dng/dng_stream.h"
#include "platform/dng/dng_tag_types.h"
#include "rawdecoder/dng_bridge/qv_dng_host.h"

namespace {

// Where converted rows go. `data` is typed as 16-bit samples but rows are `row_bytes` apart in
// bytes, so row addresses are computed through a byte pointer.
struct Destination {
  uint16_t* data;
  int64_t row_bytes;
  uint32_t outputs;     // samples written per pixel
  uint32_t plane_step;  // source planes between two outputs: 0 repeats a grey source
};

// Takes 64 bits so that an unsigned 32-bit sample above INT32_MAX stays positive and clamps to
// 65535 rather than to 0.
uint16_t saturate(int64_t v) { return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535)); }

// Truncates toward zero; NaN and values beyond the range saturate.
uint16_t saturate(float v) {
  // Written as a negated comparison because NaN fails every comparison: it lands here and becomes
  // 0, as negative values do.
  if (!(v > 0.0f)) return 0;
  return v >= 65535.0f ? 65535 : static_cast<uint16_t>(v);
}

// Converts the image's pixels row by row, rows spread over the processors.
template <class T, class Convert>
void convert_rows(const dng_pixel_buffer& source, const Destination& dst, Convert convert) {
  const dng_rect area = source.fArea;
  const uint32_t width = area.W();
  const int64_t col_step = source.fColStep;
  // With plane_step 0 this is 0, so each output of a pixel reads the same source sample and grey
  // fills R, G and B.
  const int64_t output_plane_step = int64_t{source.fPlaneStep} * dst.plane_step;
  // Interleaved pixels with every plane to its own output: one flat run per row, which the
  // compiler vectorises.
  const bool one_to_one = output_plane_step == 1 && col_step == dst.outputs;
  const uint64_t row_samples = uint64_t{width} * dst.outputs;
  const auto bands = dispatch::plan_bands(area.t, area.H(), dispatch::active_cpu_count(),
                                          dispatch::strip_band_rule());
  // Bands cover separate rows and each writes only its own destination rows, so they share no
  // output and need no lock.
  dispatch::parallel_bands(static_cast<int64_t>(bands.size()), [&](int64_t band) {
    for (int64_t row = bands[band].begin; row < bands[band].end; ++row) {
      const T* src = source.ConstPixel_T<T>(static_cast<int32_t>(row), area.l, source.fPlane);
      // Source rows are addressed by image coordinates, destination rows from 0, hence the
      // subtraction of area.t.
      auto* out = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(dst.data) +
                                              (row - area.t) * dst.row_bytes);
      if (one_to_one) {
        for (uint64_t i = 0; i < row_samples; ++i) out[i] = convert(src[i]);
        continue;
      }
      // The general case handles repeated grey, planar layouts and extra planes. A four-plane
      // interleaved source has a column step of 4, so with three outputs its fourth plane is
      // stepped over.
      for (uint32_t x = 0; x < width; ++x) {
        for (uint32_t k = 0; k < dst.outputs; ++k) {
          out[uint64_t{x} * dst.outputs + k] = convert(src[x * col_step + k * output_plane_step]);
        }
      }
    }
  });
}

// The white level of samples after conversion: scaled sources reach 65535.
bool scales_to_16_bits(uint32_t pixel_type, uint32_t white) {
  // Must agree with the branches in convert, because read_stage1 reports the destination's white
  // level from it. Floating-point samples with a white level of 1024 to 65535 count as being in
  // 16-bit units already and keep their values.
  switch (pixel_type) {
    case ttLong:
      return white >= 65536;
    case ttFloat:
      return white < 1024 || white > 65535;
    default:
      return false;
  }
}

void convert(const dng_pixel_buffer& source, const Destination& dst, uint32_t white) {
  // The floor of 1 avoids a division by zero when the white level is 0. With floats and a white
  // level of 1 the scale is 65535, so 0.5 gives 32767.5 and is stored as 32767; 32-bit integers
  // with white 131070 are halved.
  const float scale = 65535.0f / static_cast<float>(std::max<uint32_t>(white, 1));
  const bool scaled = scales_to_16_bits(source.fPixelType, white);
  switch (source.fPixelType) {
    case ttByte:
      convert_rows<uint8_t>(source, dst, [](uint8_t v) -> uint16_t { return v; });
      break;
    case ttShort:
      convert_rows<uint16_t>(source, dst, [](uint16_t v) { return v; });
      break;
    case ttLong:
      if (scaled) {
        convert_rows<uint32_t>(
            source, dst, [scale](uint32_t v) { return saturate(static_cast<float>(v) * scale); });
      } else {
        convert_rows<uint32_t>(source, dst, [](uint32_t v) { return saturate(int64_t{v}); });
      }
      break;
    case ttFloat:
      if (scaled) {
        convert_rows<float>(source, dst, [scale](float v) { return saturate(v * scale); });
      } else {
        convert_rows<float>(source, dst, [](float v) { return saturate(v); });
      }
      break;
    default:
      break;  // the stage-1 image holds one of the four types above
  }
}

// The file's stream is made inside, so that the toolkit's failure to open it is reported as any
// other toolkit failure.
template <class MakeStream>
int read_stage1(const MakeStream& make_stream, uint16_t* destination, int32_t width, int32_t height,
                int64_t row_bytes, uint32_t outputs, uint32_t* white_level,
                uint32_t* sample_white) {
  try {
    qv_dng_host host;
    // Built after the host but within the try block, and used by every parsing step below, so it
    // has to outlive them.
    auto stream = make_stream();
    dng_info info;
    info.Parse(host, *stream);
    info.PostParse(host);
    if (!info.IsValidDNG()) return kDngBridgeNotDng;

    // The toolkit calls depend on each other: the negative is parsed from the info checked above,
    // and the stage-1 image exists only after ReadStage1Image.
    std::unique_ptr<dng_negative> negative = dng_negative::Make(host);
    negative->Parse(host, *stream, info);
    negative->PostParse(host, *stream, info);
    negative->ReadStage1Image(host, *stream, info);
    const dng_image* stage1 = negative->Stage1Image();
    if (!stage1) return kDngBridgeNoRawImage;

    // The first plane's white level stands for all planes, both in the report and in the scaling.
    const uint32_t white = Round_uint32(negative->GetLinearizationInfo()->fWhiteLevel[0]);
    if (white_level) *white_level = white;
    if (sample_white) *sample_white = scales_to_16_bits(stage1->PixelType(), white) ? 65535 : white;

    const dng_rect bounds = stage1->Bounds();
    // The sign tests come first because a negative size cast to unsigned would turn into a large
    // positive one. The caller's size must match exactly; nothing is cropped or padded.
    if (width < 0 || height < 0 || bounds.W() != static_cast<uint32_t>(width) ||
        bounds.H() != static_cast<uint32_t>(height)) {
      return kDngBridgeSizeMismatch;
    }
    // Decides below whether three outputs can be filled: one plane is repeated, three or more
    // supply the first three.
    const uint32_t planes = stage1->Planes();
    // Two planes cannot fill three outputs without reading into the next pixel.
    if (!destination || row_bytes < int64_t{width} * outputs * 2 || (outputs == 3 && planes == 2)) {
      return kDngBridgeToolkitError;
    }

    // The stage-1 pixels are converted where they lie, without a copy.
    const dng_const_tile_buffer pixels(*stage1, bounds);
    // A plane step of 0 is used only for one plane into three outputs. With a single output the
    // index k stays 0, so the step of 1 merely lets packed one-plane sources take the flat loop.
    const Destination dst{destination, row_bytes, outputs, outputs == 3 && planes == 1 ? 0u : 1u};
    convert(pixels, dst, white);
    return 0;
  } catch (const dng_exception&) {
    return kDngBridgeToolkitError;
  } catch (const std::exception&) {
    return kDngBridgeToolkitError;
  }
}

// The lambda captures the span, not the bytes, so the file's memory must stay valid until
// read_stage1 returns.
auto memory_stream(std::span<const uint8_t> bytes) {
  return [bytes] { return std::make_unique<dng_stream>(bytes.data(), bytes.size()); };
}

}  // namespace

int dng_read_rgb_image(std::span<const uint8_t> file, uint16_t* destination, int32_t width,
                       int32_t height, int64_t row_bytes, uint32_t* white_level,
                       uint32_t* sample_white) {
  return read_stage1(memory_stream(file), destination, width, height, row_bytes, 3, white_level,
                     sample_white);
}

int dng_read_cfa_image(std::span<const uint8_t> file, uint16_t* destination, int32_t width,
                       int32_t height, int64_t row_bytes, uint32_t* white_level,
                       uint32_t* sample_white) {
  return read_stage1(memory_stream(file), destination, width, height, row_bytes, 1, white_level,
                     sample_white);
}
