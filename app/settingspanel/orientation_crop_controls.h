#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/imagewindow/crop_window_port.h"
#include "app/imagewindow/cursor_tools.h"
#include "app/settingspanel/panel_control_table.h"
#include "app/settingspanel/settings_controller.h"
#include "app/settingspanel/tool_buttons.h"
#include "settings/qv_settings.h"

inline constexpr const char* kUseCustomOrientationBox = "useCustomOrientationCheckbox";
inline constexpr const char* kRotationPopup = "rotationPopup";
inline constexpr const char* kRotationAdjustmentText =
    panelControl(PanelControlId::RotationAdjustmentText).name;
inline constexpr const char* kFlipHorizontalBox = "flipHorizontalCheckbox";
inline constexpr const char* kFlipVerticalBox = "flipVerticalCheckbox";
inline constexpr const char* kApplyCropBox = "applyCropCheckbox";
inline constexpr const char* kConstrainCropPopup = "constrainCropPopup";
inline constexpr const char* kClearCropButton = "clearCropButton";  // a box: its enabled state
inline constexpr const char* kCroppedImageSizeText = "croppedImageSizeText";
// The custom ratio's two sides: labels holding the fields' texts.
inline constexpr const char* kCustomCropText1 = "customCropText1";
inline constexpr const char* kCustomCropText2 = "customCropText2";
// Told when the custom ratio fields and the label between them show or hide.
inline constexpr const char* kCustomCropTextX = "customCropTextX";
inline constexpr const char* kDoUseCustomOrientationChange = "doUseCustomOrientationChange";
inline constexpr const char* kDoRotationChange = "doRotationChange";
inline constexpr const char* kDoHorizontalFlipChange = "doHorizontalFlipChange";
inline constexpr const char* kDoVerticalFlipChange = "doVerticalFlipChange";
inline constexpr const char* kDoStraightenCursorButtonClick = "doStraightenCursorButtonClick";
inline constexpr const char* kDoCropCursorButtonClick = "doCropCursorButtonClick";
inline constexpr const char* kDoApplyCropChange = "doApplyCropChange";
inline constexpr const char* kDoConstrainCropChange = "doConstrainCropChange";
inline constexpr const char* kCustomCropVal1Changed = "customCropVal1Changed";
inline constexpr const char* kCustomCropVal2Changed = "customCropVal2Changed";
inline constexpr const char* kDoClearCrop = "doClearCrop";
inline constexpr const char* kNoImageSizeText = " ---- x ----";

// The Out pane's orientation (custom orientation, quarter turns, straighten angle, flips) and
// crop (on/off, rectangle, aspect constraint with a custom ratio) controls, and their services
// for the image window and its view: these change the settings and tell the window, not the
// processor.
class OrientationCropControls : public std::enable_shared_from_this<OrientationCropControls> {
 public:
  explicit OrientationCropControls(QVSettingsController& controller);
  // The controls of the controller's Out pane; null before addOrientationCropControls.
  static std::shared_ptr<OrientationCropControls> of(const QVSettingsController& controller);

  // The window told of orientation and crop changes; it may go before the controls do.
  void setWindow(std::weak_ptr<CropWindowPort> window) { window_ = std::move(window); }
  bool customRatioShown() const { return customRatioShown_; }

  // ----- services for the image window and its view
  // A rectangle drawn in the view, in pixels of the rotated image, or cleared (the zero
  // rectangle); the window is told of the crop in every case.
  void setCropRect(const QVRect& rect);
  void setCroppedSizeText(std::string text);
  // Short side over long side for a constraint code; 0 for none.
  float constrainCropRatioForTag(int32_t code);
  // A straighten line's angle, already within -45 to 45 degrees.
  void offsetRotationBy(float degrees);
  void rotateRight90();
  void rotateLeft90();
  void notifyWindowControllerOfOrientationChange();
  void notifyWindowControllerOfCropChange();

  void define();
  void registerActions();

 private:
  bool boxValue(const char* box, const ControlSender& sender);
  void useCustomOrientationChange(const ControlSender& sender);
  void rotationChange(const ControlSender& sender);
  void rotateBy(float quarter);
  void rotationAdjustmentChange(const ControlSender& sender);
  void flipChange(const char* box, const char* action, const char* undoName,
                  bool (QVSettings::*get)() const, void (QVSettings::*set)(bool),
                  const ControlSender& sender);
  void applyCropChange(const ControlSender& sender);
  void constrainCropChange();
  void customCropValueChanged(const char* field, float (QVSettings::*get)() const,
                              void (QVSettings::*set)(float));
  // Puts crop on or off with `rect` and records the step that puts back what was there.
  void restoreCrop(bool on, const QVRect& rect);
  void enableOrientation(bool on);
  void enableCrop(bool on);
  void showCustomRatio(const QVSettings& settings, bool shown);
  void updateSizeText();
  void refresh(const QVSettings& settings);

  QVSettingsController& controller_;
  PanelControls& controls_;
  std::weak_ptr<CropWindowPort> window_;
  std::optional<size_t> currentRotationTypeIndex_;
  std::optional<size_t> currentConstrainCropIndex_;
  bool customRatioShown_ = false;
};

void addOrientationCropControls(QVSettingsController& controller);

// The image view's straighten line, finished crop box, size text and ratio questions, answered
// by the Out pane of `controller` (nothing while it has none).
void linkPreviewToolsToCropControls(const QVSettingsController& controller,
                                    PreviewToolLinks& links);
