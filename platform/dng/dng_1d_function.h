#pragma once

#include <cstdint>
#include <vector>

// Curves over 0..1 as the render builds them: a function object for each kind of curve, and
// a table that samples any of them for fast lookups.
class dng_1d_function {
 public:
  virtual ~dng_1d_function() = default;
  virtual double Evaluate(double x) const = 0;
};

// y = x. One instance per process.
class dng_1d_identity : public dng_1d_function {
 public:
  static const dng_1d_identity& Get();
  double Evaluate(double x) const override { return x; }
};

// function2 applied to the result of function1; both must outlive this object.
class dng_1d_concatenate : public dng_1d_function {
 public:
  dng_1d_concatenate(const dng_1d_function& function1, const dng_1d_function& function2)
      : fFunction1(function1), fFunction2(function2) {}
  double Evaluate(double x) const override { return fFunction2.Evaluate(fFunction1.Evaluate(x)); }

 private:
  const dng_1d_function& fFunction1;
  const dng_1d_function& fFunction2;
};

// Maps black..white to 0..1 (results at most 1), rounding the corner at black with a
// quadratic of radius min(black / 2, 1/16 / slope). Unusable levels (not finite, white not
// above black) leave slope, radius and scale 0, so every input gives 0.
class dng_function_exposure_ramp : public dng_1d_function {
 public:
  dng_function_exposure_ramp(double white, double black);
  double Evaluate(double x) const override;

  double Slope() const { return fSlope; }
  double Black() const { return fBlack; }
  double Radius() const { return fRadius; }
  double QScale() const { return fQScale; }

 private:
  double fSlope = 0.0;
  double fBlack = 0.0;
  double fRadius = 0.0;
  double fQScale = 0.0;
};

// Darkening by a negative exposure (stops) without crushing highlights: linear with slope
// 2^exposure up to 0.25, then a quadratic reaching 1 at 1. The identity for exposure >= 0.
class dng_function_exposure_tone : public dng_1d_function {
 public:
  explicit dng_function_exposure_tone(double exposure);
  double Evaluate(double x) const override;

 private:
  bool fIsNOP = true;
  double fSlope = 1.0;
  double a = 0.0, b = 0.0, c = 0.0;
};

// A natural cubic spline through points added in increasing x; constant beyond the ends.
class dng_spline_solver : public dng_1d_function {
 public:
  void Add(double x, double y);
  // Call once after the last Add and before Evaluate.
  void Solve();
  double Evaluate(double x) const override;

 private:
  std::vector<double> X, Y, S;  // S: second derivatives at the points
};

// The tone curve used when a profile brings none: a gentle S through fixed points that lifts
// the midtones of scene-linear data and rolls the highlights off. One instance per process.
class dng_default_tone_curve : public dng_1d_function {
 public:
  static const dng_default_tone_curve& Get();
  double Evaluate(double x) const override { return fSpline.Evaluate(x); }

 private:
  dng_default_tone_curve();
  dng_spline_solver fSpline;
};

// A function sampled at 4096 steps over 0..1 and read back by linear interpolation.
class dng_1d_table {
 public:
  static constexpr uint32_t kTableSize = 4096;

  void Initialize(const dng_1d_function& function);
  // Inputs are limited to 0..1 (NaN counts as 0).
  float Interpolate(float x) const;
  // Every value of the run through the table, in place.
  void Process(float* run, uint32_t count) const;

 private:
  std::vector<float> fTable;  // kTableSize + 1 samples
};
