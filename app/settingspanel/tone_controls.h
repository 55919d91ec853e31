#pragma once

class QVSettingsController;

// The exposure and tone controls the pane edits by its own code: exposure with its type,
// negative inversion, the highlight and shadow corrections and the brightness, contrast and
// saturation methods. Defines their controls, registers their actions and their part of the
// refresh. The tone pairs are bound in the panel's table (see bound_pairs.h).
void addExposureAndToneControls(QVSettingsController& controller);
