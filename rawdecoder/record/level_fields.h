#pragma once

#include <cstdint>

// Black and white levels as read and as finally used, the linearisation curve and the
// exposure offsets in stops. A load that derives black and maximum from the record's own keeps
// the levels it started from in original_black and original_maximum (original_levels_kept), so
// that loading the same record again derives the same.
struct LevelFields {
  int32_t black;
  int32_t original_black;
  int32_t maximum;
  int32_t original_maximum;
  int32_t final_black;
  int32_t final_maximum;
  bool original_levels_kept;
  bool needs_per_channel_black;
  uint16_t black_levels[4];
  uint16_t* curve;
  float camera_base_exp;
  float camera_iso_exp;
  float camera_edr_exp;
};
