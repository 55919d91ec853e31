#pragma once

#include <cstdint>

// The image window's thumbnail pane: its heights by menu tag and the range a drag keeps.
namespace thumbnail_pane {
inline constexpr int32_t kSmallTag = 4042;
inline constexpr int32_t kMediumTag = 4043;
inline constexpr int32_t kLargeTag = 4044;
inline constexpr int32_t kSmallestTag = 4045;
inline constexpr int32_t kLargestTag = 4046;
inline constexpr int kMinHeight = 96;
inline constexpr int kMaxHeight = 256;

// Points; an unknown tag gives the medium height.
int heightForTag(int32_t tag);
}  // namespace thumbnail_pane
