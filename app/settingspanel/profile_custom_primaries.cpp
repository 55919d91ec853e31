/*
 * Couples nine text fields to the custom source-profile values of the edited settings, and handles
 * the two buttons that switch the profile group's page. A settings refresh writes the stored
 * values into the fields; an edit goes the other way, reading the fields back, storing them and
 * telling the processor. Both directions use the order of kCustomProfileFields as the array index.
 * The custom-primaries button ends in the input popup's own action, so addProfilePopups must have
 * defined that popup before the button is used.
 */
#include "app/settingspanel/profile_custom_primaries.h"

#include <algorithm>
#include <string>

#include "app/settingspanel/control_text.h"
#include "app/settingspanel/profile_popups.h"
#include "app/settingspanel/settings_controller.h"
#include "settings/qv_settings.h"

namespace {

constexpr size_t kValueCount = kCustomProfileFields.size();
using PrimaryValues = std::array<float, kValueCount>;
constexpr double kFieldLimit = 100.0;

PrimaryValues storedValues(const QVSettings& settings) {
  PrimaryValues v{};
  settings.getCustomSrcProfileValues(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                                     &v[8]);
  return v;
}

// Without undo: the values go straight to the settings and the preview.
void customProfileChange(QVSettingsController& controller) {
  const auto settings = controller.currentSettings();
  if (!settings) return;
  const PanelControls& controls = controller.controls();
  PrimaryValues typed{};
  for (size_t i = 0; i < kValueCount; ++i)
    typed[i] = static_cast<float>(textDecimalValue(controls.pair(kCustomProfileFields[i]).text));
  // An edit that leaves all nine values as stored ends here, before switchToCustom, so merely
  // confirming a field does not make the settings custom.
  if (typed == storedValues(*settings)) return;
  controller.switchToCustom();
  const PrimaryValues& v = typed;
  // The settings are fetched again because switchToCustom may have put another object in place of
  // the one read above.
  controller.currentSettings()->setCustomSrcProfileWithRed_x(v[0], v[1], v[2], v[3], v[4], v[5],
                                                             v[6], v[7], v[8]);
  controller.tellProcessor(SettingsGroup::InputProfile);
}

// A page view without a selected tag counts as the profile page, so a toggle still opens its other
// page.
int32_t shownPage(const PanelControls& controls) {
  return controls.popup(kInputTabView).selectedTag.value_or(kInputProfilePage);
}

// Any page but the profile page, the custom primaries included, leads back to the profile page:
// shown page 3 gives 0, and 0 gives 2.
void colorMatrixToggle(QVSettingsController& controller) {
  PanelControls& controls = controller.controls();
  controls.selectPopupTag(kInputTabView, shownPage(controls) == kInputProfilePage
                                             ? kColorMatrixPage
                                             : kInputProfilePage);
}

// From the profile page it shows the primaries and makes them the input profile.
void customProfileToggle(QVSettingsController& controller) {
  PanelControls& controls = controller.controls();
  if (shownPage(controls) != kInputProfilePage) {
    controls.selectPopupTag(kInputTabView, kInputProfilePage);
    return;
  }
  controls.selectPopupTag(kInputTabView, kCustomPrimariesPage);
  const auto& items = controls.popup(kInputProfilePopup).items;
  // inputItems puts "Custom" in the fixed head of the list, at index 5, so the search finds it. It
  // has to be selected before the action is sent, because inputProfileChange takes its choice from
  // the popup's selected index and not from the sender.
  const auto custom = std::find_if(items.begin(), items.end(), [](const PopupItem& item) {
    return !item.separator && item.tag == kInputTagCustom;
  });
  controls.selectPopupIndex(kInputProfilePopup, static_cast<size_t>(custom - items.begin()));
  controller.sendAction(kInputProfileAction, ControlSender::control());
}

}  // namespace

void addCustomPrimariesControls(QVSettingsController& controller) {
  PanelControls& controls = controller.controls();
  for (const char* field : kCustomProfileFields) controls.definePair(field, 0, kFieldLimit);
  controls.definePopup(kInputTabView, {{kInputProfilePage, "Input Profile"},
                                       {kToneCurvePage, "Tone Curve"},
                                       {kColorMatrixPage, "Color Matrix"},
                                       {kCustomPrimariesPage, "Custom Primaries"}});
  controls.selectPopupTag(kInputTabView, kInputProfilePage);
  controller.setControlAction(kCustomProfileAction, [&controller](const ControlSender&) {
    customProfileChange(controller);
  });
  controller.setControlAction("doColorMatrixToggle", [&controller](const ControlSender&) {
    colorMatrixToggle(controller);
  });
  controller.setControlAction("doCustomProfileToggle", [&controller](const ControlSender&) {
    customProfileToggle(controller);
  });
  controller.addSettingsRefresh([&controller](const QVSettings& settings) {
    const PrimaryValues values = storedValues(settings);
    for (size_t i = 0; i < kValueCount; ++i)
      controller.controls().setText(kCustomProfileFields[i], shortestFloatText(values[i]));
  });
}
