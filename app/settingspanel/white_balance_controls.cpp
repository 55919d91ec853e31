/*
 * Runs the white balance group, in which the RGB, temperature and DNG pages are three views of the
 * same red, green and blue multipliers in the edited settings. A page's handler turns its value
 * into multipliers and passes them to setWBValues, which stores them, settles on a custom mode,
 * records undo, tells the processor and redraws the group. Named modes take another path:
 * doWhiteBalanceChange stores the mode and tells the processor, whose multipliers come back
 * through setWBValues and are stored without undo.
 */
#include "app/settingspanel/white_balance_controls.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/document/engine_document.h"
#include "app/document/image_document.h"
#include "app/metadata/document_metadata.h"
#include "app/settingspanel/color_temperature_model.h"
#include "app/settingspanel/control_actions.h"
#include "app/settingspanel/settings_controller.h"
#include "app/settingspanel/tool_buttons.h"
#include "app/settingspanel/white_balance_dropper.h"
#include "app/settingspanel/white_balance_presets.h"
#include "app/settingspanel/white_balance_values.h"
#include "color/dng_camera_color.h"
#include "platform/foundation/user_defaults.h"
#include "settings/preference_names.h"
#include "settings/qv_settings.h"
#include "settings/settings_codes.h"
#include "settings/white_balance_presets_catalog.h"

namespace {

constexpr const char* kUndoName = "White Balance";
// Shown on both temperature pages when no temperature can be worked out.
constexpr double kNeutralKelvin = 5500.0;
constexpr double kColorTempMin = 2500.0, kColorTempMax = 12000.0;
constexpr double kDngTempMin = 2000.0, kDngTempMax = 50000.0;

constexpr const char* kTemperatureErrorTitle = "Color Temperature Error";
constexpr const char* kTemperatureErrorMessage =
    "Sorry your tungsten white balance preset appears to have a higher color "
    "temperature than "
    "your daylight preset.\n\nColor temperature adjustment can not be "
    "performed with these preset "
    "values. Try setting your white balance presets to new values. Tunsten RGB "
    "balance values "
    "should show a higher blue to red ratio to compensate for the warm (or "
    "more amber) "
    "characteristics of the light source.";

// Ties a multiplier field to its action and channel. The channel's number is also the index into
// the red, green, blue triples, so the enum's order must match theirs.
struct ChannelAction {
  const char* action;
  const char* field;
  WBChannel channel;
};
constexpr ChannelAction kChannelActions[] = {
    {panelControl(PanelControlId::WbRedBalanceText).action, kWBRedField, WBChannel::Red},
    {panelControl(PanelControlId::WbGreenBalanceText).action, kWBGreenField, WBChannel::Green},
    {panelControl(PanelControlId::WbBlueBalanceText).action, kWBBlueField, WBChannel::Blue},
};

// Three significant digits, not three decimals: 1.23456 gives "1.23" and 0.98765 gives "0.988". It
// serves the text only; the slider gets the unrounded value.
std::string threeDigits(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

// Halves round away from zero, so 5500.5 shows as 5501 and -2.5 as -3.
std::string wholeNumber(double value) { return std::to_string(std::lround(value)); }

WBTriple storedTriple(const QVSettings& settings) {
  return {settings.wbRedMultiplier(), settings.wbGreenMultiplier(), settings.wbBlueMultiplier()};
}

// Builds names such as "WBPreset1Red". Saved presets are found again by these names, so a change
// of format would orphan the ones users already have.
std::string userPresetKey(int which, const char* channel) {
  return "WBPreset" + std::to_string(which) + channel;
}

// The modes that rest on a preset for the camera: doSaveWBPreset keeps them in the catalogue, and
// whiteBalanceItemEnabled disables those the camera has no preset for. As Shot and the automatic
// modes are not among them.
bool isCameraPreset(int32_t mode) {
  return mode == kWhiteBalanceDaylight || mode == kWhiteBalanceCloudy ||
         mode == kWhiteBalanceTungsten || mode == kWhiteBalanceFluorescent ||
         mode == kWhiteBalanceFlash || mode == kWhiteBalanceShade;
}

// The identifier the catalogue keeps the image's camera under.
std::string cameraIdentifier(const std::shared_ptr<QVImageDocument>& document) {
  if (!document) return std::string(kNoCameraSelected);
  return EngineDocument(document).cameraID();
}

// The mode popup's items, each enabled as `enabled` says.
std::vector<PopupItem> whiteBalanceItems(const std::function<bool(int32_t)>& enabled) {
  std::vector<PopupItem> items;
  const auto add = [&](int32_t mode, const char* title) {
    // The enabled state is fixed when the item is built, so a change in what is available needs a
    // new list.
    items.emplace_back(mode, title, enabled(mode));
  };
  add(kWhiteBalanceAsShot, "As Shot");
  add(kWhiteBalanceAutomatic, "Auto (Gray World)");
  add(kWhiteBalanceWhitePatch, "Auto (White Patch)");
  items.push_back(PopupItem::separatorItem());
  add(kWhiteBalanceDaylight, "Daylight");
  add(kWhiteBalanceCloudy, "Cloudy");
  add(kWhiteBalanceTungsten, "Tungsten");
  add(kWhiteBalanceFluorescent, "Fluorescent");
  add(kWhiteBalanceFlash, "Flash");
  add(kWhiteBalanceShade, "Shade");
  items.push_back(PopupItem::separatorItem());
  add(kWhiteBalanceCustom, "Custom RGB");
  add(kWhiteBalanceCustomClick, "Custom Temperature");
  add(kWhiteBalanceTemperatureTint, "Custom DNG Temp/Tint");
  return items;
}

// A mode without a page of its own, Custom RGB included, lands on the multipliers.
WBPage pageForMode(int32_t mode) {
  if (mode == kWhiteBalanceCustomClick) return WBPage::Temperature;
  if (mode == kWhiteBalanceTemperatureTint) return WBPage::DngTemperature;
  return WBPage::Multipliers;
}

// The group's state lives in the controller's controls; this object holds the catalogue and
// carries the actions.
class WhiteBalanceControls : public std::enable_shared_from_this<WhiteBalanceControls> {
 public:
  // Both arguments are kept by reference and must outlive this object, which lives on in the
  // callbacks it registers with the controller.
  WhiteBalanceControls(QVSettingsController& controller, QVWBPresetsCatalog& catalog)
      : controller_(controller), catalog_(catalog) {}
  void defineControls();
  void registerActions();

  // The central setter. With `fromDropper` the user made the change: the settings turn custom,
  // the popup takes the custom mode of the page shown, undo is recorded and the processor
  // told; without, the processor reports what it worked out and only the multipliers are
  // stored. `dngTemperature` keeps a DNG temperature and tint just set (else both become 0).
  void setWBValues(float red, float green, float blue, bool fromDropper,
                   std::optional<std::array<float, 2>> dngTemperature = std::nullopt);
  // Shows the edited settings in the group and chooses the page.
  void updateWBInterface();

 private:
  void doWhiteBalanceChange(int32_t mode);
  // Here and in the handlers below, `fromField` is true while the user types in the field; other
  // senders move the focus to it.
  void doWBChannelChange(WBChannel channel, const char* field, float value, bool fromField);
  void doWBPreserveLuminosityChange();
  void doWBColorTempChange(double kelvin, bool fromField);
  void doWBColorCorrectionChange(double correction, bool fromField);
  // `field` is the one of the two fields being changed and `shown` its value; the other half of
  // the pair comes from its slider.
  void doWBDngChange(double temperature, double tint, const char* field, double shown,
                     bool fromField);
  void doWhiteBalanceUserPreset(int which);
  void doWhiteBalanceDropperSizeChange(int32_t size);
  void doSaveWBPreset(int32_t tag, bool reset);

  WBPage page() const;
  void showPage(WBPage page);
  bool userPresetStored(int which) const;
  bool whiteBalanceItemEnabled(int32_t mode);
  // The presets and the DNG specification of the current image.
  TemperaturePresets currentTemperaturePresets() const;
  std::shared_ptr<QVDNGColorSpec> currentDngSpec() const;
  bool hasTemperaturePresets() const;
  void showTemperaturePage(const std::optional<TemperaturePresets>& presets,
                           const WBTriple& triple);
  void showDngPage(const std::shared_ptr<QVDNGColorSpec>& spec, const WBTriple& triple);
  void showAvailability();

  QVSettingsController& controller_;
  QVWBPresetsCatalog& catalog_;
  // The image the group last showed: a newly loaded one starts on the DNG page.
  std::weak_ptr<QVImageDocument> shownDocument_;
};

}  // namespace

void addWhiteBalanceControls(QVSettingsController& controller, QVWBPresetsCatalog& catalog) {
  // Must be a shared pointer, because registerActions calls shared_from_this. This local one ends
  // with the function; the registered callbacks hold the copies that keep the object alive.
  const auto controls = std::make_shared<WhiteBalanceControls>(controller, catalog);
  // Defined before the actions are registered, since the callbacks read and set these controls.
  controls->defineControls();
  controls->registerActions();
  addToolButtons(controller);
}

void WhiteBalanceControls::defineControls() {
  PanelControls& controls = controller_.controls();
  // All modes start enabled; showAvailability puts in the real states at the first refresh that
  // has settings.
  controls.definePopup(kWhiteBalancePopup, whiteBalanceItems([](int32_t) { return true; }));
  // The tab view is kept as a popup whose selected tag is the page; page() reads it and showPage
  // sets it.
  controls.definePopup(kWBTabView, {{static_cast<int32_t>(WBPage::Multipliers), "RGB"},
                                    {static_cast<int32_t>(WBPage::Temperature), "Temperature"},
                                    {static_cast<int32_t>(WBPage::DngTemperature), "DNG"}});
  controls.selectPopupTag(kWBTabView, static_cast<int32_t>(WBPage::Multipliers));
  for (const ChannelAction& channel : kChannelActions) {
    controls.definePair(channel.field, kWBMultiplierMin, kWBMultiplierMax);
  }
  controls.definePair(kWBColorTempField, kColorTempMin, kColorTempMax);
  controls.definePair(kWBColorCorrectionField, -100, 100);
  controls.definePair(kWBTempDNGField, kDngTempMin, kDngTempMax);
  controls.definePair(kWBTintDNGField, -150, 150);
  controls.defineBox(kWBPreserveLuminosityBox);
  controls.definePopup(kWBDropperSizePopup, {{1, "1 x 1"},
                                             {3, "3 x 3"},
                                             {5, "5 x 5"},
                                             {11, "11 x 11"},
                                             {21, "21 x 21"},
                                             {51, "51 x 51"},
                                             {101, "101 x 101"}});
  controls.selectPopupTag(kWBDropperSizePopup,
                          static_cast<int32_t>(wbDropperSize(controller_.userDefaults())));
  // Camera presets carry their white balance mode as tag and the user presets codes of their own,
  // which is how doSaveWBPreset tells the two kinds apart.
  controls.definePopup(kStoreWBPresetPopup, {{kWhiteBalanceDaylight, "Daylight"},
                                             {kWhiteBalanceCloudy, "Cloudy"},
                                             {kWhiteBalanceTungsten, "Tungsten"},
                                             {kWhiteBalanceFluorescent, "Fluorescent"},
                                             {kWhiteBalanceFlash, "Flash"},
                                             {kWhiteBalanceShade, "Shade"},
                                             {kStoreUserPreset1, "User Preset 1"},
                                             {kStoreUserPreset2, "User Preset 2"}});
  controls.defineBox(kStoreWBPresetResetBox);
  controls.defineBox(kWBPreset1Button);
  controls.defineBox(kWBPreset2Button);
}

void WhiteBalanceControls::registerActions() {
  // Each callback copies this strong reference, so the registrations together own the object. The
  // undo entries made later take weak ones instead.
  const std::shared_ptr<WhiteBalanceControls> self = shared_from_this();
  QVSettingsController& controller = controller_;
  controller.setControlAction("doWhiteBalanceChange", [self](const ControlSender& sender) {
    PanelControls& controls = self->controller_.controls();
    // A number carries the mode itself, so the popup has to be brought into line with it. With any
    // other sender the popup already holds the user's choice and is read instead.
    if (sender.kind == ControlSender::Kind::Number) {
      const auto mode = static_cast<int32_t>(sender.number);
      controls.selectPopupTag(kWhiteBalancePopup, mode);
      self->doWhiteBalanceChange(mode);
    } else if (const auto mode = controls.popup(kWhiteBalancePopup).selectedTag) {
      self->doWhiteBalanceChange(*mode);
    }
  });
  for (const ChannelAction& channel : kChannelActions) {
    controller.setControlAction(channel.action, [self, channel](const ControlSender& sender) {
      const double value = decimalSenderValue(self->controller_.controls(), channel.field, sender);
      self->doWBChannelChange(channel.channel, channel.field, static_cast<float>(value),
                              sender.kind == ControlSender::Kind::Field);
    });
  }
  controller.setControlAction("doWBPreserveLuminosityChange", [self](const ControlSender& sender) {
    // The handler reads the new state from the box alone, so a number that was sent has to reach
    // the box first.
    if (sender.kind == ControlSender::Kind::Number) {
      self->controller_.controls().setBoxState(kWBPreserveLuminosityBox, sender.number != 0);
    }
    self->doWBPreserveLuminosityChange();
  });
  controller.setControlAction(
      panelControl(PanelControlId::WbColorTempText).action, [self](const ControlSender& sender) {
        self->doWBColorTempChange(
            decimalSenderValue(self->controller_.controls(), kWBColorTempField, sender),
            sender.kind == ControlSender::Kind::Field);
      });
  controller.setControlAction(
      panelControl(PanelControlId::WbColorCorrectionText).action,
      [self](const ControlSender& sender) {
        self->doWBColorCorrectionChange(
            decimalSenderValue(self->controller_.controls(), kWBColorCorrectionField, sender),
            sender.kind == ControlSender::Kind::Field);
      });
  controller.setControlAction(
      panelControl(PanelControlId::WbTempDNGText).action, [self](const ControlSender& sender) {
        const PanelControls& controls = self->controller_.controls();
        const double temperature = decimalSenderValue(controls, kWBTempDNGField, sender);
        // Outside the range the typed text stays as typed until the next
        // refresh.
        if (temperature < kDngTempMin || temperature > kDngTempMax) return;
        // The tint comes from its slider, not from its text: the text is rounded to a whole
        // number, and reading it back would shift the colour slightly with a change of
        // temperature.
        self->doWBDngChange(temperature, controls.pair(kWBTintDNGField).slider, kWBTempDNGField,
                            temperature, sender.kind == ControlSender::Kind::Field);
      });
  controller.setControlAction(
      panelControl(PanelControlId::WbTintDNGText).action, [self](const ControlSender& sender) {
        const PanelControls& controls = self->controller_.controls();
        const double tint = decimalSenderValue(controls, kWBTintDNGField, sender);
        self->doWBDngChange(controls.pair(kWBTempDNGField).slider, tint, kWBTintDNGField, tint,
                            sender.kind == ControlSender::Kind::Field);
      });
  controller.setControlAction("doWhiteBalanceUserPreset1",
                              [self](const ControlSender&) { self->doWhiteBalanceUserPreset(1); });
  controller.setControlAction("doWhiteBalanceUserPreset2",
                              [self](const ControlSender&) { self->doWhiteBalanceUserPreset(2); });
  controller.setControlAction("doStoreWhiteBalancePreset", [self](const ControlSender&) {
    PanelControls& controls = self->controller_.controls();
    // Puts the store controls back to their first item with reset off, so that a reset chosen last
    // time is not repeated by mistake.
    controls.selectPopupTag(kStoreWBPresetPopup, controls.popup(kStoreWBPresetPopup).items[0].tag);
    controls.setBoxState(kStoreWBPresetResetBox, false);
  });
  controller.setControlAction("doSaveWBPreset", [self](const ControlSender&) {
    const PanelControls& controls = self->controller_.controls();
    if (const auto tag = controls.popup(kStoreWBPresetPopup).selectedTag) {
      self->doSaveWBPreset(*tag, controls.boxState(kStoreWBPresetResetBox));
    }
  });
  controller.setControlAction("doWhiteBalanceDropperSizeChange", [self](const ControlSender&) {
    if (const auto size = self->controller_.controls().popup(kWBDropperSizePopup).selectedTag) {
      self->doWhiteBalanceDropperSizeChange(*size);
    }
  });
  // The way in for multipliers from outside the group. No DNG temperature comes with them, so a
  // dropper pick clears the stored one.
  controller.setWhiteBalanceSetter([self](float red, float green, float blue, bool fromDropper) {
    self->setWBValues(red, green, blue, fromDropper);
  });
  // The document passed in is not used, because updateWBInterface asks the controller for the
  // current one.
  controller.addImageRefresh([self](const QVImageDocument*) { self->updateWBInterface(); });
}

void WhiteBalanceControls::doWhiteBalanceChange(int32_t mode) {
  auto settings = controller_.currentSettings();
  if (!settings) return;
  const int32_t old = settings->whiteBalanceType();
  // Choosing the mode that is already set must not record undo, turn the settings custom or render
  // again.
  if (mode == old) return;
  if (!controller_.undoPending()) {
    // A custom mode is undone through its multipliers, because they are the user's own and
    // replaying the mode would not bring them back. A named mode is undone by replaying it, since
    // its multipliers can be worked out again.
    if (whiteBalanceCustom(old)) {
      // Copied now, before the new mode's multipliers replace them in the settings.
      const WBTriple triple = storedTriple(*settings);
      controller_.recordUndo(
          UndoForm::AlwaysRegister, kUndoName, [weak = weak_from_this(), triple] {
            // The undo entry may outlast the group; it then does nothing.
            if (const auto self = weak.lock()) {
              self->setWBValues(static_cast<float>(triple[0]), static_cast<float>(triple[1]),
                                static_cast<float>(triple[2]), true);
            }
          });
    } else {
      controller_.recordUndo(UndoForm::AlwaysRegister, kUndoName,
                             controller_.replayAction("doWhiteBalanceChange", old));
    }
  }
  controller_.switchToCustom();
  // Fetched again after the switch, so that the mode goes into the settings that are current from
  // here on.
  settings = controller_.currentSettings();
  // A custom mode is not sent to the processor below, so no report comes back to refresh the
  // group; the page is turned here instead.
  if (whiteBalanceCustom(mode)) showPage(pageForMode(mode));
  settings->setWhiteBalanceType(mode);
  // The custom modes keep the stored multipliers: nothing to render again.
  if (!whiteBalanceCustom(mode)) controller_.tellProcessor(SettingsGroup::WhiteBalance);
}

void WhiteBalanceControls::setWBValues(float red, float green, float blue, bool fromDropper,
                                       std::optional<std::array<float, 2>> dngTemperature) {
  auto settings = controller_.currentSettings();
  if (!settings) return;
  // The processor reports only what it works out for a mode that is not custom. One that comes
  // after the settings turned custom was worked out for the mode they left, from the preview
  // thread before the change reached it, and would overwrite the user's multipliers.
  if (!fromDropper && whiteBalanceCustom(settings->whiteBalanceType())) return;
  // Read before the switch and the writes below, since the undo entry needs the multipliers as
  // they were.
  const WBTriple old = storedTriple(*settings);
  if (fromDropper) {
    controller_.switchToCustom();
    settings = controller_.currentSettings();
  }
  settings->setWBRedMultiplier(red);
  settings->setWBGreenMultiplier(green);
  settings->setWBBlueMultiplier(blue);
  if (fromDropper) {
    // A DNG temperature and tint describe one set of multipliers, so multipliers from any other
    // source, such as a channel field or a preset, reset the pair to 0 and 0.
    const std::array<float, 2> dng = dngTemperature.value_or(std::array<float, 2>{0.0f, 0.0f});
    settings->setDngTemp(dng[0], dng[1]);
    PanelControls& controls = controller_.controls();
    // The popup tells which mode the user was looking at; the stored mode stands in when nothing
    // is selected. The value is kept because the popup may be changed next, while undo needs the
    // earlier mode.
    const int32_t shown =
        controls.popup(kWhiteBalancePopup).selectedTag.value_or(settings->whiteBalanceType());
    // Multipliers set by the user no longer belong to a named mode. If Daylight is shown while the
    // RGB page is open, the popup and the settings both move to the custom mode that goes with
    // that page.
    if (!whiteBalanceCustom(shown)) {
      const int32_t mode = customModeForPage(page());
      controls.selectPopupTag(kWhiteBalancePopup, mode);
      settings->setWhiteBalanceType(mode);
    }
    if (!controller_.undoPending()) {
      // Leaving a named mode is undone by going back to that mode; a change within the custom
      // modes is undone by restoring the three multipliers.
      if (!whiteBalanceCustom(shown)) {
        controller_.recordUndo(UndoForm::AlwaysRegister, kUndoName,
                               controller_.replayAction("doWhiteBalanceChange", shown));
      } else {
        controller_.recordUndo(UndoForm::AlwaysRegister, kUndoName, [weak = weak_from_this(), old] {
          if (const auto self = weak.lock()) {
            // Restoring through the same setter stores, renders and redraws as a user change does,
            // and lets the reverse step be recorded when no undo is pending.
            self->setWBValues(static_cast<float>(old[0]), static_cast<float>(old[1]),
                              static_cast<float>(old[2]), true);
          }
        });
      }
    }
    // Told only for the user's changes. A report from the processor must not be sent back to it,
    // or the two would keep answering each other.
    controller_.tellProcessor(SettingsGroup::WhiteBalance);
  }
  // Runs for both sources, so the temperature pages follow multipliers the processor reports as
  // well as those the user sets.
  updateWBInterface();
}

void WhiteBalanceControls::doWBChannelChange(WBChannel channel, const char* field, float value,
                                             bool fromField) {
  const auto settings = controller_.currentSettings();
  if (!settings) return;
  PanelControls& controls = controller_.controls();
  const float clamped = clampWBMultiplier(value);
  // Typing goes on in the field: it is rewritten only when the value had to be
  // changed.
  if (fromField && clamped != value) controls.setText(field, threeDigits(clamped));
  if (!fromField) controls.focusField(field);
  const WBMultipliers old{settings->wbRedMultiplier(), settings->wbGreenMultiplier(),
                          settings->wbBlueMultiplier()};
  // Ends the change when the limited value is the stored one, for instance when a slider is pushed
  // further against its end; otherwise an undo entry without effect would be made.
  if (clamped == old[static_cast<size_t>(channel)]) return;
  // All three multipliers come back, because with luminosity preserved a change in one channel may
  // have to be balanced by the other two.
  const WBMultipliers next =
      multipliersWithChannel(old, channel, clamped, settings->wbPreserveLuminosity());
  setWBValues(next[0], next[1], next[2], true);
}

void WhiteBalanceControls::doWBPreserveLuminosityChange() {
  const auto settings = controller_.currentSettings();
  if (!settings) return;
  const bool on = controller_.controls().boxState(kWBPreserveLuminosityBox);
  if (on == settings->wbPreserveLuminosity()) return;
  controller_.switchToCustom();
  // The flag only guides how later channel changes are worked out. The multipliers stay as they
  // are, so the processor is not told.
  controller_.currentSettings()->setWBPreserveLuminosity(on);
}

void WhiteBalanceControls::doWBColorTempChange(double kelvin, bool fromField) {
  const auto settings = controller_.currentSettings();
  if (!settings || !controller_.currentImageDocument()) return;
  // A number still being typed is often outside the range, as 5, 55 and 550 are on the way to
  // 5500. It is ignored without touching the text.
  if (kelvin < kColorTempMin || kelvin > kColorTempMax) return;
  if (!fromField) controller_.controls().focusField(kWBColorTempField);
  const TemperaturePresets presets = currentTemperaturePresets();
  // The temperature scale runs between the tungsten and daylight presets and has no meaning when
  // they are the wrong way round. The user is told and the multipliers stay unchanged.
  if (!presetsFollowTemperature(presets)) {
    controller_.prompt().ask(
        {PromptAlert::Style::Warning, kTemperatureErrorTitle, kTemperatureErrorMessage, {"OK"}});
    return;
  }
  const WBTriple stored = storedTriple(*settings);
  const auto found = searchColorTemperature(presets, stored, kelvin);
  // When the search finds no multipliers for this temperature, the settings keep the ones they
  // have.
  if (!found) return;
  const std::array<float, 3> next{static_cast<float>((*found)[0]), static_cast<float>((*found)[1]),
                                  static_cast<float>((*found)[2])};
  // Compared after the conversion to single precision, so a result that rounds to the stored
  // multipliers makes neither an undo entry nor a render.
  if (next[0] == stored[0] && next[1] == stored[1] && next[2] == stored[2]) return;
  setWBValues(next[0], next[1], next[2], true);
}

void WhiteBalanceControls::doWBColorCorrectionChange(double correction, bool fromField) {
  const auto settings = controller_.currentSettings();
  if (!settings || !controller_.currentImageDocument()) return;
  if (!fromField) controller_.controls().focusField(kWBColorCorrectionField);
  // The correction is measured against the daylight preset alone, so unlike the temperature it
  // also works for a camera without a tungsten preset.
  const std::optional<WBTriple> daylightPreset = currentTemperaturePresets().daylight;
  if (!daylightPreset) return;
  const WBTriple stored = storedTriple(*settings);
  const auto found = searchColorCorrection(*daylightPreset, stored, correction);
  if (!found) return;
  const std::array<float, 3> next{static_cast<float>((*found)[0]), static_cast<float>((*found)[1]),
                                  static_cast<float>((*found)[2])};
  if (next[0] == stored[0] && next[1] == stored[1] && next[2] == stored[2]) return;
  setWBValues(next[0], next[1], next[2], true);
}

void WhiteBalanceControls::doWBDngChange(double temperature, double tint, const char* field,
                                         double shown, bool fromField) {
  const auto settings = controller_.currentSettings();
  if (!settings || !controller_.currentImageDocument()) return;
  PanelControls& controls = controller_.controls();
  if (!fromField) controls.focusField(field);
  const std::shared_ptr<QVDNGColorSpec> spec = currentDngSpec();
  // Without a colour specification there is no way from a temperature to this camera's RGB values.
  if (!spec) return;
  double neutral[3] = {0.0, 0.0, 0.0};
  spec->getWhiteRGBForTemp(temperature, tint, &neutral[0], &neutral[1], &neutral[2]);
  std::array<float, 3> next{};
  for (size_t c = 0; c < 3; ++c) {
    // Multipliers are the reciprocals of the neutral colour: a neutral of 0.5, 1 and 0.8 gives 2,
    // 1 and 1.25. A component of 0 stays 0 instead of being divided by.
    next[c] = static_cast<float>(neutral[c] != 0.0 ? 1.0 / neutral[c] : neutral[c]);
  }
  // Done before the comparison below, so the field and slider agree with the value even when the
  // multipliers turn out the same.
  controls.setText(field, wholeNumber(shown));
  controls.setSlider(field, shown);
  const WBTriple stored = storedTriple(*settings);
  if (next[0] == stored[0] && next[1] == stored[1] && next[2] == stored[2]) return;
  // Handing the pair on keeps setWBValues from clearing the stored temperature and tint to 0.
  setWBValues(next[0], next[1], next[2], true,
              std::array<float, 2>{static_cast<float>(temperature), static_cast<float>(tint)});
}

void WhiteBalanceControls::doWhiteBalanceUserPreset(int which) {
  // An empty slot is left alone, so its missing values are never taken for multipliers.
  if (!userPresetStored(which)) return;
  const foundation::UserDefaults& defaults = controller_.userDefaults();
  setWBValues(defaults.float_for_key(userPresetKey(which, "Red")),
              defaults.float_for_key(userPresetKey(which, "Green")),
              defaults.float_for_key(userPresetKey(which, "Blue")), true);
}

void WhiteBalanceControls::doWhiteBalanceDropperSizeChange(int32_t size) {
  // The stored size is kept within the dropper's limits; anything outside them leaves the earlier
  // choice in place.
  if (size < kWBDropperMinSize || size > kWBDropperMaxSize) return;
  controller_.userDefaults().set(kWBDropperSizeKey, size);
}

bool WhiteBalanceControls::userPresetStored(int which) const {
  // The red value stands for the whole preset. This holds because doSaveWBPreset writes and
  // removes the three channels together.
  return controller_.userDefaults().object(userPresetKey(which, "Red")).has_value();
}

void WhiteBalanceControls::doSaveWBPreset(int32_t tag, bool reset) {
  const auto settings = controller_.currentSettings();
  if (!settings) return;
  // Camera presets are kept for each camera in the catalogue, user presets for all cameras in the
  // user defaults.
  if (isCameraPreset(tag)) {
    const std::string camera = cameraIdentifier(controller_.currentImageDocument());
    const bool done =
        reset ? catalog_.removePreset(tag, camera)
              : catalog_.savePreset(tag, camera, settings->wbRedMultiplier(),
                                    settings->wbGreenMultiplier(), settings->wbBlueMultiplier());
    // Saving and removing share one failure message, and the group is refreshed afterwards in
    // either case.
    if (!done) {
      controller_.prompt().ask({PromptAlert::Style::Warning,
                                std::string(kWBPresetsSaveFailedTitle),
                                std::string(kWBPresetsSaveFailedMessage),
                                {"OK"}});
    }
    // A saved or removed preset changes which modes the popup can offer for this camera.
    showAvailability();
    return;
  }
  // Only the two user slots are left at this point; any other tag is ignored.
  if (tag != kStoreUserPreset1 && tag != kStoreUserPreset2) return;
  const int which = tag == kStoreUserPreset1 ? 1 : 2;
  foundation::UserDefaults& defaults = controller_.userDefaults();
  const float values[3] = {settings->wbRedMultiplier(), settings->wbGreenMultiplier(),
                           settings->wbBlueMultiplier()};
  const char* channels[3] = {"Red", "Green", "Blue"};
  for (size_t c = 0; c < 3; ++c) {
    if (reset) {
      defaults.remove(userPresetKey(which, channels[c]));
    } else {
      defaults.set(userPresetKey(which, channels[c]), values[c]);
    }
  }
  // The preset buttons show as on when their slot is filled, so they have to follow the change.
  showAvailability();
}

WBPage WhiteBalanceControls::page() const {
  const auto tag = controller_.controls().popup(kWBTabView).selectedTag;
  // With no page selected, the multipliers count as the page shown.
  return static_cast<WBPage>(tag.value_or(static_cast<int32_t>(WBPage::Multipliers)));
}

void WhiteBalanceControls::showPage(WBPage page) {
  controller_.controls().selectPopupTag(kWBTabView, static_cast<int32_t>(page));
}

TemperaturePresets WhiteBalanceControls::currentTemperaturePresets() const {
  const auto& document = controller_.currentImageDocument();
  // Without an image or its file information the result has neither a tungsten nor a daylight
  // preset, which callers treat like a camera that has none stored.
  if (!document || !document->info()) return {};
  return temperaturePresets(catalog_, cameraIdentifier(document), *document->info());
}

bool WhiteBalanceControls::hasTemperaturePresets() const {
  const TemperaturePresets presets = currentTemperaturePresets();
  // The temperature page needs both ends of its scale; one preset alone does not enable its mode.
  return presets.tungsten && presets.daylight;
}

std::shared_ptr<QVDNGColorSpec> WhiteBalanceControls::currentDngSpec() const {
  const auto& document = controller_.currentImageDocument();
  if (!document || !document->info()) return nullptr;
  // The image's own specification comes first, and the default for its camera model is the
  // fallback. Callers check the result for null, since both can be lacking.
  if (auto spec = document->dngColorSpec()) return spec;
  return QVDNGColorSpec::getDefaultDNGColorSpecForCamera(
      document_metadata::dngUniqueCameraModel(*document->info()), false);
}

bool WhiteBalanceControls::whiteBalanceItemEnabled(int32_t mode) {
  const auto& document = controller_.currentImageDocument();
  // Camera modes depend on the image: one is offered only if a preset is found for its camera.
  if (isCameraPreset(mode)) {
    return document && document->info() &&
           cameraWBPreset(catalog_, cameraIdentifier(document), *document->info(), mode);
  }
  if (mode == kWhiteBalanceCustomClick) return document && hasTemperaturePresets();
  if (mode == kWhiteBalanceTemperatureTint) return document && currentDngSpec() != nullptr;
  // As Shot, the automatic modes and Custom RGB need neither a preset nor a specification, so they
  // stay enabled even without an image.
  return true;
}

void WhiteBalanceControls::showTemperaturePage(const std::optional<TemperaturePresets>& presets,
                                               const WBTriple& triple) {
  PanelControls& controls = controller_.controls();
  // These stay in place when there are no presets or no model fits them, so the page shows 5500
  // and 0 and not the last image's numbers.
  double kelvin = kNeutralKelvin, correction = 0.0;
  if (presets) {
    if (const auto model = ColorTemperatureModel::fit(*presets)) {
      kelvin = model->temperatureOf(triple);
      // The daylight preset can be read without a check because updateWBInterface passes presets
      // on only when tungsten and daylight are both there.
      correction = colorCorrectionValue(triple, *presets->daylight);
    }
  }
  controls.setText(kWBColorTempField, wholeNumber(kelvin));
  controls.setSlider(kWBColorTempField, kelvin);
  controls.setText(kWBColorCorrectionField, wholeNumber(correction));
  controls.setSlider(kWBColorCorrectionField, correction);
}

void WhiteBalanceControls::showDngPage(const std::shared_ptr<QVDNGColorSpec>& spec,
                                       const WBTriple& triple) {
  PanelControls& controls = controller_.controls();
  double temperature = kNeutralKelvin, tint = 0.0;
  const auto& document = controller_.currentImageDocument();
  // The multipliers are inverted below, so each has to be above zero; otherwise the page keeps its
  // defaults.
  if (spec && document && document->info() && triple[0] > 0 && triple[1] > 0 && triple[2] > 0) {
    const std::array<float, 3> balance = fileAnalogBalance(*document->info());
    // Set before the temperature is asked for, since it enters into that result. A balance of 1,
    // 1, 1 changes nothing and is skipped.
    if (balance[0] != 1.0f || balance[1] != 1.0f || balance[2] != 1.0f) {
      spec->setAnalogBalanceRed(balance[0], balance[1], balance[2]);
    }
    // The reverse of doWBDngChange: multipliers of 2, 1 and 1.25 go in as the neutral colour 0.5,
    // 1 and 0.8.
    spec->getTempAndTintForRed(1.0 / triple[0], 1.0 / triple[1], 1.0 / triple[2], &temperature,
                               &tint);
  }
  controls.setText(kWBTempDNGField, wholeNumber(temperature));
  controls.setSlider(kWBTempDNGField, temperature);
  controls.setText(kWBTintDNGField, wholeNumber(tint));
  controls.setSlider(kWBTintDNGField, tint);
}

// Copies the settings into the controls and writes nothing back to them, so setWBValues can end
// with it without starting another change. The page is chosen last, once it is known what the
// image offers.
void WhiteBalanceControls::updateWBInterface() {
  const auto settings = controller_.currentSettings();
  if (!settings) return;
  PanelControls& controls = controller_.controls();
  const WBTriple triple = storedTriple(*settings);
  for (const ChannelAction& channel : kChannelActions) {
    const double value = triple[static_cast<size_t>(channel.channel)];
    controls.setText(channel.field, threeDigits(value));
    controls.setSlider(channel.field, value);
  }
  controls.setBoxState(kWBPreserveLuminosityBox, settings->wbPreserveLuminosity());
  const int32_t mode = settings->whiteBalanceType();
  controls.selectPopupTag(kWhiteBalancePopup, mode);
  showAvailability();
  const std::shared_ptr<QVImageDocument>& document = controller_.currentImageDocument();
  // Taken before the new image is recorded on the next line. The DNG page is thus proposed at an
  // image's first refresh only, and later ones propose the page already shown.
  const bool newImage = shownDocument_.lock() != document;
  // Held weakly, so the group does not keep a closed image in memory.
  shownDocument_ = document;
  // Without an image the temperature pages get no presets and no specification and fall back to
  // their defaults, while the RGB page still shows the stored multipliers.
  if (!document) {
    showPage(WBPage::Multipliers);
    showTemperaturePage(std::nullopt, triple);
    showDngPage(nullptr, triple);
    return;
  }
  const TemperaturePresets presets = currentTemperaturePresets();
  const bool hasPresets = presets.tungsten && presets.daylight;
  const std::shared_ptr<QVDNGColorSpec> spec = currentDngSpec();
  showTemperaturePage(hasPresets ? std::optional<TemperaturePresets>(presets) : std::nullopt,
                      triple);
  showDngPage(spec, triple);
  // The proposed page is only a wish: it is passed on with the mode and with what the image has,
  // so the choice can turn away from a page that has nothing to work with.
  showPage(
      chooseWBPage(hasPresets, spec != nullptr, newImage ? WBPage::DngTemperature : page(), mode));
}

void WhiteBalanceControls::showAvailability() {
  PanelControls& controls = controller_.controls();
  // The whole list is set again because the enabled state is part of each item. The lambda is
  // called only while the list is being built, so a plain `this` is enough.
  controls.setPopupItems(kWhiteBalancePopup, whiteBalanceItems([this](int32_t mode) {
                           return whiteBalanceItemEnabled(mode);
                         }));
  controls.setBoxState(kWBPreset1Button, userPresetStored(1));
  controls.setBoxState(kWBPreset2Button, userPresetStored(2));
}
