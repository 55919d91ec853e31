#pragma once

#include <cstdint>

struct NoteView;

// The colour temperatures of Olympus's daylight and tungsten presets.
inline constexpr float kOlympusDaylightTemperature = 5300.0f;
inline constexpr float kOlympusTungstenTemperature = 3000.0f;

// Reads the Image Processing sub-IFD at the note's base + offset: white balance and presets,
// black levels (per channel when they differ), the ISO step, bit depth, sensor levels, the
// sensor's full and crop frames, and the lens distortion and chromatic-aberration terms.
void read_olympus_image_processing_ifd(const NoteView& note, uint32_t offset);
