/*
 * Turns a pixel picked in the preview into knot edits on one family of curves. The pick is scaled
 * to curve units and handed to an end-point, gray or free-point edit, and these share a
 * DropperEdit that names the family's curves, registers undo and reports the change. Lists are
 * fetched through DropperEdit::knots before they are changed, so that undo is registered while
 * they still hold the old knots. Lists that are too short or of odd length are left alone. The
 * whole click runs inside one undo group.
 */
#include "app/settingspanel/curve_droppers.h"

#include <algorithm>
#include <array>

namespace {

// Maps the full 16-bit range onto 0 to 255, so 65535 becomes 255 and 25700 becomes 100.
constexpr float kPickScale = 255.0f / 65535.0f;
constexpr float kFreePointOffset = 0.5f;  // the curves' free point sits half a unit right
constexpr double kGrayTarget = 127.0;
// Three channels at the gray target add up to 381, which lets gray_point scale a pick to that
// average.
constexpr double kGraySum = 3.0 * kGrayTarget;

enum class Kind { Black, Gray, White, Point };

Kind kind_of(CurveDropper dropper) {
  switch (dropper) {
    case CurveDropper::ToneBlack:
    case CurveDropper::CurveBlack:
      return Kind::Black;
    case CurveDropper::ToneGray:
    case CurveDropper::CurveGray:
      return Kind::Gray;
    case CurveDropper::ToneWhite:
    case CurveDropper::CurveWhite:
      return Kind::White;
    case CurveDropper::TonePoint:
    case CurveDropper::CurvePoint:
      break;
  }
  return Kind::Point;
}

// Relies on the enum listing the tone droppers first with TonePoint as their last; a tone dropper
// added after it would count as one of the RGB and Lab droppers.
bool is_tone(CurveDropper dropper) { return dropper <= CurveDropper::TonePoint; }

// The pick in curve units: red, green, blue, L*, a*, b*.
using Levels = std::array<double, 6>;

Levels levels_of(const CurvePick& pick, float offset) {
  const uint16_t values[] = {pick.red, pick.green, pick.blue, pick.lStar, pick.aStar, pick.bStar};
  Levels levels{};
  for (size_t i = 0; i < levels.size(); ++i) levels[i] = values[i] * kPickScale + offset;
  return levels;
}

// Settles the editor and curve types of one click, so that the edits below need not ask which
// family they change. It keeps references and must not outlive the controls or the settings. tone_
// has to stay declared ahead of editor_, because members are initialised in declaration order and
// editor_ reads it.
class DropperEdit {
 public:
  DropperEdit(CurveControls& controls, CurveDropper dropper, QVSettings& settings)
      : controls_(controls),
        tone_(is_tone(dropper)),
        editor_(tone_ ? controls.toneCurveView() : controls.curveView()),
        settings_(settings) {}

  // The colour curves of the family: red, green, blue.
  std::array<CurveChannelType, 3> colourCurves() const {
    if (tone_) return {kToneCurveRed, kToneCurveGreen, kToneCurveBlue};
    return {kCurveRed, kCurveGreen, kCurveBlue};
  }
  CurveChannelType master() const { return tone_ ? kToneCurveMaster : kCurveRGBMaster; }
  int32_t shown() const { return editor_.currentCurveChannelType(); }

  // The level a single-channel pick stands for on the shown channel: the master's from `master`,
  // a colour channel's its own, L*, a* and b* theirs (not on the tone curves).
  std::optional<double> shownLevel(const Levels& levels, double masterLevel) const {
    const int32_t type = shown();
    if (type == master()) return masterLevel;
    const std::array<CurveChannelType, 3> colours = colourCurves();
    for (size_t c = 0; c < colours.size(); ++c) {
      if (type == colours[c]) return levels[c];
    }
    // Needs the L*, a* and b* channel types to be consecutive and in the order of Levels, where
    // the Lab values start at 3: a* is one past L* and reads levels[4].
    if (!tone_ && type >= kCurveLStar && type <= kCurveBStar) return levels[3 + type - kCurveLStar];
    return std::nullopt;
  }

  // Registers the undo before handing out the list, so a caller must fetch the list here before it
  // writes a knot.
  SettingsCurve& knots(CurveChannelType type) {
    SettingsCurve& list = channel_knots(settings_, type);
    controls_.postCurvesUndoObject(&list, type);
    return list;
  }

  void select(size_t index) { editor_.setSelectedKnotIndex(index); }
  // Indexes are positions in the flat x, y list, so the last knot starts two from the end: at 4
  // when there are three knots.
  void selectLastKnot() {
    const SettingsCurve* list = editor_.knots();
    if (list && list->size() >= 2) select(list->size() - 2);
  }
  QVCurveView& editor() { return editor_; }
  bool tone() const { return tone_; }

  void finish(SettingsGroup curvesGroup) {
    editor_.setNeedsDisplay();
    controls_.controller().tellProcessor(tone_ ? SettingsGroup::ToneCurves : curvesGroup);
  }

 private:
  CurveControls& controls_;
  bool tone_;
  QVCurveView& editor_;
  QVSettings& settings_;
};

bool usable_list(const SettingsCurve& knots) { return knots.size() >= 4 && knots.size() % 2 == 0; }

void end_point(DropperEdit& edit, Kind kind, const Levels& levels, bool single) {
  auto apply = [kind](SettingsCurve& knots, double level) {
    if (!usable_list(knots)) return;
    if (kind == Kind::Black) {
      set_curve_black_point(knots, level);
    } else {
      set_curve_white_point(knots, level);
    }
  };
  if (single) {
    // The master takes the darkest channel for black and the brightest for white: levels 20, 30
    // and 25 give 20 or 30.
    const auto [lo, hi] = std::minmax({levels[0], levels[1], levels[2]});
    if (const auto level = edit.shownLevel(levels, kind == Kind::Black ? lo : hi)) {
      apply(edit.knots(static_cast<CurveChannelType>(edit.shown())), *level);
    }
  } else {
    const std::array<CurveChannelType, 3> colours = edit.colourCurves();
    std::array<SettingsCurve*, 3> lists{};
    for (size_t c = 0; c < 3; ++c) lists[c] = &edit.knots(colours[c]);
    for (size_t c = 0; c < 3; ++c) apply(*lists[c], levels[c]);
  }
  if (kind == Kind::Black) {
    edit.select(0);
  } else {
    edit.selectLastKnot();
  }
  edit.finish(SettingsGroup::RGBAndLabCurves);
}

void gray_point(DropperEdit& edit, const Levels& levels, bool single) {
  const std::array<CurveChannelType, 3> colours = edit.colourCurves();
  std::array<SettingsCurve*, 3> lists{};
  for (size_t c = 0; c < 3; ++c) lists[c] = &edit.knots(colours[c]);
  const double sum = levels[0] + levels[1] + levels[2];
  for (size_t c = 0; c < 3; ++c) {
    SettingsCurve& knots = *lists[c];
    if (!usable_list(knots)) continue;
    if (single) {
      // Green's level is the output for all three channels, which makes the pick neutral: levels
      // 120, 130 and 140 give the knots (120, 130), (130, 130) and (140, 130).
      put_knot(knots, find_place_by_input(knots, levels[c]), levels[c], levels[1]);
    } else if (sum > 0.0) {
      // Placed by output; where that would break the order of inputs, by input.
      const double input = std::min(kGraySum * levels[c] / sum, kCurveUnitMax);
      // The inputs are the pick scaled to an average of 127: levels 50, 100 and 150 give 63.5, 127
      // and 190.5, each mapped to 127. A dominant channel is capped at 255, and a pick whose sum
      // is zero changes nothing.
      if (!put_knot(knots, find_place_by_output(knots, kGrayTarget), input, kGrayTarget)) {
        put_knot(knots, find_place_by_input(knots, input), input, kGrayTarget);
      }
    }
  }
  edit.finish(SettingsGroup::RGBCurves);
}

// The knot at `level` on the list: an existing one within reach, else one inserted on the curve.
size_t point_on(SettingsCurve& knots, double level) {
  KnotPlace place = find_place_by_input(knots, level);
  // The end knots claim the levels at or beyond them, so an insertion falls between two knots. The
  // height is clamped because put_knot refuses a list with a value outside 0 to 255.
  if (!place.found) {
    const double y = std::clamp(interpolated_curve_y(knots, level), 0.0, kCurveUnitMax);
    if (!put_knot(knots, place, level, y)) return kNoKnot;
  }
  return place.index;
}

void free_point(DropperEdit& edit, const Levels& levels, bool single) {
  if (single) {
    const auto level = edit.shownLevel(levels, (levels[0] + levels[1] + levels[2]) / 3.0);
    // A shown channel without a level ends the edit here, before a list is registered for undo or
    // the processor is told.
    if (!level) return;
    SettingsCurve& knots = edit.knots(static_cast<CurveChannelType>(edit.shown()));
    if (!usable_list(knots)) return;
    const size_t index = point_on(knots, *level);
    if (index != kNoKnot) edit.select(index);
  } else {
    const std::array<CurveChannelType, 3> colours = edit.colourCurves();
    std::array<SettingsCurve*, 3> lists{};
    for (size_t c = 0; c < 3; ++c) lists[c] = &edit.knots(colours[c]);
    for (size_t c = 0; c < 3; ++c) {
      if (!usable_list(*lists[c])) continue;
      const size_t index = point_on(*lists[c], levels[c]);
      // An index is only meaningful for its own list, so just the shown channel's knot may become
      // the selection.
      if (edit.shown() == colours[c] && index != kNoKnot) edit.select(index);
    }
  }
  edit.finish(SettingsGroup::RGBAndLabCurves);
}

}  // namespace

void apply_curve_dropper(CurveControls& controls, CurveDropper dropper, const CurvePick& pick,
                         bool singleChannel) {
  QVSettings* settings = controls.editedSettings();
  if (!settings) return;
  const Kind kind = kind_of(dropper);
  const bool freeCurvePoint = kind == Kind::Point && !is_tone(dropper);
  const Levels levels = levels_of(pick, freeCurvePoint ? kFreePointOffset : 0.0f);
  QVSettingsController& controller = controls.controller();
  // Stays open until the function returns, so the registrations for up to three lists undo
  // together.
  CurveUndoGroup group(controller.undoManager());
  controller.switchToCustom();
  DropperEdit edit(controls, dropper, *settings);
  switch (kind) {
    case Kind::Black:
    case Kind::White:
      end_point(edit, kind, levels, singleChannel);
      break;
    case Kind::Gray:
      gray_point(edit, levels, singleChannel);
      break;
    case Kind::Point:
      free_point(edit, levels, singleChannel);
      break;
  }
}
