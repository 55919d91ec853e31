#pragma once

// Failures of the resampling and plane passes besides 0 (the values the imaging library uses).
// Other stages that fail for the same reasons report these same codes.
inline constexpr int kResampleBufferSizeMismatch = -21766;
inline constexpr int kResampleMemoryError = -21771;
inline constexpr int kResampleNullPointer = -21772;
inline constexpr int kResampleInvalidParameter = -21773;
