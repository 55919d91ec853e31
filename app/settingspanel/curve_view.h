#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/settingspanel/curve_channels.h"
#include "app/settingspanel/curve_knots.h"

// What a curve editor asks of the panel: the settings it edits, an undo record before every
// edit, and the change of the channel's group after it.
class CurveEditorHost {
 public:
  virtual ~CurveEditorHost() = default;
  // Null while there are no settings to edit.
  virtual QVSettings* editedSettings() = 0;
  // Records the list's present contents as the undo of the edit about to happen; nothing for
  // a null list.
  virtual void postCurvesUndoObject(const SettingsCurve* knots, int32_t curveType) = 0;
  virtual void curveGroupChanged(CurveGroup group) = 0;
  virtual bool shouldDrawAllCurves() const = 0;
  virtual bool shouldDrawAllToneCurves() const = 0;
  // Bracket one pointer or key event: what it records undoes as one step.
  virtual void beginEditEvent() = 0;
  virtual void endEditEvent() = 0;
};

// Modifier keys of a pointer or key event (Command is Ctrl here, Option is Alt).
struct CurveEditorModifiers {
  bool command = false;
  bool option = false;
  bool shift = false;
};

// Keys the editor acts on, by their Cocoa function-key codes.
enum CurveEditorKey : uint32_t {
  kKeyBackspace = 8,
  kKeyTab = 9,
  kKeyBackTab = 0x19,
  kKeyDelete = 127,
  kKeyUpArrow = 0xF700,
  kKeyDownArrow = 0xF701,
  kKeyLeftArrow = 0xF702,
  kKeyRightArrow = 0xF703,
  kKeyForwardDelete = 0xF728,
  kKeyClearLine = 0xF73E,
};

// A point in the editor's view: curve unit (u, v) lies at (u + 1, v + 1), y growing upwards.
struct CurveViewPoint {
  double x = 0.0;
  double y = 0.0;
};

// The toolkit-free core of one curve editor: which channel it shows, the selected knot, the
// read-outs, and every edit of the channel's knot list by pointer and keyboard. It keeps no
// copy of the list; each event works on the list of the host's present settings.
class QVCurveView {
 public:
  explicit QVCurveView(CurveEditorHost& host) : host_(host) {}

  // The shown channel's list; null without settings.
  SettingsCurve* knots() const;
  // A channel's list when the channel does something (other-channel drawing), else null.
  const SettingsCurve* getKnotsForChannelType(int32_t type) const;

  size_t selectedKnotIndex() const { return selectedKnotIndex_; }
  void setSelectedKnotIndex(size_t index);
  // (-1, -1) without a selection or a list.
  CurvePoint selectedKnotLocation() const;

  int32_t currentCurveChannelType() const { return curveType_; }
  void setCurveChannel(int32_t type);

  void mouseDown(CurveViewPoint point, CurveEditorModifiers modifiers);
  void mouseDragged(CurveViewPoint point, CurveEditorModifiers modifiers);
  void mouseMoved(CurveViewPoint point);
  void mouseEntered() { mouseWithin_ = true; }
  void mouseExited();
  // False for keys the editor leaves to the window.
  bool keyDown(uint32_t key, CurveEditorModifiers modifiers);

  void moveSelectedKnotToPoint(CurvePoint target, bool optionKeyDown);
  void deleteCurrentKnot();
  void deleteAllKnots();

  // Before drawing: drops a selection the list no longer holds and refreshes the read-outs.
  void prepareForDrawing();
  // The other channels of the family to draw faintly, in drawing order.
  std::vector<int32_t> otherChannelsToDraw() const;

  const std::string& inputText() const { return inputText_; }
  const std::string& outputText() const { return outputText_; }

  // Called whenever the editor's picture changes.
  void setRedrawHandler(std::function<void()> handler) { redraw_ = std::move(handler); }
  void setNeedsDisplay() const;

 private:
  bool hasSelection() const { return selectedKnotIndex_ != kNoKnot; }
  // The list when it holds whole knots, at least two; null otherwise.
  SettingsCurve* editableKnots() const;
  void showReadouts(double x, double y);
  void clearReadouts();
  void editDone();
  void stepSelectedKnot(uint32_t key, CurveEditorModifiers modifiers);
  void selectNeighbourKnot(bool previous);

  CurveEditorHost& host_;
  size_t selectedKnotIndex_ = kNoKnot;
  int32_t curveType_ = kCurveRGBMaster;
  bool mouseWithin_ = false;
  std::string inputText_;
  std::string outputText_;
  std::function<void()> redraw_;
};
