#include "platform/imaging/resampling_filter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "platform/imaging/row_bands.h"

// Named, not anonymous: the resampler's plan, a class of the header, holds taps.
namespace resampling_taps {

// The source samples each output sample reads, with their weights; taps beyond an edge are
// folded onto the edge sample, so every output reads one run of in-range samples.
struct Taps {
  int64_t stride = 0;
  std::vector<int64_t> first;
  std::vector<int64_t> count;
  std::vector<double> weights;  // stride per output sample; float values, widened once
};

}  // namespace resampling_taps

namespace {

// Far beyond any real use: a shrink to 1/10000 with the widest kernel needs 160001 taps.
constexpr int64_t kMaxTapsPerSample = int64_t{1} << 20;
constexpr int64_t kMaxTapWeights = int64_t{1} << 27;

using resampling_taps::Taps;

int build_taps(const ResamplingFilter& filter, int64_t in_length, int64_t out_length, Taps* taps) {
  if (filter.kernel == nullptr || !(filter.width > 0) || !std::isfinite(filter.width) ||
      !(filter.scale > 0) || !std::isfinite(filter.scale)) {
    return status_code(kResampleInvalidParameter);
  }
  const double step = std::min(static_cast<double>(filter.scale), 1.0);  // kernel units a sample
  const double support = filter.width / step;                            // in source samples
  const double span = std::ceil(2.0 * support) + 1.0;
  if (!(span <= static_cast<double>(kMaxTapsPerSample))) return status_code(kResampleMemoryError);
  const auto stride = static_cast<int64_t>(span);
  if (out_length > kMaxTapWeights / stride) return status_code(kResampleMemoryError);

  taps->stride = stride;
  taps->first.assign(static_cast<size_t>(out_length), 0);
  taps->count.assign(static_cast<size_t>(out_length), 0);
  std::vector<float> folded(static_cast<size_t>(out_length * stride), 0.0f);
  std::vector<float> positions(static_cast<size_t>(stride));
  std::vector<float> weights(static_cast<size_t>(stride));
  for (int64_t o = 0; o < out_length; ++o) {
    const double centre = (static_cast<double>(o) + 0.5) / filter.scale - 0.5;
    // Taps i with -support < i - centre <= support.
    const auto low = static_cast<int64_t>(std::floor(centre - support)) + 1;
    const auto high = static_cast<int64_t>(std::floor(centre + support));
    const int64_t n = std::clamp<int64_t>(high - low + 1, 1, stride);
    for (int64_t k = 0; k < n; ++k) {
      positions[static_cast<size_t>(k)] =
          static_cast<float>((static_cast<double>(low + k) - centre) * step);
    }
    filter.kernel(std::span<const float>(positions).first(static_cast<size_t>(n)),
                  std::span<float>(weights).first(static_cast<size_t>(n)));
    const int64_t first = std::clamp<int64_t>(low, 0, in_length - 1);
    const int64_t last = std::clamp<int64_t>(low + n - 1, 0, in_length - 1);
    float* out = folded.data() + o * stride;
    for (int64_t k = 0; k < n; ++k) {
      out[std::clamp<int64_t>(low + k, 0, in_length - 1) - first] +=
          weights[static_cast<size_t>(k)];
    }
    taps->first[static_cast<size_t>(o)] = first;
    taps->count[static_cast<size_t>(o)] = last - first + 1;
  }
  taps->weights.assign(folded.begin(), folded.end());
  return 0;
}

bool valid(const ImageBuffer& image, int64_t pixel_bytes, int64_t sample_bytes) {
  return image.width > 0 && image.height > 0 && image.row_bytes >= image.width * pixel_bytes &&
         image.row_bytes % sample_bytes == 0 &&
         reinterpret_cast<uintptr_t>(image.data) % static_cast<uintptr_t>(sample_bytes) == 0;
}

int check_pass(const ImageBuffer& source, const ImageBuffer& destination, int64_t pixel_bytes,
               int64_t sample_bytes, bool same_height) {
  if (source.data == nullptr || destination.data == nullptr)
    return status_code(kResampleNullPointer);
  if (!valid(source, pixel_bytes, sample_bytes) || !valid(destination, pixel_bytes, sample_bytes)) {
    return status_code(kResampleBufferSizeMismatch);
  }
  if (same_height ? source.height != destination.height : source.width != destination.width) {
    return status_code(kResampleBufferSizeMismatch);
  }
  return 0;
}

float store(double value, float*) { return static_cast<float>(value); }
uint8_t store(double value, uint8_t*) {
  return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
}

// Output samples o .. o + kGroup - 1 of one row, from taps of one count over the source row
// widened to doubles. Each sum adds its taps in order from 0, as for a lone sample; side by
// side, the sums do not wait on one another.
template <int64_t kGroup, int64_t kChannels, class Sample>
void resample_outputs(const Taps& taps, const double* in, Sample* out, int64_t o) {
  const int64_t count = taps.count[static_cast<size_t>(o)];
  const double* w[kGroup];
  const double* run[kGroup];
  for (int64_t j = 0; j < kGroup; ++j) {
    w[j] = taps.weights.data() + (o + j) * taps.stride;
    run[j] = in + taps.first[static_cast<size_t>(o + j)] * kChannels;
  }
  for (int64_t c = 0; c < kChannels; ++c) {
    double sum[kGroup] = {};
    for (int64_t k = 0; k < count; ++k) {
      for (int64_t j = 0; j < kGroup; ++j) {
        sum[j] += w[j][k] * run[j][k * kChannels + c];
      }
    }
    for (int64_t j = 0; j < kGroup; ++j) out[(o + j) * kChannels + c] = store(sum[j], out);
  }
}

// One row of a pass along rows: outputs four at a time where their tap counts agree (all but
// a few at the edges), one at a time elsewhere.
template <int64_t kChannels, class Sample>
void resample_row(const Taps& taps, const double* in, Sample* out, int64_t width) {
  constexpr int64_t kGroup = 4;
  int64_t o = 0;
  for (; o + kGroup <= width; o += kGroup) {
    const auto* count = taps.count.data() + o;
    if (count[1] == count[0] && count[2] == count[0] && count[3] == count[0]) {
      resample_outputs<kGroup, kChannels>(taps, in, out, o);
    } else {
      for (int64_t j = 0; j < kGroup; ++j) resample_outputs<1, kChannels>(taps, in, out, o + j);
    }
  }
  for (; o < width; ++o) resample_outputs<1, kChannels>(taps, in, out, o);
}

// Samples i .. i + kBlock - 1 of output row y of a pass along columns, their sums held in
// registers while each adds its taps in order from 0; row_at(r) is source row r.
template <int64_t kBlock, class Sample, class RowAt>
void resample_column_block(const Taps& taps, const RowAt& row_at, int64_t y, int64_t i,
                           Sample* out) {
  const int64_t count = taps.count[static_cast<size_t>(y)];
  const int64_t first = taps.first[static_cast<size_t>(y)];
  const double* w = taps.weights.data() + y * taps.stride;
  double sum[kBlock] = {};
  for (int64_t k = 0; k < count; ++k) {
    const Sample* in = row_at(first + k) + i;
    for (int64_t j = 0; j < kBlock; ++j) sum[j] += w[k] * static_cast<double>(in[j]);
  }
  for (int64_t j = 0; j < kBlock; ++j) out[i + j] = store(sum[j], out);
}

// Output row y of a pass along columns, `samples` samples long.
template <class Sample, class RowAt>
void resample_across_rows(const Taps& taps, const RowAt& row_at, int64_t y, Sample* out,
                          int64_t samples) {
  constexpr int64_t kBlock = 8;
  int64_t i = 0;
  for (; i + kBlock <= samples; i += kBlock) resample_column_block<kBlock>(taps, row_at, y, i, out);
  for (; i < samples; ++i) resample_column_block<1>(taps, row_at, y, i, out);
}

// One pass along rows (each output row from its own source row) or along columns (each output
// row from a run of source rows); `kChannels` samples a pixel.
template <class Sample, int64_t kChannels>
int resample_pass(const ImageBuffer& source, const ImageBuffer& destination,
                  const ResamplingFilter& filter, bool along_rows) {
  const auto sample_bytes = static_cast<int64_t>(sizeof(Sample));
  if (int status =
          check_pass(source, destination, kChannels * sample_bytes, sample_bytes, along_rows);
      status != 0) {
    return status;
  }
  try {
    Taps taps;
    const int status = along_rows ? build_taps(filter, source.width, destination.width, &taps)
                                  : build_taps(filter, source.height, destination.height, &taps);
    if (status != 0) return status;
    const int64_t samples = destination.width * kChannels;
    for_each_row_band(destination.height, [&](int64_t begin, int64_t end) {
      if (!along_rows) {
        const auto row_at = [&](int64_t r) { return image_row<const Sample>(source, r); };
        for (int64_t y = begin; y < end; ++y)
          resample_across_rows(taps, row_at, y, image_row<Sample>(destination, y), samples);
        return;
      }
      std::vector<double> line(static_cast<size_t>(source.width * kChannels));
      for (int64_t y = begin; y < end; ++y) {
        const Sample* in = image_row<Sample>(source, y);
        for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<double>(in[i]);
        resample_row<kChannels>(taps, line.data(), image_row<Sample>(destination, y),
                                destination.width);
      }
    });
  } catch (const std::bad_alloc&) {
    return status_code(kResampleMemoryError);
  }
  return 0;
}

}  // namespace

struct SixteenBitChannelResampler::Plan {
  int64_t in_width = 0, in_height = 0, out_width = 0, out_height = 0;
  Taps rows, columns;
};

SixteenBitChannelResampler::SixteenBitChannelResampler() = default;
SixteenBitChannelResampler::~SixteenBitChannelResampler() = default;

int SixteenBitChannelResampler::prepare(int64_t in_width, int64_t in_height, int64_t out_width,
                                        int64_t out_height, const ResamplingFilter& rows,
                                        const ResamplingFilter& columns) {
  plan_.reset();
  if (in_width <= 0 || in_height <= 0 || out_width <= 0 || out_height <= 0)
    return status_code(kResampleBufferSizeMismatch);
  try {
    auto plan = std::make_unique<Plan>();
    if (const int status = build_taps(rows, in_width, out_width, &plan->rows); status != 0)
      return status;
    if (const int status = build_taps(columns, in_height, out_height, &plan->columns); status != 0)
      return status;
    plan->in_width = in_width;
    plan->in_height = in_height;
    plan->out_width = out_width;
    plan->out_height = out_height;
    plan_ = std::move(plan);
  } catch (const std::bad_alloc&) {
    return status_code(kResampleMemoryError);
  }
  return 0;
}

int SixteenBitChannelResampler::resample(const ImageBuffer& source, int64_t channels,
                                         int64_t first_channel, int64_t count,
                                         const ResampledRowSink& take) const {
  if (!plan_) return status_code(kResampleInvalidParameter);
  if (source.data == nullptr || !take) return status_code(kResampleNullPointer);
  const Plan& plan = *plan_;
  if (channels <= 0 || first_channel < 0 || count <= 0 || count > channels - first_channel ||
      source.width > std::numeric_limits<int64_t>::max() / (channels * 2) ||
      !valid(source, channels * 2, 2) || source.width != plan.in_width ||
      source.height != plan.in_height) {
    return status_code(kResampleBufferSizeMismatch);
  }
  const Taps& columns = plan.columns;
  const int64_t width = plan.out_width;
  // Each band resamples the source rows its output rows reach into a ring a channel, of rows
  // just enough for one output row's taps; the rows an output row reads only move down.
  const int64_t slots = columns.stride;
  if (count > std::numeric_limits<int64_t>::max() / (slots * width))
    return status_code(kResampleMemoryError);
  const auto stride = static_cast<size_t>(channels);
  try {
    for_each_row_band(plan.out_height, [&](int64_t begin, int64_t end) {
      // Left unset: every row is written before it is read.
      const auto rings =
          std::make_unique_for_overwrite<float[]>(static_cast<size_t>(count * slots * width));
      const auto line =
          std::make_unique_for_overwrite<double[]>(static_cast<size_t>(plan.in_width));
      const auto out = std::make_unique_for_overwrite<float[]>(static_cast<size_t>(count * width));
      const auto tap_rows =
          std::make_unique_for_overwrite<const float*[]>(static_cast<size_t>(slots));
      int64_t next = columns.first[static_cast<size_t>(begin)];
      for (int64_t y = begin; y < end; ++y) {
        const int64_t first = columns.first[static_cast<size_t>(y)];
        next = std::max(next, first);
        for (; next < first + columns.count[static_cast<size_t>(y)]; ++next) {
          const uint16_t* in = image_row<const uint16_t>(source, next) + first_channel;
          for (int64_t k = 0; k < count; ++k) {
            // 16-bit samples are exact as floats: widened straight to doubles they give the
            // sums a float plane of the channel gives.
            for (size_t x = 0; x < static_cast<size_t>(plan.in_width); ++x)
              line[x] = static_cast<double>(in[x * stride + static_cast<size_t>(k)]);
            resample_row<1>(plan.rows, line.get(), rings.get() + (k * slots + next % slots) * width,
                            width);
          }
        }
        const int64_t taps = columns.count[static_cast<size_t>(y)];
        for (int64_t k = 0; k < count; ++k) {
          // The rows of this output row's taps looked up once, not once a block of samples.
          const float* ring = rings.get() + k * slots * width;
          for (int64_t t = 0; t < taps; ++t) tap_rows[t] = ring + ((first + t) % slots) * width;
          const auto tap_row = [&](int64_t r) { return tap_rows[r - first]; };
          resample_across_rows(columns, tap_row, y, out.get() + k * width, width);
        }
        take(y, out.get());
      }
    });
  } catch (const std::bad_alloc&) {
    return status_code(kResampleMemoryError);
  }
  return 0;
}

int resample_rows_planarf(const ImageBuffer& source, const ImageBuffer& destination,
                          const ResamplingFilter& filter) {
  return resample_pass<float, 1>(source, destination, filter, true);
}

int resample_columns_planarf(const ImageBuffer& source, const ImageBuffer& destination,
                             const ResamplingFilter& filter) {
  return resample_pass<float, 1>(source, destination, filter, false);
}

int resample_rows_argb8888(const ImageBuffer& source, const ImageBuffer& destination,
                           const ResamplingFilter& filter) {
  return resample_pass<uint8_t, 4>(source, destination, filter, true);
}

int resample_columns_argb8888(const ImageBuffer& source, const ImageBuffer& destination,
                              const ResamplingFilter& filter) {
  return resample_pass<uint8_t, 4>(source, destination, filter, false);
}
