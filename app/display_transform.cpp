/*
 * Turns a 16-bit RGB preview into 32-bit opaque pixels in the display's colours. A conversion
 * first gets a transform from the image's profile to the display's, then runs it over bands of
 * rows in parallel. The latest transform is cached under a mutex, keyed by the bytes of the source
 * profile, so successive frames with the same profile reuse it.
 */
#include "app/display_transform.h"

#include <algorithm>
#include <new>
#include <span>

#include "engine/processor_services.h"
#include "platform/dispatch/parallel_bands.h"

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kMaxSample = 65535;
// Rows per band: enough work per band to pay for handing it to the pool.
constexpr uint64_t kRowsPerBand = 64;

bool sameBytes(std::span<const uint8_t> a, const std::vector<uint8_t>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace

DisplayTransform::DisplayTransform(IccProfileHandle displayProfile)
    : context_(cmsCreateContext(nullptr, nullptr)), displayProfile_(std::move(displayProfile)) {
  if (!displayProfile_) displayProfile_ = icc_profile_create_srgb();
}

std::shared_ptr<const ColorTransform> DisplayTransform::transformFor(
    const IccProfile* imageProfile) {
  IccProfileHandle srgb;
  if (!imageProfile) {
    srgb = icc_profile_create_srgb();
    imageProfile = srgb.get();
  }
  const std::span<const uint8_t> bytes = icc_profile_bytes(imageProfile);
  // Held while building too, so simultaneous callers with one profile build it once. The shared
  // pointer returned keeps a transform alive for a running conversion after the cache moves on.
  std::lock_guard lock(mutex_);
  if (transform_ && sameBytes(bytes, sourceBytes_)) return transform_;
  // Dropped before the rebuild: a failure then leaves null, and the next call tries again instead
  // of matching a stale transform.
  transform_.reset();
  sourceBytes_.assign(bytes.begin(), bytes.end());
  TransformPlan plan;
  plan.inputFormat = TYPE_RGB_16;
  plan.outputFormat = TYPE_RGB_16;
  plan.flags = cmsFLAGS_NOOPTIMIZE;
  const IccProfile* display = displayProfile_.get();
  // Order matters: the steps run from the image's profile to the display's.
  for (const IccProfile* profile : {imageProfile, display}) {
    TransformStep step;
    step.profile = icc_profile_retain(profile);
    step.intent = INTENT_PERCEPTUAL;
    plan.steps.push_back(std::move(step));
  }
  ColorTransformHandle made;
  if (realise_transform_plan(plan, context_.get(), &made) == kColorTransformOK)
    transform_ = std::move(made);
  return transform_;
}

std::shared_ptr<const DisplayImage> DisplayTransform::convert(const PreviewImage& frame,
                                                              const IccProfile* imageProfile) {
  // Dividing the sample count avoids the overflow that width * height * 3 could have.
  if (frame.width == 0 || frame.height == 0 ||
      frame.pixels.size() / 3 / frame.width < frame.height) {
    return nullptr;
  }
  const std::shared_ptr<const ColorTransform> transform = transformFor(imageProfile);
  if (!transform) return nullptr;
  auto image = std::make_shared<DisplayImage>();
  image->width = frame.width;
  image->height = frame.height;
  try {
    image->pixels.assign(frame.width * frame.height, kOpaque);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // Rounded up, so 130 rows make three bands of 64, 64 and 2. Bands write disjoint rows and need
  // no lock.
  const uint64_t bands = (frame.height + kRowsPerBand - 1) / kRowsPerBand;
  dispatch::parallel_bands(static_cast<int64_t>(bands), [&](int64_t band) {
    const uint64_t first = static_cast<uint64_t>(band) * kRowsPerBand;
    const uint64_t rows = std::min(kRowsPerBand, frame.height - first);
    const uint64_t samples = rows * frame.width * 3;
    std::vector<uint16_t> converted(samples);
    // Strides are in bytes: three samples of two bytes make 6 per pixel.
    transform->convert(frame.pixels.data() + first * frame.width * 3, frame.width * 6,
                       converted.data(), frame.width * 6, static_cast<uint32_t>(frame.width),
                       static_cast<uint32_t>(rows));
    uint32_t* out = image->pixels.data() + first * frame.width;
    for (uint64_t i = 0; i < samples; i += 3) {
      uint32_t pixel = kOpaque;
      // Scales to 8 bits with rounding, so 32768 becomes 128; the shifts 16, 8 and 0 place red,
      // green and blue.
      for (uint64_t c = 0; c < 3; ++c)
        pixel |= ((converted[i + c] * 255u + kMaxSample / 2) / kMaxSample) << (16 - 8 * c);
      *out++ = pixel;
    }
  });
  return image;
}
