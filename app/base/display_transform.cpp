/*
 * Converts 16-bit RGB frames to opaque 32-bit pixels in the display's profile. convert checks the
 * frame, gets the transform from transformFor, then works through bands of rows in parallel, each
 * in small chunks that are converted and packed. The mutex covers the choice and replacement of
 * the transform but not the conversion, which holds its own reference to it. A profile change
 * discards the kept transform and raises the generation, by which callers can tell outdated
 * frames.
 */
#include "app/base/display_transform.h"

#include <algorithm>
#include <array>
#include <new>
#include <span>

#include "engine/processor_services.h"
#include "platform/dispatch/parallel_bands.h"

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kMaxSample = 65535;
constexpr uint32_t kMaxByte = 255;
// Pixels converted at a time: their 16-bit samples stay in the first-level cache until packed.
constexpr uint32_t kChunkPixels = 256;
// Pixels a band holds: small enough that a loaded pool's idle threads share the work out
// evenly, large enough to pay for handing the band over.
constexpr uint64_t kPixelsPerBand = 32768;

bool sameBytes(std::span<const uint8_t> a, const std::vector<uint8_t>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// (sample * 255 + 32767) / 65535, rounded to nearest, in one multiply and shift: exact for
// every 16-bit sample.
constexpr uint32_t kByteRounding = 32895;
// Sample 32767 gives 8388480 >> 16 = 127, and 32768 gives 8388735 >> 16 = 128. The largest sum,
// 16744320, fits in 32 bits.
constexpr uint32_t toByte(uint16_t sample) { return (sample * kMaxByte + kByteRounding) >> 16; }
// Compares the shortcut with the plain division for all 65536 samples at build time, so a wrong
// constant doesn't compile.
static_assert([] {
  for (uint32_t sample = 0; sample <= kMaxSample; ++sample)
    if (toByte(static_cast<uint16_t>(sample)) != (sample * kMaxByte + kMaxSample / 2) / kMaxSample)
      return false;
  return true;
}());

void pack(const uint16_t* samples, uint32_t count, uint32_t* out) {
  for (uint32_t i = 0; i < count; ++i, samples += 3)
    out[i] = kOpaque | toByte(samples[0]) << 16 | toByte(samples[1]) << 8 | toByte(samples[2]);
}

}  // namespace

DisplayTransform::DisplayTransform(IccProfileHandle displayProfile)
    : context_(cmsCreateContext(nullptr, nullptr)),
      srgb_(icc_profile_create_srgb()),
      displayProfile_(std::move(displayProfile)) {}

bool DisplayTransform::setDisplayProfile(IccProfileHandle displayProfile) {
  std::lock_guard lock(mutex_);
  const std::span<const uint8_t> now = icc_profile_bytes(displayProfile_.get());
  const std::span<const uint8_t> next = icc_profile_bytes(displayProfile.get());
  // Compares contents rather than handles: the same profile loaded again doesn't discard the
  // transform or outdate frames.
  if (std::equal(now.begin(), now.end(), next.begin(), next.end())) return false;
  displayProfile_ = std::move(displayProfile);
  // The kept transform leads to the old display profile. A conversion already running keeps it
  // alive through its own shared pointer and finishes with the old colours.
  transform_.reset();
  sourceBytes_.clear();
  generation_.fetch_add(1, std::memory_order_acq_rel);
  return true;
}

std::shared_ptr<const ColorTransform> DisplayTransform::transformFor(
    const IccProfile* imageProfile) {
  if (!imageProfile) imageProfile = srgb_.get();
  const std::span<const uint8_t> bytes = icc_profile_bytes(imageProfile);
  std::lock_guard lock(mutex_);
  // The image's bytes are enough as a key because setDisplayProfile drops the transform when the
  // other end changes. After a failed build the pointer is null, so the next call tries again.
  if (transform_ && sameBytes(bytes, sourceBytes_)) return transform_;
  transform_.reset();
  sourceBytes_.assign(bytes.begin(), bytes.end());
  TransformPlan plan;
  plan.inputFormat = TYPE_RGB_16;
  plan.outputFormat = TYPE_RGB_16;
  // Keeps lcms2 from replacing the exact steps with a sampled grid.
  plan.flags = cmsFLAGS_NOOPTIMIZE;
  const IccProfile* display = displayProfile_ ? displayProfile_.get() : srgb_.get();
  for (const IccProfile* profile : {imageProfile, display}) {
    TransformStep step;
    // The step gets a reference of its own, as the plan releases its profiles independently of
    // this object.
    step.profile = icc_profile_retain(profile);
    step.intent = INTENT_PERCEPTUAL;
    plan.steps.push_back(std::move(step));
  }
  ColorTransformHandle made;
  if (realiseTransformPlan(plan, context_.get(), &made) == kColorTransformOK)
    transform_ = std::move(made);
  return transform_;
}

std::shared_ptr<const DisplayImage> DisplayTransform::convert(const PreviewImage& frame,
                                                              const IccProfile* imageProfile) {
  // Dividing the sample count avoids a product of width and height that could overflow; the zero
  // width is excluded first because it is a divisor.
  if (frame.width == 0 || frame.height == 0 ||
      frame.pixels.size() / 3 / frame.width < frame.height) {
    return nullptr;
  }
  // Fetched once for the whole frame, so a profile change midway can't give its bands different
  // colours.
  const std::shared_ptr<const ColorTransform> transform = transformFor(imageProfile);
  if (!transform) return nullptr;
  auto image = std::make_shared<DisplayImage>();
  image->width = frame.width;
  image->height = frame.height;
  try {
    image->pixels.resize(frame.width * frame.height);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  const uint64_t width = frame.width;
  // A width of 6000 gives 5 rows a band, and a height of 4000 then 800 bands. Rows wider than
  // kPixelsPerBand would give 0, hence the minimum of 1.
  const uint64_t rowsPerBand = std::max<uint64_t>(1, kPixelsPerBand / width);
  const uint64_t bands = (frame.height + rowsPerBand - 1) / rowsPerBand;
  // Bands write separate rows of the image, so they need no lock. The image is returned right
  // after this call, which therefore has to wait for all bands.
  dispatch::parallel_bands(static_cast<int64_t>(bands), [&](int64_t band) {
    const uint64_t first = static_cast<uint64_t>(band) * rowsPerBand;
    // The band count is rounded up, so the last band may be cut short at the frame's height.
    const uint64_t last = std::min(first + rowsPerBand, frame.height);
    std::array<uint16_t, size_t{3} * kChunkPixels> converted;
    for (uint64_t y = first; y < last; ++y) {
      const uint16_t* in = frame.pixels.data() + y * width * 3;
      uint32_t* out = image->pixels.data() + y * width;
      for (uint64_t x = 0; x < width; x += kChunkPixels) {
        // A row of 600 pixels goes in chunks of 256, 256 and 88; a pixel is three samples, or 6
        // bytes.
        const auto count = static_cast<uint32_t>(std::min<uint64_t>(kChunkPixels, width - x));
        transform->convert(in + x * 3, size_t{6} * count, converted.data(), size_t{6} * count,
                           count, 1);
        pack(converted.data(), count, out + x);
      }
    }
  });
  return image;
}
