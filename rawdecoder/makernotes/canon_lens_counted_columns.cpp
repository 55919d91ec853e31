/*
 * Sets up the column layouts that have either stored sample counts or six samples per column. Each
 * reader takes the amount and image size from the header, chooses where the columns start, and
 * adjusts a common set of rules for its models. It then hands both to the shared column reader and
 * fitter. Two of the three readers also copy the camera's correction switches into the image
 * record, and that happens whether or not a table can be fitted afterwards.
 */
#include "rawdecoder/makernotes/canon_lens_layouts.h"

#include <array>
#include <cstdint>
#include <optional>

#include "rawdecoder/makernotes/canon_lens_columns.h"
#include "rawdecoder/record/image_info.h"

namespace {

// The header: the vignetting amount in percent and the camera's distortion and
// chromatic-aberration switches, the image size, and the compact-form marker.
constexpr uint64_t kAmountAt = 8, kDistortionSwitchAt = 10, kAberrationSwitchAt = 12, kWidthAt = 26,
                   kHeightAt = 28, kCompactMarkerAt = 30;

// Full form: counted columns, with room for 115 vignetting numbers and 23 of the others.
constexpr uint64_t kCountsAt = 120;
// The spacing follows from the rooms: 115 numbers take 230 bytes, so 126 leads to 356 and 586, and
// 23 numbers take 46 bytes, so 586 leads to 632.
constexpr std::array<uint64_t, 7> kFullColumnsAt = {126, 356, 586, 632, 678, 724, 770};
constexpr uint16_t kVignetteRoom = 115, kColumnRoom = 23;
// Compact form: six numbers a column.
constexpr CanonColumnPlacement kCompact = {{30, 42, 54, 66, 78, 90, 102}, 6, 6, 6};

// The 1500-byte blocks put their header at one of these shifts, each marked by a word 128.
constexpr uint64_t kShiftedBlockSize = 1500;
constexpr uint16_t kShiftMark = 128;
// The mark's position counts from the block's start. Header and tables have separate shifts
// because they can differ, as with 356 and 358.
struct HeaderShift {
  uint64_t mark_at, header, tables;
};
constexpr HeaderShift kShifts[] = {{18, 0, 0}, {22, 4, 4}, {374, 356, 358}, {378, 356, 358}};

constexpr uint32_t kModel805 = 0x805;
constexpr double kModel805Radius = 736.0, kModels804And808Radius = 1506.0;
constexpr uint32_t kSetBSmallModel = 0x80000497;
constexpr double kSetBRadius = 2560.0, kSetBSmallRadius = 1828.0;
constexpr double kSixSampleModelFactor = 1.6;

struct Header {
  uint16_t amount, width, height;
};

// The camera's own switches, before any table is looked at.
Header read_header_and_switches(const CanonLensBlock& block, uint64_t shift, _QVImageInfo* info) {
  // The amount does double duty: nonzero means vignetting correction is on, and its value later
  // scales the fit.
  const uint16_t amount = block.u16(shift + kAmountAt);
  info->cameraLensCorrectionVignettingEnabled = amount != 0;
  info->cameraLensCorrectionDistortionEnabled = block.u16(shift + kDistortionSwitchAt) != 0;
  info->cameraLensCorrectionTCAEnabled = block.u16(shift + kAberrationSwitchAt) != 0;
  return {amount, block.u16(shift + kWidthAt), block.u16(shift + kHeightAt)};
}

// A count beyond its column's room is no table of this layout.
uint64_t counted(uint16_t count, uint16_t room) { return count <= room ? count : 0; }

CanonColumnPlacement full_placement(const CanonLensBlock& block, uint64_t shift) {
  CanonColumnPlacement placement;
  for (size_t i = 0; i < placement.at.size(); ++i) placement.at[i] = kFullColumnsAt[i] + shift;
  // The three counts are consecutive words at 120, 122 and 124, right before the first column at
  // 126.
  placement.vignette_count = counted(block.u16(shift + kCountsAt), kVignetteRoom);
  placement.aberration_count = counted(block.u16(shift + kCountsAt + 2), kColumnRoom);
  placement.distortion_count = counted(block.u16(shift + kCountsAt + 4), kColumnRoom);
  return placement;
}

CanonColumnPlacement shifted(CanonColumnPlacement placement, uint64_t shift) {
  for (uint64_t& at : placement.at) at += shift;
  return placement;
}

// Common starting rules: an amount of 70 percent becomes 0.7, and empty scales mean that radii are
// divided by their column's last radius. The aberration keep and weight are only placeholders.
// Each reader must set them, to a pair adding up to 1, or every aberration target would be 0.
CanonColumnRules counted_rules(double amount_percent) {
  return {
      .vignette_amount = amount_percent / 100.0,
      .repeat_value_one = true,
      .vignette_scale = {},
      .distortion_scale = {},
      .aberration_scale = {},
      .distortion_weight = 1.0,
      .search_linear_term = true,
      .fixed_linear_term = std::nullopt,
      .aberration_target = CanonAberrationTarget::kWeightedRatio,
      .aberration_keep = 0.0,
      .aberration_weight = 0.0,
      .identity_warp_for_aberration = false,
  };
}

}  // namespace

void read_canon_lens_model_columns(const CanonLensBlock& block, _QVImageInfo* info) {
  // These models leave the camera's switches alone.
  const uint16_t amount = block.u16(kAmountAt);
  const uint16_t width = block.u16(kWidthAt), height = block.u16(kHeightAt);
  const double radius =
      info->canon.canon_model_id == kModel805 ? kModel805Radius : kModels804And808Radius;
  CanonColumnRules rules = counted_rules(amount);
  // Only distortion and aberration use the model's radius; vignetting radii are still divided by
  // their own last one.
  rules.distortion_scale = rules.aberration_scale = {radius, 1.0};
  rules.distortion_weight = 0.8;
  // The fitted linear term is stored as it is, without widening it to fill the frame.
  rules.search_linear_term = false;
  rules.aberration_keep = 0.98;
  rules.aberration_weight = 0.02;
  fit_canon_lens_columns(read_canon_lens_columns(block, full_placement(block, 0), width, height),
                         rules, info);
}

void read_canon_lens_six_sample_columns(const CanonLensBlock& block, _QVImageInfo* info) {
  const Header header = read_header_and_switches(block, 0, info);
  CanonColumnRules rules = counted_rules(header.amount);
  // Here a vignetting value of 1 counts as a measurement like any other.
  rules.repeat_value_one = false;
  // A constant of 0 selects the last-radius rule: a column ending in 4095 is divided by 4095 / 1.6
  // = 2559.375, and one ending lower by its own last radius.
  rules.vignette_scale = rules.distortion_scale =
      rules.aberration_scale = {0.0, kSixSampleModelFactor};
  rules.aberration_keep = 0.9875;
  rules.aberration_weight = 0.0125;
  // Lets the aberration tables be fitted even when no distortion fit has made a warp record; they
  // then build on P(r) = r.
  rules.identity_warp_for_aberration = true;
  fit_canon_lens_columns(read_canon_lens_columns(block, kCompact, header.width, header.height),
                         rules, info);
}

void read_canon_lens_model_set_columns(const CanonLensBlock& block, bool set_b,
                                       _QVImageInfo* info) {
  // Stays at zero for other block sizes, and for a 1500-byte block in which no mark is found.
  HeaderShift shift = {0, 0, 0};
  if (block.size() == kShiftedBlockSize) {
    for (const HeaderShift& candidate : kShifts) {
      // The first match wins, so the order of the candidates matters. If only the word at 378 is
      // 128, the width is read at 356 + 26 = 382 and the counts start at 358 + 120 = 478.
      if (block.u16(candidate.mark_at) == kShiftMark) {
        shift = candidate;
        break;
      }
    }
  }
  const Header header = read_header_and_switches(block, shift.header, info);
  const uint16_t marker = block.u16(shift.header + kCompactMarkerAt);
  const uint64_t counts_at = shift.tables + kCountsAt;
  // The stored counts are tested before the room limit is applied. A count of 200 therefore still
  // means the full form, with that table left out, and does not switch to the compact one.
  const bool compact = block.u16(counts_at) == 0 && block.u16(counts_at + 2) == 0 &&
                       block.u16(counts_at + 4) == 0 && marker != 0;
  const CanonColumnPlacement placement =
      compact ? shifted(kCompact, shift.tables) : full_placement(block, shift.tables);

  CanonColumnRules rules = counted_rules(header.amount);
  if (set_b) {
    const bool small = info->canon.canon_model_id == kSetBSmallModel;
    const double radius = small ? kSetBSmallRadius : kSetBRadius;
    rules.vignette_scale = rules.distortion_scale = rules.aberration_scale = {radius, 1.0};
    // Replaces the linear term of a curved distortion fit; a fit without higher terms keeps its
    // own.
    if (small) rules.fixed_linear_term = 1.0;
    rules.aberration_keep = 0.9875;
    rules.aberration_weight = 0.0125;
  } else {
    // As a constant, 4095 divides the radii whatever the column's last radius is. Vignetting keeps
    // the last-radius rule in this set, whereas set B uses one constant for all three tables.
    rules.distortion_scale = rules.aberration_scale = {kCanonFullScaleRadius, 1.0};
    rules.aberration_keep = 0.995;
    rules.aberration_weight = 0.005;
  }
  fit_canon_lens_columns(read_canon_lens_columns(block, placement, header.width, header.height),
                         rules, info);
}
