#include "app/display_transform.h"

#include <algorithm>
#include <new>
#include <span>

#include "engine/processor_services.h"
#include "platform/dispatch/parallel_bands.h"

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;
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

std::shared_ptr<void> DisplayTransform::transformFor(const IccProfile* imageProfile) {
  IccProfileHandle srgb;
  if (!imageProfile) {
    srgb = icc_profile_create_srgb();
    imageProfile = srgb.get();
  }
  const std::span<const uint8_t> bytes = icc_profile_bytes(imageProfile);
  std::lock_guard lock(mutex_);
  if (transform_ && sameBytes(bytes, sourceBytes_)) return transform_;
  transform_.reset();
  sourceBytes_.assign(bytes.begin(), bytes.end());
  LcmsProfileHandle source = icc_profile_open(imageProfile, context_.get());
  LcmsProfileHandle display = icc_profile_open(displayProfile_.get(), context_.get());
  if (!source || !display) return nullptr;
  // The display's alpha byte is not touched by the transform; the rows are made opaque first.
  void* made = cmsCreateTransformTHR(context_.get(), source.get(), TYPE_RGB_16, display.get(),
                                     TYPE_BGRA_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
  if (made) transform_ = std::shared_ptr<void>(made, LcmsTransformDeleter());
  return transform_;
}

std::shared_ptr<const DisplayImage> DisplayTransform::convert(const PreviewImage& frame,
                                                              const IccProfile* imageProfile) {
  if (frame.width == 0 || frame.height == 0 ||
      frame.pixels.size() / 3 / frame.width < frame.height) {
    return nullptr;
  }
  const std::shared_ptr<void> transform = transformFor(imageProfile);
  if (!transform) return nullptr;
  auto image = std::make_shared<DisplayImage>();
  image->width = frame.width;
  image->height = frame.height;
  try {
    image->pixels.assign(frame.width * frame.height, kOpaque);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  const uint64_t bands = (frame.height + kRowsPerBand - 1) / kRowsPerBand;
  dispatch::parallel_bands(static_cast<int64_t>(bands), [&](int64_t band) {
    const uint64_t first = static_cast<uint64_t>(band) * kRowsPerBand;
    const uint64_t rows = std::min(kRowsPerBand, frame.height - first);
    cmsDoTransformLineStride(
        transform.get(), frame.pixels.data() + first * frame.width * 3,
        image->pixels.data() + first * frame.width, static_cast<cmsUInt32Number>(frame.width),
        static_cast<cmsUInt32Number>(rows), static_cast<cmsUInt32Number>(frame.width * 6),
        static_cast<cmsUInt32Number>(frame.width * 4), 0, 0);
  });
  return image;
}
