#pragma once

// The top of the 16-bit sample range, for arithmetic in floats.
inline constexpr float kSampleLevelMax = 65535.0f;
