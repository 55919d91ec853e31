#include "rawdecoder/loaders/phaseone_calibration.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>
#include <vector>

#include "platform/codec/byte_order.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/phaseone_calibration_steps.h"
#include "rawdecoder/loaders/row_loader_checks.h"

namespace {

constexpr uint64_t kEntryBytes = 12;
constexpr uint64_t kDirectoryHead = 8;
constexpr uint64_t kCalibrationHeaderBytes = 12;
constexpr int32_t kMinDefectsLength = 8;
constexpr int32_t kQuadrantSplinesLength = 260;
constexpr int32_t kQuadrantGainSplinesLength = 144;
constexpr uint64_t kOffsetKeyAt = 36;

struct BlockEntry {
  CalibrationTag tag;
  int32_t length;  // compared as a signed number
  uint32_t offset;
};

// The entry's data as a reader of its own; none when they do not lie inside the block.
std::optional<ByteReader> entry_data(const ByteReader& block, const BlockEntry& e) {
  if (e.length < 0 || uint64_t(e.offset) + uint64_t(e.length) > block.size()) return std::nullopt;
  return ByteReader(block.data() + e.offset, uint64_t(e.length), block.order());
}

std::vector<BlockEntry> read_directory(ByteReader& block) {
  const int16_t order = block.u16() == kByteOrderIntel ? kByteOrderIntel : kByteOrderMotorola;
  block.set_order(order);
  block.skip(6);
  const uint32_t directory = block.u32();
  std::vector<BlockEntry> entries;
  if (!block.seek(directory)) return entries;
  const uint32_t count = block.u32();
  block.skip(4);
  const uint64_t present = std::min<uint64_t>(count, block.remaining() / kEntryBytes);
  for (uint64_t i = 0; i < present; ++i) {
    const auto tag = static_cast<CalibrationTag>(block.u32());
    const int32_t length = block.s32();
    entries.push_back({tag, length, block.u32()});
  }
  return entries;
}

bool is_grid(CalibrationTag tag) {
  return tag == CalibrationTag::kFloatGrid || tag == CalibrationTag::kRedBlueGrid ||
         tag == CalibrationTag::kGrid || tag == CalibrationTag::kSecondGrid;
}

bool is_last_curve(CalibrationTag tag) {
  return tag == CalibrationTag::kRightHalfCurve || tag == CalibrationTag::kPlaneCurve ||
         tag == CalibrationTag::kQuadrantCurves;
}

bool counts_once(const BlockEntry& e) {
  return is_last_curve(e.tag) ||
         (e.tag == CalibrationTag::kQuadrantSplines && e.length == kQuadrantSplinesLength);
}

// Of the curves that only count once, the entries that do: the last of each tag (of length 260
// for the quadrant splines).
std::vector<bool> last_of_their_tag(const std::vector<BlockEntry>& entries) {
  std::vector<bool> last(entries.size());
  std::vector<CalibrationTag> seen;
  for (size_t i = entries.size(); i-- > 0;) {
    const BlockEntry& e = entries[i];
    if (!counts_once(e) || std::find(seen.begin(), seen.end(), e.tag) != seen.end()) continue;
    seen.push_back(e.tag);
    last[i] = true;
  }
  return last;
}

// Averages each seam sample with the samples two steps away on either side, the column seam
// first.
void blend_seams(const CalibrationPlane& p) {
  const int64_t sc = p.split_col, sr = p.split_row;
  if (sc >= 3 && sc < p.width() - 2) {
    for (int64_t r = 0; r < p.height(); ++r) {
      p.at(r, sc) = uint16_t((p.at(r, sc - 2) + p.at(r, sc) + p.at(r, sc + 2)) / 3);
    }
  }
  if (sr >= 3 && sr < p.height() - 2) {
    for (int64_t c = 0; c < p.width(); ++c) {
      p.at(sr, c) = uint16_t((p.at(sr - 2, c) + p.at(sr, c) + p.at(sr + 2, c)) / 3);
    }
  }
}

}  // namespace

void apply_phase_one_calibration(_QVImageInfo* info) {
  if (info->meta_length == 0) return;
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  const std::optional<PlaneView> plane = cfa_plane(info, f.height, f.width, f.width);
  if (!plane) return;
  const auto bytes = data_in_view(info, info->meta_offset, info->meta_length);
  if (!bytes) return;
  ByteReader block(bytes->data(), info->meta_length);
  if (block.size() < kCalibrationHeaderBytes) {
    loader_data_error(info);
    return;
  }
  const CalibrationPlane p{*plane,
                           int64_t(f.top_margin),
                           int64_t(f.left_margin),
                           int64_t(f.raw_width),
                           info->filters,
                           info->phase_one.ph1_split_col,
                           info->phase_one.ph1_split_row,
                           info->phase_one.ph1_tag_210};
  const std::vector<BlockEntry> entries = read_directory(block);
  const std::vector<bool> last = last_of_their_tag(entries);
  std::vector<uint16_t> table(kCalibrationCurveEntries);
  std::optional<ByteReader> offsets;
  int64_t best_distance = std::numeric_limits<int32_t>::max();
  for (size_t i = 0; i < entries.size(); ++i) {
    const BlockEntry& e = entries[i];
    std::optional<ByteReader> data = entry_data(block, e);
    if (!data) continue;
    if (counts_once(e)) {
      if (last[i]) apply_phase_one_curve(p, e.tag, *data, table);
    } else if (e.tag == CalibrationTag::kDefects && e.length >= kMinDefectsLength) {
      repair_phase_one_defects(p, *data);
    } else if (is_grid(e.tag)) {
      apply_phase_one_gain_grid(p, e.tag, *data);
    } else if (e.tag == CalibrationTag::kOffsetTable && data->size() >= kOffsetKeyAt + 2) {
      ByteReader key = *data;
      key.seek(kOffsetKeyAt);
      const int64_t distance = std::abs(int64_t{key.u16()} - info->phase_one.ph1_tag_21a);
      if (distance < best_distance) {
        best_distance = distance;
        offsets = data;
      }
    } else if (e.tag == CalibrationTag::kQuadrantGainSplines &&
               e.length == kQuadrantGainSplinesLength) {
      apply_phase_one_curve(p, e.tag, *data, table);
    }
  }
  if (offsets) apply_phase_one_offset_table(p, *offsets);
  blend_seams(p);
}
