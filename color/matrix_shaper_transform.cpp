/*
 * Reduces a chain of two RGB matrix profiles to input tables, one matrix with an offset, and
 * output tables, then runs 16-bit pixels through them. The build folds both colorant matrices and
 * the adjustment between them into a single matrix, and gives null as soon as a step refuses the
 * chain. Conversion goes row by row and, within a row, chunk by chunk: look-up into planes first,
 * then matrix and encoding into the target.
 */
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
  if (!shaper::plainChain(profiles, intents, compensation, flags)) return nullptr;
  if (input_format != TYPE_RGB_16 || output_format != TYPE_RGB_16) return nullptr;
  cmsHPROFILE from = profiles[0];
  cmsHPROFILE to = profiles[1];
  if (!shaper::plainMatrixShaper(from) || !shaper::plainMatrixShaper(to)) return nullptr;

  cmsMAT3 input_to_xyz, output_to_xyz, xyz_to_output, scale, step, whole;
  cmsVEC3 offset, whole_offset;
  if (!shaper::readColorants(from, &input_to_xyz) || !shaper::readColorants(to, &output_to_xyz) ||
      !_cmsMAT3inverse(&output_to_xyz, &xyz_to_output))
    return nullptr;
  shaper::connection(from, to, intents[1], compensation[1] != 0, &scale, &offset);
  // Matrices act on column vectors, so the rightmost applies first: whole = xyz_to_output * scale
  // * input_to_xyz. The offset belongs after the scale, still in XYZ, so it passes through
  // xyz_to_output alone.
  _cmsMAT3per(&step, &scale, &input_to_xyz);
  _cmsMAT3per(&whole, &xyz_to_output, &step);
  _cmsMAT3eval(&whole_offset, &xyz_to_output, &offset);

  std::array<InputTable, 3> input;
  std::array<float, 3> low{}, high{};
  // low and high come back with the tables and bound what the matrix can be fed, so this must
  // precede the output stage.
  if (!shaper::inputTables(from, &input, &low, &high)) return nullptr;

  std::array<float, 9> matrix{};
  std::array<float, 3> matrix_offset{};
  std::array<std::vector<float>, 3> output;
  if (!matrixOutputStage(to, whole, whole_offset, {low[0], low[1], low[2]},
                           {high[0], high[1], high[2]}, &matrix, &matrix_offset, &output))
    return nullptr;
  return std::make_unique<const MatrixShaperTransform>(std::move(input), matrix, matrix_offset,
                                                       std::move(output));
}

void MatrixShaperTransform::convertRow(const uint16_t* source, uint16_t* target,
                                        uint32_t width) const {
  // The planes are local to the call, so concurrent conversions share only the immutable tables.
  shaper::ChunkPlanes planes;
  for (uint32_t start = 0; start < width; start += kChunk) {
    const uint32_t n = std::min(kChunk, width - start);
    // A chunk is read into the planes before its target samples are written, which lets source and
    // target coincide. The size_t factor keeps 3 * start from wrapping in 32 bits.
    shaper::lookUp(input_, source + size_t{3} * start, n, planes);
    shaper::matrixAndEncode(matrix_, offset_, output_, planes.all(), n,
                              target + size_t{3} * start);
  }
}

void MatrixShaperTransform::convert(const void* source, size_t source_row_bytes, void* target,
                                    size_t target_row_bytes, uint32_t width,
                                    uint32_t height) const {
  shaper::forEachRow(source, source_row_bytes, target, target_row_bytes, height,
                       [&](const uint16_t* in, uint16_t* out) { convertRow(in, out, width); });
}
