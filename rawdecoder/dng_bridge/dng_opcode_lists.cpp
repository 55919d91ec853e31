#include "rawdecoder/dng_bridge/dng_opcode_lists.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "platform/dispatch/band_plan.h"
#include "platform/dispatch/cpu_count.h"
#include "platform/dispatch/parallel_bands.h"
#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_negative.h"
#include "platform/dng/dng_opcode_list.h"
#include "platform/dng/dng_safe_arithmetic.h"
#include "platform/dng/dng_stream.h"
#include "rawdecoder/dng_bridge/qv_dng_buffer_image.h"
#include "rawdecoder/dng_bridge/qv_dng_host.h"

namespace {

// The warp and vignette opcodes carry identifiers below this; the lens corrections apply them.
constexpr uint32_t kFirstAppliedOpcode = 4;

int rescale(const ImageBuffer& buffer, uint32_t samples_per_pixel, uint16_t black, uint16_t white) {
  if (black == 0 && white == 65535) return 0;
  // White at or below black leaves the scale undefined; the buffer stays as it is.
  if (white <= black || !buffer.data || buffer.width <= 0 || buffer.height <= 0) return 0;
  const float scale = 65535.0f / static_cast<float>(white - black);
  const float offset = -static_cast<float>(black) * scale;
  // A table of every input costs less than the arithmetic on the samples of any real image.
  std::vector<uint16_t> table;
  try {
    table.resize(size_t{65536});
  } catch (const std::bad_alloc&) {
    return kDngOpcodeScratchFailure;
  }
  for (uint32_t v = 0; v < table.size(); ++v) {
    const float x = std::clamp(static_cast<float>(v) * scale + offset, 0.0f, 65535.0f);
    table[v] = static_cast<uint16_t>(x + 0.5f);
  }
  const uint64_t row_samples = static_cast<uint64_t>(buffer.width) * samples_per_pixel;
  auto* samples = static_cast<uint16_t*>(buffer.data);
  const auto bands = dispatch::plan_bands(0, buffer.height, dispatch::active_cpu_count(),
                                          dispatch::strip_band_rule());
  dispatch::parallel_bands(static_cast<int64_t>(bands.size()), [&](int64_t band) {
    uint16_t* begin = samples + static_cast<uint64_t>(bands[band].begin) * row_samples;
    uint16_t* end = samples + static_cast<uint64_t>(bands[band].end) * row_samples;
    for (uint16_t* v = begin; v != end; ++v) *v = table[*v];
  });
  return 0;
}

int apply_opcodes(dng_negative& negative, qv_dng_host& host, const ImageBuffer& buffer,
                  uint32_t samples_per_pixel, int32_t top, int32_t left, int32_t bottom,
                  int32_t right, const uint8_t* opcodes, uint32_t length, uint32_t list_number) {
  dng_stream stream(opcodes, length);
  dng_opcode_list list(list_number);
  list.Parse(host, stream, length, 0);
  if (list.IsEmpty()) return 0;

  const dng_rect bounds(0, 0, SafeInt32Sub(bottom, top), SafeInt32Sub(right, left));
  // The area comes from the file's ActiveArea: it must lie inside the buffer.
  if (!buffer.data || top < 0 || left < 0 || bottom > buffer.height ||
      (buffer.width > 0 && right > buffer.width)) {
    ThrowBadFormat("Opcode area outside the buffer");
  }
  const int64_t row_step =
      (buffer.width > 0 ? buffer.width : int64_t{bounds.W()}) * samples_per_pixel;
  if (row_step > INT32_MAX) ThrowOverflow("Row step");
  uint16_t* data =
      static_cast<uint16_t*>(buffer.data) +
      (int64_t{top} * (buffer.width > 0 ? buffer.width : 0) + left) * samples_per_pixel;
  qv_dng_buffer_image image(bounds, samples_per_pixel, data, static_cast<int32_t>(row_step),
                            static_cast<int32_t>(samples_per_pixel));
  for (uint32_t i = 0; i < list.Count(); ++i) {
    dng_opcode& opcode = list.Entry(i);
    if (opcode.IsNOP() || opcode.OpcodeID() < kFirstAppliedOpcode) continue;
    if (!opcode.AboutToApply(host, negative, image.Bounds(), image.Planes())) continue;
    opcode.Apply(host, negative, image);
  }
  return 0;
}

// Each entry point keeps one default negative for the process; opcodes are checked and
// applied against it, not against the file's own.
template <uint32_t kSamplesPerPixel>
int apply_opcodes_with_default_negative(const ImageBuffer& buffer, int32_t top, int32_t left,
                                        int32_t bottom, int32_t right, uint16_t black,
                                        uint16_t white, const uint8_t* opcodes, uint32_t length,
                                        uint32_t list_number) {
  if (length == 0 || !opcodes) return 0;
  try {
    qv_dng_host host;
    static const std::unique_ptr<dng_negative> negative = dng_negative::Make(host);
    if (list_number >= 2) {
      const int status = rescale(buffer, kSamplesPerPixel, black, white);
      if (status != 0) return status;
    }
    return apply_opcodes(*negative, host, buffer, kSamplesPerPixel, top, left, bottom, right,
                         opcodes, length, list_number);
  } catch (const dng_exception&) {
    return kDngOpcodeToolkitFailure;
  } catch (const std::exception&) {
    return kDngOpcodeToolkitFailure;
  }
}

}  // namespace

int dng_apply_opcodes_rgb(const ImageBuffer& buffer, int32_t top, int32_t left, int32_t bottom,
                          int32_t right, uint16_t black, uint16_t white, const uint8_t* opcodes,
                          uint32_t length, uint32_t list_number) {
  return apply_opcodes_with_default_negative<3>(buffer, top, left, bottom, right, black, white,
                                                opcodes, length, list_number);
}

int dng_apply_opcodes_cfa(const ImageBuffer& buffer, int32_t top, int32_t left, int32_t bottom,
                          int32_t right, uint16_t black, uint16_t white, const uint8_t* opcodes,
                          uint32_t length, uint32_t list_number) {
  return apply_opcodes_with_default_negative<1>(buffer, top, left, bottom, right, black, white,
                                                opcodes, length, list_number);
}

int dng_normalize_rgb(const ImageBuffer& buffer, int32_t, int32_t, int32_t, int32_t, uint16_t black,
                      uint16_t white) {
  return rescale(buffer, 3, black, white);
}

int dng_normalize_cfa(const ImageBuffer& buffer, int32_t, int32_t, int32_t, int32_t, uint16_t black,
                      uint16_t white) {
  return rescale(buffer, 1, black, white);
}
