#pragma once

#include <cstdint>

#include "app/settingspanel/panel_control_table.h"

class QVSettingsController;

// The Detail pane's sharpening, clarity and edge-mask controls: an on/off box that enables the
// sharpening group, a method popup that keeps only the chosen method's parameters, the
// parameters of the six methods, clarity, the edge mask and the monochrome sharpening preview
// switch. Defines their controls, registers their actions and their part of the refresh.
void addSharpeningControls(QVSettingsController& controller);

inline constexpr const char* kSharpenEnabledBox = "sharpenEnabledCheckbox";
inline constexpr const char* kSharpenPopup = panelControl(PanelControlId::SharpenPopup).name;
inline constexpr const char* kSharpenMonoPreviewBox = "enableSharpeningMonoPreviewCheckbox";
inline constexpr const char* kSharpenHighPassTypePopup =
    panelControl(PanelControlId::SharpenHighPassTypePopup).name;
inline constexpr const char* kSharpenRevealTypePopup =
    panelControl(PanelControlId::SharpenRevealTypePopup).name;
inline constexpr const char* kClarityTypePopup =
    panelControl(PanelControlId::ClarityTypePopup).name;
inline constexpr const char* kEdgeMaskTypePopup =
    panelControl(PanelControlId::EdgeMaskTypePopup).name;
inline constexpr const char* kDoSharpenEnabledChange = "doSharpenEnabledChange";
inline constexpr const char* kDoSharpenTypeChange =
    panelControl(PanelControlId::SharpenPopup).action;
inline constexpr const char* kDoSharpeningMonoPreviewChange = "doEnableSharpeningMonoPreviewChange";

// The tab of the method tab view that shows a sharpening type's parameters (type 1 the first);
// a type without a tab shows the unsharp mask's.
int32_t sharpen_tab_index(int32_t type);
