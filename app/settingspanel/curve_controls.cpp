/*
 * Runs the controls of the curve and tone-curve editors: channel popups, gamma pairs, draw-all
 * boxes, droppers and resets. `addCurveControls` builds one shared object for a controller,
 * defines its controls, registers their actions and then restores the last channel of both
 * editors. The registered actions hold the object strongly, while the registry and the undo steps
 * hold it weakly. Edits work on the controller's current settings, register their undo and end by
 * telling the processor which settings group changed. A `tone` flag or the channel number picks
 * between the two parallel editors.
 */
#include "app/settingspanel/curve_controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "app/settingspanel/control_actions.h"
#include "app/settingspanel/control_text.h"
#include "app/settingspanel/panel_control_table.h"
#include "platform/foundation/user_defaults.h"

namespace {

// Limits for a gamma entered in the panel. The sliders work in their base-10 logarithms, about
// -0.82 to 0.78, which puts gamma 1 at position 0, near the middle.
constexpr float kMinGamma = 0.15f;
constexpr float kMaxGamma = 6.0f;
constexpr const char* kLastCurveChannelKey = "lastCurveChannel";
constexpr const char* kLastToneCurveChannelKey = "lastToneCurveChannel";
constexpr const char* kGammaChangeUndoName = "Gamma Change";
constexpr const char* kUseEmbeddedUndoName = "Use Embedded Curve Change";

struct DropperRow {
  const char* button;
  const char* action;
  int32_t tool;
};
// In CurveDropper order; the tools are the image view's cursor tools 6 to 13.
constexpr DropperRow kDroppers[kCurveDropperCount] = {
    {"toneCurveBlackPtButton", "doToneCurveBlackDropper", 4077},
    {"toneCurveGrayPtButton", "doToneCurveGrayDropper", 4078},
    {"toneCurveWhitePtButton", "doToneCurveWhiteDropper", 4079},
    {"toneCurvePtButton", "doToneCurvePointDropper", 4080},
    {"curveBlackPtButton", "doCurveBlackDropper", 4081},
    {"curveGrayPtButton", "doCurveGrayDropper", 4082},
    {"curveWhitePtButton", "doCurveWhiteDropper", 4083},
    {"curvePtButton", "doCurvePointDropper", 4084},
};

const DropperRow& row_of(CurveDropper dropper) { return kDroppers[static_cast<size_t>(dropper)]; }

// The four droppers of the editor that `dropper` belongs to.
std::array<CurveDropper, 4> editor_droppers(CurveDropper dropper) {
  using D = CurveDropper;
  // Relies on the order of CurveDropper: the tone droppers come first and TonePoint is the last of
  // them.
  if (dropper <= D::TonePoint) return {D::ToneBlack, D::ToneGray, D::ToneWhite, D::TonePoint};
  return {D::CurveBlack, D::CurveGray, D::CurveWhite, D::CurvePoint};
}

const char* gamma_field(bool tone) { return tone ? kToneCurveGammaField : kCurveGammaField; }

std::vector<PopupItem> channel_items(bool tone) {
  // The tags are CurveChannelType numbers, so a chosen tag goes unchanged to doCurveChannelChange.
  // The curves popup jumps from 6 to 11 because 7 to 10 are the tone channels.
  if (tone) return {{7, "RGB"}, {8, "Red"}, {9, "Green"}, {10, "Blue"}};
  return {{0, "RGB"}, {1, "Red"}, {2, "Green"}, {3, "Blue"},
          {4, "L*"},  {5, "a*"},  {6, "b*"},    {11, "Chroma"}};
}

// The channel a family's gamma controls show: the editor's channel, else the family's master.
CurveChannelType gamma_channel(bool tone, int32_t shown) {
  if (tone)
    return is_tone_curve_channel(shown) ? static_cast<CurveChannelType>(shown) : kToneCurveMaster;
  return curve_channel(shown) && !is_tone_curve_channel(shown)
             ? static_cast<CurveChannelType>(shown)
             : kCurveRGBMaster;
}

// The curve controls of each controller, for the widgets (main thread).
std::map<const QVSettingsController*, std::weak_ptr<CurveControls>>& controls_by_controller() {
  // The entries are weak so that the registry keeps no object alive; the destructor removes its
  // own entry.
  static std::map<const QVSettingsController*, std::weak_ptr<CurveControls>> registry;
  return registry;
}

}  // namespace

const char* curve_dropper_button(CurveDropper dropper) { return row_of(dropper).button; }
int32_t curve_dropper_tool(CurveDropper dropper) { return row_of(dropper).tool; }
const char* curve_dropper_action(CurveDropper dropper) { return row_of(dropper).action; }

SettingsGroup settings_group_of(CurveGroup group) {
  switch (group) {
    case CurveGroup::RGB:
      return SettingsGroup::RGBCurves;
    case CurveGroup::Lab:
      return SettingsGroup::LabCurves;
    case CurveGroup::Chroma:
      return SettingsGroup::ChromaCurve;
    case CurveGroup::Tone:
      break;
  }
  return SettingsGroup::ToneCurves;
}

void addCurveControls(QVSettingsController& controller) {
  // The object must already be owned by a shared_ptr when registerActions calls shared_from_this,
  // so registration cannot move into the constructor.
  auto controls = std::make_shared<CurveControls>(controller);
  controls_by_controller()[&controller] = controls;
  controls->defineControls();
  controls->registerActions();
  foundation::UserDefaults& defaults = controller.userDefaults();
  const auto tone = static_cast<int32_t>(defaults.integer_for_key(kLastToneCurveChannelKey));
  const auto curves = static_cast<int32_t>(defaults.integer_for_key(kLastCurveChannelKey));
  // A remembered number counts only if it belongs to this editor: 3 stored for the tone curves
  // opens their master channel instead. doCurveChannelChange also writes the number it is given
  // back to the defaults, so a bad one is replaced.
  controls->doCurveChannelChange(is_tone_curve_channel(tone) ? tone : kToneCurveMaster);
  controls->doCurveChannelChange(
      curve_channel(curves) && !is_tone_curve_channel(curves) ? curves : kCurveRGBMaster);
}

CurveControls::CurveControls(QVSettingsController& controller) : controller_(controller) {
  toneCurveView_.setCurveChannel(kToneCurveMaster);
}

CurveControls::~CurveControls() {
  auto& registry = controls_by_controller();
  const auto entry = registry.find(&controller_);
  // At this point the object's own weak entry has expired. An entry that still locks belongs to a
  // newer object registered for the same controller and must stay.
  if (entry != registry.end() && entry->second.expired()) registry.erase(entry);
}

std::shared_ptr<CurveControls> CurveControls::of(const QVSettingsController& controller) {
  const auto& registry = controls_by_controller();
  const auto entry = registry.find(&controller);
  // Null both for a controller that was never registered and for one whose object is gone.
  return entry == registry.end() ? nullptr : entry->second.lock();
}

QVCurveView& CurveControls::editorFor(int32_t type) {
  // A number outside 7 to 10, even an invalid one, gives the curves editor, so callers check the
  // number first where it matters.
  return is_tone_curve_channel(type) ? toneCurveView_ : curveView_;
}

void CurveControls::defineControls() {
  PanelControls& controls = controller_.controls();
  for (bool tone : {false, true}) {
    controls.definePopup(tone ? kToneCurveChannelPopup : kCurveChannelPopup, channel_items(tone));
    // The slider range is in log10 units, so a position has to be raised as a power of ten before
    // it is used as a gamma.
    controls.definePair(gamma_field(tone), std::log10(kMinGamma), std::log10(kMaxGamma));
  }
  controls.defineBox(kUseEmbeddedToneCurveBox);
  for (const char* box : {kDrawAllCurvesBox, kDrawAllToneCurvesBox}) {
    controls.defineBox(box);
    // The draw-all actions flip a member flag and copy it to the box, so box and flag must start
    // out equal.
    controls.setBoxState(box, true);
  }
  for (const DropperRow& row : kDroppers) controls.defineBox(row.button);
}

void CurveControls::registerActions() {
  // The lambdas below copy this pointer, which keeps the object alive for as long as the
  // controller holds the actions.
  const std::shared_ptr<CurveControls> self = shared_from_this();
  PanelControls& controls = controller_.controls();
  auto channel_action = [self, &controls](const char* popup) {
    return [self, &controls, popup](const ControlSender& sender) {
      // A replayed number has not moved the popup, so its item is selected first; the read below
      // then serves both kinds of sender.
      if (sender.kind == ControlSender::Kind::Number) {
        controls.selectPopupTag(popup, static_cast<int32_t>(sender.number));
      }
      if (const auto tag = controls.popup(popup).selectedTag) self->doCurveChannelChange(*tag);
    };
  };
  controller_.setControlAction(kDoCurveChannelChange, channel_action(kCurveChannelPopup));
  controller_.setControlAction(kDoToneCurveChannelChange, channel_action(kToneCurveChannelPopup));
  for (bool tone : {false, true}) {
    controller_.setControlAction(
        tone ? kDoToneCurveGammaChange : kDoCurveGammaChange,
        [self, tone](const ControlSender& sender) { self->doCurveGammaChange(tone, sender); });
    controller_.setControlAction(
        tone ? kResetAllToneCurves : kResetAllCurves,
        [self, tone](const ControlSender&) { self->resetAllCurves(tone); });
  }
  controller_.setControlAction(kDoToneCurveUseEmbeddedChange, [self](const ControlSender& sender) {
    self->doToneCurveUseEmbeddedChange(sender);
  });
  controller_.setControlAction(kDoDrawAllCurvesChange, [self, &controls](const ControlSender&) {
    // The flag decides, not the box: each call flips it and writes the result to the box, whatever
    // the sender carries.
    self->drawAllCurves_ = !self->drawAllCurves_;
    controls.setBoxState(kDrawAllCurvesBox, self->drawAllCurves_);
    self->curveView_.setNeedsDisplay();
  });
  controller_.setControlAction(kDoDrawAllToneCurvesChange, [self, &controls](const ControlSender&) {
    self->drawAllToneCurves_ = !self->drawAllToneCurves_;
    controls.setBoxState(kDrawAllToneCurvesBox, self->drawAllToneCurves_);
    self->toneCurveView_.setNeedsDisplay();
  });
  for (size_t d = 0; d < kCurveDropperCount; ++d) {
    const auto dropper = static_cast<CurveDropper>(d);
    controller_.setControlAction(kDroppers[d].action, [self, dropper](const ControlSender&) {
      self->doDropperChange(dropper);
    });
  }
  controller_.addSettingsRefresh([self](const QVSettings& settings) { self->refresh(settings); });
  // Another pane puts every dropper down and gives the image windows their tools back.
  controller_.addPaneStep([self](std::string_view) {
    // Without this test, a pane change with no dropper down would still change the tool in the
    // image windows.
    if (self->curveDropperActive_) self->turnAllDroppersOff();
  });
}

// Reloads what depends on the settings: both gammas, the embedded-curve box and both drawings. The
// channel popups are left alone, because the shown channel is kept by the editors and not by the
// settings.
void CurveControls::refresh(const QVSettings& settings) {
  PanelControls& controls = controller_.controls();
  for (bool tone : {false, true}) {
    const int32_t shown = (tone ? toneCurveView_ : curveView_).currentCurveChannelType();
    showGamma(tone, channel_gamma(settings, gamma_channel(tone, shown)));
  }
  controls.setBoxState(kUseEmbeddedToneCurveBox, settings.useEmbeddedToneCurve());
  curveView_.setNeedsDisplay();
  toneCurveView_.setNeedsDisplay();
}

// Null when there are no current settings, so callers test it. The raw pointer does not keep the
// settings alive and is not to be stored.
QVSettings* CurveControls::editedSettings() { return controller_.currentSettings().get(); }

void CurveControls::showGamma(bool tone, float gamma) {
  PanelControls& controls = controller_.controls();
  controls.setText(gamma_field(tone), formatTwoDecimals(gamma));
  // Needs a gamma above 0, where the logarithm is defined; gamma 1 puts the slider at 0.
  controls.setSlider(gamma_field(tone), std::log10(gamma));
}

// Records the knot list as it stands at the moment of the call, so it has to run before the list
// is changed.
void CurveControls::postCurvesUndoObject(const SettingsCurve* knots, int32_t curveType) {
  if (!curve_channel(curveType)) return;
  std::function<void()> restore;
  if (knots) {
    auto type = static_cast<CurveChannelType>(curveType);
    // The list is copied into the closure, because the original is about to be edited. The weak
    // pointer turns an undo step that outlives this object into a no-op.
    restore = [weak = weak_from_this(), type, saved = *knots] {
      if (const auto self = weak.lock()) self->restoreKnots(type, saved);
    };
  }
  // A null list leaves nothing pending, whatever was.
  controller_.recordUndo(UndoForm::AlwaysRegister, kCurveChangeUndoName, std::move(restore));
}

// Serves undo and redo alike: each run registers the list it is about to replace, so the next run
// brings that one back.
void CurveControls::restoreKnots(CurveChannelType type, const SettingsCurve& saved) {
  QVSettings* settings = editedSettings();
  if (!settings) return;
  SettingsCurve& knots = channel_knots(*settings, type);
  // Must come before the assignment, or the step would save the restored list instead of the
  // present one.
  postCurvesUndoObject(&knots, type);
  knots = saved;
  editorFor(type).setNeedsDisplay();
  controller_.tellProcessor(settings_group_of(curve_channel(type)->group));
}

void CurveControls::curveGroupChanged(CurveGroup group) {
  if (!editedSettings()) return;
  controller_.switchToCustom();
  controller_.tellProcessor(settings_group_of(group));
}

void CurveControls::doCurveChannelChange(int32_t tag) {
  std::optional<CurveChannel> channel = curve_channel(tag);
  // An unknown tag is dropped here, before it can reach the defaults, the popup or the editor.
  if (!channel) return;
  PanelControls& controls = controller_.controls();
  const bool tone = is_tone_curve_channel(tag);
  controller_.userDefaults().set(tone ? kLastToneCurveChannelKey : kLastCurveChannelKey, tag);
  controls.selectPopupTag(tone ? kToneCurveChannelPopup : kCurveChannelPopup, tag);
  editorFor(tag).setCurveChannel(tag);
  if (!tone) {
    using D = CurveDropper;
    const bool chroma = tag == kCurveChroma;
    const bool lab_axis = tag == kCurveAStar || tag == kCurveBStar;
    for (D dropper : {D::CurveBlack, D::CurveGray, D::CurveWhite}) {
      // Chroma disables the black, gray and white droppers, a* and b* only the gray one; the point
      // dropper is left out of the loop and stays as it is. Going from chroma to L* enables all
      // three again.
      const bool disabled = chroma || (lab_axis && dropper == D::CurveGray);
      // A dropper that is down is released before it is disabled; otherwise the image windows
      // would keep a tool whose button can no longer be clicked.
      if (disabled && controls.boxState(curve_dropper_button(dropper))) turnDropperOff(dropper);
      setDropperEnabled(dropper, !disabled);
    }
  }
  // Choosing a channel is no edit: its gamma is shown, but nothing is recorded or sent to the
  // processor.
  if (QVSettings* settings = editedSettings()) {
    showGamma(tone, channel_gamma(*settings, channel->type));
  }
}

void CurveControls::doCurveGammaChange(bool tone, const ControlSender& sender) {
  PanelControls& controls = controller_.controls();
  const char* field = gamma_field(tone);
  double value = decimalSenderValue(controls, field, sender);
  // Only the slider's position is logarithmic; typed and replayed numbers are gammas already. A
  // slider at 0.3 gives about 1.995, shown as 2.00.
  if (sender.kind == ControlSender::Kind::Control) value = std::pow(10.0, value);
  if (value > kMaxGamma) {
    value = kMaxGamma;
    if (sender.kind == ControlSender::Kind::Field)
      controls.setText(field, formatTwoDecimals(value));
  } else if (value < kMinGamma) {
    // Empty or unreadable field text arrives as 0 and is raised to 0.15 here, which also keeps the
    // logarithm below defined.
    value = kMinGamma;
  }
  // Narrowed before the comparison with the stored float: as a double, 2.2 would not equal its own
  // stored value, and an unchanged gamma would count as an edit.
  const auto gamma = static_cast<float>(value);
  // A typed text is left as it is while the user edits it; the other senders need the field
  // brought up to date.
  if (sender.kind != ControlSender::Kind::Field) {
    controls.setText(field, formatTwoDecimals(gamma));
    controls.focusField(field);
  }
  controls.setSlider(field, std::log10(gamma));
  QVSettings* settings = editedSettings();
  if (!settings) return;
  const CurveChannelType channel =
      gamma_channel(tone, (tone ? toneCurveView_ : curveView_).currentCurveChannelType());
  const float old = channel_gamma(*settings, channel);
  if (gamma == old) return;
  controller_.switchToCustom();
  set_channel_gamma(*settings, channel, gamma);
  controller_.recordUndo(
      UndoForm::Pattern, kGammaChangeUndoName,
      controller_.replayAction(tone ? kDoToneCurveGammaChange : kDoCurveGammaChange, old));
  controller_.tellProcessor(settings_group_of(curve_channel(channel)->group));
}

void CurveControls::resetAllCurves(bool tone) {
  // Without current settings a reset does nothing, not even to the display.
  QVSettings* settings = editedSettings();
  if (!settings) return;
  // Declared before the first registration and alive until the function returns, so the undo steps
  // of the whole reset fall within its lifetime.
  CurveUndoGroup group(controller_.undoManager());
  std::vector<float> gammas;
  // This first pass only saves. Each knot list gets its own undo step, while the gammas are
  // gathered in family order for the single step below.
  for (CurveChannelType type : curve_family(tone)) {
    postCurvesUndoObject(&channel_knots(*settings, type), type);
    gammas.push_back(channel_gamma(*settings, type));
  }
  controller_.undoManager().registerUndo(kCurveChangeUndoName,
                                         [weak = weak_from_this(), tone, gammas] {
                                           if (const auto self = weak.lock())
                                             self->setAllCurveGammaValues(tone, gammas);
                                         });
  controller_.switchToCustom();
  // The second pass may overwrite knots and gammas only now that the first has saved them all.
  for (CurveChannelType type : curve_family(tone)) {
    reset_to_identity(channel_knots(*settings, type));
    set_channel_gamma(*settings, type, 1.0f);
  }
  showGamma(tone, 1.0f);
  QVCurveView& editor = tone ? toneCurveView_ : curveView_;
  // The selected index counted knots of the old list, which the identity curve has replaced.
  editor.setSelectedKnotIndex(kNoKnot);
  editor.setNeedsDisplay();
  // One message stands for the whole family instead of one per channel.
  controller_.tellProcessor(tone ? SettingsGroup::ToneCurves : SettingsGroup::RGBAndLabCurves);
}

void CurveControls::setAllCurveGammaValues(bool tone, const std::vector<float>& gammas) {
  QVSettings* settings = editedSettings();
  std::span<const CurveChannelType> types = curve_family(tone);
  // Gammas are matched to channels by position, so a list of another length is refused: the curves
  // family needs 8 values, the tone family 4.
  if (!settings || gammas.size() != types.size()) return;
  // The present gammas are saved before the loop below overwrites them, and their step calls this
  // method again, so undo and redo alternate through it.
  std::vector<float> present;
  for (CurveChannelType type : types) present.push_back(channel_gamma(*settings, type));
  controller_.undoManager().registerUndo(kCurveChangeUndoName,
                                         [weak = weak_from_this(), tone, present] {
                                           if (const auto self = weak.lock())
                                             self->setAllCurveGammaValues(tone, present);
                                         });
  for (size_t i = 0; i < types.size(); ++i) set_channel_gamma(*settings, types[i], gammas[i]);
  const int32_t shown = (tone ? toneCurveView_ : curveView_).currentCurveChannelType();
  // The list covers the whole family, but the controls show only the editor's channel, so that one
  // is read back from the settings.
  showGamma(tone, channel_gamma(*settings, gamma_channel(tone, shown)));
  controller_.tellProcessor(tone ? SettingsGroup::ToneCurves : SettingsGroup::RGBAndLabCurves);
}

void CurveControls::doToneCurveUseEmbeddedChange(const ControlSender& sender) {
  PanelControls& controls = controller_.controls();
  // After a click the box already holds the new state; a replayed number has to set the box
  // itself.
  bool on = controls.boxState(kUseEmbeddedToneCurveBox);
  if (sender.kind == ControlSender::Kind::Number) {
    on = sender.number != 0.0;
    controls.setBoxState(kUseEmbeddedToneCurveBox, on);
  }
  QVSettings* settings = editedSettings();
  if (!settings) return;
  // Undo replays the opposite of the new state, 0 after turning on and 1 after turning off. That
  // replay passes through here too and registers its own reverse.
  controller_.recordUndo(UndoForm::AlwaysRegister, kUseEmbeddedUndoName,
                         controller_.replayAction(kDoToneCurveUseEmbeddedChange, on ? 0.0 : 1.0));
  controller_.switchToCustom();
  settings->setUseEmbeddedToneCurve(on);
  controller_.tellProcessor(SettingsGroup::ToneCurves);
}

void CurveControls::doDropperChange(CurveDropper dropper) {
  PanelControls& controls = controller_.controls();
  // The box has already changed when its action runs, so an unchecked box means the dropper was
  // just released and the previous tool comes back.
  if (!controls.boxState(curve_dropper_button(dropper))) {
    controller_.selectLastCursorToolInImageWindows();
    curveDropperActive_ = false;
    return;
  }
  // The four droppers of one editor act like radio buttons: pressing one releases the other three.
  for (CurveDropper other : editor_droppers(dropper)) {
    if (other != dropper) controls.setBoxState(curve_dropper_button(other), false);
  }
  controller_.selectCursorToolInImageWindows(curve_dropper_tool(dropper));
  curveDropperActive_ = true;
}

// Has the effect of releasing the button by hand, but clears the box itself, since no click has
// done so.
void CurveControls::turnDropperOff(CurveDropper dropper) {
  curveDropperActive_ = false;
  controller_.controls().setBoxState(curve_dropper_button(dropper), false);
  controller_.selectLastCursorToolInImageWindows();
}

void CurveControls::turnAllDroppersOff() {
  // The previous tool is brought back once for both editors; calling turnDropperOff for each
  // button would repeat that eight times.
  controller_.selectLastCursorToolInImageWindows();
  for (size_t d = 0; d < kCurveDropperCount; ++d)
    controller_.controls().setBoxState(curve_dropper_button(static_cast<CurveDropper>(d)), false);
  curveDropperActive_ = false;
}

void CurveControls::setDropperEnabled(CurveDropper dropper, bool enabled) {
  controller_.controls().setBoxEnabled(curve_dropper_button(dropper), enabled);
}
