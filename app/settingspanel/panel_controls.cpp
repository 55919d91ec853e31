/*
 * Keeps what the panel's widgets show as plain values in maps keyed by control name, and tells
 * observers the name of a control after writing it. Pairs, popups, boxes and labels must be
 * defined before they are read or set, since the lookup throws for an unknown name. Visibility
 * needs no definition: it is a set of hidden names. Popup selections go through one helper, which
 * keeps the selected index and tag in step.
 */
#include "app/settingspanel/panel_controls.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace {

// Map may be const, in which case the returned reference is const too, so the readers and the
// setters share this lookup.
template <class Map>
auto& entry(Map& map, std::string_view name, const char* kind) {
  const auto found = map.find(name);
  if (found == map.end())
    throw std::out_of_range(std::string("no panel ") + kind + " named " + std::string(name));
  return found->second;
}

// Separators are skipped because they carry tag 0, so a search for a real item tagged 0 would
// otherwise stop at a line.
std::optional<size_t> first_with_tag(const std::vector<PopupItem>& items, int32_t tag) {
  for (size_t index = 0; index < items.size(); ++index) {
    if (!items[index].separator && items[index].tag == tag) return index;
  }
  return std::nullopt;
}

// Sets index and tag together or clears both; setPopupItems relies on this when it reads the index
// after testing only the tag.
void select_index(PopupState& state, std::optional<size_t> index) {
  const bool valid = index && *index < state.items.size() && !state.items[*index].separator;
  state.selectedIndex = valid ? index : std::nullopt;
  state.selectedTag = valid ? std::optional<int32_t>(state.items[*index].tag) : std::nullopt;
}

}  // namespace

PanelControls::ObserverId PanelControls::addObserver(Observer observer) {
  observers_.emplace(nextObserver_, std::move(observer));
  // Ids count up from 1 and are not reused, so a removed observer's id never comes to mean another
  // one.
  return nextObserver_++;
}

void PanelControls::changed(std::string_view control) {
  const std::string name(control);
  // Observers run in the order they were added, after the new value is stored, so they can read it
  // back at once.
  for (const auto& [id, observer] : observers_) observer(name);
}

void PanelControls::definePair(const std::string& field, double minimum, double maximum) {
  SliderFieldState& state = pairs_[field];
  state.minimum = minimum;
  state.maximum = maximum;
  // A redefined pair keeps its text, enabled state and slider value, the last pulled into the new
  // range: a fresh slider at 0 given 1 to 5 moves to 1. The minimum must not exceed the maximum,
  // as std::clamp requires. Observers are not told.
  state.slider = std::clamp(state.slider, minimum, maximum);
}

const SliderFieldState& PanelControls::pair(std::string_view field) const {
  return entry(pairs_, field, "slider and field");
}

SliderFieldState& PanelControls::mutablePair(std::string_view field) {
  return entry(pairs_, field, "slider and field");
}

void PanelControls::setSlider(std::string_view field, double value) {
  SliderFieldState& state = mutablePair(field);
  state.slider = std::clamp(value, state.minimum, state.maximum);
  changed(field);
}

void PanelControls::setText(std::string_view field, std::string text) {
  mutablePair(field).text = std::move(text);
  changed(field);
}

void PanelControls::setPairEnabled(std::string_view field, bool enabled) {
  mutablePair(field).enabled = enabled;
  changed(field);
}

void PanelControls::definePopup(const std::string& popup, std::vector<PopupItem> items) {
  PopupState& state = popups_[popup];
  state.items = std::move(items);
  // The old selection referred to the replaced items, so it is dropped; the enabled state survives
  // a redefinition.
  select_index(state, std::nullopt);
  changed(popup);
}

void PanelControls::setPopupItems(std::string_view popup, std::vector<PopupItem> items) {
  PopupState& state = entry(popups_, popup, "popup");
  state.items = std::move(items);
  if (state.selectedTag) {
    const size_t kept = *state.selectedIndex;
    // Checking the old index first keeps the second of two items sharing a tag. With index 2
    // selected in tags 5, 7, 7, the same tags again keep 2, while a new list 7, 5 has no index 2
    // and falls back to index 0.
    const bool sameItem = kept < state.items.size() && !state.items[kept].separator &&
                          state.items[kept].tag == *state.selectedTag;
    select_index(state, sameItem ? kept : first_with_tag(state.items, *state.selectedTag));
  }
  changed(popup);
}

void PanelControls::setPopupEnabled(std::string_view popup, bool enabled) {
  entry(popups_, popup, "popup").enabled = enabled;
  changed(popup);
}

const PopupState& PanelControls::popup(std::string_view popup) const {
  return entry(popups_, popup, "popup");
}

void PanelControls::selectPopupTag(std::string_view popup, int32_t tag) {
  PopupState& state = entry(popups_, popup, "popup");
  select_index(state, first_with_tag(state.items, tag));
  changed(popup);
}

void PanelControls::selectPopupIndex(std::string_view popup, size_t index) {
  select_index(entry(popups_, popup, "popup"), index);
  changed(popup);
}

// Defining an existing box again leaves its state as it is.
void PanelControls::defineBox(const std::string& box) { boxes_.try_emplace(box); }

bool PanelControls::boxState(std::string_view box) const { return entry(boxes_, box, "box").on; }

void PanelControls::setBoxState(std::string_view box, bool on) {
  entry(boxes_, box, "box").on = on;
  changed(box);
}

bool PanelControls::boxEnabled(std::string_view box) const {
  return entry(boxes_, box, "box").enabled;
}

void PanelControls::setBoxEnabled(std::string_view box, bool enabled) {
  entry(boxes_, box, "box").enabled = enabled;
  changed(box);
}

void PanelControls::setVisible(std::string_view control, bool visible) {
  // Besides sparing observers a needless call, this return guarantees that the find below
  // succeeds, so erase gets a valid iterator.
  if (visible == this->visible(control)) return;
  if (visible) {
    hidden_.erase(hidden_.find(control));
  } else {
    hidden_.emplace(control);
  }
  changed(control);
}

const std::string& PanelControls::label(std::string_view label) const {
  return entry(labels_, label, "label");
}

void PanelControls::setLabel(std::string_view label, std::string text) {
  entry(labels_, label, "label") = std::move(text);
  changed(label);
}

void PanelControls::focusField(std::string field) {
  // A request made during a hold is dropped, not replayed when the hold ends.
  if (focusHolds_ > 0 || field == focusedField_) return;
  focusedField_ = std::move(field);
  changed(kFocusControl);
}
