#include "rawdecoder/makernotes/canon_lens_layouts.h"

#include <cmath>
#include <cstdint>

#include "rawdecoder/makernotes/canon_lens_columns.h"
#include "rawdecoder/makernotes/canon_note.h"
#include "rawdecoder/record/image_info.h"

namespace {

constexpr uint64_t kStoredLengthAt = 2;
constexpr uint16_t kWideLengths[] = {612, 632};
constexpr uint64_t kWideImageSizeAt = 34, kNarrowImageSizeAt = 22;
// The long form is marked by three words of 15 right after a short block's 116 bytes.
constexpr uint16_t kLongFormMinLength = 117;
constexpr uint64_t kLongFormMarkersAt = 116;
constexpr uint16_t kLongFormMarker = 15;

constexpr CanonColumnPlacement kWide = {{38, 50, 62, 74, 86, 98, 110}, 6, 6, 6};
constexpr CanonColumnPlacement kShort = {{26, 38, 50, 62, 74, 86, 98}, 6, 6, 6};
constexpr CanonColumnPlacement kLong = {{122, 168, 214, 260, 306, 352, 398}, 15, 15, 15};

// How many times smaller than the frame the tables' radii measure the model's sensor is.
double model_factor(uint32_t model) {
  if (one_of(model, {0x80000167, 0x80000188, 0x80000213, 0x80000215, 0x80000218, 0x80000269,
                     0x80000285, 0x80000302, 0x80000324, 0x80000328, 0x80000349, 0x80000382,
                     0x80000401, 0x80000406, 0x80000421, 0x80000424, 0x80000428, 0x80000433,
                     0x80000450, 0x80000453, 0x80000481, 0x80000487, 0x80000495, 0x80000496,
                     0x80000517, 0x80000518, 0x80000543, 0x40000218, 0x40000227}))
    return 1.0;
  if (one_of(model, {0x80000001, 0x80000169, 0x80000174, 0x80000232, 0x80000281})) return 1.3;
  if (model == 0x80000497) return 2.0;
  return 1.6;
}

// The tables measure a W x H part of the raw frame; the crop factor of that part is the
// sensor's times the ratio of the two diagonals. A factor nobody has set stays unset, for
// opening to work out from the image area.
void crop_to_image(_QVImageInfo* info, uint16_t width, uint16_t height) {
  const int64_t image = int64_t{width} * width + int64_t{height} * height;
  const int64_t frame = int64_t{info->geometry.raw_height} * info->geometry.raw_height +
                        int64_t{info->geometry.raw_width} * info->geometry.raw_width;
  if (image == 0 || frame == 0 || info->metadata.sensorFormatFactor == 0.0f) return;
  const double ratio = std::sqrt(double(image)) / std::sqrt(double(frame));
  if (ratio < 1.0)
    info->metadata.sensorFormatFactor =
        static_cast<float>(info->metadata.sensorFormatFactor / ratio);
}

}  // namespace

void read_canon_lens_short_columns(const CanonLensBlock& block, _QVImageInfo* info) {
  // The stored length, not the entry's size, decides where the columns lie.
  const uint16_t length = block.u16(kStoredLengthAt);
  const bool wide = length == kWideLengths[0] || length == kWideLengths[1];
  const bool long_form = !wide && length >= kLongFormMinLength &&
                         block.u16(kLongFormMarkersAt) == kLongFormMarker &&
                         block.u16(kLongFormMarkersAt + 2) == kLongFormMarker &&
                         block.u16(kLongFormMarkersAt + 4) == kLongFormMarker;
  const uint64_t size_at = wide ? kWideImageSizeAt : kNarrowImageSizeAt;
  const uint16_t width = block.u16(size_at), height = block.u16(size_at + 2);
  crop_to_image(info, width, height);

  const double factor = model_factor(info->canon.canon_model_id);
  const CanonColumnRules rules = {
      .vignette_amount = long_form ? 1.0 : 0.7,
      .repeat_value_one = false,
      .vignette_scale = {0.0, factor},
      .distortion_scale = {0.0, factor},
      .aberration_scale = {0.0, factor},
      .distortion_weight = 1.0,
      .search_linear_term = true,
      .fixed_linear_term = std::nullopt,
      .aberration_target = CanonAberrationTarget::kScaledDeviation,
      .aberration_keep = 0.0,
      .aberration_weight = long_form ? 0.02 : 0.01,
      .identity_warp_for_aberration = true,
  };
  const CanonColumnPlacement& placement = wide ? kWide : long_form ? kLong : kShort;
  fit_canon_lens_columns(read_canon_lens_columns(block, placement, width, height), rules, info);
}
