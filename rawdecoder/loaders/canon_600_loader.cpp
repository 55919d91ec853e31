#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "rawdecoder/loaders/canon_crw_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/row_loader_checks.h"

namespace {

// Ten bytes hold eight 10-bit samples; a row holds at most 896 samples.
constexpr uint64_t kGroupBytes = 10;
constexpr uint64_t kGroupSamples = 8;
constexpr uint64_t kMaxRowSamples = 896;
constexpr int32_t kGainShift = 9;
constexpr int32_t kBlackBias = 4;
constexpr int32_t kLargestGain = 1109;

constexpr int32_t kGain[4][2] = {{1141, 1145}, {1128, 1109}, {1178, 1149}, {1128, 1109}};
constexpr float kDefaultPreMul[4] = {0.00218804716f, 0.00246965862f, 0.00204439252f,
                                     0.0015611758f};
constexpr int32_t kMatrices[6][12] = {
    {-190, 702, -1878, 2390, 1861, -1349, 905, -393, -432, 944, 2617, -2105},
    {-1203, 1715, -1136, 1648, 1388, -876, 267, 245, -1641, 2153, 3921, -3409},
    {-615, 1127, -1563, 2075, 1437, -925, 509, 3, -756, 1268, 2519, -2007},
    {-190, 702, -1886, 2398, 2153, -1641, 763, -251, -452, 964, 3040, -2528},
    {-190, 702, -1878, 2390, 1861, -1349, 905, -393, -432, 944, 2617, -2105},
    {-807, 1319, -1785, 2297, 1388, -876, 769, -257, -230, 742, 2067, -1555}};
constexpr int kFlashMatrix = 5;

void unpack_row(std::span<const uint8_t> in, std::span<uint16_t> out) {
  for (uint64_t g = 0; g < in.size() / kGroupBytes; ++g) {
    const uint8_t* b = in.data() + g * kGroupBytes;
    uint16_t* s = out.data() + g * kGroupSamples;
    s[0] = uint16_t(b[0] << 2 | b[1] >> 6);
    s[1] = uint16_t(b[2] << 2 | (b[1] >> 4 & 3));
    s[2] = uint16_t(b[3] << 2 | (b[1] >> 2 & 3));
    s[3] = uint16_t(b[4] << 2 | (b[1] & 3));
    s[4] = uint16_t(b[5] << 2 | (b[9] & 3));
    s[5] = uint16_t(b[6] << 2 | (b[9] >> 2 & 3));
    s[6] = uint16_t(b[7] << 2 | (b[9] >> 4 & 3));
    s[7] = uint16_t(b[8] << 2 | b[9] >> 6);
  }
}

int colour_at(uint32_t filters, uint64_t row, uint64_t col) {
  return int(filters >> ((((row << 1) & 14) | (col & 1)) << 1) & 3);
}

// Checks a ratio pair against the colour a grey patch has under this light; 0 fits, 1 fits
// once corrected (the pair is changed), 2 does not fit.
int colour_check(int32_t ratio[2], int32_t margin, bool flash) {
  bool clipped = false;
  if (flash) {
    if (ratio[1] < -104 || ratio[1] > 12) clipped = true;
    ratio[1] = std::clamp(ratio[1], -104, 12);
  } else {
    if (ratio[1] < -264 || ratio[1] > 461) return 2;
    if (ratio[1] < -50 || ratio[1] > 307) clipped = true;
    ratio[1] = std::clamp(ratio[1], -50, 307);
  }
  const int32_t target = flash || ratio[1] < 197 ? -38 - ((398 * ratio[1]) >> 10)
                                                 : -123 + ((48 * ratio[1]) >> 10);
  if (target - margin <= ratio[0] && ratio[0] <= target + 20 && !clipped) return 0;
  int32_t miss = target - ratio[0];
  if (std::abs(miss) >= margin * 4) return 2;
  miss = std::clamp(miss, -20, margin);
  ratio[0] = target - miss;
  return 1;
}

// White balance from grey-looking 4x2 patches of the image; keeps `pre_mul` when none is found.
void estimate_balance(_QVImageInfo* info, const PlaneView& plane) {
  const int64_t height = int64_t(plane.height()), width = int64_t(plane.width());
  if (height <= 28 || width <= 10) return;
  const bool flash = info->metadata.flash_used != 0.0f;
  const int32_t ev = static_cast<int32_t>(info->canon.canon_ev + 0.5f);
  int32_t margin = ev < 10 ? 150 : ev > 12 ? 20 : 280 - 20 * ev;
  if (flash) margin = 80;
  int64_t total[2][8] = {};
  int64_t count[2] = {};
  for (int64_t y = 14; y < height - 14; y += 4) {
    for (int64_t x = 10; x < width; x += 2) {
      int32_t test[8] = {};
      for (int64_t i = 0; i < 4; ++i) {
        for (int64_t j = 0; j < 2 && x + j < width; ++j) {
          test[(i >= 2 ? 4 : 0) + colour_at(info->filters, uint64_t(y + i), uint64_t(x + j))] =
              plane.row(uint64_t(y + i))[uint64_t(x + j)];
        }
      }
      bool usable = true;
      for (int k = 0; k < 8; ++k) usable = usable && test[k] >= 150 && test[k] <= 1500;
      for (int k = 0; k < 4; ++k) usable = usable && std::abs(test[k] - test[k + 4]) <= 50;
      if (!usable) continue;
      int32_t ratio[2][2];
      int stat[2];
      for (int g = 0; g < 2; ++g) {
        ratio[g][0] = ((test[4 * g + 1] - test[4 * g]) * 1024) / test[4 * g];
        ratio[g][1] = ((test[4 * g + 3] - test[4 * g + 2]) * 1024) / test[4 * g + 2];
        stat[g] = colour_check(ratio[g], margin, flash);
      }
      const int st = stat[0] | stat[1];
      if (st > 1) continue;
      for (int g = 0; g < 2; ++g) {
        if (stat[g] == 0) continue;
        test[4 * g + 1] = (test[4 * g] * (1024 + ratio[g][0])) >> 10;
        test[4 * g + 3] = (test[4 * g + 2] * (1024 + ratio[g][1])) >> 10;
      }
      for (int k = 0; k < 8; ++k) total[st][k] += test[k];
      ++count[st];
    }
  }
  if (count[0] == 0 && count[1] == 0) return;
  const int s = count[0] * 200 < count[1] ? 1 : 0;
  for (int c = 0; c < 4; ++c) {
    const int64_t sum = total[s][c] + total[s][c + 4];
    if (sum != 0) info->colour.pre_mul[c] = 1.0f / float(sum);
  }
}

void choose_matrix(_QVImageInfo* info) {
  const float yc = info->colour.pre_mul[1] / info->colour.pre_mul[2];
  const float mc = info->colour.pre_mul[3] / info->colour.pre_mul[2];
  int t = 0;
  if (yc > 1.28f && yc <= 2.0f) {
    t = mc < 0.8789f ? 3 : mc <= 2.0f ? 4 : 0;
  } else if (yc > 1.0f && yc <= 1.28f && mc < 0.8789f) {
    t = 1;
  }
  if (info->metadata.flash_used != 0.0f) t = kFlashMatrix;
  info->colour.raw_color = 0;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < std::min(info->colors, 4); ++c) {
      info->colour.rgb_cam[r][c] = float(kMatrices[t][4 * r + c]) / 1024.0f;
    }
  }
}

}  // namespace

void load_canon_600_raw(_QVImageInfo* info) {
  RowFrame frame;
  if (!read_cropped_frame(info, &frame)) return;
  if (frame.raw_width > kMaxRowSamples || frame.raw_width % kGroupSamples != 0) {
    info->error_code = status_code(kLoaderDataError);
    return;
  }
  const uint64_t row_bytes = frame.raw_width * kGroupBytes / kGroupSamples;
  const auto data = data_in_view(info, info->data_offset, frame.height * row_bytes);
  if (!data) return;
  const std::optional<PlaneView> plane = cfa_plane(info, frame.height, frame.width, frame.width);
  if (!plane) return;
  std::vector<uint16_t> samples(frame.raw_width);
  int64_t black_sum = 0;
  uint64_t row = 0;
  bool cancelled = false;
  for (uint64_t stored = 0; stored < frame.height; ++stored) {
    if (loader_cancelled(info)) {
      cancelled = true;
      break;
    }
    unpack_row(data->subspan(stored * row_bytes, row_bytes), samples);
    std::copy_n(samples.begin(), frame.width, plane->row(row).begin());
    for (uint64_t x = frame.width; x < frame.raw_width; ++x) black_sum += samples[x];
    // The even rows come first, then the odd ones.
    row += 2;
    if (row >= frame.height) row = 1;
  }
  int32_t black = 0;
  if (frame.raw_width > frame.width && frame.height != 0) {
    black = int32_t(black_sum / int64_t((frame.raw_width - frame.width) * frame.height)) -
            kBlackBias;
  }
  for (uint64_t y = 0; y < frame.height && !cancelled; ++y) {
    if (loader_cancelled(info)) break;
    const std::span<uint16_t> out = plane->row(y);
    for (uint64_t x = 0; x < frame.width; ++x) {
      const int32_t v = ((int32_t(out[x]) - black) * kGain[y & 3][x & 1]) >> kGainShift;
      out[x] = uint16_t(std::max(v, 0));
    }
  }
  std::copy(std::begin(kDefaultPreMul), std::end(kDefaultPreMul), info->colour.pre_mul);
  estimate_balance(info, *plane);
  choose_matrix(info);
  info->levels.maximum = ((kCrwTenBitMaximum - black) * kLargestGain) >> kGainShift;
  info->levels.black = 0;
}
