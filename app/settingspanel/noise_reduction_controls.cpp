/*
 * Connects the panel's noise reduction and demosaic controls with the current settings, in both
 * directions. A user's change runs a registered action that reads the control, writes the settings
 * and tells the processor, while a settings refresh copies stored values back into the controls.
 * Two tables, one for strengths and one for thresholds, drive the loops that define, enable, show
 * and store these controls, so a new row takes part in each step. The demosaic popup is rebuilt on
 * an image refresh instead, because its items depend on the sensor. Controls are defined first,
 * then their actions are registered.
 */
#include "app/settingspanel/noise_reduction_controls.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/settingspanel/box_click.h"
#include "app/settingspanel/control_actions.h"
#include "app/settingspanel/panel_control_table.h"
#include "app/settingspanel/rounded_pair_action.h"
#include "app/settingspanel/settings_controller.h"
#include "rawdecoder/record/image_info.h"
#include "settings/qv_settings.h"

namespace {

constexpr auto kNoiseReductionGroup = SettingsGroup::SharpenNoiseReduction;
constexpr int32_t kNoiseReductionOff = 0;
constexpr int32_t kNoiseReductionOn = 1;
// A threshold t shows at slider position 6 - t. Thresholds 0 to 6 are the filter's levels; the
// slider also reaches both positions that mean off: -1 (the settings' default 7) and 7 (-1).
constexpr int32_t kThresholdMirror = 6;
constexpr int32_t kThresholdLowest = -1;
// Together with the lowest value this bounds the slider: 6 - 7 = -1 at one end and 6 - (-1) = 7 at
// the other. The slider minimum and maximum below must change along with these two.
constexpr int32_t kThresholdHighest = 7;

// The slider position of a stored threshold, kept on the slider whatever a file holds.
int32_t threshold_position(int32_t stored) {
  // Clamping comes before mirroring, so a stored 9 counts as 7 and shows at -1, and a stored -5
  // counts as -1 and shows at 7. A stored 2 shows at 4. The stored value itself is left alone.
  return kThresholdMirror - std::clamp(stored, kThresholdLowest, kThresholdHighest);
}
constexpr double kThresholdSliderMinimum = -1;
constexpr double kThresholdSliderMaximum = 7;
// The position of threshold -1. define() starts the sliders here and controlsNeutral() compares
// against it; the other off position, -1, does not count as neutral there.
constexpr double kThresholdSliderNeutral = 7;
// The demosaic code a Foveon raw falls back to when it holds one of another sensor.
constexpr int32_t kFoveonStandardDemosaic = 200;
// The settings' default code: the sensor's default method, its popup's first item for Bayer
// (HiFi) and X-Trans (v3 Detail+) raws.
constexpr int32_t kDefaultMethodDemosaic = 0;

// One row per strength, joining a text and slider pair to its undo name and its settings
// accessors. The member pointers let the same loop read or write a different setting for each row.
struct Strength {
  PanelControlId control;
  const char* undoName;
  bool rounded;  // a typed decimal rounded, else the sender's whole number
  int32_t (QVSettings::*get)() const;
  void (QVSettings::*set)(int32_t);

  const char* field() const { return panelControl(control).name; }
};

// In the order the on/off box copies them from their sliders.
constexpr Strength kStrengths[] = {
    {PanelControlId::NrRedGreenText, "Color Noise Reduction", true,
     &QVSettings::noiseReductionChrominance, &QVSettings::setNoiseReductionChrominance},
    {PanelControlId::NrBlueText, "Luminance Noise Reduction", true,
     &QVSettings::noiseReductionLuminance, &QVSettings::setNoiseReductionLuminance},
    {PanelControlId::NrChromalogicText, "Color Noise Reduction", false,
     &QVSettings::noiseReductionChromalogic, &QVSettings::setNoiseReductionChromalogic},
    {PanelControlId::NrEarlyStageText, "Luminance Noise Reduction", true,
     &QVSettings::noiseReductionEarlyStage, &QVSettings::setNoiseReductionEarlyStage},
};

// The accessors deal in stored thresholds, not slider positions, so callers convert:
// threshold_position() when showing, and 6 minus the position when storing.
struct Threshold {
  const char* slider;
  const char* action;
  const char* undoName;
  int32_t (QVSettings::*get)() const;
  void (QVSettings::*set)(int32_t);
};

// The registered actions keep references to these rows, which works because the table has static
// storage. A table local to a function would leave them dangling.
constexpr Threshold kThresholds[] = {
    {kNRHotThresholdSlider, kDoNRHotThresholdChange, "Hot Threshold",
     &QVSettings::noiseReductionHotThreshold, &QVSettings::setNoiseReductionHotThreshold},
    {kNRDeadThresholdSlider, kDoNRDeadThresholdChange, "Dead Threshold",
     &QVSettings::noiseReductionDeadThreshold, &QVSettings::setNoiseReductionDeadThreshold},
};

// The names of the four strengths for a version's generation.
std::array<const char*, 4> name_labels(int32_t version) {
  // The four texts follow the order of kNRNameLabels, which differs from that of kStrengths: in
  // version 1 the early stage comes first here, but it is last in that table.
  if (version == kNoiseReductionFirstVersion)
    return {"Early Stage Noise Reduction (v1)", "ChromaLogic Noise Reduction (v1)",
            "Color Smoothing (v1)", "Luminance Smoothing (v1)"};
  if (version == kNoiseReductionThirdVersion)
    return {"Luminance (v3)", "Color Aliasing, Fringing, Moire (v3)", "Color (v3)",
            "Luminance Grain Smoothness (v3)"};
  return {"Adaptive Early Stage (v2)", "ChromaLogic2 + Anti-Moire (v2)", "ChromAdaptive (v2)",
          "Luminance Smoothing (v2)"};
}

enum class SensorKind { StandardImage, XTrans, Bayer, Foveon, NoColorFilterArray };

// The order of the tests matters. A standard image wins over the raw flags, and the Foveon and
// X-Trans flags are read before the filter pattern is compared with 0, so such a raw is not taken
// for one without a colour filter array. What passes all the tests is treated as Bayer.
SensorKind sensor_kind(const _QVImageInfo& info) {
  if (info.is_standard_image) return SensorKind::StandardImage;
  if (info.sigma.is_foveon) return SensorKind::Foveon;
  if (info.fuji.is_fuji_xtrans || info.filters == kFiltersXTrans) return SensorKind::XTrans;
  if (info.filters == 0) return SensorKind::NoColorFilterArray;
  return SensorKind::Bayer;
}

std::vector<PopupItem> bayer_demosaic_items(bool dualPixel) {
  // The first item has to stay the default method, because fitDemosaicPopup() selects index 0 when
  // the settings hold code 0, which no method here carries.
  std::vector<PopupItem> items = {{2500, "HiFi 26.5"},
                                  PopupItem::separatorItem(),
                                  {552, "Legato 26.10 - B&W Sensor G"},
                                  PopupItem::separatorItem(),
                                  {520, "HiFi 26.5 - B&W Sensor G"},
                                  {515, "HiFi 26.5 - B&W Flat HDR"},
                                  {519, "HiFi 26.5 - B&W Neutral"},
                                  {513, "HiFi 26.5 - B&W Yellow"},
                                  {514, "HiFi 26.5 - B&W Orange"},
                                  {510, "HiFi 26.5 - B&W Red"},
                                  {522, "HiFi 26.5 - B&W Red Dark"},
                                  {511, "HiFi 26.5 - B&W Green"},
                                  {512, "HiFi 26.5 - B&W Blue"},
                                  {521, "HiFi 26.5 - B&W IR"},
                                  PopupItem::separatorItem(),
                                  {550, "None 26.10 - (for monochrome sensor conversions)"},
                                  {551, "NonePlus 26.10 - (for monochrome sensor conversions)"},
                                  PopupItem::separatorItem(),
                                  {350, "v4 Detail+"}};
  // The list is built in steps so that the dual pixel variants come right after the v4 method they
  // belong to: 353 and 352 behind 350, then 363 and 362 behind 360.
  if (dualPixel) {
    items.emplace_back(353, "v4 Detail+ Dual Pixel Dynamic Range Ext");
    items.emplace_back(352, "v4 Detail+ Dual Pixel Half Pixel");
  }
  items.emplace_back(360, "v4 Smoother");
  if (dualPixel) {
    items.emplace_back(363, "v4 Smoother Dual Pixel Dynamic Range Ext");
    items.emplace_back(362, "v4 Smoother Dual Pixel Half Pixel");
  }
  const std::vector<PopupItem> rest = {PopupItem::separatorItem(),     {300, "v3 Detail+"},
                                       {310, "v3 Standard"},           {320, "v3 Smooth"},
                                       {330, "v3 Ultimate"},           PopupItem::separatorItem(),
                                       {400, "v3 Monochrome Detail+"}, {410, "v3 Monochrome"},
                                       {420, "v3 Monochrome Smooth"},  PopupItem::separatorItem(),
                                       {200, "v2 Standard"},           {210, "v2 Soft Look"}};
  items.insert(items.end(), rest.begin(), rest.end());
  return items;
}

}  // namespace

// A code can serve several sensors: 210 is a soft look for Bayer, X-Trans and Foveon alike, while
// 300 is missing from the Foveon list. fitDemosaicPopup() relies on such gaps to tell that a
// stored code does not suit the sensor.
std::vector<PopupItem> demosaicMethodItems(const _QVImageInfo& info) {
  switch (sensor_kind(info)) {
    case SensorKind::StandardImage:
      return {{0, info.is_apple_cg_raw ? "Apple RAW (for Ostravel RAW options reload image)"
                                       : "None (standard image)"}};
    case SensorKind::XTrans:
      return {{300, "v3 Detail+ X-Trans"},
              {310, "v3 Standard X-Trans"},
              {320, "v3 Smooth X-Trans"},
              PopupItem::separatorItem(),
              {400, "v3 Monochrome Detail+ X-Trans"},
              {410, "v3 Monochrome X-Trans"},
              {420, "v3 Monochrome Smooth X-Trans"},
              PopupItem::separatorItem(),
              {200, "v2 Standard X-Trans"},
              {210, "v2 Soft Look X-Trans"}};
    case SensorKind::Foveon:
      return {{kFoveonStandardDemosaic, "Foveon Standard"},
              {210, "Foveon Soft Look"},
              PopupItem::separatorItem(),
              {400, "Foveon Monochrome XDR"},
              {420, "Foveon Monochrome XDR Soft Look"}};
    case SensorKind::NoColorFilterArray:
      return {{0, "None (non-CFA RAW)"}};
    case SensorKind::Bayer:
      break;
  }
  return bayer_demosaic_items(info.canon.data_offset_canon_dual_pixel > 0);
}

namespace {

// Held by shared pointer: the copies captured in the registered actions keep it alive after
// addNoiseReductionControls() returns. It refers to the controller and its controls by plain
// reference, so it must not be used once they are gone.
class NoiseReductionControls {
 public:
  explicit NoiseReductionControls(QVSettingsController& controller)
      : controller_(controller), controls_(controller.controls()) {}

  void define() {
    controls_.defineBox(kNREnabledBox);
    controls_.defineBox(kNRPatternFilterBox);
    for (const Strength& strength : kStrengths) {
      const TypedRule& range = panelControl(strength.control).typed;
      controls_.definePair(strength.field(), range.minimum, range.maximum);
    }
    for (const Threshold& threshold : kThresholds) {
      controls_.definePair(threshold.slider, kThresholdSliderMinimum, kThresholdSliderMaximum);
      controls_.setSlider(threshold.slider, kThresholdSliderNeutral);
    }
    controls_.definePopup(kNoiseReductionVersionPopup,
                          {{kNoiseReductionThirdVersion, "Version 3"},
                           {kNoiseReductionSecondVersion, "Version 2"},
                           {kNoiseReductionFirstVersion, "Version 1"}});
    for (const char* label : kNRNameLabels) controls_.defineLabel(label);
    controls_.definePopup(kDemosaicTypePopup, {});
    // The group starts from the settings' own values, so the box turned on first reads them.
    if (const auto settings = controller_.currentSettings()) showGroup(*settings);
  }

  // Takes the object's own shared pointer, as the class has no way to make one from this. Lambdas
  // that call back into the object copy it; the strength actions need just the settings accessors
  // and go without.
  void registerActions(const std::shared_ptr<NoiseReductionControls>& self) {
    controller_.setControlAction(kDoNREnabledChange,
                                 [self](const ControlSender& s) { self->enabledChange(s); });
    controller_.setControlAction(kDoNRPatternFilterChange,
                                 [self](const ControlSender& s) { self->patternFilterChange(s); });
    for (const Strength& strength : kStrengths) {
      IntegerPairSetting setting{
          strength.control, strength.undoName,
          [get = strength.get](const QVSettings& settings) { return (settings.*get)(); },
          [set = strength.set](QVSettings& settings, int32_t value) { (settings.*set)(value); },
          kNoiseReductionGroup};
      if (strength.rounded) {
        addRoundedPairAction(controller_, std::move(setting));
      } else {
        addIntegerPairAction(controller_, std::move(setting));
      }
    }
    for (const Threshold& threshold : kThresholds) {
      controller_.setControlAction(threshold.action, [self, &threshold](const ControlSender& s) {
        self->thresholdChange(threshold, s);
      });
    }
    addPopupAction(
        controller_,
        {kDoNoiseReductionVersionChange, kNoiseReductionVersionPopup, "Noise Reduction Version",
         [](const QVSettings& settings) { return settings.noiseReductionVersion(); },
         [self](QVSettings& settings, int32_t version) {
           // Renaming the labels inside the setter means that a version picked in the popup shows
           // its names at once, without waiting for a settings refresh.
           self->showNames(version);
           settings.setNoiseReductionVersion(version);
         },
         kNoiseReductionGroup, UndoForm::AlwaysRegister});
    addPopupAction(controller_,
                   {kDoDemosaicTypeChange, kDemosaicTypePopup, "RAW Processing Change",
                    [](const QVSettings& settings) { return settings.demosaicType(); },
                    [](QVSettings& settings, int32_t code) { settings.setDemosaicType(code); },
                    SettingsGroup::Demosaic, UndoForm::AlwaysRegister});
    controller_.addSettingsRefresh([self](const QVSettings& settings) { self->refresh(settings); });
    controller_.addImageRefresh(
        [self](const QVImageDocument* document) { self->fitDemosaicPopup(document); });
  }

 private:
  // Drops the fraction towards zero: a slider at 3.9 gives 3 and one at -0.5 gives 0.
  int32_t sliderValue(const char* slider) const {
    return static_cast<int32_t>(std::trunc(controls_.pair(slider).slider));
  }

  void enabledChange(const ControlSender& sender) {
    const bool on = recordBoxClick(controller_, kNREnabledBox, kDoNREnabledChange,
                                   "Noise Reduction Change", sender);
    // Done before the settings check, so the controls follow the box even when there are no
    // settings to change.
    enableGroup(on);
    const auto settings = controller_.currentSettings();
    if (!settings) return;
    controller_.switchToCustom();
    if (!on) {
      settings->setNoiseReductionType(kNoiseReductionOff);
    } else {
      settings->setNoiseReductionType(kNoiseReductionOn);
      // The sliders are the source here, not the settings, because refresh() leaves them untouched
      // while the group is off and the two may differ. Storing them makes the settings match what
      // the panel shows. A threshold slider at 2 stores 6 - 2 = 4.
      for (const Strength& strength : kStrengths)
        ((*settings).*strength.set)(sliderValue(strength.field()));
      for (const Threshold& threshold : kThresholds)
        ((*settings).*threshold.set)(kThresholdMirror - sliderValue(threshold.slider));
      settings->setNoiseReductionPatternFilterEnabled(controls_.boxState(kNRPatternFilterBox));
    }
    // With all controls neutral, on and off give the same picture, so the processor is spared the
    // work.
    if (!controlsNeutral()) controller_.tellProcessor(kNoiseReductionGroup);
  }

  // Every control at the position that filters nothing.
  bool controlsNeutral() const {
    for (const Strength& strength : kStrengths) {
      if (sliderValue(strength.field()) != 0) return false;
    }
    for (const Threshold& threshold : kThresholds) {
      if (sliderValue(threshold.slider) != kThresholdSliderNeutral) return false;
    }
    return !controls_.boxState(kNRPatternFilterBox);
  }

  void patternFilterChange(const ControlSender& sender) {
    const bool on = recordBoxClick(controller_, kNRPatternFilterBox, kDoNRPatternFilterChange,
                                   "Pattern Noise Filter Change", sender);
    const auto settings = controller_.currentSettings();
    if (!settings) return;
    controller_.switchToCustom();
    settings->setNoiseReductionPatternFilterEnabled(on);
    controller_.tellProcessor(kNoiseReductionGroup);
  }

  // Handles a drag and an undo replay alike: a replay brings the position as a number, a drag
  // leaves it on the slider. Both count in slider positions, not stored thresholds.
  void thresholdChange(const Threshold& threshold, const ControlSender& sender) {
    const auto settings = controller_.currentSettings();
    if (!settings) return;
    const int32_t position = sender.kind == ControlSender::Kind::Number
                                 ? static_cast<int32_t>(sender.number)
                                 : sliderValue(threshold.slider);
    const int32_t oldPosition = threshold_position(((*settings).*threshold.get)());
    // Moving from 3.2 to 3.8 stays at position 3, so nothing is stored and no undo step is made.
    if (position == oldPosition) return;
    controls_.setSlider(threshold.slider, position);
    controller_.switchToCustom();
    ((*settings).*threshold.set)(kThresholdMirror - position);
    // The step replays this same action with the old position. For example, a threshold of 2 shows
    // at 4; dragging to 1 stores 5, and undo sends 4, which stores 2 again.
    controller_.recordUndo(UndoForm::Pattern, threshold.undoName,
                           controller_.replayAction(threshold.action, oldPosition));
    controller_.tellProcessor(kNoiseReductionGroup);
  }

  void showNames(int32_t version) {
    const auto names = name_labels(version);
    for (size_t i = 0; i < kNRNameLabels.size(); ++i)
      controls_.setLabel(kNRNameLabels[i], names[i]);
  }

  // The on/off box itself is left out, or the user could not turn the group back on.
  void enableGroup(bool on) {
    for (const Strength& strength : kStrengths) controls_.setPairEnabled(strength.field(), on);
    for (const Threshold& threshold : kThresholds) controls_.setPairEnabled(threshold.slider, on);
    controls_.setBoxEnabled(kNRPatternFilterBox, on);
  }

  void refresh(const QVSettings& settings) {
    const int32_t version = settings.noiseReductionVersion();
    controls_.selectPopupTag(kNoiseReductionVersionPopup, version);
    if (!controls_.popup(kNoiseReductionVersionPopup).selectedTag)
      controls_.selectPopupIndex(kNoiseReductionVersionPopup, 0);
    showNames(version);
    const bool on = settings.noiseReductionType() != kNoiseReductionOff;
    controls_.setBoxState(kNREnabledBox, on);
    enableGroup(on);
    // When off, the controls keep the values last shown, and enabledChange() stores those if the
    // box is then turned on.
    if (on) showGroup(settings);
  }

  void showGroup(const QVSettings& settings) {
    for (const Strength& strength : kStrengths)
      showInteger(controls_, strength.field(), (settings.*strength.get)());
    for (const Threshold& threshold : kThresholds)
      controls_.setSlider(threshold.slider, threshold_position((settings.*threshold.get)()));
    controls_.setBoxState(kNRPatternFilterBox, settings.noiseReductionPatternFilterEnabled());
  }

  // The methods the current image's sensor can take; a Foveon raw holding another sensor's
  // code is moved to its standard method.
  void fitDemosaicPopup(const QVImageDocument* document) {
    const _QVImageInfo* info = document ? document->info() : nullptr;
    if (!info) {
      controls_.setPopupItems(kDemosaicTypePopup, {{0, "Unknown (depends on image type)"}});
      controls_.selectPopupIndex(kDemosaicTypePopup, 0);
      return;
    }
    controls_.setPopupItems(kDemosaicTypePopup, demosaicMethodItems(*info));
    const auto settings = controller_.currentSettings();
    const SensorKind kind = sensor_kind(*info);
    // The first two kinds have a single item. Without settings there is no code to look up, so the
    // first item is shown.
    if (kind == SensorKind::StandardImage || kind == SensorKind::NoColorFilterArray || !settings) {
      controls_.selectPopupIndex(kDemosaicTypePopup, 0);
      return;
    }
    controls_.selectPopupTag(kDemosaicTypePopup, settings->demosaicType());
    // An empty selection below means that no item carries the stored code. A Foveon raw holding
    // 300 is then moved to 200. On a Bayer or X-Trans raw, code 0 shows the first item, and any
    // other code stays stored with nothing selected.
    if (controls_.popup(kDemosaicTypePopup).selectedTag) return;
    if (kind == SensorKind::Foveon) {
      settings->setDemosaicType(kFoveonStandardDemosaic);
      controls_.selectPopupIndex(kDemosaicTypePopup, 0);
    } else if (settings->demosaicType() == kDefaultMethodDemosaic) {
      // Shown as the method it develops with; the settings keep their code.
      controls_.selectPopupIndex(kDemosaicTypePopup, 0);
    }
  }

  QVSettingsController& controller_;
  PanelControls& controls_;
};

}  // namespace

void addNoiseReductionControls(QVSettingsController& controller) {
  auto controls = std::make_shared<NoiseReductionControls>(controller);
  controls->define();
  controls->registerActions(controls);
}
