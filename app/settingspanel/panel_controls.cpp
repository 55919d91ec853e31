#include "app/settingspanel/panel_controls.h"

#include <algorithm>
#include <stdexcept>

namespace {

template <class Map>
auto& entry(Map& map, std::string_view name, const char* kind) {
  const auto found = map.find(name);
  if (found == map.end())
    throw std::out_of_range(std::string("no panel ") + kind + " named " + std::string(name));
  return found->second;
}

bool has_tag(const std::vector<PopupItem>& items, int32_t tag) {
  return std::any_of(items.begin(), items.end(),
                     [tag](const PopupItem& item) { return !item.separator && item.tag == tag; });
}

}  // namespace

PanelControls::ObserverId PanelControls::addObserver(Observer observer) {
  observers_.emplace(nextObserver_, std::move(observer));
  return nextObserver_++;
}

void PanelControls::changed(std::string_view control) {
  const std::string name(control);
  for (const auto& [id, observer] : observers_) observer(name);
}

void PanelControls::definePair(const std::string& field, double minimum, double maximum) {
  SliderFieldState& state = pairs_[field];
  state.minimum = minimum;
  state.maximum = maximum;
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
  state.selectedTag.reset();
  changed(popup);
}

void PanelControls::setPopupItems(std::string_view popup, std::vector<PopupItem> items) {
  PopupState& state = entry(popups_, popup, "popup");
  state.items = std::move(items);
  if (state.selectedTag && !has_tag(state.items, *state.selectedTag)) state.selectedTag.reset();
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
  state.selectedTag = has_tag(state.items, tag) ? std::optional<int32_t>(tag) : std::nullopt;
  changed(popup);
}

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

void PanelControls::focusField(std::string field) {
  if (field == focusedField_) return;
  focusedField_ = std::move(field);
  changed(kFocusControl);
}
