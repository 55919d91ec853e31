#pragma once

#include "platform/dng/dng_matrix.h"

// RGB working spaces by their matrices to and from the profile connection space.
class dng_color_space {
 public:
  virtual ~dng_color_space() = default;
  virtual const dng_matrix_3by3& MatrixToPCS() const = 0;
  virtual const dng_matrix_3by3& MatrixFromPCS() const = 0;
};

// Linear ProPhoto (RIMM) RGB: the ROMM primaries with a D50 white. One instance per process.
class dng_space_ProPhoto : public dng_color_space {
 public:
  static const dng_space_ProPhoto& Get();
  const dng_matrix_3by3& MatrixToPCS() const override { return fToPCS; }
  const dng_matrix_3by3& MatrixFromPCS() const override { return fFromPCS; }

 private:
  dng_space_ProPhoto();
  dng_matrix_3by3 fToPCS;
  dng_matrix_3by3 fFromPCS;
};
