#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// A slider with its text field, named after the field ("contrastText"). The slider holds a
// value inside its range, as a real slider does.
struct SliderFieldState {
  double minimum = -100;
  double maximum = 100;
  double slider = 0;
  std::string text;
  bool enabled = true;
};

struct PopupItem {
  PopupItem(int32_t itemTag, std::string itemTitle, bool itemEnabled = true)
      : tag(itemTag), title(std::move(itemTitle)), enabled(itemEnabled) {}
  // A line between groups of items; it is never chosen.
  static PopupItem separatorItem() {
    PopupItem item(0, "", false);
    item.separator = true;
    return item;
  }
  int32_t tag;
  std::string title;
  bool enabled;
  bool separator = false;
};

struct PopupState {
  std::vector<PopupItem> items;
  std::optional<int32_t> selectedTag;  // none when no item is selected
  // The selected item itself: items may share a tag (the profile popups' named entries).
  std::optional<size_t> selectedIndex;
  bool enabled = true;
};

// The state of the panel's controls: what the widgets show. The panel's core writes it; the
// widgets follow through the observers (told the name of each control that changed) and never
// send an action for a change that comes from here. Main thread.
class PanelControls {
 public:
  using Observer = std::function<void(const std::string& control)>;
  using ObserverId = uint64_t;
  ObserverId addObserver(Observer observer);
  void removeObserver(ObserverId id) { observers_.erase(id); }

  // ----- slider and field pairs
  void definePair(const std::string& field, double minimum, double maximum);
  bool hasPair(std::string_view field) const { return pairs_.contains(field); }
  // The pair must have been defined.
  const SliderFieldState& pair(std::string_view field) const;
  void setSlider(std::string_view field, double value);
  void setText(std::string_view field, std::string text);
  void setPairEnabled(std::string_view field, bool enabled);

  // ----- popups
  void definePopup(const std::string& popup, std::vector<PopupItem> items);
  // New items (titles, enabled states) for a defined popup; the selection stays on the same
  // index when that item keeps its tag, else on the first item with the tag.
  void setPopupItems(std::string_view popup, std::vector<PopupItem> items);
  void setPopupEnabled(std::string_view popup, bool enabled);
  const PopupState& popup(std::string_view popup) const;
  // Selects the first item with `tag`; none is selected when no item has it.
  void selectPopupTag(std::string_view popup, int32_t tag);
  // Selects the item at `index`; none when there is no such item or it is a separator.
  void selectPopupIndex(std::string_view popup, size_t index);

  // ----- check boxes
  void defineBox(const std::string& box);
  bool boxState(std::string_view box) const;
  void setBoxState(std::string_view box, bool on);
  bool boxEnabled(std::string_view box) const;
  void setBoxEnabled(std::string_view box, bool enabled);

  // ----- whether a control (or a sheet, by its name) is shown; every control is at first
  bool visible(std::string_view control) const { return !hidden_.contains(control); }
  void setVisible(std::string_view control, bool visible);

  // ----- texts the panel shows and the user does not edit
  void defineLabel(const std::string& label) { labels_.try_emplace(label); }
  const std::string& label(std::string_view label) const;
  void setLabel(std::string_view label, std::string text);

  // ----- the field being edited (the keyboard's first responder), empty when none
  const std::string& focusedField() const { return focusedField_; }
  // Does nothing while a FocusHold lives.
  void focusField(std::string field);
  // Keeps the focus where it is while it lives: undo and redo replay actions that would
  // otherwise take the keyboard into their fields.
  class FocusHold {
   public:
    explicit FocusHold(PanelControls& controls) : controls_(controls) { ++controls_.focusHolds_; }
    ~FocusHold() { --controls_.focusHolds_; }
    FocusHold(const FocusHold&) = delete;
    FocusHold& operator=(const FocusHold&) = delete;

   private:
    PanelControls& controls_;
  };

  // Tells the observers that a control kept elsewhere (the settings popup) changed.
  void notify(std::string_view control) { changed(control); }

 private:
  void changed(std::string_view control);
  SliderFieldState& mutablePair(std::string_view field);

  std::map<std::string, SliderFieldState, std::less<>> pairs_;
  std::map<std::string, PopupState, std::less<>> popups_;
  struct BoxState {
    bool on = false;
    bool enabled = true;
  };
  std::map<std::string, BoxState, std::less<>> boxes_;
  std::map<std::string, std::string, std::less<>> labels_;
  std::set<std::string, std::less<>> hidden_;
  std::string focusedField_;
  int focusHolds_ = 0;
  std::map<ObserverId, Observer> observers_;
  ObserverId nextObserver_ = 1;
};

// The control name that tells observers the focus moved.
inline constexpr const char* kFocusControl = "firstResponder";
inline constexpr const char* kSettingsPopupControl = "settingsPopup";
