#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/processor_services.h"
#include "platform/icc/icc_profile.h"

// The histogram kinds; the kind popup and "lastHistogramType" carry the kind minus 1.
enum QVHistogramType : int32_t {
  kHistogramRGB = 1,
  kHistogramRed = 2,
  kHistogramGreen = 3,
  kHistogramBlue = 4,
  kHistogramColors = 5,
  kHistogramLuminosity = 6,
  kHistogramHue = 7,
  kHistogramSaturation = 8,
  kHistogramColorsPlusRGB = 9,
  kHistogramCIELightness = 10,
  kHistogramCIELuminance = 11,
  kHistogramCIEChroma = 12,
};

// Counts the tones of a finished preview into 256, 512 or 1024 bins for one histogram kind,
// with per-channel ranges, mean and standard deviation. Setters and `update` run on one serial
// queue; the snapshots and `setCancelLoading` may be called from any thread.
class QVHistogram {
 public:
  using Bins = std::vector<uint64_t>;
  static constexpr int kArrayCount = 4;

  QVHistogram() : QVHistogram(256, kHistogramRGB) {}
  QVHistogram(int binCount, int type);
  QVHistogram(const QVHistogram&) = delete;
  QVHistogram& operator=(const QVHistogram&) = delete;

  void setBinCount(int binCount);
  void setType(int type);
  int type() const;
  int binCount() const;
  // The preview to count; kept alive here until another replaces it.
  void setBuffer(std::shared_ptr<const PreviewImage> buffer);
  void setImageProfile(const IccProfile* profile);
  void setCancelLoading(bool cancel) { cancelLoading_.store(cancel); }
  bool isUpdating() const { return isUpdating_.load() == 1; }
  // False when an array the kind needs could not be allocated.
  bool arraysReady() const;

  // The last complete counts of array `index` (1 to 4); empty when the kind has no such array.
  // While a pass runs (or after a cancelled one) the previous snapshot is returned.
  Bins histogramWithBinCount(int index, int& binCount);

  void update();

  uint16_t minR() const { return minRValue_; }
  uint16_t maxR() const { return maxRValue_; }
  uint16_t minG() const { return minGValue_; }
  uint16_t maxG() const { return maxGValue_; }
  uint16_t minB() const { return minBValue_; }
  uint16_t maxB() const { return maxBValue_; }
  float mean() const { return mean_; }
  float standardDeviation() const { return standardDeviation_; }
  uint64_t totalPixels() const { return totalPixels_; }

 private:
  struct Transforms;
  int arraysForType(int type) const;
  void allocateArrays();
  void count();
  template <typename PerPixel>
  void countPixels(PerPixel perPixel);
  void countCie(int type);
  void finishStatistics(double sum, uint64_t divisorForMean, uint64_t divisorForDeviation);

  std::atomic<uint8_t> cancelLoading_{0};
  std::atomic<int32_t> isUpdating_{0};
  mutable std::recursive_mutex lock_;
  int32_t binCount_ = 0;
  int32_t type_ = kHistogramRGB;
  uint16_t minRValue_ = 65535, maxRValue_ = 0, minGValue_ = 65535, maxGValue_ = 0,
           minBValue_ = 65535, maxBValue_ = 0;
  float mean_ = 0, standardDeviation_ = 0;
  uint64_t totalPixels_ = 0;
  uint64_t totalSamples_ = 0;
  std::array<Bins, kArrayCount> histogram_;
  std::array<Bins, kArrayCount> cache_;
  std::shared_ptr<const PreviewImage> buffer_;
  uint16_t shiftBits_ = 8;
  float scaleFactor_ = 255.0f / 65535.0f;
  IccProfileHandle imageProfile_;
  std::shared_ptr<Transforms> transforms_;
};
