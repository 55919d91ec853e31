/*
 * Connects the panel's colour matrix controls with the settings: saturation, hue, the nine matrix
 * fields, the four black and white levels and the baseline exposure. addColorMatrixControls
 * defines the controls and registers their actions and refreshes. An action brings its controls in
 * line, switches to custom settings, stores the value, records an undo step (except for the
 * matrix) and tells the processor; the refreshes carry values the other way. Levels and baseline
 * have a Default or Custom popup, and "default" is stored as a value below the custom range. The
 * four levels share their functions through kLevelRows.
 */
#include "app/settingspanel/profile_color_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "app/document/image_document.h"
#include "app/settingspanel/control_actions.h"
#include "app/settingspanel/control_text.h"
#include "app/settingspanel/panel_control_table.h"
#include "app/settingspanel/settings_controller.h"
#include "settings/qv_settings.h"

namespace {

constexpr const char* kDefaultTitle = "Default";
constexpr const char* kCustomTitle = "Custom";
constexpr int32_t kDefaultIndex = 0;
constexpr int32_t kCustomIndex = 1;
constexpr float kBlackScale = 25.0f;  // control units per stored percent
constexpr float kWhiteScale = 10.0f;
constexpr float kWhiteOffset = 75.0f;  // percent the white controls start from
// The title constants match the three above but work on fractions instead of percent: 2500 is 25
// units times 100, 1000 is 10 times 100, and 0.75 is 75 percent.
constexpr double kBlackTitleScale = 2500.0;
constexpr double kWhiteTitleScale = 1000.0;
constexpr double kWhiteTitleOffset = 0.75;
// The control value of 100 percent white: (100 - 75) * 10 = 250.
constexpr int32_t kWhiteLimitTitle = 250;
// Stored for "default". It lies far below -1, the lowest custom value, so the two cannot be
// confused.
constexpr float kBaselineDefault = -100.0f;
constexpr double kBaselineDefaultBelow = -1.0;

// What the shared level functions need to know about one level. The member pointers are applied to
// whichever settings are current at the time of the call.
struct LevelRow {
  MatrixLevel level;
  const char* action;
  const char* popupAction;
  const char* popup;
  const char* field;
  const char* undoName;
  float (QVSettings::*get)() const;
  void (QVSettings::*set)(float);
};

// The row of a level edited by the table's pair `field` with its default-or-custom `popup`.
constexpr LevelRow level_row(MatrixLevel level, PanelControlId field, PanelControlId popup,
                             const char* undoName, float (QVSettings::*get)() const,
                             void (QVSettings::*set)(float)) {
  return {level,
          panelControl(field).action,
          panelControl(popup).action,
          panelControl(popup).name,
          panelControl(field).name,
          undoName,
          get,
          set};
}

constexpr LevelRow kLevelRows[] = {
    level_row(MatrixLevel::BlackLevel, PanelControlId::ColorMatrixFlareText,
              PanelControlId::ColorMatrixFlarePopup, "Black Level",
              &QVSettings::colorMatrixBlackLevel, &QVSettings::setColorMatrixBlackLevel),
    level_row(MatrixLevel::BlackLimit, PanelControlId::ColorMatrixBlackLimitText,
              PanelControlId::ColorMatrixBlackLimitPopup, "Black Limit",
              &QVSettings::colorMatrixBlackLimit, &QVSettings::setColorMatrixBlackLimit),
    level_row(MatrixLevel::WhiteLevel, PanelControlId::ColorMatrixWhiteLevelText,
              PanelControlId::ColorMatrixWhiteLevelPopup, "White Level",
              &QVSettings::colorMatrixWhiteLevel, &QVSettings::setColorMatrixWhiteLevel),
    level_row(MatrixLevel::WhiteLimit, PanelControlId::ColorMatrixWhiteLimitText,
              PanelControlId::ColorMatrixWhiteLimitPopup, "White Limit",
              &QVSettings::colorMatrixWhiteLimit, &QVSettings::setColorMatrixWhiteLimit),
};

// The baseline exposure is not a row of kLevelRows: its value is a decimal stored without scaling,
// and its default mark is -100 instead of -1.
constexpr const PanelControl& kBaselinePair =
    panelControl(PanelControlId::ColorMatrixBaselineExposureText);
constexpr const PanelControl& kBaselinePopupRow =
    panelControl(PanelControlId::ColorMatrixBaselineExposurePopup);
constexpr const char* kBaselineAction = kBaselinePair.action;
constexpr const char* kBaselinePopupAction = kBaselinePopupRow.action;
constexpr const char* kBaselinePopup = kBaselinePopupRow.name;
constexpr const char* kBaselineField = kBaselinePair.name;
constexpr const char* kBaselineUndoName = "Baseline Exposure";

bool isBlack(MatrixLevel level) {
  return level == MatrixLevel::BlackLevel || level == MatrixLevel::BlackLimit;
}

std::vector<PopupItem> defaultItems(std::string title) {
  return {{kDefaultIndex, std::move(title)}, {kCustomIndex, kCustomTitle}};
}

// Shows a level's popup, pair and enabling.
void showLevel(PanelControls& controls, const char* popup, const char* field, bool custom,
               double value, const std::string& text) {
  controls.selectPopupTag(popup, custom ? kCustomIndex : kDefaultIndex);
  controls.setPairEnabled(field, custom);
  // A default leaves the old number in the disabled pair. levelPopupAction and baselinePopupAction
  // read that text again when Custom is chosen.
  if (!custom) return;
  controls.setSlider(field, value);
  controls.setText(field, text);
}

// Takes the new value in control units from the sender's number, the field's text or the slider,
// with a negative value meaning default. An undo step replays this same action with the previous
// value, so replaying -1 also returns the popup to Default and disables the pair.
void levelAction(QVSettingsController& controller, const LevelRow& row,
                 const ControlSender& sender) {
  const auto settings = controller.currentSettings();
  if (!settings) return;
  PanelControls& controls = controller.controls();
  int32_t value = 0;
  if (sender.kind == ControlSender::Kind::Number) {
    value = static_cast<int32_t>(sender.number);
  } else if (sender.kind == ControlSender::Kind::Field) {
    value = textIntValue(controls.pair(row.field).text);
  } else {
    value = static_cast<int32_t>(std::lround(controls.pair(row.field).slider));
  }
  // Compared in whole control units, so a stored value between two units is not overwritten by an
  // action that changes nothing: black 4.01 percent is 100.25 units and counts as 100.
  const int32_t previous = matrixLevelControlValue(row.level, ((*settings).*row.get)());
  controls.selectPopupTag(row.popup, value < 0 ? kDefaultIndex : kCustomIndex);
  controls.setPairEnabled(row.field, value >= 0);
  if (value >= 0) {
    controls.setSlider(row.field, value);
    // When the field itself is the source, its text and the focus are left as the user has them.
    if (sender.kind != ControlSender::Kind::Field) {
      controls.setText(row.field, std::to_string(value));
      controls.focusField(row.field);
    }
  }
  if (value == previous) return;
  // The old value was read before this switch, and the setter below asks for the current settings
  // again, because `settings` may no longer be the current ones afterwards.
  controller.switchToCustom();
  (*controller.currentSettings().*row.set)(storedMatrixLevel(row.level, value));
  controller.recordUndo(UndoForm::Pattern, row.undoName,
                        controller.replayAction(row.action, previous));
  controller.tellProcessor(SettingsGroup::ColorMatrix);
}

// The popup acts only when it and the field disagree: Default with the field enabled, or a
// custom value with it disabled.
void levelPopupAction(QVSettingsController& controller, const LevelRow& row) {
  const auto settings = controller.currentSettings();
  if (!settings) return;
  PanelControls& controls = controller.controls();
  // levelAction and showLevel set the popup and the enabling together, so after either of them the
  // two agree and this action has nothing to do.
  const auto index = controls.popup(row.popup).selectedTag;
  const bool enabled = controls.pair(row.field).enabled;
  const bool toCustom = index == kCustomIndex && !enabled;
  const bool toDefault = index == kDefaultIndex && enabled;
  if (!toCustom && !toDefault) return;
  // The field's text serves both directions: it is the new value when turning to Custom, and the
  // value undo brings back when turning to Default.
  const int32_t typed = textIntValue(controls.pair(row.field).text);
  controls.setPairEnabled(row.field, toCustom);
  if (toCustom) controls.focusField(row.field);
  const int32_t value = toCustom ? typed : -1;
  const int32_t undoValue = toCustom ? -1 : typed;
  controller.switchToCustom();
  (*controller.currentSettings().*row.set)(storedMatrixLevel(row.level, value));
  if (!controller.undoPending()) {
    controller.recordUndo(UndoForm::AlwaysRegister, row.undoName,
                          controller.replayAction(row.action, undoValue));
  }
  controller.tellProcessor(SettingsGroup::ColorMatrix);
}

// Two decimals, so 0.456 is shown as 0.46 while a value taken from the slider is stored unrounded.
std::string baselineText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// The decimal counterpart of levelAction. The value is stored as it is, and replaying the default
// mark -100 falls below -1 and so shows Default again.
void baselineAction(QVSettingsController& controller, const ControlSender& sender) {
  const auto settings = controller.currentSettings();
  if (!settings) return;
  PanelControls& controls = controller.controls();
  // Narrowed to float before the comparison with the stored float below. As a double, a typed 0.1
  // would differ from the stored 0.1 and count as a change each time.
  const auto value = static_cast<float>(decimalSenderValue(controls, kBaselineField, sender));
  // -1 itself is still a custom value, being the lower end of the pair's range.
  const bool custom = value >= kBaselineDefaultBelow;
  controls.selectPopupTag(kBaselinePopup, custom ? kCustomIndex : kDefaultIndex);
  controls.setPairEnabled(kBaselineField, custom);
  if (custom) {
    controls.setSlider(kBaselineField, value);
    if (sender.kind != ControlSender::Kind::Field) {
      controls.setText(kBaselineField, baselineText(value));
      controls.focusField(kBaselineField);
    }
  }
  const float previous = settings->colorMatrixBaselineExposure();
  if (value == previous) return;
  controller.switchToCustom();
  controller.currentSettings()->setColorMatrixBaselineExposure(value);
  controller.recordUndo(UndoForm::Pattern, kBaselineUndoName,
                        controller.replayAction(kBaselineAction, previous));
  controller.tellProcessor(SettingsGroup::ColorMatrix);
}

void baselinePopupAction(QVSettingsController& controller) {
  const auto settings = controller.currentSettings();
  if (!settings) return;
  PanelControls& controls = controller.controls();
  const auto index = controls.popup(kBaselinePopup).selectedTag;
  const bool enabled = controls.pair(kBaselineField).enabled;
  const bool toCustom = index == kCustomIndex && !enabled;
  // The same rule as in levelPopupAction: nothing happens while popup and field agree.
  if (!toCustom && !(index == kDefaultIndex && enabled)) return;
  const auto typed = static_cast<float>(textDecimalValue(controls.pair(kBaselineField).text));
  controls.setPairEnabled(kBaselineField, toCustom);
  if (toCustom) controls.focusField(kBaselineField);
  controller.switchToCustom();
  controller.currentSettings()->setColorMatrixBaselineExposure(toCustom ? typed : kBaselineDefault);
  if (!controller.undoPending()) {
    controller.recordUndo(
        UndoForm::AlwaysRegister, kBaselineUndoName,
        controller.replayAction(kBaselineAction, toCustom ? kBaselineDefault : typed));
  }
  controller.tellProcessor(SettingsGroup::ColorMatrix);
}

constexpr int kMatrixSize = 3;
constexpr double kMatrixStepperLimit = 100.0;

void showMatrix(PanelControls& controls, const QVSettings& settings) {
  float stored[kMatrixSize][kMatrixSize];
  settings.getColorMatrix(stored, nullptr);
  for (int row = 0; row < kMatrixSize; ++row) {
    for (int column = 0; column < kMatrixSize; ++column) {
      // Fields are named by row and then column, but the settings' array is indexed by column
      // first: "ccm01Text" shows stored[1][0]. matrixChange has to use the same swap.
      const std::string field = matrixField(row, column);
      controls.setSlider(field, stored[column][row]);
      controls.setText(field, shortestFloatText(stored[column][row]));
    }
  }
}

// No undo for the matrix: each change goes straight to the settings and the preview.
void matrixChange(QVSettingsController& controller, int row, int column,
                  const ControlSender& sender) {
  const auto settings = controller.currentSettings();
  if (!settings) return;
  PanelControls& controls = controller.controls();
  const std::string field = matrixField(row, column);
  // The edited field's slider and text are matched first, because the whole matrix is then read
  // from the texts; a slider move would otherwise be missed.
  if (sender.kind == ControlSender::Kind::Control) {
    controls.setText(field, shortestFloatText(static_cast<float>(controls.pair(field).slider)));
    controls.focusField(field);
  } else if (sender.kind == ControlSender::Kind::Field) {
    controls.setSlider(field, textDecimalValue(controls.pair(field).text));
  }
  float typed[kMatrixSize][kMatrixSize];
  for (int r = 0; r < kMatrixSize; ++r) {
    for (int c = 0; c < kMatrixSize; ++c)
      typed[c][r] = static_cast<float>(textDecimalValue(controls.pair(matrixField(r, c)).text));
  }
  float stored[kMatrixSize][kMatrixSize];
  settings->getColorMatrix(stored, nullptr);
  // An unchanged matrix returns before switchToCustom, so confirming a field without an edit does
  // not touch the settings.
  if (std::equal(&typed[0][0], &typed[0][0] + kMatrixSize * kMatrixSize, &stored[0][0])) return;
  controller.switchToCustom();
  controller.currentSettings()->setColorMatrix(typed);
  controller.tellProcessor(SettingsGroup::ColorMatrix);
}

// The default titles show numbers worked out from the image's own levels. Without a document or
// its info the plain title is used.
void retitleDefaults(PanelControls& controls, const QVImageDocument* document) {
  const _QVImageInfo* info = document ? document->info() : nullptr;
  for (const LevelRow& row : kLevelRows) {
    controls.setPopupItems(
        row.popup, defaultItems(info ? matrixLevelDefaultTitle(row.level, info->levels.black,
                                                               info->levels.maximum)
                                     : kDefaultTitle));
  }
}

}  // namespace

// Both indices run from 0 to 2, so each is one digit: row 0, column 2 gives "ccm02Text".
std::string matrixField(int row, int column) {
  return "ccm" + std::to_string(row) + std::to_string(column) + "Text";
}

std::string matrixAction(int row, int column) {
  return "doColorMatrix" + std::to_string(row) + std::to_string(column) + "Change";
}

// The smallest value of the form 2^n - 1 between 255 and 65535 that holds `maximum`. For 15871 the
// halves 32767 and 16383 are not exceeded but 8191 is, which gives 16383. Larger maxima give
// 65535, and those up to 255, zero included, give 255, so the result can be divided by.
int32_t whiteClassCeiling(int64_t maximum) {
  for (int32_t ceiling = 65535; ceiling > 255; ceiling >>= 1) {
    if (maximum > ceiling / 2) return ceiling;
  }
  return 255;
}

// Turns control units into stored percent: black 100 becomes 100 / 25 = 4, white 100 becomes 100 /
// 10 + 75 = 85. Any negative input becomes the one default mark, -1.
float storedMatrixLevel(MatrixLevel level, int32_t controlValue) {
  if (controlValue < 0) return -1.0f;
  if (isBlack(level)) return static_cast<float>(controlValue) / kBlackScale;
  return static_cast<float>(controlValue) / kWhiteScale + kWhiteOffset;
}

// The inverse of storedMatrixLevel. Rounding is needed because the float division there is not
// exact, and cutting off the fraction could come out one unit low.
int32_t matrixLevelControlValue(MatrixLevel level, float stored) {
  if (stored < 0.0f) return -1;
  const float value = isBlack(level) ? stored * kBlackScale : (stored - kWhiteOffset) * kWhiteScale;
  return static_cast<int32_t>(std::lround(value));
}

// Gives the default in the units of the level's field. With a maximum of 4000 the ceiling is 4095:
// a black of 256 gives 256 / 4095 * 2500 = 156.3, shown as "Default (156)", and the white level
// gives (0.9768 - 0.75) * 1000 = 226.8, shown as "Default (227)".
std::string matrixLevelDefaultTitle(MatrixLevel level, int64_t black, int64_t maximum) {
  const double ceiling = whiteClassCeiling(maximum);
  double value = 0.0;
  switch (level) {
    case MatrixLevel::BlackLevel:
      value = static_cast<double>(black) / ceiling * kBlackTitleScale;
      break;
    case MatrixLevel::BlackLimit:
      // The black limit does not depend on the image; its value stays 0.
      break;
    case MatrixLevel::WhiteLevel:
      value = (static_cast<double>(maximum) / ceiling - kWhiteTitleOffset) * kWhiteTitleScale;
      break;
    case MatrixLevel::WhiteLimit:
      value = kWhiteLimitTitle;
      break;
  }
  char title[48];
  std::snprintf(title, sizeof title, "Default (%d)", static_cast<int>(std::trunc(value + 0.5)));
  return title;
}

void addColorMatrixControls(QVSettingsController& controller) {
  PanelControls& controls = controller.controls();
  addIntegerPairAction(controller,
                       {PanelControlId::ColorMatrixSaturationText, "Color Matrix Saturation",
                        [](const QVSettings& s) { return s.colorMatrixSaturation(); },
                        [](QVSettings& s, int32_t v) { s.setColorMatrixSaturation(v); },
                        SettingsGroup::ColorMatrix});
  addIntegerPairAction(controller, {PanelControlId::ColorMatrixHueText, "Color Matrix Hue",
                                    [](const QVSettings& s) { return s.colorMatrixHue(); },
                                    [](QVSettings& s, int32_t v) { s.setColorMatrixHue(v); },
                                    SettingsGroup::ColorMatrix});
  for (int row = 0; row < kMatrixSize; ++row) {
    for (int column = 0; column < kMatrixSize; ++column) {
      controls.definePair(matrixField(row, column), -kMatrixStepperLimit, kMatrixStepperLimit);
      // Row and column are captured by value because the loop variables are gone when the action
      // runs. The controller is captured by reference here and below, so the actions must not
      // outlive it.
      controller.setControlAction(
          matrixAction(row, column), [&controller, row, column](const ControlSender& sender) {
            matrixChange(controller, row, column, sender);
          });
    }
  }
  for (PanelControlId id :
       {PanelControlId::ColorMatrixSaturationText, PanelControlId::ColorMatrixHueText}) {
    const PanelControl& pair = panelControl(id);
    controls.definePair(pair.name, pair.typed.minimum, pair.typed.maximum);
  }
  for (const LevelRow& row : kLevelRows) {
    // The same 0 to 250 units cover 0 to 10 percent for the black levels and 75 to 100 percent for
    // the white ones.
    controls.definePair(row.field, 0, 250);
    controls.definePopup(row.popup, defaultItems(kDefaultTitle));
    // Capturing the row by reference works because kLevelRows has static storage; a copy local to
    // the loop would be gone by the time of the call.
    controller.setControlAction(row.action, [&controller, &row](const ControlSender& sender) {
      levelAction(controller, row, sender);
    });
    controller.setControlAction(row.popupAction, [&controller, &row](const ControlSender&) {
      levelPopupAction(controller, row);
    });
  }
  controls.definePair(kBaselineField, -1, 1);
  controls.definePopup(kBaselinePopup, defaultItems(kDefaultTitle));
  controller.setControlAction(kBaselineAction, [&controller](const ControlSender& sender) {
    baselineAction(controller, sender);
  });
  controller.setControlAction(kBaselinePopupAction, [&controller](const ControlSender&) {
    baselinePopupAction(controller);
  });
  // Writes the settings into the controls directly and stores nothing, so showing other settings
  // neither switches to custom nor records undo.
  controller.addSettingsRefresh([&controller](const QVSettings& settings) {
    PanelControls& shown = controller.controls();
    showMatrix(shown, settings);
    showInteger(shown, panelControl(PanelControlId::ColorMatrixSaturationText).name,
                settings.colorMatrixSaturation());
    showInteger(shown, panelControl(PanelControlId::ColorMatrixHueText).name,
                settings.colorMatrixHue());
    for (const LevelRow& row : kLevelRows) {
      const int32_t value = matrixLevelControlValue(row.level, (settings.*row.get)());
      showLevel(shown, row.popup, row.field, value >= 0, value, std::to_string(value));
    }
    const float baseline = settings.colorMatrixBaselineExposure();
    // For the default mark the text passed here is "-100.00", but showLevel returns before using
    // it.
    showLevel(shown, kBaselinePopup, kBaselineField, baseline >= kBaselineDefaultBelow, baseline,
              baselineText(baseline));
  });
  // Registered apart from the settings refresh because the default titles depend on the image's
  // black and maximum levels, not on the settings.
  controller.addImageRefresh([&controller](const QVImageDocument* document) {
    retitleDefaults(controller.controls(), document);
  });
}
