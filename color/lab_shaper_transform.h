#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <lcms2.h>

#include "color/matrix_shaper_parts.h"

// A chain of a matrix/TRC RGB profile and a Lab colour-space profile, either way round, over
// 16-bit RGB and 16-bit Lab, evaluated without Little CMS. RGB to Lab: input curves as tables,
// one matrix to XYZ relative to the D50 white, and the Lab function with its cube root by
// Newton's method. Lab to RGB: the Lab function's inverse (a cube), one matrix and the
// output curves on the logarithmic grid. Built only when it meets Little CMS's floating-point
// evaluation of the chain within a code or two on a grid of colours; immutable once built, so
// any number of threads may convert at once.
class LabShaperTransform {
 public:
  // The evaluator of `profiles` (opened in Little CMS in `context`), or null for any other
  // chain or when it misses Little CMS's answers.
  static std::unique_ptr<const LabShaperTransform> build(cmsContext context,
                                                         std::span<const cmsHPROFILE> profiles,
                                                         std::span<const cmsUInt32Number> intents,
                                                         std::span<const cmsBool> compensation,
                                                         uint32_t input_format,
                                                         uint32_t output_format, uint32_t flags);

  // Hands `lab` (when there is one) to `transform`, which keeps it as its user data and frees
  // it with itself; `of` finds it again, or null.
  static void attach(cmsHTRANSFORM transform, std::unique_ptr<const LabShaperTransform> lab);
  static const LabShaperTransform* of(cmsHTRANSFORM transform);

  // As ColorTransform::convert: three 16-bit samples a pixel, padded rows allowed, source and
  // target may be the same memory.
  void convert(const void* source, size_t source_row_bytes, void* target, size_t target_row_bytes,
               uint32_t width, uint32_t height) const;

  // From RGB: the input tables, the matrix to XYZ over the white. To RGB: the matrix from XYZ
  // over the white, the output tables.
  LabShaperTransform(bool to_lab, std::array<shaper::InputTable, 3> input,
                     std::array<float, 9> matrix, std::array<float, 3> offset,
                     std::array<std::vector<float>, 3> output)
      : to_lab_(to_lab),
        input_(std::move(input)),
        matrix_(matrix),
        offset_(offset),
        output_(std::move(output)) {}

 private:
  void rgbToLabRow(const uint16_t* source, uint16_t* target, uint32_t width) const;
  void labToRgbRow(const uint16_t* source, uint16_t* target, uint32_t width) const;

  bool to_lab_;
  std::array<shaper::InputTable, 3> input_;
  std::array<float, 9> matrix_;  // row-major, acting on column vectors
  std::array<float, 3> offset_;
  std::array<std::vector<float>, 3> output_;
};
