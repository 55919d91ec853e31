#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/dispatch/band_plan.h"
#include "platform/dispatch/cpu_count.h"
#include "platform/dispatch/parallel_bands.h"
#include "rawdecoder/loaders/vc5_wavelets.h"

namespace {

constexpr int kMinBandSize = 3;  // the boundary filters read three samples
constexpr int32_t kMagnitudeLimit = 32768;
constexpr int32_t kPlaneMaximum = 16383;
// Prescale shifts of a level: below kDouble the output is halved and kept to 14 bits.
enum Prescale : uint16_t { kDouble = 2, kKeep = 3 };
constexpr int64_t kMinRowsPerBand = 16;

int32_t saturate16(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

// m + trunc(m^3 x 768 / 255^3) for every magnitude.
const std::array<int32_t, kMagnitudeLimit + 1>& companded_magnitudes() {
  static const auto kTable = [] {
    std::array<int32_t, kMagnitudeLimit + 1> table{};
    for (int32_t m = 0; m <= kMagnitudeLimit; ++m) {
      const double cube = double(m) * double(m) * double(m);
      table[size_t(m)] = m + int32_t(std::trunc(cube * 768.0 / 16581375.0));
    }
    return table;
  }();
  return kTable;
}

int16_t dequantise(int16_t c, uint32_t q, const std::array<int32_t, kMagnitudeLimit + 1>& m) {
  const int64_t value = int64_t{q} * m[size_t(std::abs(int32_t{c}))];
  return static_cast<int16_t>(saturate16(c < 0 ? -value : value));
}

// The inverse filter's even and odd outputs at the first, a middle and the last index of a
// sequence, from the lowpass values around the index and its highpass value.
struct FirstIndex {
  static int32_t even(int32_t l0, int32_t l1, int32_t l2, int32_t h) {
    return ((11 * l0 - 4 * l1 + l2 + 4) >> 3) + h;
  }
  static int32_t odd(int32_t l0, int32_t l1, int32_t l2, int32_t h) {
    return ((5 * l0 + 4 * l1 - l2 + 4) >> 3) - h;
  }
};
struct MiddleIndex {  // l0, l1, l2: the previous, this and the next lowpass value
  static int32_t even(int32_t l0, int32_t l1, int32_t l2, int32_t h) {
    return l1 + h + ((l0 - l2 + 4) >> 3);
  }
  static int32_t odd(int32_t l0, int32_t l1, int32_t l2, int32_t h) {
    return l1 - h + ((l2 - l0 + 4) >> 3);
  }
};
struct LastIndex {  // l0, l1, l2: this, the previous and the one before
  static int32_t even(int32_t l0, int32_t l1, int32_t l2, int32_t h) {
    return ((5 * l0 + 4 * l1 - l2 + 4) >> 3) + h;
  }
  static int32_t odd(int32_t l0, int32_t l1, int32_t l2, int32_t h) {
    return ((11 * l0 - 4 * l1 + l2 + 4) >> 3) - h;
  }
};

// One vertical step over a row of n columns: lowpass rows a, b, c in the index's order, the
// highpass row h; the results halved.
template <class Index>
void vertical_rows(const int16_t* a, const int16_t* b, const int16_t* c, const int16_t* h,
                   int64_t n, int16_t* even, int16_t* odd) {
  for (int64_t x = 0; x < n; ++x) {
    even[x] = int16_t(saturate16(Index::even(a[x], b[x], c[x], h[x]) >> 1));
    odd[x] = int16_t(saturate16(Index::odd(a[x], b[x], c[x], h[x]) >> 1));
  }
}

// The lowpass rows (or columns) index k of an m-long sequence reads, in its formula's order.
std::array<int64_t, 3> lowpass_indices(int64_t k, int64_t m) {
  if (k == 0) return {0, 1, 2};
  if (k == m - 1) return {k, k - 1, k - 2};
  return {k - 1, k, k + 1};
}

// Output row pair k of the vertical pass, from the three lowpass rows lowpass_indices names and
// the highpass row k.
void vertical_pair(const int16_t* const (&low)[3], const int16_t* high, int64_t n, int64_t rows,
                   int64_t k, int16_t* even, int16_t* odd) {
  if (k == 0) {
    vertical_rows<FirstIndex>(low[0], low[1], low[2], high, n, even, odd);
  } else if (k == rows - 1) {
    vertical_rows<LastIndex>(low[0], low[1], low[2], high, n, even, odd);
  } else {
    vertical_rows<MiddleIndex>(low[0], low[1], low[2], high, n, even, odd);
  }
}

void dequantise_row(const int16_t* row, uint32_t q, int64_t n,
                    const std::array<int32_t, kMagnitudeLimit + 1>& magnitudes, int16_t* out) {
  for (int64_t x = 0; x < n; ++x) out[x] = row[x] == 0 ? 0 : dequantise(row[x], q, magnitudes);
}

uint16_t finished(int32_t value, uint16_t prescale) {
  switch (prescale) {
    case kDouble: return static_cast<uint16_t>(saturate16(int64_t{value} * 2));
    case kKeep: return static_cast<uint16_t>(saturate16(value));
    default: return static_cast<uint16_t>(std::clamp(value >> 1, 0, kPlaneMaximum));
  }
}

// One horizontal step: lowpass row l and highpass row h of n values into `width` samples (2n
// or 2n - 1), finished by the prescale.
void horizontal_row(const int16_t* l, const int16_t* h, int64_t n, uint64_t width,
                    uint16_t prescale, uint16_t* out) {
  out[0] = finished(FirstIndex::even(l[0], l[1], l[2], h[0]), prescale);
  out[1] = finished(FirstIndex::odd(l[0], l[1], l[2], h[0]), prescale);
  for (int64_t i = 1; i < n - 1; ++i) {
    out[2 * i] = finished(MiddleIndex::even(l[i - 1], l[i], l[i + 1], h[i]), prescale);
    out[2 * i + 1] = finished(MiddleIndex::odd(l[i - 1], l[i], l[i + 1], h[i]), prescale);
  }
  const int64_t i = n - 1;
  out[2 * i] = finished(LastIndex::even(l[i], l[i - 1], l[i - 2], h[i]), prescale);
  if (uint64_t(2 * i + 1) < width) {
    out[2 * i + 1] = finished(LastIndex::odd(l[i], l[i - 1], l[i - 2], h[i]), prescale);
  }
}

// A block from the decoder's allocator, released at the end of the scope.
class AllocatedRows {
 public:
  AllocatedRows(const vc5_allocator& allocator, uint64_t samples) : allocator_(allocator) {
    if (allocator.allocate != nullptr && samples <= SIZE_MAX / sizeof(int16_t)) {
      rows_ = static_cast<int16_t*>(allocator.allocate(size_t(samples) * sizeof(int16_t)));
    }
  }
  ~AllocatedRows() {
    if (rows_ != nullptr && allocator_.release != nullptr) allocator_.release(rows_);
  }
  AllocatedRows(const AllocatedRows&) = delete;
  AllocatedRows& operator=(const AllocatedRows&) = delete;
  int16_t* get() const { return rows_; }

 private:
  const vc5_allocator& allocator_;
  int16_t* rows_ = nullptr;
};

}  // namespace

int32_t vc5_inverse_transform(const vc5_allocator& allocator, const vc5_wavelet& wavelet,
                              const Vc5Output& output, uint16_t prescale) {
  const int64_t n = wavelet.width, h = wavelet.height;
  if (n < kMinBandSize || h < kMinBandSize) return status_code(kVc5BandTooSmall);
  // Nine working rows per parallel band: three dequantised rows of band 1, one of band 2 and
  // one of band 3, and the four outputs of the vertical pass.
  constexpr uint64_t kWorkingRows = 9;
  const std::vector<dispatch::RowBand> bands = dispatch::plan_bands(
      0, h, dispatch::active_cpu_count(), {.multiple = 1, .min_rows = kMinRowsPerBand});
  AllocatedRows working(allocator, kWorkingRows * uint64_t(n) * bands.size());
  if (working.get() == nullptr) return status_code(kVc5PlaneAllocation);
  const auto& magnitudes = companded_magnitudes();
  dispatch::parallel_bands(int64_t(bands.size()), [&](int64_t b) {
    const dispatch::RowBand rows = bands[size_t(b)];
    int16_t* scratch = working.get() + kWorkingRows * uint64_t(n) * uint64_t(b);
    const auto slot = [&](int i) { return scratch + i * n; };
    const auto band_row = [&](int k, int64_t r) { return wavelet.bands[k] + r * n; };
    for (int64_t k = rows.begin; k < rows.end; ++k) {
      const std::array<int64_t, 3> around = lowpass_indices(k, h);
      const int16_t* lowpass[3];
      const int16_t* highpass_lowpass[3];
      for (int j = 0; j < 3; ++j) {
        lowpass[j] = band_row(0, around[size_t(j)]);
        dequantise_row(band_row(1, around[size_t(j)]), wavelet.quantisation[1], n, magnitudes,
                       slot(j));
        highpass_lowpass[j] = slot(j);
      }
      dequantise_row(band_row(2, k), wavelet.quantisation[2], n, magnitudes, slot(3));
      dequantise_row(band_row(3, k), wavelet.quantisation[3], n, magnitudes, slot(4));
      // Bands 0 and 2 give the horizontally lowpass rows, bands 1 and 3 the highpass ones.
      vertical_pair(lowpass, slot(3), n, h, k, slot(5), slot(6));
      vertical_pair(highpass_lowpass, slot(4), n, h, k, slot(7), slot(8));
      for (int parity = 0; parity < 2; ++parity) {
        const uint64_t y = uint64_t(2 * k + parity);
        if (y >= output.height) break;
        horizontal_row(slot(5 + parity), slot(7 + parity), n, output.width, prescale,
                       output.samples + y * output.pitch);
      }
    }
  });
  return status_code(kVc5Ok);
}
