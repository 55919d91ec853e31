#pragma once

#include <cstdint>
#include <vector>

#include "platform/codec/byte_reader.h"

struct _QVImageInfo;

// The lens-correction tables of one Fuji raw IFD (distortion, lateral chromatic aberration,
// vignetting), each given at a few radii, fitted by least squares into the record's radial warp
// and vignetting records. Entries are handed over as they are met; the aberration fit runs at
// finish(), on the points of the last distortion entry that set them.
class FujiLensFits {
 public:
  explicit FujiLensFits(_QVImageInfo* info);

  // The entry's signed rational values (count of them) in `values`; entries of another type or
  // count are passed over.
  void distortion(ByteReader values, uint16_t type, uint32_t count);
  void vignette(ByteReader values, uint16_t type, uint32_t count);
  void aberration_lists(ByteReader values, uint16_t type, uint32_t count);
  void finish();

 private:
  // The radius a knot stands for: knot x the entry header's numerator / half the final image's
  // diagonal.
  double radius_scale(int32_t header_numerator) const;
  void fit_distortion(const std::vector<double>& knots, const std::vector<double>& values,
                      double factor, int32_t header_numerator);

  _QVImageInfo* info_;
  int64_t half_diagonal_ = 0;  // 0: no final size
  // Distortion points (radius, percent) and the factor of the last distortion entry.
  std::vector<double> radii_;
  std::vector<double> distortion_;
  size_t point_count_;
  double factor_ = 1.0;
  // Aberration lists, their point count and the header's numerator.
  std::vector<double> red_, blue_;
  size_t aberration_count_ = 11;
  bool aberration_accepted_ = false;
  int32_t aberration_code_ = 0;
};
