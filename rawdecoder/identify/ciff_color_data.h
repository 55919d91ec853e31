#pragma once

#include <cstdint>

struct _QVImageInfo;

// The colour entries of a Canon CIFF heap: white-balance presets, the as-shot balance and the
// white reference patch. Their layout depends on the camera generation (the record's model).

// CIFF entry types that carry colour data.
enum CiffColorEntry : uint16_t {
  kCiffColorPresets = 0x0032,
  kCiffShotBalance = 0x102C,
  kCiffWhitePatch = 0x1030,
  kCiffBalanceTable = 0x10A9,
};

// What one heap's directory shares with the colour entries it holds.
struct CiffHeapState {
  uint16_t mask[2] = {0, 0};  // combined by exclusive or with masked values
  int32_t wb_index = -1;      // from the heap's shot information; -1 when it has none
};

// The masks of the models that scramble their colour values, (0, 0) for the others.
CiffHeapState ciff_heap_state_for(const char* model);

// Reads the colour entry `type` whose data start at file position `data`.
void read_ciff_color_entry(_QVImageInfo* info, uint16_t type, int64_t data,
                           const CiffHeapState& heap);
