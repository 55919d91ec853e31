/*
 * Turns a 16-bit RGB preview into bin counts for one histogram kind, plus channel ranges, mean and
 * standard deviation. update() raises isUpdating_, has count() walk the pixels through
 * countPixels, and lowers the flag if no cancel came in between. Counting writes histogram_
 * without holding lock_, so readers get cache_, which is refreshed from histogram_ while no pass
 * is marked as running. The CIE kinds go through countCie, which needs the transforms built by
 * setImageProfile. The buffer and profile are not guarded by lock_, so they must be set from the
 * queue that runs update().
 */
#include "app/histogram/histogram.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <lcms2.h>

#include "app/base/cie_transforms.h"

namespace {

constexpr uint16_t kFullScale = 65535;
// Y of the 16-bit XYZ encoding (1.0 = 0x8000) stretched to the 16-bit range.
constexpr double kLuminanceStretch = 1.99997;
// a* and b* in 0..128 give a chroma value below 65536.
constexpr float kChromaStretch = 360.663f;
// L* and Y percent are kept as 0..65535 while counting.
constexpr double kPercentScale = 655.35;
// Pixels converted per Little CMS call for the CIE kinds.
constexpr uint64_t kCieChunkPixels = 1024;

struct BinRule {
  int shiftBits;
  float scaleFactor;
};

// The shift and the factor both map 0..65535 to an index inside the array: for 1024 bins, 65535 >>
// 6 is 1023, and 65535 times the factor is about 1023. Counts other than 1024 and 512 get the
// 256-bin rule.
BinRule binRuleFor(int binCount) {
  switch (binCount) {
    case 1024:
      return {6, 1023.0f / 65535.0f};
    case 512:
      return {7, 511.0f / 65535.0f};
    default:
      return {8, 255.0f / 65535.0f};
  }
}

// Clamps before the cast, because converting an out-of-range double to uint16_t is undefined. The
// cast drops the fraction, so callers round first where they need it.
uint16_t toSixteen(double value) {
  return static_cast<uint16_t>(std::clamp(value, 0.0, double(kFullScale)));
}

}  // namespace

struct QVHistogram::Transforms {
  // Declared before the transforms, so it is destroyed after them: members go in reverse order,
  // and the transforms are created in this context.
  LcmsContextHandle context{cmsCreateContext(nullptr, nullptr)};
  LcmsTransformHandle toLab16, toXYZ16, toLabFloat;
};

// type_ is set before setBinCount runs, because allocateArrays reads it to decide how many arrays
// to create.
QVHistogram::QVHistogram(int binCount, int type) : type_(type) { setBinCount(binCount); }

int QVHistogram::arraysForType(int type) const {
  if (type == kHistogramColorsPlusRGB) return 4;
  if (type == kHistogramColors) return 3;
  return 1;
}

// Expects the caller to hold lock_. Arrays that already have the right size keep their contents,
// so after a change of kind the old counts stay until the next pass clears them.
void QVHistogram::allocateArrays() {
  const int wanted = arraysForType(type_);
  for (int i = 0; i < kArrayCount; ++i) {
    if (i >= wanted) {
      histogram_[i] = Bins();
      cache_[i] = Bins();
      continue;
    }
    if (histogram_[i].size() == size_t(binCount_) && cache_[i].size() == size_t(binCount_))
      continue;
    // A failed allocation leaves the array missing; counting then skips the kind.
    try {
      histogram_[i].assign(size_t(binCount_), 0);
      cache_[i].assign(size_t(binCount_), 0);
    } catch (const std::bad_alloc&) {
      // Both are emptied together, so a failure of the second allocation cannot leave a lone
      // histogram_ array behind.
      histogram_[i] = Bins();
      cache_[i] = Bins();
    }
  }
}

bool QVHistogram::arraysReady() const {
  std::lock_guard guard(lock_);
  const int wanted = arraysForType(type_);
  for (int i = 0; i < wanted; ++i)
    if (histogram_[i].size() != size_t(binCount_) || cache_[i].size() != size_t(binCount_))
      return false;
  return true;
}

void QVHistogram::setBinCount(int binCount) {
  std::lock_guard guard(lock_);
  if (binCount == binCount_) return;
  // Empty arrays fail the size test in allocateArrays, so both sets are filled with zeros at the
  // new size and old snapshots do not outlive the change.
  for (int i = 0; i < kArrayCount; ++i) histogram_[i] = cache_[i] = Bins();
  const BinRule rule = binRuleFor(binCount);
  // An unsupported count such as 300 gets shift 8 and is stored as 256, so the array size and the
  // shift agree.
  binCount_ = rule.shiftBits == 8 ? 256 : binCount;
  shiftBits_ = uint16_t(rule.shiftBits);
  scaleFactor_ = rule.scaleFactor;
  allocateArrays();
}

void QVHistogram::setType(int type) {
  std::lock_guard guard(lock_);
  if (type == type_) return;
  type_ = type;
  allocateArrays();
}

int QVHistogram::type() const {
  std::lock_guard guard(lock_);
  return type_;
}

int QVHistogram::binCount() const {
  std::lock_guard guard(lock_);
  return binCount_;
}

void QVHistogram::setBuffer(std::shared_ptr<const PreviewImage> buffer) {
  if (buffer == buffer_) return;
  buffer_ = std::move(buffer);
  // Cleared first, so the early returns below leave zero pixels and update() empties the bins
  // instead of reading the buffer.
  totalPixels_ = totalSamples_ = 0;
  if (!buffer_) return;
  const uint64_t width = buffer_->width, height = buffer_->height;
  // A buffer shorter than its size says is counted as empty.
  if (width != 0 && height > UINT64_MAX / 3 / width) return;
  // The test above keeps this product from wrapping. A 4000 x 3000 preview needs 36,000,000
  // samples.
  if (width * height * 3 > buffer_->pixels.size()) return;
  totalPixels_ = width * height;
  totalSamples_ = 3 * totalPixels_;
}

void QVHistogram::setImageProfile(const IccProfile* profile) {
  if (profile == imageProfile_.get()) return;
  imageProfile_ = icc_profile_retain(profile);
  // Dropped before the new set is built, so a failed build leaves no transforms of the former
  // profile in use.
  transforms_.reset();
  if (!imageProfile_) return;
  auto transforms = std::make_shared<Transforms>();
  cmsContext context = transforms->context.get();
  const IccProfile* image = imageProfile_.get();
  transforms->toLab16 = cie_transform(image, context, CieSpace::Lab, TYPE_RGB_16, TYPE_Lab_16);
  transforms->toXYZ16 = cie_transform(image, context, CieSpace::XYZ, TYPE_RGB_16, TYPE_XYZ_16);
  transforms->toLabFloat =
      cie_transform(image, context, CieSpace::Lab, TYPE_RGB_FLT, TYPE_Lab_FLT);
  // The set is all or nothing, so countCie can test one pointer and then use whichever transform
  // the kind needs.
  if (transforms->toLab16 && transforms->toXYZ16 && transforms->toLabFloat)
    transforms_ = std::move(transforms);
}

// Sets binCount even when the result is empty. Holding lock_ keeps update() from raising
// isUpdating_ during the copy; once it is raised, histogram_ may be half counted and cache_ is
// returned unchanged.
QVHistogram::Bins QVHistogram::histogramWithBinCount(int index, int& binCount) {
  std::lock_guard guard(lock_);
  binCount = binCount_;
  if (index < 1 || index > kArrayCount) return {};
  const size_t i = size_t(index - 1);
  if (cache_[i].empty()) return {};
  if (!isUpdating() && histogram_[i].size() == cache_[i].size()) cache_[i] = histogram_[i];
  return cache_[i];
}

void QVHistogram::update() {
  if (cancelLoading_.load() == 1) return;
  {
    // Under the lock, so a snapshot copy never overlaps the start of counting.
    std::lock_guard guard(lock_);
    isUpdating_.store(1);
  }
  if (!buffer_ || totalPixels_ == 0) {
    for (Bins& bins : histogram_) std::fill(bins.begin(), bins.end(), 0);
  } else if (arraysReady()) {
    count();
  }
  int32_t running = 1;
  // A cancelled pass leaves the flag at 1, so its partial counts are not copied to cache_; the
  // next pass that runs to its end clears it.
  if (cancelLoading_.load() == 0) isUpdating_.compare_exchange_strong(running, 0);
}

namespace {

struct Sample {
  uint16_t r, g, b;
};

// Gives the hue as a fraction of the circle, with red at 0, green at 1/3 and blue at 2/3. Pure
// green has equal dR and dB, so the result is 1/3, which rounds to 21845 and falls in bin 85 of
// 256. Full red with half blue gives 0.583 - 0.667 = -0.083, which wraps to 0.917.
float hueOf(Sample s) {
  const float r = s.r / 65535.0f, g = s.g / 65535.0f, b = s.b / 65535.0f;
  const float mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
  // Greys have no hue; they return 0 before the divisions by d and share the bin of pure red.
  if (d == 0) return 0;
  const float dR = ((mx - r) / 6 + d / 2) / d;
  const float dG = ((mx - g) / 6 + d / 2) / d;
  const float dB = ((mx - b) / 6 + d / 2) / d;
  float hue = 0;
  if (r == mx)
    hue = dB - dG;
  else if (g == mx)
    hue = 1.0f / 3 + dR - dB;
  else
    hue = 2.0f / 3 + dG - dR;
  while (hue < 0) hue += 1;
  while (hue > 1) hue -= 1;
  return hue;
}

float saturationOf(Sample s) {
  const float r = s.r / 65535.0f, g = s.g / 65535.0f, b = s.b / 65535.0f;
  const float mx = std::max({r, g, b}), d = mx - std::min({r, g, b});
  // Black has an mx of 0 but also a d of 0, so this test covers that division too.
  return d == 0 ? 0 : d / mx;
}

uint16_t roundedUnit(float unit) { return toSixteen(std::round(unit * 65535.0f)); }

}  // namespace

// Runs `perPixel(sample, index)` over every pixel after updating the channel ranges, and stops
// after the pixel at which the cancel flag is seen.
template <typename PerPixel>
void QVHistogram::countPixels(PerPixel perPixel) {
  // Samples are interleaved R, G, B, and setBuffer has checked that three exist for each of the
  // totalPixels_ pixels.
  const uint16_t* p = buffer_->pixels.data();
  for (uint64_t i = 0; i < totalPixels_; ++i, p += 3) {
    const Sample s{p[0], p[1], p[2]};
    minRValue_ = std::min(minRValue_, s.r);
    maxRValue_ = std::max(maxRValue_, s.r);
    minGValue_ = std::min(minGValue_, s.g);
    maxGValue_ = std::max(maxGValue_, s.g);
    minBValue_ = std::min(minBValue_, s.b);
    maxBValue_ = std::max(maxBValue_, s.b);
    perPixel(s, i);
    // Relaxed order is enough, because no other data is handed over through the flag.
    if (cancelLoading_.load(std::memory_order_relaxed) != 0) return;
  }
}

void QVHistogram::count() {
  // The ranges start inverted, so the first pixel sets both ends.
  minRValue_ = minGValue_ = minBValue_ = kFullScale;
  maxRValue_ = maxGValue_ = maxBValue_ = 0;
  for (Bins& bins : histogram_) std::fill(bins.begin(), bins.end(), 0);
  const int shift = shiftBits_;
  const float scale = scaleFactor_;
  // Scaling puts 257 values in a bin at 256 bins, where the shift puts 256: the value 256 falls in
  // bin 0 here (0.996 truncated) but in bin 1 with >> 8.
  const auto byScale = [scale](uint16_t v) { return size_t(float(v) * scale); };
  Bins& h1 = histogram_[0];
  double sum = 0;
  switch (type_) {
    case kHistogramRGB:
      countPixels([&](Sample s, uint64_t) {
        ++h1[s.r >> shift], ++h1[s.g >> shift], ++h1[s.b >> shift];
        sum += double(s.r) + s.g + s.b;
      });
      // Three samples per pixel went into one array, so both divisors count samples.
      finishStatistics(sum, totalSamples_, totalSamples_);
      return;
    case kHistogramRed:
      countPixels([&](Sample s, uint64_t) {
        ++h1[byScale(s.r)];
        sum += s.r;
      });
      break;
    case kHistogramGreen:
      countPixels([&](Sample s, uint64_t) {
        ++h1[s.g >> shift];
        sum += s.g;
      });
      break;
    case kHistogramBlue:
      countPixels([&](Sample s, uint64_t) {
        ++h1[s.b >> shift];
        sum += s.b;
      });
      break;
    case kHistogramColors:
    case kHistogramColorsPlusRGB: {
      Bins& h2 = histogram_[1];
      Bins& h3 = histogram_[2];
      Bins* h4 = type_ == kHistogramColorsPlusRGB ? &histogram_[3] : nullptr;
      countPixels([&](Sample s, uint64_t) {
        ++h1[s.r >> shift], ++h2[s.g >> shift], ++h3[s.b >> shift];
        if (h4 != nullptr) ++(*h4)[s.r >> shift], ++(*h4)[s.g >> shift], ++(*h4)[s.b >> shift];
        // Integer division drops the remainder: samples of 10, 10 and 11 add 10.
        sum += (uint32_t(s.r) + s.g + s.b) / 3;
      });
      // The sum has one value per pixel while the three arrays hold three counts per pixel, so the
      // divisors differ.
      finishStatistics(sum, totalPixels_, totalSamples_);
      return;
    }
    case kHistogramLuminosity:
      countPixels([&](Sample s, uint64_t) {
        const uint16_t v = toSixteen(std::trunc(0.299 * s.r + 0.587 * s.g + 0.114 * s.b + 0.5));
        ++h1[byScale(v)];
        sum += v;
      });
      break;
    case kHistogramHue:
      countPixels([&](Sample s, uint64_t) { ++h1[roundedUnit(hueOf(s)) >> shift]; });
      // Hue is circular, so a plain average says little: 0.99 and 0.01 are neighbours but average
      // to 0.5.
      mean_ = standardDeviation_ = 0;
      return;
    case kHistogramSaturation:
      countPixels([&](Sample s, uint64_t) {
        const uint16_t v = roundedUnit(saturationOf(s));
        ++h1[v >> shift];
        sum += v;
      });
      break;
    case kHistogramCIELightness:
    case kHistogramCIELuminance:
    case kHistogramCIEChroma:
      countCie(type_);
      return;
    default:
      return;
  }
  finishStatistics(sum, totalPixels_, totalPixels_);
}

void QVHistogram::countCie(int type) {
  if (!transforms_) {
    // Without transforms the pixels are still walked for the channel ranges, while the bins stay
    // at zero.
    countPixels([](Sample, uint64_t) {});
    mean_ = standardDeviation_ = 0;
    return;
  }
  const float scale = scaleFactor_;
  Bins& h1 = histogram_[0];
  const uint16_t* pixels = buffer_->pixels.data();
  std::vector<uint16_t> out16(kCieChunkPixels * 3);
  std::vector<float> in32(kCieChunkPixels * 3), out32(kCieChunkPixels * 3);
  double sum = 0;
  countPixels([&](Sample, uint64_t i) {
    // A chunk is converted when its first pixel arrives, and later pixels read their result by
    // slot. With 2500 pixels the calls come at 0, 1024 and 2048, the last for 452 pixels.
    const uint64_t slot = i % kCieChunkPixels;
    if (slot == 0) {
      const auto n = cmsUInt32Number(std::min(kCieChunkPixels, totalPixels_ - i));
      const uint16_t* from = pixels + 3 * i;
      if (type == kHistogramCIEChroma) {
        for (cmsUInt32Number k = 0; k < 3 * n; ++k) in32[k] = from[k] / 65535.0f;
        cmsDoTransform(transforms_->toLabFloat.get(), in32.data(), out32.data(), n);
      } else {
        void* transform = type == kHistogramCIELightness ? transforms_->toLab16.get()
                                                         : transforms_->toXYZ16.get();
        cmsDoTransform(transform, from, out16.data(), n);
      }
    }
    float value = 0;
    if (type == kHistogramCIELightness) {
      value = out16[3 * slot];
    } else if (type == kHistogramCIELuminance) {
      // A Y of 1.0 arrives as 32768, becomes about 65535.02 and is truncated to 65535.
      value = toSixteen(std::trunc(out16[3 * slot + 1] * kLuminanceStretch));
    } else {
      // An a* of 60 and b* of 80 give a chroma of 100, a value of about 36066 and bin 140 of 256.
      const float a = out32[3 * slot + 1], b = out32[3 * slot + 2];
      // Wide-gamut colours can pass a* or b* of 128; their bin stays the last.
      value = std::min(std::sqrt(a * a + b * b) * kChromaStretch, float(kFullScale));
    }
    ++h1[size_t(value * scale)];
    sum += value;
  });
  finishStatistics(sum, totalPixels_, totalPixels_);
  // Chroma stays on the 0..65535 scale; the two other kinds become percent, so 32767.5 reads as
  // 50.
  if (type != kHistogramCIEChroma) {
    mean_ = float(mean_ / kPercentScale);
    standardDeviation_ = float(standardDeviation_ / kPercentScale);
  }
}

// The mean comes from the sum of the values, but the deviation is worked out from the bins, which
// spares a second walk over the pixels.
void QVHistogram::finishStatistics(double sum, uint64_t divisorForMean,
                                   uint64_t divisorForDeviation) {
  if (divisorForMean == 0 || divisorForDeviation == 0) {
    mean_ = standardDeviation_ = 0;
    return;
  }
  mean_ = float(sum / double(divisorForMean));
  // The fourth array repeats the samples of the first three, so it is left out of the deviation.
  const bool threeArrays = type_ == kHistogramColors || type_ == kHistogramColorsPlusRGB;
  // The mean in bin units: 32768 is 128 with 256 bins. One count each in bins 127 and 129 then
  // gives a deviation of one bin, scaled back to 256 at the end.
  const float m = mean_ * float(binCount_) / 65536.0f;
  float s = 0;
  for (size_t i = 0; i < size_t(binCount_); ++i) {
    uint64_t n = histogram_[0][i];
    if (threeArrays) n += histogram_[1][i] + histogram_[2][i];
    const float offset = float(i) - m;
    s += offset * offset * float(n);
  }
  standardDeviation_ = std::sqrt(s / float(divisorForDeviation)) * 65536.0f / float(binCount_);
}
