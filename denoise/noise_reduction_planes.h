#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/imaging/image_buffer.h"

// What the noise-reduction entry points and filters answer, as its status_code, besides a
// restoration's own result.
enum class NoiseReductionStatus : int32_t {
  kNoRestoration = 0,
  kNoiseReductionFailed = -1,
};
using enum NoiseReductionStatus;
template <>
inline constexpr bool kStatusCodeFamily<NoiseReductionStatus> = true;

// The scale between the 16-bit samples and the 0..1 of the planes.
inline constexpr float kSampleScale = 65535.0f;

// A float plane as the noise filters index it: `stride` floats from one row to the next, which
// is the width for packed planes and more for padded ones.
struct FloatPlaneView {
  float* data = nullptr;
  int64_t width = 0;
  int64_t height = 0;
  int64_t stride = 0;
  float* row(int64_t y) const { return data + y * stride; }
  float at(int64_t x, int64_t y) const { return data[y * stride + x]; }
};

// The plane a descriptor describes; none for a null pointer, a negative size, or rows that
// are shorter than the width or not a whole number of floats.
std::optional<FloatPlaneView> float_plane(const ImageBuffer& buffer);

// A packed plane over `data`.
FloatPlaneView packed_plane(float* data, int64_t width, int64_t height);

// The data of `planes` packed float planes of width x height one after another, when `given`
// describes exactly that; else null.
float* packed_planes(const ImageBuffer& given, int64_t width, int64_t height, int64_t planes);

// `count` uninitialised floats, or null when memory runs out (no exception).
std::unique_ptr<float[]> try_allocate_floats(uint64_t count);

// Smooths `in` into `out` (a different plane of the same size) with the normalised 3 x 3
// Gaussian of `sigma`, edges extended. Independent rows, so any banding gives the same bytes.
void gaussian_3x3(const FloatPlaneView& in, const FloatPlaneView& out, float sigma);

// The same with the binomial kernel (1 2 1; 2 4 2; 1 2 1) / 16.
void binomial_3x3(const FloatPlaneView& in, const FloatPlaneView& out);

// Three packed planes of width x height floats one after another: the caller's when the
// descriptor it passes has data and room for them, else owned for the life of the set.
class PlaneSet {
 public:
  static constexpr int64_t kSetPlanes = 3;
  // False when memory runs out.
  bool make(const ImageBuffer& given, int64_t width, int64_t height);
  float* data(int k) const { return data_ + k * width_ * height_; }
  FloatPlaneView plane(int k) const { return packed_plane(data(k), width_, height_); }
  ImageBuffer buffer(int k) const {
    return ImageBuffer{data(k), height_, width_, width_ * static_cast<int64_t>(sizeof(float))};
  }

 private:
  std::unique_ptr<float[]> owned_;
  float* data_ = nullptr;
  int64_t width_ = 0;
  int64_t height_ = 0;
};
