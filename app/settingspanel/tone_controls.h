#pragma once

class QVSettingsController;

// The exposure and tone controls: exposure with its type, negative inversion, highlight
// recovery and shadow fine-tune with their corrections, brightness by tonal range, shadows,
// highlights, contrast, fill light, hue, saturation and vibrance. Defines their controls,
// registers their actions and their part of the refresh.
void addExposureAndToneControls(QVSettingsController& controller);
