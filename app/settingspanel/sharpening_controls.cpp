/*
 * Connects the sharpening, edge mask and clarity controls to the current settings. Two tables give
 * each parameter its control, range, way of editing, getter and setter, and shared code defines,
 * stores and shows the controls from them. An edited value runs from the control's action through
 * rounding into the settings, then an undo record is made, and last the processor is told. The
 * controls also act as memory: they keep the values of methods that are not in use, and a method
 * switched on is stored from them.
 */
#include "app/settingspanel/sharpening_controls.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/settingspanel/control_actions.h"
#include "app/settingspanel/control_text.h"
#include "app/settingspanel/panel_control_table.h"
#include "app/settingspanel/rounded_pair_action.h"
#include "app/settingspanel/settings_controller.h"
#include "settings/qv_settings.h"
#include "settings/settings_codes.h"

namespace {

constexpr auto kSharpeningGroup = SettingsGroup::SharpenNoiseReduction;
constexpr float kSmallestRadius = 0.1f;
// Not a method: clarity and the edge mask.
constexpr int32_t kAnyMethod = -1;

// How a parameter is edited and read back from its controls.
enum class Edit {
  Radius,   // two decimals within limits; read from the slider as a float
  Rounded,  // a typed decimal rounded to a whole number (the hybrid values)
  Whole,    // the sender's whole number
  Variant,  // a popup's tag
};

// One row of the tables. Values pass as double, which holds each int32_t and float exactly, so one
// form of getter and setter serves both kinds of setting; the setter converts to the type the
// settings take.
struct Parameter {
  int32_t method;     // the sharpening type it belongs to, or kAnyMethod
  PanelControlId id;  // the pair, or the popup
  std::string undoName;
  Edit edit;
  // define gives the range to a pair's slider, and radiusChange tests a value against `maximum`. A
  // popup row leaves both at 0, since no popup branch reads them.
  double minimum;  // the slider's range; a radius is held within it
  double maximum;
  std::function<double(const QVSettings&)> get;
  std::function<void(QVSettings&, double)> set;

  const char* control() const { return panelControl(id).name; }
  const char* action() const { return panelControl(id).action; }
};

template <auto Get>
double read(const QVSettings& settings) {
  return static_cast<double>((settings.*Get)());
}
template <void (QVSettings::*Set)(float)>
void write_float(QVSettings& settings, double value) {
  (settings.*Set)(static_cast<float>(value));
}
template <void (QVSettings::*Set)(int32_t)>
void write_int(QVSettings& settings, double value) {
  (settings.*Set)(static_cast<int32_t>(value));
}

std::vector<Parameter> method_parameters() {
  using S = QVSettings;
  using Id = PanelControlId;
  // Rows are picked by `method`, never by position, so their order is free. A parameter edited as
  // a whole number can still have a float setter, hence write_float beside Edit::Whole; the hybrid
  // amounts, the iterations and the popup types go through write_int.
  return {
      {kSharpenHybrid, Id::SharpenHSWidthText, "Smooth Amount", Edit::Rounded, 0, 15,
       read<&S::sharpenHybridBlurAmount>, write_int<&S::setSharpenHybridBlurAmount>},
      {kSharpenHybrid, Id::SharpenHSStrengthText, "Sharpen Strength", Edit::Rounded, 0, 15,
       read<&S::sharpenHybridSharpenAmount>, write_int<&S::setSharpenHybridSharpenAmount>},
      {kSharpenUnsharpMask, Id::SharpenUSMRadiusText, "USM Radius", Edit::Radius, kSmallestRadius,
       5, read<&S::sharpenUSMRadius>, write_float<&S::setSharpenUSMRadius>},
      {kSharpenUnsharpMask, Id::SharpenUSMAmountText, "USM Amount", Edit::Whole, 1, 500,
       read<&S::sharpenUSMAmount>, write_float<&S::setSharpenUSMAmount>},
      {kSharpenUnsharpMask, Id::SharpenUSMThresholdText, "USM Threshold", Edit::Whole, 0, 255,
       read<&S::sharpenUSMThreshold>, write_float<&S::setSharpenUSMThreshold>},
      {kSharpenDifferenceOfGaussians, Id::SharpenDoGRadius1Text, "DoG Noise Radius", Edit::Radius,
       kSmallestRadius, 3, read<&S::sharpenDoGRadius1>, write_float<&S::setSharpenDoGRadius1>},
      {kSharpenDifferenceOfGaussians, Id::SharpenDoGRadius2Text, "DoG Sharpen Radius", Edit::Radius,
       kSmallestRadius, 7, read<&S::sharpenDoGRadius2>, write_float<&S::setSharpenDoGRadius2>},
      {kSharpenDifferenceOfGaussians, Id::SharpenDoGAmountText, "DoG Sharpen Amount", Edit::Whole,
       1, 500, read<&S::sharpenDoGAmount>, write_float<&S::setSharpenDoGAmount>},
      {kSharpenRichardsonLucy, Id::SharpenRLDeconvolutionRadiusText, "R-L Sharpen Radius",
       Edit::Radius, kSmallestRadius, 3, read<&S::sharpenRLDeconvolutionRadius>,
       write_float<&S::setSharpenRLDeconvolutionRadius>},
      {kSharpenRichardsonLucy, Id::SharpenRLDeconvolutionIterationsText, "RL Iterations",
       Edit::Whole, 0, 50, read<&S::sharpenRLDeconvolutionIterations>,
       write_int<&S::setSharpenRLDeconvolutionIterations>},
      {kSharpenHighPass, Id::SharpenHighPassRadiusText, "High Pass Sharpen Radius", Edit::Radius,
       kSmallestRadius, 5, read<&S::sharpenHighPassRadius>,
       write_float<&S::setSharpenHighPassRadius>},
      {kSharpenHighPass, Id::SharpenHighPassAmountText, "High Pass Sharpen Amount", Edit::Whole, 1,
       500, read<&S::sharpenHighPassAmount>, write_float<&S::setSharpenHighPassAmount>},
      {kSharpenHighPass, Id::SharpenHighPassTypePopup, "Sharpen High Pass Type Change",
       Edit::Variant, 0, 0, read<&S::sharpenHighPassType>, write_int<&S::setSharpenHighPassType>},
      {kSharpenReveal, Id::SharpenRevealRadiusText, "Reveal Sharpen Radius", Edit::Radius,
       kSmallestRadius, 5, read<&S::sharpenRevealRadius>, write_float<&S::setSharpenRevealRadius>},
      {kSharpenReveal, Id::SharpenRevealEdgeDetailText, "Reveal Sharpen Edge Detail", Edit::Whole,
       1, 500, read<&S::sharpenRevealEdgeDetail>, write_float<&S::setSharpenRevealEdgeDetail>},
      {kSharpenReveal, Id::SharpenRevealMicroDetailText, "Reveal Sharpen Micro Detail", Edit::Whole,
       0, 25, read<&S::sharpenRevealMicroDetail>, write_float<&S::setSharpenRevealMicroDetail>},
      {kSharpenReveal, Id::SharpenRevealTypePopup, "Sharpen Reveal Type Change", Edit::Variant, 0,
       0, read<&S::sharpenRevealType>, write_int<&S::setSharpenRevealType>},
  };
}

// The edge mask's two controls, part of the sharpening group, then clarity's, which are not.
std::vector<Parameter> independent_parameters() {
  using S = QVSettings;
  using Id = PanelControlId;
  return {
      {kAnyMethod, Id::EdgeMaskTypePopup, "Edge Mask Type Change", Edit::Variant, 0, 0,
       read<&S::edgeMaskType>, write_int<&S::setEdgeMaskType>},
      {kAnyMethod, Id::EdgeMaskAmountText, "Edge Mask Amount", Edit::Whole, 0, 100,
       read<&S::edgeMaskAmount>, write_float<&S::setEdgeMaskAmount>},
      {kAnyMethod, Id::ClarityTypePopup, "Clarity Type Change", Edit::Variant, 0, 0,
       read<&S::clarityType>, write_int<&S::setClarityType>},
      {kAnyMethod, Id::ClarityAmountText, "Clarity Amount", Edit::Whole, -100, 100,
       read<&S::clarityAmount>, write_float<&S::setClarityAmount>},
  };
}
// Splits the independent table by position: rows 0 and 1 are the edge mask, stored and enabled
// along with sharpening, and rows 2 and 3 are clarity. A row added or moved there must keep this
// count true.
constexpr size_t kEdgeMaskParameters = 2;

// The popups' items: what the engine's variants do.
std::vector<PopupItem> items_of(const std::string& popup) {
  // The tags go into the settings as they stand, and one name can have different tags: Overlay is
  // 0 for High Pass but 1 for Reveal. So the lists can be neither shared nor renumbered to match.
  if (popup == kSharpenHighPassTypePopup)
    return {{0, "Overlay"}, {1, "Hard Light"}, {2, "Soft Light"}};
  if (popup == kSharpenRevealTypePopup)
    return {{0, "Soft Light"},
            {1, "Overlay"},
            {2, "Hard Light"},
            {3, "Additive"},
            {4, "Additive Fine"}};
  if (popup == kClarityTypePopup)
    return {{0, "Overlay"}, {1, "Soft Light"}, {2, "Hard Light"}, {3, "Midtone Detail"}};
  return {{0, "Gradient"}, {1, "Local Contrast"}};
}

// Kept alive by the actions it registers, which hold shared pointers to it; it holds the
// controller only by reference, so no cycle of ownership forms. The tables are const, which keeps
// the addresses of their rows fixed for the actions that refer to a row.
class SharpeningControls {
 public:
  explicit SharpeningControls(QVSettingsController& controller)
      : controller_(controller),
        controls_(controller.controls()),
        methods_(method_parameters()),
        independent_(independent_parameters()) {}

  void define() {
    controls_.defineBox(kSharpenEnabledBox);
    controls_.defineBox(kSharpenMonoPreviewBox);
    controls_.definePopup(kSharpenPopup,
                          {{kSharpenHybrid, "Hybrid"},
                           {kSharpenUnsharpMask, "Unsharp Mask"},
                           {kSharpenDifferenceOfGaussians, "Difference of Gaussians"},
                           {kSharpenRichardsonLucy, "Richardson-Lucy"},
                           {kSharpenHighPass, "High Pass"},
                           {kSharpenReveal, "Reveal"}});
    // A starting choice, so switching sharpening on before a refresh has picked a method yields
    // Unsharp Mask.
    controls_.selectPopupTag(kSharpenPopup, kSharpenUnsharpMask);
    for (const std::vector<Parameter>* table : {&methods_, &independent_}) {
      for (const Parameter& parameter : *table) {
        if (parameter.edit == Edit::Variant) {
          controls_.definePopup(parameter.control(), items_of(parameter.control()));
        } else {
          controls_.definePair(parameter.control(), parameter.minimum, parameter.maximum);
        }
      }
    }
    // The controls start from the settings' own values, so a method switched on first reads them.
    if (const auto settings = controller_.currentSettings()) {
      for (const Parameter& parameter : methods_) show(parameter, *settings);
      for (const Parameter& parameter : independent_) show(parameter, *settings);
    }
  }

  void registerActions(const std::shared_ptr<SharpeningControls>& self) {
    controller_.setControlAction(kDoSharpenEnabledChange, [self](const ControlSender& sender) {
      self->enabledChange(sender);
    });
    controller_.setControlAction(kDoSharpenTypeChange,
                                 [self](const ControlSender& sender) { self->typeChange(sender); });
    controller_.setControlAction(kDoSharpeningMonoPreviewChange, [self](const ControlSender&) {
      self->controller_.setSharpeningMonoPreview(self->controls_.boxState(kSharpenMonoPreviewBox));
    });
    for (const std::vector<Parameter>* table : {&methods_, &independent_}) {
      for (const Parameter& parameter : *table) registerParameter(self, parameter);
    }
    controller_.addSettingsRefresh([self](const QVSettings& settings) { self->refresh(settings); });
  }

 private:
  void registerParameter(const std::shared_ptr<SharpeningControls>& self,
                         const Parameter& parameter) {
    switch (parameter.edit) {
      case Edit::Radius:
        // Holds the row by reference, and `self` keeps alive the table it lives in. The shared
        // helpers below get copies of the getter and setter instead.
        controller_.setControlAction(
            parameter.action(),
            [self, &parameter](const ControlSender& s) { self->radiusChange(parameter, s); });
        break;
      case Edit::Rounded:
        controller_.setControlAction(
            parameter.action(),
            [self, &parameter](const ControlSender& s) { self->roundedChange(parameter, s); });
        break;
      case Edit::Whole:
        addIntegerPairAction(
            controller_,
            {parameter.id, parameter.undoName,
             [get = parameter.get](const QVSettings& settings) {
               return static_cast<int32_t>(std::trunc(get(settings)));
             },
             [set = parameter.set](QVSettings& settings, int32_t value) { set(settings, value); },
             kSharpeningGroup});
        break;
      case Edit::Variant:
        addPopupAction(controller_, {parameter.action(), parameter.control(), parameter.undoName,
                                     [get = parameter.get](const QVSettings& settings) {
                                       return static_cast<int32_t>(get(settings));
                                     },
                                     [set = parameter.set](QVSettings& settings, int32_t value) {
                                       set(settings, value);
                                     },
                                     kSharpeningGroup, UndoForm::FillWithoutRegistering});
        break;
    }
  }

  // A radius: hundredths, held within its limits; a typed value above the limit shows the limit.
  void radiusChange(const Parameter& parameter, const ControlSender& sender) {
    const auto settings = controller_.currentSettings();
    if (!settings) return;
    const std::string field = parameter.control();
    auto value = static_cast<float>(decimalSenderValue(controls_, field, sender));
    // NaN or infinity becomes 0, which the limits below raise to 0.1.
    if (!std::isfinite(value)) value = 0;
    // Rounds to hundredths by adding a half and cutting: 1.237 becomes 123.7, then 124.2, then
    // 124, and so 1.24. This rounds negative values unevenly, but they end at the smallest radius
    // anyway.
    value = std::trunc(value * kHundredths + 0.5f) / kHundredths;
    const bool typed = sender.kind == ControlSender::Kind::Field;
    const auto upper = static_cast<float>(parameter.maximum);
    if (value > upper) {
      // The field still holds what was typed, such as 9 where the limit is 5, so its text is
      // replaced by the limit. Other senders get their text further down.
      if (typed) controls_.setText(field, formatTwoDecimals(upper));
      value = upper;
    } else if (value < kSmallestRadius) {
      value = kSmallestRadius;
    }
    if (!typed) {
      controls_.focusField(field);
      controls_.setText(field, formatTwoDecimals(value));
    }
    // Done before the comparison below, even when the edit changes nothing, because
    // storeFromControl later reads the slider and not the text.
    controls_.setSlider(field, value);
    const auto old = static_cast<float>(parameter.get(*settings));
    // An unchanged value ends here, with no switch to custom, no undo record and no work for the
    // processor.
    if (old == value) return;
    store(parameter, *settings, value, old);
  }

  // A hybrid value: a typed decimal rounded to a whole number, without limits.
  void roundedChange(const Parameter& parameter, const ControlSender& sender) {
    const auto settings = controller_.currentSettings();
    if (!settings) return;
    const std::string field = parameter.control();
    const int32_t value = roundedWhole(decimalSenderValue(controls_, field, sender));
    if (sender.kind == ControlSender::Kind::Field) {
      controls_.setSlider(field, value);
    } else {
      controls_.focusField(field);
      showInteger(controls_, field, value);
    }
    const double old = parameter.get(*settings);
    if (old == value) return;
    store(parameter, *settings, value, old);
  }

  // The caller has to read `old` before this writes, since the undo replays the parameter's own
  // action with that number. The processor is told last, when the new value is already in the
  // settings.
  void store(const Parameter& parameter, QVSettings& settings, double value, double old) {
    controller_.switchToCustom();
    parameter.set(settings, value);
    controller_.recordUndo(UndoForm::Pattern, parameter.undoName,
                           controller_.replayAction(parameter.action(), old));
    controller_.tellProcessor(kSharpeningGroup);
  }

  void enabledChange(const ControlSender& sender) {
    bool on = controls_.boxState(kSharpenEnabledBox);
    // A number, such as the 0 or 1 given to the undo's replay below, does not come from a click,
    // so the box has to be set to match it.
    if (sender.kind == ControlSender::Kind::Number) {
      on = sender.number != 0;
      controls_.setBoxState(kSharpenEnabledBox, on);
    }
    controller_.recordUndo(UndoForm::AlwaysRegister, "Sharpening Change",
                           controller_.replayAction(kDoSharpenEnabledChange, on ? 0 : 1));
    enableGroup(on);
    const auto settings = controller_.currentSettings();
    if (!settings) return;
    controller_.switchToCustom();
    if (!on) {
      // Switching off changes only the type. The parameters stay in the settings and in the
      // controls.
      settings->setSharpenType(kSharpenNone);
    } else {
      // Switching on takes its values from the controls, not from the settings: with High Pass
      // selected, its radius, amount and type are stored, then the edge mask's type and amount.
      // With nothing selected the type is Unsharp Mask.
      const int32_t type = controls_.popup(kSharpenPopup).selectedTag.value_or(kSharpenUnsharpMask);
      settings->setSharpenType(type);
      storeFromControls(method_of(type), *settings);
      for (size_t i = 0; i < kEdgeMaskParameters; ++i) storeFromControl(independent_[i], *settings);
    }
    controller_.tellProcessor(kSharpeningGroup);
  }

  // With a USM radius of 1.2, a change to High Pass stores that method's controls and sets the USM
  // settings to 0, but the USM controls still stand at 1.2. Changing back stores 1.2 again, which
  // is why the undo carries only the old type.
  void typeChange(const ControlSender& sender) {
    const auto settings = controller_.currentSettings();
    if (!settings) return;
    if (sender.kind == ControlSender::Kind::Number)
      controls_.selectPopupTag(kSharpenPopup, static_cast<int32_t>(sender.number));
    const std::optional<int32_t> selected = controls_.popup(kSharpenPopup).selectedTag;
    const int32_t old = settings->sharpenType();
    if (!selected || *selected == old) return;
    controller_.switchToCustom();
    settings->setSharpenType(*selected);
    const int32_t method = method_of(*selected);
    storeFromControls(method, *settings);
    // Only the chosen method's parameters stay in the settings.
    for (const Parameter& parameter : methods_) {
      // Calls the setter directly, so a radius becomes 0, below the 0.1 that radiusChange allows.
      // The edge mask and clarity are in the other table and keep their values.
      if (parameter.method != method) parameter.set(*settings, 0);
    }
    controller_.recordUndo(UndoForm::AlwaysRegister, "Sharpening Method",
                           controller_.replayAction(kDoSharpenTypeChange, old));
    controller_.tellProcessor(kSharpeningGroup);
  }

  // The method whose parameters a type stores: the unsharp mask's for a type without its own.
  static int32_t method_of(int32_t type) {
    // The range test relies on the method codes running without a break from Hybrid to Reveal;
    // refresh and sharpen_tab_index make the same test.
    return type >= kSharpenHybrid && type <= kSharpenReveal ? type : kSharpenUnsharpMask;
  }

  void storeFromControls(int32_t method, QVSettings& settings) const {
    for (const Parameter& parameter : methods_) {
      if (parameter.method == method) storeFromControl(parameter, settings);
    }
  }

  // Reads a pair's slider, never its text, so a handler must bring the slider in step with a typed
  // value.
  void storeFromControl(const Parameter& parameter, QVSettings& settings) const {
    switch (parameter.edit) {
      case Edit::Radius:
        parameter.set(settings, static_cast<float>(controls_.pair(parameter.control()).slider));
        break;
      case Edit::Rounded:
      case Edit::Whole:
        // A slider between whole numbers is cut, not rounded: 7.9 stores 7.
        parameter.set(settings, std::trunc(controls_.pair(parameter.control()).slider));
        break;
      case Edit::Variant:
        // No selection stores 0, the tag of the first item in each list from items_of.
        parameter.set(settings, controls_.popup(parameter.control()).selectedTag.value_or(0));
        break;
    }
  }

  // Clarity's rows are left out, so switching sharpening off does not disable them.
  void enableGroup(bool on) {
    controls_.setPopupEnabled(kSharpenPopup, on);
    for (const Parameter& parameter : methods_) enable(parameter, on);
    for (size_t i = 0; i < kEdgeMaskParameters; ++i) enable(independent_[i], on);
  }

  void enable(const Parameter& parameter, bool on) {
    if (parameter.edit == Edit::Variant) {
      controls_.setPopupEnabled(parameter.control(), on);
    } else {
      controls_.setPairEnabled(parameter.control(), on);
    }
  }

  void show(const Parameter& parameter, const QVSettings& settings) {
    const double value = parameter.get(settings);
    switch (parameter.edit) {
      case Edit::Radius:
        controls_.setText(parameter.control(), formatTwoDecimals(value));
        controls_.setSlider(parameter.control(), value);
        break;
      case Edit::Rounded:
      case Edit::Whole:
        showInteger(controls_, parameter.control(), static_cast<int32_t>(std::trunc(value)));
        break;
      case Edit::Variant:
        controls_.selectPopupTag(parameter.control(), static_cast<int32_t>(value));
        break;
    }
  }

  void refresh(const QVSettings& settings) {
    // Clarity is shown before the type is looked at, because the early return below must not skip
    // it.
    for (size_t i = kEdgeMaskParameters; i < independent_.size(); ++i)
      show(independent_[i], settings);
    const int32_t type = settings.sharpenType();
    controls_.setBoxState(kSharpenEnabledBox, type != kSharpenNone);
    enableGroup(type != kSharpenNone);
    // With sharpening off, the method and edge mask controls keep what they showed, and switching
    // on stores those values.
    if (type == kSharpenNone) return;
    // A type outside the methods leaves the popup and the method parameters alone, though the box
    // is on and the edge mask is still shown.
    if (type >= kSharpenHybrid && type <= kSharpenReveal) {
      controls_.selectPopupTag(kSharpenPopup, type);
      for (const Parameter& parameter : methods_) {
        // Showing the other methods too would put their cleared zeros over the values their
        // controls remember.
        if (parameter.method == type) show(parameter, settings);
      }
    }
    for (size_t i = 0; i < kEdgeMaskParameters; ++i) show(independent_[i], settings);
  }

  QVSettingsController& controller_;
  PanelControls& controls_;
  const std::vector<Parameter> methods_;
  const std::vector<Parameter> independent_;
};

}  // namespace

int32_t sharpen_tab_index(int32_t type) {
  // Hybrid gives 0 and the other methods follow by their codes; a type outside the range gets the
  // index of Unsharp Mask.
  return type >= kSharpenHybrid && type <= kSharpenReveal ? type - kSharpenHybrid
                                                          : kSharpenUnsharpMask - kSharpenHybrid;
}

void addSharpeningControls(QVSettingsController& controller) {
  auto controls = std::make_shared<SharpeningControls>(controller);
  // Defined first, so that the controls exist when an action runs. Once the local pointer goes,
  // the copies inside the registered actions keep the object alive.
  controls->define();
  controls->registerActions(controls);
}
