#pragma once

#include <cstddef>
#include <cstdint>

namespace test_support {

// The grey row of the lower chart in the colour chart sample, in rendered pixels (counted
// from the active area's top left corner), white to the darkest grey, and whether the camera's own
// values agree with the middle grey's to about 2 %. Against it the white and the two darkest
// greys differ by 4 % to 10 % in red or blue over green: an offset per channel in the file's
// values (flare, or a black level other than the file's 2056; the masked border reads some 7
// units lower, and no single level makes the row neutral), which no white balance removes.
struct ChartGrey {
  const char* name;
  int64_t column;
  bool neutralInCamera;
};
inline constexpr ChartGrey kChartGreys[] = {{"white", 704, false},
                                            {"light grey", 811, true},
                                            {"middle grey", 924, true},
                                            {"dark grey", 1035, false},
                                            {"darkest grey", 1150, false}};
inline constexpr size_t kChartReferenceGrey = 2;
inline constexpr int64_t kChartGreyRow = 926;
inline constexpr int64_t kChartGreyRadius = 30;  // inside the patch, clear of its edges

}  // namespace test_support
