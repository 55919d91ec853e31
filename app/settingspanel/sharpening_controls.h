#pragma once

#include <cstdint>

class QVSettingsController;

// The Detail pane's sharpening, clarity and edge-mask controls: an on/off box that enables the
// sharpening group, a method popup that keeps only the chosen method's parameters, the
// parameters of the six methods, clarity, the edge mask and the monochrome sharpening preview
// switch. Defines their controls, registers their actions and their part of the refresh.
void addSharpeningControls(QVSettingsController& controller);

inline constexpr const char* kSharpenEnabledBox = "sharpenEnabledCheckbox";
inline constexpr const char* kSharpenPopup = "sharpenPopup";
inline constexpr const char* kSharpenMonoPreviewBox = "enableSharpeningMonoPreviewCheckbox";
inline constexpr const char* kSharpenHighPassTypePopup = "sharpenHighPassTypePopup";
inline constexpr const char* kSharpenRevealTypePopup = "sharpenRevealTypePopup";
inline constexpr const char* kClarityTypePopup = "clarityTypePopup";
inline constexpr const char* kEdgeMaskTypePopup = "edgeMaskTypePopup";
inline constexpr const char* kDoSharpenEnabledChange = "doSharpenEnabledChange";
inline constexpr const char* kDoSharpenTypeChange = "doSharpenTypeChange";
inline constexpr const char* kDoSharpeningMonoPreviewChange = "doEnableSharpeningMonoPreviewChange";

// The tab of the method tab view that shows a sharpening type's parameters (type 1 the first);
// a type without a tab shows the unsharp mask's.
int32_t sharpen_tab_index(int32_t type);
