#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/imaging/image_buffer.h"

struct _QVImageInfo;

// What a develop stage's pixel work is given by the render and what it hands back. Each stage
// looks at its parameters and the render's facts and adds its steps, in order, to the render;
// the render runs them over its output image.

// One stage of a fused pass: `pixels` interleaved 16-bit RGB pixels from `in` to `out` (the
// same memory for every stage but the first). A stage works pixel by pixel, so the pass gives
// the same image however the rows are cut.
using PixelPass = std::function<void(const uint16_t* in, uint16_t* out, uint64_t pixels)>;

// The status of a whole-image stage that worked; any other fails the render.
inline constexpr int64_t kStageDone = 0;

// Planes A and B of the noise stages, three packed float planes of the image's size each, and
// after them the room for a restoration's Bregman planes that a stage asks for. Descriptors
// without data when memory runs out (the filters then make their own).
struct NoisePlanes {
  ImageBuffer a, b, bregman;
  float* plane_a() const { return static_cast<float*>(a.data); }
  float* plane_b() const { return static_cast<float*>(b.data); }
  // One plane of each set, as the integer planes of the chroma passes.
  ImageBuffer first_a() const { return {a.data, a.height / 3, a.width, a.row_bytes}; }
  ImageBuffer first_b() const { return {b.data, b.height / 3, b.width, b.row_bytes}; }
};

// Where in the colour chain a stage works; the render visits the places in this order, each
// only on the pipelines that have it.
enum class RenderPlace : uint8_t {
  Scene,       // the core's output, before colour matching
  Monochrome,  // internal RGB: the black-and-white conversion
  Lab,         // Lab pixels: noise reduction, sharpening and clarity
  Finishing,   // internal RGB at the end of the chain, before the output profile
};

// The detail stages (noise reduction's finer filters, hot and dead pixels) run only on renders
// at least this close to full size.
inline constexpr double kFineDetailMinScale = 0.5;

// The facts of one render that stages read besides their parameters.
struct RenderFacts {
  const _QVImageInfo* info = nullptr;
  // 0 without detail stages; the view's scale for an interactive render of a reduced view;
  // else 1.
  double detailScale = 0;
  double viewFactor = 1;  // noise_view_factor's
  int32_t bwType = 0;     // the black-and-white type of the colour world
  bool foveon = false;    // a Foveon image of a document
  // The render goes on through Lab after black and white.
  bool monochromeOrder = false;
  bool highDensityDisplay = false;
  bool monoSharpenPreview = false;  // show the sharpened lightness alone

  bool fullDetail() const { return detailScale >= kFineDetailMinScale; }
};

// The render's side: the steps a stage adds, run in the order they were added.
class RenderSteps {
 public:
  virtual ~RenderSteps() = default;
  // A status line and the progress (per cent) to show from here on.
  virtual void status(std::string_view text, double progress) = 0;
  // Ends the render with `code`, reporting `failure` when it is not empty.
  virtual void fail(std::string_view failure, int32_t code) = 0;
  // A per-pixel stage of the fused pass.
  virtual void pixels(PixelPass pass) = 0;
  // A whole-image stage over the render's output, in place; a status other than kStageDone
  // fails the render, reported as `failure` with the status.
  virtual void inPlace(std::string_view failure,
                       std::function<int64_t(const ImageBuffer&)> stage) = 0;
  // A whole-image noise filter with the scratch planes, and `bregman_planes` more for a
  // restoration. Like every caller of the noise filters, the render goes on whatever they
  // answer: a failure leaves the pixels as they were.
  virtual void noise(std::function<void(const ImageBuffer&, const NoisePlanes&)> stage,
                     int64_t bregman_planes = 0) = 0;
};
