/*
 * Applies pointer and key events to the knot list of the shown channel, fetched afresh from the
 * host's settings for each operation. Edits follow one order: an undo record is posted while the
 * list is still unchanged, the list is altered, and editDone asks for a redraw and reports the
 * channel's group. A press selects or inserts a knot, and drags and arrow keys both move it
 * through moveSelectedKnotToPoint. The selection is a flat index into the list, so it must be
 * dropped or checked again whenever the list may be a different one.
 */
#include "app/settingspanel/curve_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Keyboard steps are whole display units: L* and chroma show curve units rescaled.
constexpr double kLStarUnit = 2.55;
// About 1.41 curve units for one displayed chroma step.
constexpr double kChromaUnit = 2.55 / 1.81;
constexpr double kShiftSteps = 5.0;
// Shift+Option moves by a fine amount: a quarter unit, or a tenth of a display unit.
constexpr double kFineStep = 0.25;
constexpr double kFineDisplayFraction = 0.1;

// A result of exactly 1.0 also tells stepSelectedKnot to use the quarter-unit fine step.
double display_unit(int32_t type) {
  if (type == kCurveLStar) return kLStarUnit;
  if (type == kCurveChroma) return kChromaUnit;
  return 1.0;
}

std::string readout(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// Closes the host's bracket on every return path. Brackets nest, as when keyDown calls
// deleteCurrentKnot or mouseDown calls mouseDragged, so the host has to count them. A copy would
// close the same bracket twice.
class EditEvent {
 public:
  explicit EditEvent(CurveEditorHost& host) : host_(host) { host_.beginEditEvent(); }
  ~EditEvent() { host_.endEditEvent(); }
  EditEvent(const EditEvent&) = delete;
  EditEvent& operator=(const EditEvent&) = delete;

 private:
  CurveEditorHost& host_;
};

}  // namespace

// The channel check comes first because the cast below is meaningful only for a known type. The
// list belongs to the settings, so the pointer should not be kept between events.
SettingsCurve* QVCurveView::knots() const {
  QVSettings* settings = host_.editedSettings();
  if (!settings || !curve_channel(curveType_)) return nullptr;
  return &channel_knots(*settings, static_cast<CurveChannelType>(curveType_));
}

SettingsCurve* QVCurveView::editableKnots() const {
  SettingsCurve* list = knots();
  if (!list || list->size() < 4 || list->size() % 2 != 0) return nullptr;
  return list;
}

const SettingsCurve* QVCurveView::getKnotsForChannelType(int32_t type) const {
  QVSettings* settings = host_.editedSettings();
  std::optional<CurveChannel> channel = curve_channel(type);
  if (!settings || !channel || !((*settings).*channel->hasCurve)()) return nullptr;
  return &channel_knots(*settings, channel->type);
}

// Stores the index unchecked; one the list does not hold just empties the read-outs. It asks for
// no redraw, because prepareForDrawing calls it too.
void QVCurveView::setSelectedKnotIndex(size_t index) {
  selectedKnotIndex_ = index;
  CurvePoint location = selectedKnotLocation();
  // An exact comparison is enough: -1 is the marker selectedKnotLocation returns, and knot values
  // lie in 0..255.
  if (location.x == -1.0) {
    clearReadouts();
  } else {
    showReadouts(location.x, location.y);
  }
}

CurvePoint QVCurveView::selectedKnotLocation() const {
  SettingsCurve* list = knots();
  if (!list || !hasSelection() || selectedKnotIndex_ + 1 >= list->size()) return {-1.0, -1.0};
  return {(*list)[selectedKnotIndex_], (*list)[selectedKnotIndex_ + 1]};
}

void QVCurveView::setCurveChannel(int32_t type) {
  if (type == curveType_) return;
  curveType_ = type;
  // The index referred to the previous channel's list.
  selectedKnotIndex_ = kNoKnot;
  setNeedsDisplay();
}

void QVCurveView::mouseDown(CurveViewPoint point, CurveEditorModifiers modifiers) {
  EditEvent event(host_);
  // Posted even if the press only selects a knot, because the drags that follow post nothing and
  // rely on this record.
  host_.postCurvesUndoObject(knots(), curveType_);
  SettingsCurve* list = editableKnots();
  if (!list) return;
  double x = point.x - 1.0;
  selectedKnotIndex_ = find_knot_near(*list, x);
  if (hasSelection()) {
    if (modifiers.command) {
      selectedKnotIndex_ = kNoKnot;
      setNeedsDisplay();
    } else {
      // The hit test looks at x only, so the knot jumps to the pointer's height at once.
      mouseDragged(point, modifiers);
    }
    return;
  }
  // A click may land on the view's frame: the new knot is kept inside the curve's range.
  double y = point.y - 1.0;
  size_t at = insertion_index(*list, x);
  // Rounds to whole units: 100.7 becomes 101, and a y of 256 is held at 255. A knot within 4 units
  // would have been hit above, so rounding x cannot reach a neighbour.
  double knot_x = std::trunc(clamp_curve_unit(x + 0.5));
  double knot_y = std::trunc(clamp_curve_unit(y + 0.5));
  list->insert(list->begin() + static_cast<std::ptrdiff_t>(at), {knot_x, knot_y});
  showReadouts(x, y);
  selectedKnotIndex_ = at;
  editDone();
}

void QVCurveView::mouseDragged(CurveViewPoint point, CurveEditorModifiers modifiers) {
  EditEvent event(host_);
  // A pointer beyond the view drags along the edge: a view x of 300 counts as 255. Option moves an
  // end knot without the interior ones.
  moveSelectedKnotToPoint({clamp_curve_unit(point.x - 1.0), clamp_curve_unit(point.y - 1.0)},
                          modifiers.option);
}

void QVCurveView::mouseMoved(CurveViewPoint point) {
  // While a knot is selected the read-outs belong to it, not to the pointer.
  if (!mouseWithin_ || hasSelection()) return;
  showReadouts(clamp_curve_unit(point.x - 1.0), clamp_curve_unit(point.y - 1.0));
}

void QVCurveView::mouseExited() {
  mouseWithin_ = false;
  if (!hasSelection()) clearReadouts();
}

// Posts no undo record, so the caller must have done so. The read-outs show the position move_knot
// returns, which may fall short of the target.
void QVCurveView::moveSelectedKnotToPoint(CurvePoint target, bool optionKeyDown) {
  SettingsCurve* list = editableKnots();
  if (!list || !hasSelection() || selectedKnotIndex_ + 1 >= list->size()) return;
  CurvePoint moved = move_knot(*list, selectedKnotIndex_, target.x, target.y, optionKeyDown);
  showReadouts(moved.x, moved.y);
  editDone();
}

// Editing keys count as handled even when no knot is selected, so they do not go on to the window.
bool QVCurveView::keyDown(uint32_t key, CurveEditorModifiers modifiers) {
  EditEvent event(host_);
  switch (key) {
    case kKeyUpArrow:
    case kKeyDownArrow:
    case kKeyLeftArrow:
    case kKeyRightArrow:
      stepSelectedKnot(key, modifiers);
      return true;
    case kKeyBackspace:
    case kKeyDelete:
    case kKeyForwardDelete:
    case kKeyClearLine:
      if (hasSelection()) deleteCurrentKnot();
      return true;
    case kKeyTab:
    case kKeyBackTab:
      selectNeighbourKnot(modifiers.shift);
      return true;
    default:
      return false;
  }
}

void QVCurveView::stepSelectedKnot(uint32_t key, CurveEditorModifiers modifiers) {
  CurvePoint at = selectedKnotLocation();
  if (at.x == -1.0) return;
  host_.postCurvesUndoObject(knots(), curveType_);
  double unit = display_unit(curveType_);
  double sign = (key == kKeyUpArrow || key == kKeyRightArrow) ? 1.0 : -1.0;
  bool vertical = key == kKeyUpArrow || key == kKeyDownArrow;
  // Refers into the local copy `at`, so only the chosen coordinate changes; the list is altered by
  // the move at the end.
  double& c = vertical ? at.y : at.x;
  bool option = modifiers.option;
  if (modifiers.shift && modifiers.option) {
    // Not rounded, so fine steps can leave the grid of whole display units.
    c += sign * (unit == 1.0 ? kFineStep : kFineDisplayFraction * unit);
  } else if (modifiers.shift) {
    c = std::round((c + sign * kShiftSteps * unit) / unit) * unit;
    option = false;
  } else {
    // Lands on a whole display unit: on L*, 100 stepped up is 102.55 / 2.55 = 40.2, rounded to 40,
    // which gives 102. The limits are left to move_knot.
    c = std::round((c + sign * unit) / unit) * unit;
  }
  moveSelectedKnotToPoint(at, option);
}

// Wraps at both ends: with four knots, going on from index 6 gives 0 and going back from 0 gives
// 6. Without a valid selection both directions start at the first knot.
void QVCurveView::selectNeighbourKnot(bool previous) {
  SettingsCurve* list = editableKnots();
  if (!list) return;
  size_t last = list->size() - 2;
  size_t next = 0;
  if (hasSelection() && selectedKnotIndex_ <= last) {
    if (previous) {
      next = selectedKnotIndex_ == 0 ? last : selectedKnotIndex_ - 2;
    } else {
      next = selectedKnotIndex_ >= last ? 0 : selectedKnotIndex_ + 2;
    }
  }
  setSelectedKnotIndex(next);
  setNeedsDisplay();
}

void QVCurveView::deleteCurrentKnot() {
  EditEvent event(host_);
  SettingsCurve* list = editableKnots();
  // Needs three knots and an interior selection, so the ends stay. A refused deletion returns
  // before any undo record is posted.
  if (!list || list->size() < 6 || !hasSelection() || selectedKnotIndex_ == 0 ||
      selectedKnotIndex_ >= list->size() - 2) {
    return;
  }
  host_.postCurvesUndoObject(list, curveType_);
  auto at = list->begin() + static_cast<std::ptrdiff_t>(selectedKnotIndex_);
  // Removes x and y together. The index then names the knot that followed, which exists because
  // the last knot is never the one removed.
  list->erase(at, at + 2);
  editDone();
}

void QVCurveView::deleteAllKnots() {
  EditEvent event(host_);
  // Uses knots() rather than editableKnots(), so a list with too few or uneven values can still be
  // reset.
  SettingsCurve* list = knots();
  if (!list) return;
  host_.postCurvesUndoObject(list, curveType_);
  reset_to_identity(*list);
  selectedKnotIndex_ = kNoKnot;
  editDone();
}

void QVCurveView::prepareForDrawing() {
  SettingsCurve* list = knots();
  if (!list) return;
  // An undo or a change of settings may have shortened the list since the knot was selected.
  if (hasSelection() && selectedKnotIndex_ + 1 >= list->size()) selectedKnotIndex_ = kNoKnot;
  setSelectedKnotIndex(selectedKnotIndex_);
}

// The shown channel's family decides both which host switch applies and which channels are
// considered. Channels whose curve does nothing are left out.
std::vector<int32_t> QVCurveView::otherChannelsToDraw() const {
  bool tone = is_tone_curve_channel(curveType_);
  if (!(tone ? host_.shouldDrawAllToneCurves() : host_.shouldDrawAllCurves())) return {};
  std::vector<int32_t> channels;
  auto add = [&](std::span<const CurveChannelType> family) {
    for (CurveChannelType type : family) {
      if (type != curveType_ && getKnotsForChannelType(type)) channels.push_back(type);
    }
  };
  if (tone) {
    add(kToneCurvesFamily);
  } else {
    add(kCurvesFamily);
  }
  return channels;
}

void QVCurveView::setNeedsDisplay() const {
  if (redraw_) redraw_();
}

void QVCurveView::showReadouts(double x, double y) {
  std::optional<CurveChannel> channel = curve_channel(curveType_);
  if (!channel) return;
  // The offset is added in curve units, before scaling to display units. An unknown channel leaves
  // the old texts in place.
  inputText_ = readout((x + channel->readoutOffset) * channel->readoutScale);
  outputText_ = readout((y + channel->readoutOffset) * channel->readoutScale);
}

void QVCurveView::clearReadouts() {
  inputText_.clear();
  outputText_.clear();
}

void QVCurveView::editDone() {
  setNeedsDisplay();
  if (std::optional<CurveChannel> channel = curve_channel(curveType_)) {
    host_.curveGroupChanged(channel->group);
  }
}
