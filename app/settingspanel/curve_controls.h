#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "app/settingspanel/curve_view.h"
#include "app/settingspanel/panel_control_table.h"
#include "app/settingspanel/settings_controller.h"

// The dropper buttons: black, gray, white and free point of each editor.
enum class CurveDropper : uint8_t {
  ToneBlack,
  ToneGray,
  ToneWhite,
  TonePoint,
  CurveBlack,
  CurveGray,
  CurveWhite,
  CurvePoint,
};
inline constexpr size_t kCurveDropperCount = 8;

// Control and action names of the curve panes.
inline constexpr const char* kCurveChannelPopup = "curveChannelPopup";
inline constexpr const char* kToneCurveChannelPopup = "toneCurveChannelPopup";
inline constexpr const char* kCurveGammaField = panelControl(PanelControlId::CurveGammaText).name;
inline constexpr const char* kToneCurveGammaField =
    panelControl(PanelControlId::ToneCurveGammaText).name;
inline constexpr const char* kUseEmbeddedToneCurveBox = "toneCurveUseEmbeddedCheckbox";
inline constexpr const char* kDrawAllCurvesBox = "drawAllCurvesCheckbox";
inline constexpr const char* kDrawAllToneCurvesBox = "drawAllToneCurvesCheckbox";
inline constexpr const char* kDoCurveChannelChange = "doCurveChannelChange";
inline constexpr const char* kDoToneCurveChannelChange = "doToneCurveChannelChange";
inline constexpr const char* kDoCurveGammaChange =
    panelControl(PanelControlId::CurveGammaText).action;
inline constexpr const char* kDoToneCurveGammaChange =
    panelControl(PanelControlId::ToneCurveGammaText).action;
inline constexpr const char* kDoToneCurveUseEmbeddedChange = "doToneCurveUseEmbeddedChange";
inline constexpr const char* kDoDrawAllCurvesChange = "doDrawAllCurvesChange";
inline constexpr const char* kDoDrawAllToneCurvesChange = "doDrawAllToneCurvesChange";
inline constexpr const char* kResetAllCurves = "resetAllCurves";
inline constexpr const char* kResetAllToneCurves = "resetAllToneCurves";
inline constexpr const char* kCurveChangeUndoName = "Curve Change";

// The button (a check box of the controls) and the image window's tool of a dropper.
const char* curve_dropper_button(CurveDropper dropper);
int32_t curve_dropper_tool(CurveDropper dropper);
// The action of a dropper button ("doCurveBlackDropper").
const char* curve_dropper_action(CurveDropper dropper);

// Gives the controller the curve panes' controls, actions and refresh.
void addCurveControls(QVSettingsController& controller);

// The curve panes of the settings panel: the two curve editors and their channel popups and
// gamma pairs, the draw-all and use-embedded boxes, the dropper buttons, the resets and the
// undo of knot lists. Made by addCurveControls; the controller's actions keep it
// alive.
class CurveControls : public CurveEditorHost, public std::enable_shared_from_this<CurveControls> {
 public:
  explicit CurveControls(QVSettingsController& controller);
  ~CurveControls() override;
  CurveControls(const CurveControls&) = delete;
  CurveControls& operator=(const CurveControls&) = delete;
  // The curve controls added to `controller`, for its widgets; null when none were.
  static std::shared_ptr<CurveControls> of(const QVSettingsController& controller);

  QVCurveView& curveView() { return curveView_; }
  QVCurveView& toneCurveView() { return toneCurveView_; }
  // The editor that shows `type`.
  QVCurveView& editorFor(int32_t type);
  QVSettingsController& controller() { return controller_; }

  // ----- what the editors ask
  QVSettings* editedSettings() override;
  // Replaces the pending undo record with the restoring of this list and registers it.
  void postCurvesUndoObject(const SettingsCurve* knots, int32_t curveType) override;
  // doRGBCurvesChange and its kin: custom settings, then the processor.
  void curveGroupChanged(CurveGroup group) override;
  bool shouldDrawAllCurves() const override { return drawAllCurves_; }
  bool shouldDrawAllToneCurves() const override { return drawAllToneCurves_; }
  void beginEditEvent() override { controller_.undoManager().beginUndoGrouping(); }
  void endEditEvent() override { controller_.undoManager().endUndoGrouping(); }

  // ----- actions
  void doCurveChannelChange(int32_t tag);
  void doCurveGammaChange(bool tone, const ControlSender& sender);
  void resetAllCurves(bool tone);
  void doToneCurveUseEmbeddedChange(const ControlSender& sender);
  void doDropperChange(CurveDropper dropper);
  // All gammas of a family at once, in family order; registers its own undo.
  void setAllCurveGammaValues(bool tone, const std::vector<float>& gammas);

  bool curveDropperActive() const { return curveDropperActive_; }
  bool dropperEnabled(CurveDropper dropper) const {
    return controller_.controls().boxEnabled(curve_dropper_button(dropper));
  }

 private:
  friend void addCurveControls(QVSettingsController& controller);
  void defineControls();
  void registerActions();
  void refresh(const QVSettings& settings);
  void showGamma(bool tone, float gamma);
  void restoreKnots(CurveChannelType type, const SettingsCurve& saved);
  void setDropperEnabled(CurveDropper dropper, bool enabled);
  void turnDropperOff(CurveDropper dropper);
  void turnAllDroppersOff();

  QVSettingsController& controller_;
  QVCurveView curveView_{*this};
  QVCurveView toneCurveView_{*this};
  bool drawAllCurves_ = true;
  bool drawAllToneCurves_ = true;
  bool curveDropperActive_ = false;
};

// Registrations made while it lives undo as one step.
class CurveUndoGroup {
 public:
  explicit CurveUndoGroup(UndoManager& manager) : manager_(manager) {
    manager_.beginUndoGrouping();
  }
  ~CurveUndoGroup() { manager_.endUndoGrouping(); }
  CurveUndoGroup(const CurveUndoGroup&) = delete;
  CurveUndoGroup& operator=(const CurveUndoGroup&) = delete;

 private:
  UndoManager& manager_;
};

// The processor group of an edit of `group`'s knots or gamma.
SettingsGroup settings_group_of(CurveGroup group);
