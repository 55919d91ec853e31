#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "platform/dng/dng_opcode.h"

// TrimBounds: the image becomes the given rectangle (clipped to its bounds).
class dng_opcode_TrimBounds : public dng_opcode {
 public:
  dng_opcode_TrimBounds(uint32_t minVersion, uint32_t flags, dng_stream& stream);
  void Apply(dng_host& host, dng_negative& negative, dng_image& image) override;

 private:
  dng_rect fBounds;
};

// MapTable: each selected sample v becomes table[v], or the last entry when v is beyond it.
class dng_opcode_MapTable : public dng_inplace_opcode {
 public:
  dng_opcode_MapTable(uint32_t minVersion, uint32_t flags, dng_stream& stream);
  void ProcessArea(dng_pixel_buffer& buffer, const dng_rect& area,
                   const dng_rect& imageBounds) override;
  bool MapValues(std::span<uint16_t> values) const override;

 private:
  uint16_t Mapped(uint16_t v) const { return fTable[std::min<size_t>(v, fTable.size() - 1)]; }

  std::vector<uint16_t> fTable;
};

// MapPolynomial: each selected sample x (on the 0..1 scale) becomes the polynomial's value,
// clipped to 0..1.
class dng_opcode_MapPolynomial : public dng_inplace_opcode {
 public:
  static constexpr uint32_t kMaxDegree = 8;

  dng_opcode_MapPolynomial(uint32_t minVersion, uint32_t flags, dng_stream& stream);
  bool IsNOP() const override;
  void ProcessArea(dng_pixel_buffer& buffer, const dng_rect& area,
                   const dng_rect& imageBounds) override;
  bool MapValues(std::span<uint16_t> values) const override;

 private:
  std::vector<double> fCoefficients;
  std::vector<uint16_t> fTable;  // the polynomial at every 16-bit sample value
};

// DeltaPerRow / DeltaPerColumn add one value per selected row or column (on the 0..1 scale);
// ScalePerRow / ScalePerColumn multiply by one. The results are clipped to 0..1.
class dng_opcode_PerLine : public dng_inplace_opcode {
 public:
  dng_opcode_PerLine(uint32_t opcodeID, uint32_t minVersion, uint32_t flags, dng_stream& stream);
  bool IsNOP() const override;
  void ProcessArea(dng_pixel_buffer& buffer, const dng_rect& area,
                   const dng_rect& imageBounds) override;

 private:
  bool PerRow() const;
  bool Scales() const;

  std::vector<float> fValues;
};
