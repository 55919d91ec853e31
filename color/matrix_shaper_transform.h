#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <lcms2.h>

// A chain of two matrix/TRC RGB profiles over 16-bit RGB, evaluated without Little CMS:
// input curves as tables over every 16-bit code, one 3x3 matrix and offset in float, and the
// output profile's inverse curves sampled on a logarithmic grid. It follows Little CMS's floating-point evaluation
// of the same chain (intents, black-point compensation, curves beyond their domain) to within
// a code or two of 16 bits, where Little CMS itself would walk its pipeline pixel by pixel or
// sample it into a grid. Immutable once built, so any number of threads may convert at once.
class MatrixShaperTransform {
 public:
  // The evaluator of `profiles` (opened in Little CMS) with the intents and compensation flags
  // Little CMS would be given, or null when the chain is anything else: not two RGB profiles
  // made of colorants and tone curves over an XYZ connection (no tables, links or abstract
  // profiles), absolute colorimetric or an unknown intent, formats other than TYPE_RGB_16,
  // output curves that are tables rather than functions, or curves that leave the ranges
  // the tables hold.
  static std::unique_ptr<const MatrixShaperTransform> build(std::span<const cmsHPROFILE> profiles,
                                                            std::span<const cmsUInt32Number> intents,
                                                            std::span<const cmsBool> compensation,
                                                            uint32_t input_format,
                                                            uint32_t output_format,
                                                            uint32_t flags);

  // As ColorTransform::convert: three 16-bit samples a pixel, padded rows allowed, source and
  // target may be the same memory.
  void convert(const void* source, size_t source_row_bytes, void* target, size_t target_row_bytes,
               uint32_t width, uint32_t height) const;

  // Linear values of every 16-bit code; channels with the same curve share one table.
  using InputTable = std::shared_ptr<const std::vector<float>>;

  MatrixShaperTransform(std::array<InputTable, 3> input, std::array<float, 9> matrix,
                        std::array<float, 3> offset, std::array<std::vector<float>, 3> output)
      : input_(std::move(input)), matrix_(matrix), offset_(offset), output_(std::move(output)) {}

 private:
  void convertRow(const uint16_t* source, uint16_t* target, uint32_t width) const;

  std::array<InputTable, 3> input_;
  std::array<float, 9> matrix_;  // row-major, acting on column vectors
  std::array<float, 3> offset_;
  // The output codes of the inverse curves on a logarithmic grid of linear values.
  std::array<std::vector<float>, 3> output_;
};
