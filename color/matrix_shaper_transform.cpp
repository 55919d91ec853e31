#include "color/matrix_shaper_transform.h"

#include <algorithm>
#include <cmath>

#include <lcms2_plugin.h>

#include "color/matrix_output_stage.h"
#include "color/matrix_shaper_parts.h"

using shaper::kChunk;

std::unique_ptr<const MatrixShaperTransform> MatrixShaperTransform::build(
    std::span<const cmsHPROFILE> profiles, std::span<const cmsUInt32Number> intents,
    std::span<const cmsBool> compensation, uint32_t input_format, uint32_t output_format,
    uint32_t flags) {
  if (profiles.size() != 2 || intents.size() != 2 || compensation.size() != 2) return nullptr;
  if (input_format != TYPE_RGB_16 || output_format != TYPE_RGB_16) return nullptr;
  if ((flags & (cmsFLAGS_GAMUTCHECK | cmsFLAGS_SOFTPROOFING | cmsFLAGS_NULLTRANSFORM)) != 0)
    return nullptr;
  for (cmsUInt32Number intent : intents)
    if (intent != INTENT_PERCEPTUAL && intent != INTENT_RELATIVE_COLORIMETRIC &&
        intent != INTENT_SATURATION)
      return nullptr;
  cmsHPROFILE from = profiles[0];
  cmsHPROFILE to = profiles[1];
  if (!shaper::plain_matrix_shaper(from) || !shaper::plain_matrix_shaper(to)) return nullptr;

  cmsMAT3 input_to_xyz, output_to_xyz, xyz_to_output, scale, step, whole;
  cmsVEC3 offset, whole_offset;
  if (!shaper::read_colorants(from, &input_to_xyz) || !shaper::read_colorants(to, &output_to_xyz) ||
      !_cmsMAT3inverse(&output_to_xyz, &xyz_to_output))
    return nullptr;
  shaper::connection(from, to, intents[1], compensation[1] != 0, &scale, &offset);
  _cmsMAT3per(&step, &scale, &input_to_xyz);
  _cmsMAT3per(&whole, &xyz_to_output, &step);
  _cmsMAT3eval(&whole_offset, &xyz_to_output, &offset);

  std::array<InputTable, 3> input;
  std::array<float, 3> low{}, high{};
  if (!shaper::input_tables(from, &input, &low, &high)) return nullptr;

  std::array<float, 9> matrix{};
  std::array<float, 3> matrix_offset{};
  std::array<std::vector<float>, 3> output;
  if (!matrix_output_stage(to, whole, whole_offset, {low[0], low[1], low[2]},
                           {high[0], high[1], high[2]}, &matrix, &matrix_offset, &output))
    return nullptr;
  return std::make_unique<const MatrixShaperTransform>(std::move(input), matrix, matrix_offset,
                                                       std::move(output));
}

void MatrixShaperTransform::convert_row(const uint16_t* source, uint16_t* target,
                                        uint32_t width) const {
  alignas(64) float red[kChunk];
  alignas(64) float green[kChunk];
  alignas(64) float blue[kChunk];
  float* const planes[3] = {red, green, blue};
  const float* in_red = input_[0]->data();
  const float* in_green = input_[1]->data();
  const float* in_blue = input_[2]->data();
  const std::array<float, 9>& m = matrix_;
  for (uint32_t start = 0; start < width; start += kChunk) {
    const uint32_t n = std::min(kChunk, width - start);
    const uint16_t* in = source + size_t{3} * start;
    for (uint32_t i = 0; i < n; ++i) {
      red[i] = in_red[in[3 * i]];
      green[i] = in_green[in[3 * i + 1]];
      blue[i] = in_blue[in[3 * i + 2]];
    }
    for (uint32_t i = 0; i < n; ++i) {
      const float r = red[i], g = green[i], b = blue[i];
      red[i] = m[0] * r + m[1] * g + m[2] * b + offset_[0];
      green[i] = m[3] * r + m[4] * g + m[5] * b + offset_[1];
      blue[i] = m[6] * r + m[7] * g + m[8] * b + offset_[2];
    }
    uint16_t* out = target + size_t{3} * start;
    for (int c = 0; c < 3; ++c) shaper::encode(output_[c], planes[c], n, out + c);
  }
}

void MatrixShaperTransform::convert(const void* source, size_t source_row_bytes, void* target,
                                    size_t target_row_bytes, uint32_t width,
                                    uint32_t height) const {
  for (uint32_t y = 0; y < height; ++y) {
    convert_row(reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(source) +
                                                  y * source_row_bytes),
                reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(target) + y * target_row_bytes),
                width);
  }
}
