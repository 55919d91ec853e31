#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "app/settingspanel/panel_controls.h"

struct _QVImageInfo;

class QVSettingsController;

// The Detail pane's noise reduction and raw processing: an on/off box that enables the group,
// luminance and colour strengths, hot- and dead-pixel threshold sliders shown inverted, the
// pattern-noise filter, the chromalogic and early-stage strengths, the version popup with the
// four name labels of its generation, and the demosaic popup fitted to the current image's
// sensor. Defines their controls, registers their actions and their part of the refresh.
void addNoiseReductionControls(QVSettingsController& controller);

inline constexpr const char* kNREnabledBox = "nrEnabledCheckbox";
inline constexpr const char* kNRPatternFilterBox = "nrPatternFilterCheckbox";
// Sliders without a field; they are defined as pairs whose text is left empty.
inline constexpr const char* kNRHotThresholdSlider = "nrHotThresholdSlider";
inline constexpr const char* kNRDeadThresholdSlider = "nrDeadThresholdSlider";
inline constexpr const char* kNoiseReductionVersionPopup = "noiseReductionVersionPopup";
inline constexpr const char* kDemosaicTypePopup = "demosaicTypePopup";
inline constexpr std::array<const char*, 4> kNRNameLabels = {"nrNameText1", "nrNameText2",
                                                             "nrNameText3", "nrNameText4"};
inline constexpr const char* kDoNREnabledChange = "doNREnabledChange";
inline constexpr const char* kDoNRPatternFilterChange = "doNRPatternFilterChange";
inline constexpr const char* kDoNRHotThresholdChange = "doNRHotThresholdChange";
inline constexpr const char* kDoNRDeadThresholdChange = "doNRDeadThresholdChange";
inline constexpr const char* kDoNoiseReductionVersionChange = "doNoiseReductionVersionChange";
inline constexpr const char* kDoDemosaicTypeChange = "doDemosaicTypeChange";

// The version codes the panel names; every other code is the second generation.
inline constexpr int32_t kNoiseReductionFirstVersion = 0;
inline constexpr int32_t kNoiseReductionSecondVersion = 20;
inline constexpr int32_t kNoiseReductionThirdVersion = 30;

// The demosaic methods the popup offers for an image's sensor, tagged with their codes.
std::vector<PopupItem> demosaicMethodItems(const _QVImageInfo& info);
