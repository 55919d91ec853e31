/*
 * Keeps the orientation and crop controls, the settings, the undo history and the image window in
 * agreement. A typical handler works out the new value, leaves if nothing would change, switches
 * to custom settings, writes the setting and then tells the window; refresh() runs the other way,
 * from settings to controls. A sender that carries a number brings a value from code, such as an
 * undo replay, and goes through the same handler as a click. The last chosen popup indexes are
 * remembered, so picking the same item again does nothing.
 */
#include "app/settingspanel/orientation_crop_controls.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "app/imagewindow/cursor_tools.h"
#include "app/settingspanel/control_actions.h"
#include "app/settingspanel/control_text.h"
#include "app/settingspanel/pane_registry.h"
#include "app/settingspanel/panel_control_table.h"

namespace {

constexpr float kQuarterTurn = 90.0f;
constexpr float kFullTurn = 360.0f;
constexpr float kStraightenLimit = 45.0f;
constexpr float kDefaultRotation = -1.0f;  // the raw file's own rotation
constexpr float kTwoThirds = 0.6666667f;
// The largest float below one half. Adding a full 0.5 to a value just under 0.5 would round up to
// 1 in float arithmetic; with this value the sum stays below 1 and truncates to 0, while an exact
// 0.5 still reaches 1.
constexpr float kJustBelowHalf = 0.49999997f;

// A side + 0.5, truncated; a side no int can hold, from a damaged file, shows as 0.
int whole_side(double side) {
  // 1000.4 becomes 1000.9 and shows as 1000; 1000.5 becomes 1001. The range is tested before the
  // cast because converting a double that int cannot hold is undefined.
  const double rounded = side + 0.5;
  return std::isfinite(rounded) && rounded >= 0 && rounded < double{INT_MAX}
             ? static_cast<int>(rounded)
             : 0;
}

std::string size_text(double width, double height) {
  char text[64];
  std::snprintf(text, sizeof text, "%d x %d", whole_side(width), whole_side(height));
  return text;
}

// The rotation item a stored angle selects; an angle no item could carry selects none.
int32_t whole_degrees(float degrees) {
  // The fraction is dropped, so 90.7 selects the 90 item and -1 selects As Shot. INT32_MIN is no
  // item's tag, so a NaN or an angle of 720 or more matches nothing; the limit also keeps the cast
  // within range.
  return std::isfinite(degrees) && std::abs(degrees) < kFullTurn * 2 ? static_cast<int32_t>(degrees)
                                                                     : INT32_MIN;
}

// Rounds to the nearest step with halves going away from zero; copysign makes negative values
// mirror positive ones. NaN and infinity come through as not finite, which
// customCropValueChanged() checks afterwards.
float to_hundredths(float value) {
  const float scaled = value * kHundredths;
  return std::trunc(scaled + std::copysign(kJustBelowHalf, scaled)) / kHundredths;
}

}  // namespace

OrientationCropControls::OrientationCropControls(QVSettingsController& controller)
    : controller_(controller), controls_(controller.controls()) {}

std::shared_ptr<OrientationCropControls> OrientationCropControls::of(
    const QVSettingsController& controller) {
  return PaneRegistry<OrientationCropControls>::of(controller);
}

void OrientationCropControls::define() {
  for (const char* box : {kUseCustomOrientationBox, kFlipHorizontalBox, kFlipVerticalBox,
                          kStraightenButton, kCropButton, kApplyCropBox, kClearCropButton})
    controls_.defineBox(box);
  // Tags are clockwise degrees, so a quarter turn to the left is 270. The -1 item stands for the
  // file's own rotation, which rotateBy() must resolve before it can add to it.
  controls_.definePopup(kRotationPopup, {{static_cast<int32_t>(kDefaultRotation), "As Shot"},
                                         {0, "0\u00b0"},
                                         {90, "90\u00b0 CW"},
                                         {180, "180\u00b0"},
                                         {270, "90\u00b0 CCW"}});
  controls_.definePair(kRotationAdjustmentText, -kStraightenLimit, kStraightenLimit);
  // A ratio added here also needs a case in constrainCropRatioForTag(), which otherwise answers 0
  // for its code.
  controls_.definePopup(kConstrainCropPopup, {{kCropConstraintFree, "Free"},
                                              {kCropConstraintImage, "Image"},
                                              {3, "1:1"},
                                              {4, "2:3"},
                                              {5, "3:4"},
                                              {6, "4:5"},
                                              {7, "5:7"},
                                              {8, "8.5:11"},
                                              {9, "8.5:14"},
                                              {10, "11:17"},
                                              {11, "13:19"},
                                              {kCropConstraintCustom, "Custom"}});
  controls_.defineLabel(kCroppedImageSizeText);
  controls_.defineLabel(kCustomCropText1);
  controls_.defineLabel(kCustomCropText2);
}

void OrientationCropControls::registerActions() {
  // The controller's actions own the controls.
  const std::shared_ptr<OrientationCropControls> self = shared_from_this();
  // Wraps a step so that it gets the pane and the sender. The inner lambda copies self and step,
  // since it outlives this function; the reference capture of the outer one serves during
  // registration alone.
  const auto on = [&](const char* action, auto step) {
    controller_.setControlAction(
        action, [self, step](const ControlSender& sender) { step(*self, sender); });
  };
  using Self = OrientationCropControls;
  on(kDoUseCustomOrientationChange,
     [](Self& s, const ControlSender& c) { s.useCustomOrientationChange(c); });
  on(kDoRotationChange, [](Self& s, const ControlSender& c) { s.rotationChange(c); });
  on(panelControl(PanelControlId::RotationAdjustmentText).action,
     [](Self& s, const ControlSender& c) { s.rotationAdjustmentChange(c); });
  on(kDoHorizontalFlipChange, [](Self& s, const ControlSender& c) {
    s.flipChange(kFlipHorizontalBox, kDoHorizontalFlipChange, "Horizontal Flip",
                 &QVSettings::flipHorizontal, &QVSettings::setFlipHorizontal, c);
  });
  on(kDoVerticalFlipChange, [](Self& s, const ControlSender& c) {
    s.flipChange(kFlipVerticalBox, kDoVerticalFlipChange, "Vertical Flip",
                 &QVSettings::flipVertical, &QVSettings::setFlipVertical, c);
  });
  on(kDoStraightenCursorButtonClick, [](Self& s, const ControlSender&) {
    clickToolButton(s.controller_, ToolButtons::kStraighten);
  });
  on(kDoCropCursorButtonClick,
     [](Self& s, const ControlSender&) { clickToolButton(s.controller_, ToolButtons::kCrop); });
  on(kDoApplyCropChange, [](Self& s, const ControlSender& c) { s.applyCropChange(c); });
  on(kDoConstrainCropChange, [](Self& s, const ControlSender&) { s.constrainCropChange(); });
  on(kCustomCropVal1Changed, [](Self& s, const ControlSender&) {
    s.customCropValueChanged(kCustomCropText1, &QVSettings::customCropVal1,
                             &QVSettings::setCustomCropVal1);
  });
  on(kCustomCropVal2Changed, [](Self& s, const ControlSender&) {
    s.customCropValueChanged(kCustomCropText2, &QVSettings::customCropVal2,
                             &QVSettings::setCustomCropVal2);
  });
  // An empty rectangle clears a crop but leaves cropping on: setCropRect() hands it to
  // restoreCrop() with true, and the size text then falls back to the whole image.
  on(kDoClearCrop, [](Self& s, const ControlSender&) { s.setCropRect({}); });
  controller_.addImageRefresh([self](const QVImageDocument*) { self->updateSizeText(); });
  controller_.addSettingsRefresh([self](const QVSettings& settings) { self->refresh(settings); });
}

// A box's value: its state when it sent the action, a replayed number (which sets the box), and
// off for any other sender.
bool OrientationCropControls::boxValue(const char* box, const ControlSender& sender) {
  switch (sender.kind) {
    case ControlSender::Kind::Control:
      return controls_.boxState(box);
    case ControlSender::Kind::Number:
      controls_.setBoxState(box, sender.number != 0);
      return sender.number != 0;
    case ControlSender::Kind::Field:
      break;
  }
  return false;
}

void OrientationCropControls::useCustomOrientationChange(const ControlSender& sender) {
  const bool on = boxValue(kUseCustomOrientationBox, sender);
  const auto settings = controller_.currentSettings();
  // Leaving here when the state is unchanged also makes the undo value below right: the old state
  // must be the opposite of the new one.
  if (!settings || on == settings->useCustomOrientation()) return;
  controller_.switchToCustom();
  settings->setUseCustomOrientation(on);
  controls_.setBoxState(kUseCustomOrientationBox, on);
  enableOrientation(on);
  controller_.recordUndo(UndoForm::Pattern, "Orientation Change",
                         controller_.replayAction(kDoUseCustomOrientationChange, on ? 0 : 1));
  updateSizeText();
  notifyWindowControllerOfOrientationChange();
}

void OrientationCropControls::rotationChange(const ControlSender& sender) {
  // A number selects its item first, so that the rest can read the popup the same way for a click
  // and a replay.
  if (sender.kind == ControlSender::Kind::Number)
    controls_.selectPopupTag(kRotationPopup, whole_degrees(static_cast<float>(sender.number)));
  const PopupState& popup = controls_.popup(kRotationPopup);
  const auto settings = controller_.currentSettings();
  if (!settings || !popup.selectedIndex || popup.selectedIndex == currentRotationTypeIndex_) return;
  // Turning custom orientation on for the rotation is part of the same step.
  UndoManager& undo = controller_.undoManager();
  undo.beginUndoGrouping();
  // The box is set before the action is sent, because the handler reads the state from the box for
  // a control sender.
  if (!controls_.boxState(kUseCustomOrientationBox)) {
    controls_.setBoxState(kUseCustomOrientationBox, true);
    controller_.sendAction(kDoUseCustomOrientationChange, ControlSender::control());
  }
  // The old angle has to be read before it is overwritten below. It may be -1, in which case undo
  // selects As Shot again.
  controller_.recordUndo(UndoForm::Pattern, "Rotation Change",
                         controller_.replayAction(kDoRotationChange, settings->rotationDegrees()));
  undo.endUndoGrouping();
  controller_.switchToCustom();
  currentRotationTypeIndex_ = popup.selectedIndex;
  settings->setRotationDegrees(static_cast<float>(*popup.selectedTag));
  updateSizeText();
  notifyWindowControllerOfOrientationChange();
}

void OrientationCropControls::rotateRight90() { rotateBy(kQuarterTurn); }
void OrientationCropControls::rotateLeft90() { rotateBy(-kQuarterTurn); }

// A quarter turn as the viewer sees it: one flip mirrors the direction.
void OrientationCropControls::rotateBy(float quarter) {
  const auto settings = controller_.currentSettings();
  if (!settings) return;
  float base = settings->rotationDegrees();
  // As Shot has no angle to add to, so the rotation comes from the document, or is 0 when none is
  // open.
  if (base == kDefaultRotation) {
    const auto& document = controller_.currentImageDocument();
    base = document ? document->rotationDegrees() : 0.0f;
  }
  const bool oneFlip =
      controls_.boxState(kFlipHorizontalBox) != controls_.boxState(kFlipVerticalBox);
  // From 270, a right turn gives 360 and wraps to 0; from 0, a left turn gives -90 and wraps to
  // 270. With one flip the signs swap, so a right turn from 0 gives 270. One correction is enough
  // for a base from 0 up to 360.
  float turned = base + (oneFlip ? -quarter : quarter);
  if (turned >= kFullTurn) turned -= kFullTurn;
  if (turned < 0.0f) turned += kFullTurn;
  controller_.sendAction(kDoRotationChange, ControlSender::value(turned));
}

void OrientationCropControls::rotationAdjustmentChange(const ControlSender& sender) {
  const auto settings = controller_.currentSettings();
  if (!settings) return;
  auto angle = static_cast<float>(decimalSenderValue(controls_, kRotationAdjustmentText, sender));
  // Clamping would not stop a NaN, so it is replaced first. An infinite value also becomes 0 and
  // not the limit.
  if (!std::isfinite(angle)) angle = 0.0f;
  const float held = std::clamp(angle, -kStraightenLimit, kStraightenLimit);
  const bool typed = sender.kind == ControlSender::Kind::Field;
  // Text typed within the limits is left as the user wrote it; 60 is replaced by the text for 45.
  // A slider move or a replay has no typed text to respect, so it rewrites the field and moves the
  // focus there.
  if (typed && held != angle) controls_.setText(kRotationAdjustmentText, formatTwoDecimals(held));
  controls_.setSlider(kRotationAdjustmentText, held);
  if (!typed) {
    controls_.setText(kRotationAdjustmentText, formatTwoDecimals(held));
    controls_.focusField(kRotationAdjustmentText);
  }
  const float old = settings->rotationAdjustmentDegrees();
  // Checked after the controls are updated, so typing 60 while 45 is stored still corrects the
  // text, but makes no undo step.
  if (held == old) return;
  controller_.switchToCustom();
  settings->setUseCustomOrientation(true);
  settings->setRotationAdjustmentDegrees(held);
  controller_.recordUndo(
      UndoForm::Pattern, "Rotation Adjustment Change",
      controller_.replayAction(panelControl(PanelControlId::RotationAdjustmentText).action, old));
  controls_.setBoxState(kUseCustomOrientationBox, true);
  enableOrientation(true);
  updateSizeText();
  notifyWindowControllerOfOrientationChange();
}

void OrientationCropControls::offsetRotationBy(float degrees) {
  const auto settings = controller_.currentSettings();
  if (!settings) return;
  float angle = settings->rotationAdjustmentDegrees() + degrees;
  // Past the limit, a quarter turn takes over part of the angle: 40 + 10 = 50 becomes a right turn
  // and -40, which adds up to the same 50. One quarter is taken at most; what still exceeds 45 is
  // clamped by the adjustment's own handler.
  if (angle > kStraightenLimit) {
    rotateRight90();
    angle -= kQuarterTurn;
  } else if (angle < -kStraightenLimit) {
    rotateLeft90();
    angle += kQuarterTurn;
  }
  controller_.sendAction(panelControl(PanelControlId::RotationAdjustmentText).action,
                         ControlSender::value(angle));
}

void OrientationCropControls::flipChange(const char* box, const char* action, const char* undoName,
                                         bool (QVSettings::*get)() const,
                                         void (QVSettings::*set)(bool),
                                         const ControlSender& sender) {
  const bool on =
      sender.kind == ControlSender::Kind::Number ? boxValue(box, sender) : controls_.boxState(box);
  const auto settings = controller_.currentSettings();
  if (!settings || on == ((*settings).*get)()) return;
  controller_.switchToCustom();
  ((*settings).*set)(on);
  controller_.recordUndo(UndoForm::Pattern, undoName, controller_.replayAction(action, on ? 0 : 1));
  // The size text needs no update, as mirroring leaves width and height as they were.
  notifyWindowControllerOfOrientationChange();
}

void OrientationCropControls::applyCropChange(const ControlSender& sender) {
  const bool on = boxValue(kApplyCropBox, sender);
  const auto settings = controller_.currentSettings();
  if (!settings) return;
  controller_.switchToCustom();
  settings->setApplyCrop(on);
  controls_.setBoxState(kApplyCropBox, on);
  enableCrop(on);
  updateSizeText();
  controller_.recordUndo(UndoForm::Pattern, "Crop Change",
                         controller_.replayAction(kDoApplyCropChange, on ? 0 : 1));
  notifyWindowControllerOfCropChange();
}

void OrientationCropControls::constrainCropChange() {
  const PopupState& popup = controls_.popup(kConstrainCropPopup);
  const auto settings = controller_.currentSettings();
  if (!settings || !popup.selectedIndex || popup.selectedIndex == currentConstrainCropIndex_)
    return;
  currentConstrainCropIndex_ = popup.selectedIndex;
  controller_.switchToCustom();
  settings->setCropConstrainType(*popup.selectedTag);
  showCustomRatio(*settings, *popup.selectedTag == kCropConstraintCustom);
  notifyWindowControllerOfCropChange();
}

void OrientationCropControls::customCropValueChanged(const char* field,
                                                     float (QVSettings::*get)() const,
                                                     void (QVSettings::*set)(float)) {
  const auto settings = controller_.currentSettings();
  if (!settings || !controller_.currentImageDocument()) return;
  const float typed = to_hundredths(static_cast<float>(textDecimalValue(controls_.label(field))));
  // Both sides are rounded alike, so a stored value finer than the rounding is not overwritten
  // when its own rounded text comes back. The check also rejects input that gives no finite
  // number.
  if (!std::isfinite(typed) || typed == to_hundredths(((*settings).*get)())) return;
  controller_.switchToCustom();
  ((*settings).*set)(typed);
  notifyWindowControllerOfCropChange();
}

void OrientationCropControls::setCropRect(const QVRect& rect) {
  const auto settings = controller_.currentSettings();
  if (!settings) return;
  const bool wasOn = settings->applyCrop();
  // With crop off, the rectangle is compared with an empty one: an empty one changes nothing, and
  // any other turns the crop on, even if it equals the rectangle still stored. The window is told
  // even when nothing changes, so that it is set up again from the stored crop.
  if (rect == (wasOn ? settings->cropRect() : QVRect{})) {
    notifyWindowControllerOfCropChange();
    return;
  }
  restoreCrop(true, rect);
}

void OrientationCropControls::restoreCrop(bool on, const QVRect& rect) {
  const auto settings = controller_.currentSettings();
  if (!settings) return;
  // Both values are read before the writes because the undo step needs the old ones. Undo calls
  // this function with them, which registers the way back in turn.
  const bool wasOn = settings->applyCrop();
  const QVRect was = settings->cropRect();
  controller_.switchToCustom();
  settings->setApplyCrop(on);
  settings->setCropRect(rect);
  controls_.setBoxState(kApplyCropBox, on);
  enableCrop(on);
  updateSizeText();
  // Undo gives back the crop as it was, off again when the first rectangle is undone.
  controller_.undoManager().registerUndo("Crop Change", [weak = weak_from_this(), wasOn, was] {
    if (const auto self = weak.lock()) self->restoreCrop(wasOn, was);
  });
  notifyWindowControllerOfCropChange();
}

void OrientationCropControls::setCroppedSizeText(std::string text) {
  controls_.setLabel(kCroppedImageSizeText, std::move(text));
}

float OrientationCropControls::constrainCropRatioForTag(int32_t code) {
  switch (code) {
    case kCropConstraintImage: {
      const auto& document = controller_.currentImageDocument();
      const QVSize size = document ? document->imageSize() : QVSize{};
      // Short side over long side, as every ratio here, for portrait frames too.
      const double shorter = std::min(size.width, size.height);
      // 6000 x 4000 and 4000 x 6000 both give 4000 / 6000, about 0.667. Without a document, or
      // with a side of 0, two thirds is used.
      return shorter > 0 ? static_cast<float>(shorter / std::max(size.width, size.height))
                         : kTwoThirds;
    }
    case 3:
      return 1.0f;
    case 4:
      return kTwoThirds;
    case 5:
      return 0.75f;
    case 6:
      return 0.8f;
    case 7:
      return 0.71428573f;
    // Codes 8 and 12 share 8.5 / 11, about 0.773. The other fixed cases are worked out the same
    // way, such as 5 / 7 for code 7 and 13 / 19 for code 11.
    case 8:
    case 12:
      return 0.77272725f;
    case 9:
      return 0.60714287f;
    case 10:
      return 0.64705884f;
    case 11:
      return 0.68421054f;
    case kCropConstraintCustom: {
      const auto settings = controller_.currentSettings();
      if (!settings) return 1.0f;
      const float a = settings->customCropVal1();
      const float b = settings->customCropVal2();
      const float longer = std::max(a, b);
      // Sides of 0 or below (a hand-edited file) give no ratio, not a division by zero.
      return longer > 0.0f && std::min(a, b) > 0.0f ? std::min(a, b) / longer : 0.0f;
    }
    default:
      return 0.0f;
  }
}

void OrientationCropControls::notifyWindowControllerOfOrientationChange() {
  if (const auto window = window_.lock()) window->imageOrientationChanged();
}

void OrientationCropControls::notifyWindowControllerOfCropChange() {
  const auto window = window_.lock();
  if (!window) return;
  const auto settings = controller_.currentSettings();
  if (!settings) {
    // With no settings the window is told to switch its crop off, so that it does not keep an
    // earlier one.
    window->setupCrop(false, kCropConstraintFree, {});
    return;
  }
  window->setupCrop(settings->applyCrop(), settings->cropConstrainType(), settings->cropRect());
}

// The box that turns custom orientation on is left out, as it must stay usable while the rest is
// off.
void OrientationCropControls::enableOrientation(bool on) {
  controls_.setPopupEnabled(kRotationPopup, on);
  controls_.setPairEnabled(kRotationAdjustmentText, on);
  controls_.setBoxEnabled(kFlipHorizontalBox, on);
  controls_.setBoxEnabled(kFlipVerticalBox, on);
}

void OrientationCropControls::enableCrop(bool on) {
  controls_.setPopupEnabled(kConstrainCropPopup, on);
  controls_.setBoxEnabled(kClearCropButton, on);
}

void OrientationCropControls::showCustomRatio(const QVSettings& settings, bool shown) {
  if (shown) {
    controls_.setLabel(kCustomCropText1, shortestFloatText(settings.customCropVal1()));
    controls_.setLabel(kCustomCropText2, shortestFloatText(settings.customCropVal2()));
  }
  customRatioShown_ = shown;
  controls_.notify(kCustomCropTextX);
}

void OrientationCropControls::updateSizeText() {
  const auto settings = controller_.currentSettings();
  const auto& document = controller_.currentImageDocument();
  // An empty rectangle counts as no crop, so the size of the whole image after rotation is shown
  // even with cropping on. A crop of 1200.6 x 800.2 reads 1201 x 800.
  if (settings && settings->applyCrop() && settings->cropRect().width > 0 &&
      settings->cropRect().height > 0) {
    setCroppedSizeText(size_text(settings->cropRect().width, settings->cropRect().height));
  } else if (document) {
    const QVSize size = document->rotatedImageSize();
    setCroppedSizeText(size_text(size.width, size.height));
  } else {
    setCroppedSizeText(kNoImageSizeText);
  }
}

void OrientationCropControls::refresh(const QVSettings& settings) {
  controls_.selectPopupTag(kRotationPopup, whole_degrees(settings.rotationDegrees()));
  // The popup's choice is remembered here too; otherwise rotationChange() would compare with an
  // item chosen for earlier settings.
  currentRotationTypeIndex_ = controls_.popup(kRotationPopup).selectedIndex;
  controls_.setText(kRotationAdjustmentText,
                    formatTwoDecimals(settings.rotationAdjustmentDegrees()));
  controls_.setSlider(kRotationAdjustmentText, settings.rotationAdjustmentDegrees());
  controls_.setBoxState(kFlipHorizontalBox, settings.flipHorizontal());
  controls_.setBoxState(kFlipVerticalBox, settings.flipVertical());
  controls_.setBoxState(kUseCustomOrientationBox, settings.useCustomOrientation());
  enableOrientation(settings.useCustomOrientation());
  controls_.setBoxState(kApplyCropBox, settings.applyCrop());
  controls_.selectPopupTag(kConstrainCropPopup, settings.cropConstrainType());
  currentConstrainCropIndex_ = controls_.popup(kConstrainCropPopup).selectedIndex;
  enableCrop(settings.applyCrop());
  showCustomRatio(settings, settings.cropConstrainType() == kCropConstraintCustom);
  updateSizeText();
  notifyWindowControllerOfOrientationChange();
  notifyWindowControllerOfCropChange();
}

void addOrientationCropControls(QVSettingsController& controller) {
  auto controls = std::make_shared<OrientationCropControls>(controller);
  PaneRegistry<OrientationCropControls>::add(controller, controls);
  controls->define();
  // registerActions() calls shared_from_this(), which needs a shared pointer to own the pane
  // already; make_shared above provides it.
  controls->registerActions();
}

void linkPreviewToolsToCropControls(const QVSettingsController& controller,
                                    PreviewToolLinks& links) {
  // Looked up on each call: the links may be made before the pane, and outlive the panel.
  const auto pane = [panel = controller.weak_from_this()] {
    // Either lookup can fail: the panel may be gone, or have no pane yet. The links then do
    // nothing, and the ratio is 0.
    const auto held = panel.lock();
    return held ? OrientationCropControls::of(*held) : nullptr;
  };
  links.offsetRotationBy = [pane](float degrees) {
    if (const auto controls = pane()) controls->offsetRotationBy(degrees);
  };
  links.setCropRect = [pane](double x, double y, double width, double height) {
    if (const auto controls = pane()) controls->setCropRect({x, y, width, height});
  };
  links.setCroppedSizeText = [pane](const std::string& text) {
    if (const auto controls = pane()) controls->setCroppedSizeText(text);
  };
  links.constrainCropRatioForTag = [pane](int32_t code) {
    const auto controls = pane();
    return controls ? controls->constrainCropRatioForTag(code) : 0.0f;
  };
}
