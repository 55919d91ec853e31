#pragma once

#include <cstdint>

// A short vector of coefficients (at most four), as the warp parameters hold them per plane.
class dng_vector {
 public:
  static constexpr uint32_t kMaxCount = 4;

  dng_vector() = default;
  explicit dng_vector(uint32_t count);  // zeroes; a count above kMaxCount is a program error

  uint32_t Count() const { return fCount; }
  double& operator[](uint32_t index) { return fData[index]; }
  double operator[](uint32_t index) const { return fData[index]; }
  bool operator==(const dng_vector& other) const;

 private:
  uint32_t fCount = 0;
  double fData[kMaxCount] = {};
};

struct dng_point_real64 {
  double v = 0.0;
  double h = 0.0;
};

// A radial and tangential lens warp per colour plane: for a destination point at normalised
// radius r from the optical centre it gives the source radius. Planes beyond the plane count
// are ignored; the centre is a fraction of the source image (vertical, horizontal).
class dng_warp_params {
 public:
  static constexpr uint32_t kMaxColorPlanes = 4;

  dng_warp_params(uint32_t planes, const dng_point_real64& center)
      : fPlanes(planes), fCenter(center) {}
  virtual ~dng_warp_params() = default;
  dng_warp_params(const dng_warp_params&) = delete;
  dng_warp_params& operator=(const dng_warp_params&) = delete;

  bool IsNOPAll() const { return IsRadNOPAll() && IsTanNOPAll(); }
  bool IsNOP(uint32_t plane) const { return IsRadNOP(plane) && IsTanNOP(plane); }
  // Fail with "Invalid warp parameter plane count" unless there are 1 to 4 planes.
  bool IsRadNOPAll() const;
  bool IsTanNOPAll() const;

  virtual bool IsRadNOP(uint32_t plane) const = 0;
  virtual bool IsTanNOP(uint32_t plane) const = 0;
  // Plane count 1 to 4 and a centre inside the image; each model adds its vector sizes.
  virtual bool IsValid() const;
  // Copies plane 0's coefficients into planes fPlanes .. planes - 1 and takes that count.
  virtual void PropagateToAllPlanes(uint32_t planes) = 0;
  // Source radius for destination radius r.
  virtual double Evaluate(uint32_t plane, double r) const = 0;
  // Source radius over destination radius, at squared radius r2.
  virtual double EvaluateRatio(uint32_t plane, double r2) const = 0;
  // Tangential offset for the normalised offset `diff` (squares in diffSqr, r2 their sum).
  virtual dng_point_real64 EvaluateTangential(uint32_t plane, double r2,
                                              const dng_point_real64& diff,
                                              const dng_point_real64& diffSqr) const;
  // The largest source gap a destination gap of `dstGap` (normalised) can become.
  virtual double MaxSrcRadiusGap(double dstGap) const = 0;
  virtual dng_point_real64 MaxSrcTanGap(const dng_point_real64& minDst,
                                        const dng_point_real64& maxDst) const = 0;

  uint32_t fPlanes;
  dng_point_real64 fCenter;

 protected:
  void CheckPlaneCount() const;
};
