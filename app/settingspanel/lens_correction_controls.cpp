/*
 * Connects the manual lens corrections in the panel with the settings, driven by one table of
 * boxes, amounts and settings accessors. A click on a box runs from the recorded click through
 * enabling its group to storing the values and telling the processor; the refresh goes the other
 * way, from settings to controls. One shared object holds the table, and the registered callbacks
 * keep it alive. Controls are defined before the actions that use them are registered.
 */
#include "app/settingspanel/lens_correction_controls.h"

#include <memory>
#include <vector>

#include "app/settingspanel/box_click.h"
#include "app/settingspanel/control_actions.h"
#include "app/settingspanel/panel_control_table.h"
#include "app/settingspanel/settings_controller.h"
#include "settings/qv_settings.h"

namespace {

constexpr auto kLensCorrectionGroup = SettingsGroup::LensCorrection;

// Pointers to members let the same loops serve every amount. The control id also leads to the
// field name and the allowed range in the panel's control table, so neither is repeated here.
struct Amount {
  PanelControlId control;
  const char* undoName;
  int32_t (QVSettings::*get)() const;
  void (QVSettings::*set)(int32_t);

  const char* field() const { return panelControl(control).name; }
};

// One correction: its on/off box and the amounts the box enables and, when on, stores. The
// chromatic aberration's automatic box belongs to its group as well.
struct Correction {
  const char* box;
  const char* action;
  const char* undoName;
  // Only the refresh reads through this pointer; a click takes the new state from the box and
  // writes it with setEnabled.
  bool (QVSettings::*enabled)() const;
  void (QVSettings::*setEnabled)(bool);
  std::vector<Amount> amounts;
  const char* autoBox;  // enabled with the group and, when on, stored with it
};

std::vector<Correction> corrections() {
  using S = QVSettings;
  using Id = PanelControlId;
  // Only the chromatic aberration entry has an automatic box. The class relies on this when it
  // stores that box with setTCAAutoEnabled directly, so a second entry with an automatic box would
  // need a setter of its own in the table.
  return {
      {kTCAEnabledBox,
       kDoTCAEnabledChange,
       "TCA Enabled Change",
       &S::tcaEnabled,
       &S::setTCAEnabled,
       {{Id::TcaRedText, "TCA Red/Cyan", &S::tcaRed, &S::setTCARed},
        {Id::TcaBlueText, "TCA Blue/Yellow", &S::tcaBlue, &S::setTCABlue}},
       kTCAAutoBox},
      {kDistortionEnabledBox,
       kDoDistortionEnabledChange,
       "Distortion Enabled Change",
       &S::distortionEnabled,
       &S::setDistortionEnabled,
       {{Id::DistortionText, "Distortion Amount", &S::distortionAmount, &S::setDistortionAmount}},
       nullptr},
      {kVignettingEnabledBox,
       kDoVignettingEnabledChange,
       "Vignetting Enabled Change",
       &S::vignettingEnabled,
       &S::setVignettingEnabled,
       {{Id::VignettingAmountText, "Vignetting Amount", &S::vignettingAmount,
         &S::setVignettingAmount},
        {Id::VignettingMidpointText, "Vignetting Midpoint", &S::vignettingMidpoint,
         &S::setVignettingMidpoint},
        {Id::VignettingRadiusText, "Vignetting Radius", &S::vignettingRadius,
         &S::setVignettingRadius},
        {Id::VignettingXOffsetText, "Vignetting X Offset", &S::vignettingXOffset,
         &S::setVignettingXOffset},
        {Id::VignettingYOffsetText, "Vignetting Y Offset", &S::vignettingYOffset,
         &S::setVignettingYOffset}},
       nullptr},
  };
}

// Lives in a shared pointer that its callbacks copy. The table is const and never changes size, so
// references to its elements stay valid as long as the object does.
class LensCorrectionControls {
 public:
  // Keeps references to the controller and its controls, so both have to outlive this object.
  explicit LensCorrectionControls(QVSettingsController& controller)
      : controller_(controller), controls_(controller.controls()), corrections_(corrections()) {}

  void define() {
    controls_.defineBox(kTCAAutoBox);
    for (const Correction& correction : corrections_) {
      controls_.defineBox(correction.box);
      for (const Amount& amount : correction.amounts) {
        // The slider gets its limits from the rule for typed values, so dragging and typing share
        // one range.
        const TypedRule& range = panelControl(amount.control).typed;
        controls_.definePair(amount.field(), range.minimum, range.maximum);
      }
    }
  }

  // Takes the object's own shared pointer so that the callbacks can hold a copy; capturing this
  // alone would leave them dangling once addLensCorrectionControls returns.
  void registerActions(const std::shared_ptr<LensCorrectionControls>& self) {
    for (const Correction& correction : corrections_) {
      // The captured reference points into the table owned by self, and self is captured beside
      // it, so the element lives as long as the callback.
      controller_.setControlAction(correction.action, [self, &correction](const ControlSender& s) {
        self->enabledChange(correction, s);
      });
      // These actions copy the two member pointers and need neither self nor the table once they
      // are registered.
      for (const Amount& amount : correction.amounts) {
        addIntegerPairAction(
            controller_,
            {amount.control, amount.undoName,
             [get = amount.get](const QVSettings& settings) { return (settings.*get)(); },
             [set = amount.set](QVSettings& settings, int32_t value) { (settings.*set)(value); },
             kLensCorrectionGroup});
      }
    }
    controller_.setControlAction(kDoTCAAutoChange,
                                 [self](const ControlSender& s) { self->autoChange(s); });
    controller_.addSettingsRefresh([self](const QVSettings& settings) { self->refresh(settings); });
  }

 private:
  // The group is enabled or disabled before the settings are looked up, so the controls follow the
  // click even when there are no settings to store into.
  void enabledChange(const Correction& correction, const ControlSender& sender) {
    const bool on =
        recordBoxClick(controller_, correction.box, correction.action, correction.undoName, sender);
    enableGroup(correction, on);
    const auto settings = controller_.currentSettings();
    if (!settings) return;
    controller_.switchToCustom();
    ((*settings).*correction.setEnabled)(on);
    // Turning a correction on stores what its sliders show, so the settings agree with the panel.
    // Turning it off leaves the amounts alone: with the distortion slider at 25, switching on
    // stores 25, and switching off clears only the enabled flag.
    if (on) {
      if (correction.autoBox) settings->setTCAAutoEnabled(controls_.boxState(correction.autoBox));
      for (const Amount& amount : correction.amounts) {
        ((*settings).*amount.set)(static_cast<int32_t>(controls_.pair(amount.field()).slider));
      }
    }
    // Told once, after the flag and the amounts are all stored, so the group is complete by then.
    controller_.tellProcessor(kLensCorrectionGroup);
  }

  void autoChange(const ControlSender& sender) {
    const bool on =
        recordBoxClick(controller_, kTCAAutoBox, kDoTCAAutoChange, "TCA Auto Change", sender);
    const auto settings = controller_.currentSettings();
    if (!settings) return;
    controller_.switchToCustom();
    settings->setTCAAutoEnabled(on);
    controller_.tellProcessor(kLensCorrectionGroup);
  }

  // Changes only whether the controls can be used, not their values. A null automatic box means
  // there is none to treat.
  void enableGroup(const Correction& correction, bool on) {
    if (correction.autoBox) controls_.setBoxEnabled(correction.autoBox, on);
    for (const Amount& amount : correction.amounts) controls_.setPairEnabled(amount.field(), on);
  }

  // Writes no settings, records no undo and does not tell the processor. Amounts are shown even
  // for a correction that is off, so their values remain visible in disabled fields.
  void refresh(const QVSettings& settings) {
    controls_.setBoxState(kTCAAutoBox, settings.tcaAutoEnabled());
    for (const Correction& correction : corrections_) {
      const bool on = (settings.*correction.enabled)();
      controls_.setBoxState(correction.box, on);
      enableGroup(correction, on);
      for (const Amount& amount : correction.amounts)
        showInteger(controls_, amount.field(), (settings.*amount.get)());
    }
  }

  QVSettingsController& controller_;
  PanelControls& controls_;
  const std::vector<Correction> corrections_;
};

}  // namespace

// The local pointer ends with this function; from then on the object belongs to the callbacks that
// the controller holds.
void addLensCorrectionControls(QVSettingsController& controller) {
  auto controls = std::make_shared<LensCorrectionControls>(controller);
  controls->define();
  controls->registerActions(controls);
}
