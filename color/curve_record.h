#pragma once

#include <cstdint>
#include <vector>

// A tone curve as the curves layer hands it to the profile builders: its 16-bit entries,
// evenly spaced over the input range (the layer makes 4096). Builders need at least two
// entries and at most kCurveRecordMaxEntries.
struct CurveRecord {
  std::vector<uint16_t> entries;
};

inline constexpr uint32_t kCurveRecordMaxEntries = 65530;  // Little CMS's table limit
