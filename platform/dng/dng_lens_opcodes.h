#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/dng/dng_opcode.h"

// The lens opcodes. The system applies warps and vignette corrections itself, from the
// record's warp and vignette data, so these opcodes only carry their parameters; applying one
// through an opcode list fails with the not-implemented error.

// WarpRectilinear: per plane the radial terms kr0..kr3 and tangential terms kt0, kt1, and the
// optical centre (relative coordinates).
class dng_opcode_WarpRectilinear : public dng_opcode {
 public:
  struct PlaneTerms {
    std::array<double, 4> radial;
    std::array<double, 2> tangential;
  };

  dng_opcode_WarpRectilinear(uint32_t minVersion, uint32_t flags, dng_stream& stream);
  void Apply(dng_host& host, dng_negative& negative, dng_image& image) override;

  std::vector<PlaneTerms> fPlanes;
  double fCenterX = 0.5;
  double fCenterY = 0.5;
};

// FixVignetteRadial: the gain polynomial k0..k4 in even powers of the radius, and the
// optical centre.
class dng_opcode_FixVignetteRadial : public dng_opcode {
 public:
  dng_opcode_FixVignetteRadial(uint32_t minVersion, uint32_t flags, dng_stream& stream);
  bool IsNOP() const override;
  void Apply(dng_host& host, dng_negative& negative, dng_image& image) override;

  std::array<double, 5> fK{};
  double fCenterX = 0.5;
  double fCenterY = 0.5;
};
