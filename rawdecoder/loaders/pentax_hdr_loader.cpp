#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "platform/dispatch/band_plan.h"
#include "platform/dispatch/cpu_count.h"
#include "platform/dispatch/parallel_bands.h"
#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/pentax_frame_decoder.h"
#include "rawdecoder/loaders/pentax_loaders.h"
#include "rawdecoder/loaders/plane_view.h"
#include "rawdecoder/loaders/row_loader_checks.h"

namespace {

constexpr int kHdrFrames = 3;
constexpr float kZeroBlackFloor = 0.5f;
constexpr float kLargestSample = 65535.0f;

// Which of the three times is the shortest, the middle and the longest; equal times follow
// the camera's order.
struct ExposureOrder {
  uint32_t shortest, middle, longest;
};

ExposureOrder exposure_order(const uint32_t (&t)[3]) {
  const uint32_t shortest = std::min({t[0], t[1], t[2]});
  const uint32_t longest = std::max({t[0], t[1], t[2]});
  uint32_t middle;
  if (t[0] == shortest) {
    middle = t[1] == longest ? t[2] : t[1];
  } else if (t[1] == shortest) {
    middle = t[0] == longest ? t[2] : t[0];
  } else {
    middle = t[0] == longest ? t[1] : t[0];
  }
  return {shortest, middle, longest};
}

// The merge weight of one element: the factor the middle sample is multiplied by (above 1),
// the sample that replaces it (negated, at most 0), or 1 to keep it.
float merge_weight(float m, float s, float l, float r1, float r2, float b, float maximum) {
  const float floor = r1 * b;
  if (m == floor) return m > l ? l * (-4.0f * maximum) + 0.5f : 1.0f;
  if (m < r2) {
    if (m == l) return 1.0f;
    const float f = m > l ? m / l : l / m;
    const float k = f * 16.0f * (m - floor) / (r2 - floor);
    return k < 1.0f ? (m * k + l * (1.0f - k)) * (-4.0f * maximum) : 1.0f;
  }
  float w = 1.0f;
  if (m > r1 * r1 && s > m) {
    w = s / m;
    if (m < r1) {
      const float k = ((m - r1 * r1) / (r1 - r1 * r1)) / (8.0f * s / m);
      w = (m * (1.0f - k) + s * k) / m;
    }
  }
  return w;
}

uint16_t apply_weight(uint16_t v, float w) {
  if (w > 1.0f) return static_cast<uint16_t>(std::min(w * float(v), kLargestSample));
  if (w <= 0.0f) return static_cast<uint16_t>(std::min(-w, kLargestSample));
  return v;
}

float clipped(uint16_t v, float scale, float low, float high) {
  return std::clamp(float(v) * scale, low, high);
}

// The three frames of a set, each raw_width x raw_height: the middle exposure decoded straight
// into cfa_pix, the shortest and longest into buffers of their own.
class HdrFrames {
 public:
  // False with the code stored when the times or levels give no merge, or cfa_pix cannot hold
  // the frame.
  bool start(_QVImageInfo* info) {
    start_from_original_levels(info);
    RowFrame f;
    if (!read_row_frame(info, &f)) return false;
    width_ = f.raw_width;
    height_ = f.raw_height;
    middle_ = cfa_plane(info, height_, width_, width_);
    if (!middle_) return false;
    times_ = exposure_order(info->pentax.pentax_hdr_exp_times);
    if (times_.shortest == 0 || info->levels.maximum <= 0) {
      loader_data_error(info);
      return false;
    }
    shortest_.assign(width_ * height_, 0);
    longest_.assign(width_ * height_, 0);
    return true;
  }

  uint64_t width() const { return width_; }
  uint64_t height() const { return height_; }

  // The plane frame `i` is decoded into, by its exposure time.
  PlaneView target(const _QVImageInfo* info, int i) {
    const uint32_t time = info->pentax.pentax_hdr_exp_times[i];
    std::vector<uint16_t>* own = time == times_.shortest  ? &shortest_
                                 : time == times_.longest ? &longest_
                                                          : nullptr;
    if (own == nullptr) return *middle_;
    return *plane_in(own->data(), own->size() * sizeof(uint16_t), width_, height_, width_);
  }

  // The merge into the middle frame, in bands of rows that run in parallel: every sample is
  // weighed from the three frames at its own place only, so the bands never meet. The last row
  // and column keep the middle frame's values. A cancel stops the bands between rows.
  void merge(_QVImageInfo* info) const {
    if (width_ < 2 || height_ < 2) return;
    const float r1 = ratio_to_middle(), r2 = float(times_.shortest) / float(times_.longest);
    const float maximum = float(info->levels.maximum);
    const float b =
        (info->levels.black > 0 ? float(info->levels.black) : kZeroBlackFloor) / maximum;
    const std::vector<dispatch::RowBand> bands = dispatch::plan_bands(
        0, int64_t(height_ - 1), dispatch::active_cpu_count(),
        dispatch::BandRule{.multiple = 2, .min_rows = 2, .fewer_bands_for_min_rows = true});
    dispatch::parallel_bands(int64_t(bands.size()), [&](int64_t k) {
      for (int64_t r = bands[size_t(k)].begin; r < bands[size_t(k)].end; ++r) {
        if (loading_cancelled(info)) return;
        const std::span<uint16_t> row = middle_->row(uint64_t(r));
        for (uint64_t c = 0; c + 1 < width_; ++c) {
          const uint64_t at = uint64_t(r) * width_ + c;
          const float m = clipped(row[c], r1 / maximum, r1 * b, r1);
          const float s = clipped(shortest_[at], 1.0f / maximum, b, 1.0f);
          const float l = clipped(longest_[at], r2 / maximum, r2 * b, r2);
          row[c] = apply_weight(row[c], merge_weight(m, s, l, r1, r2, b, maximum));
        }
      }
    });
  }

  // The levels in the middle frame's scale, and the stops the merge adds; also after a cancel,
  // so the record always describes the scale the samples were meant for.
  void finish(_QVImageInfo* info) const {
    const float r1 = ratio_to_middle();
    info->levels.maximum = static_cast<int32_t>(float(info->levels.maximum) / r1 + 0.5f);
    info->levels.black = static_cast<int32_t>(float(info->levels.black) / r1 + 0.5f);
    info->levels.camera_edr_exp = static_cast<float>(std::log2(1.0 / r1));
    loader_cancelled(info);
  }

 private:
  float ratio_to_middle() const { return float(times_.shortest) / float(times_.middle); }

  uint64_t width_ = 0;
  uint64_t height_ = 0;
  std::optional<PlaneView> middle_;
  ExposureOrder times_{};
  std::vector<uint16_t> shortest_, longest_;
};

}  // namespace

void load_pentax_hdr_raw(_QVImageInfo* info) {
  HdrFrames frames;
  if (!frames.start(info)) return;
  if (info->pentax.first_decode == nullptr) return loader_data_error(info);
  for (int i = 0; i < kHdrFrames; ++i) {
    if (loading_cancelled(info)) return frames.finish(info);
    const auto data = data_in_view(info, info->pentax.pentax_multi_shot_data_offsets[i], 0);
    if (!data) return;
    PentaxFrameDecoder frame(info->pentax.first_decode, *data, frames.width());
    const PlaneView plane = frames.target(info, i);
    for (uint64_t r = 0; r < frames.height(); ++r) {
      if (loading_cancelled(info)) return frames.finish(info);
      if (!frame.next_row(plane.row(r))) return loader_data_error(info);
    }
  }
  frames.merge(info);
  frames.finish(info);
}

void load_pentax_hdr_ljpeg_raw(_QVImageInfo* info) {
  if (info->tile_count == 0 && info->strip_count == 0) {
    info->error_code = status_code(kDngMissingInput);
    return;
  }
  HdrFrames frames;
  if (!frames.start(info)) return;
  const bool single_blocks = ljpeg_frames_are_single_blocks(info);
  for (int i = 0; i < kHdrFrames; ++i) {
    if (loading_cancelled(info)) return frames.finish(info);
    // A frame the tables do not describe as one block is left out of the decoding; the load
    // fails, but the merge still runs on what the buffers hold.
    if (!single_blocks) {
      info->error_code = status_code(kDngMissingInput);
      continue;
    }
    const PlaneView plane = frames.target(info, i);
    const std::span<uint16_t> frame(plane.row(0).data(), frames.width() * frames.height());
    if (const int32_t status =
            decode_ljpeg_frame(info, info->pentax.pentax_multi_shot_data_offsets[i], frame);
        status != 0) {
      info->error_code = status;
      return;
    }
  }
  frames.merge(info);
  frames.finish(info);
}
