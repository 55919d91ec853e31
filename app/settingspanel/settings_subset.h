#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "app/settingspanel/subset_box.h"

class QVSettings;

// Choosing groups of develop settings to copy or to save as a partial preset: seven pane boxes
// and thirty-one item boxes, their dependencies, and the two subset masks they make.

// The subset masks of a settings record: both -1 for whole settings, both 0 for nothing.
struct SubsetMasks {
  int32_t subsetType = -1;
  int32_t subsetType2 = -1;
  bool whole() const { return subsetType == -1 && subsetType2 == -1; }
  bool empty() const { return subsetType == 0 && subsetType2 == 0; }
  bool operator==(const SubsetMasks&) const = default;
};

// One item box: its title, its outlet name (without the sheet's "SP" suffix), pane and the mask
// bits of its groups.
struct SubsetItem {
  std::string_view title;
  std::string_view outlet;
  SubsetPane pane = SubsetPane::Exp;
  uint32_t bits1 = 0;  // of subsetType
  uint32_t bits2 = 0;  // of subsetType2
};

std::span<const SubsetItem> settingsSubsetItems();
std::string_view subsetPaneOutlet(SubsetPane pane);

// A pane box shows three states; item boxes only on and off.
enum class BoxState : int8_t { Mixed = -1, Off = 0, On = 1 };

class SettingsSubsetBoxes {
 public:
  // Every box on.
  SettingsSubsetBoxes();

  BoxState pane(SubsetPane pane) const { return panes_[index(pane)]; }
  bool item(size_t item) const { return items_.at(item); }

  // A pane box after its click: on or mixed turns the pane and its items on, off turns its
  // items off.
  void paneClicked(SubsetPane pane, BoxState stateAfterClick);
  // An item box after its click; every pane box follows its items.
  void itemClicked(size_t item, bool on);
  void setAll(bool on);

  // Whole settings when every pane box is on; else the chosen groups.
  SubsetMasks masks() const;

 private:
  static size_t index(SubsetPane pane) { return static_cast<size_t>(pane); }
  void recomputePanes();

  std::array<BoxState, kSubsetPaneCount> panes_;
  std::array<bool, 31> items_;
};

// The settings held for pasting: a copy, independent of the image it came from.
class SettingsPasteboard {
 public:
  // Holds a whole copy of the settings, or nothing when there are none.
  void copyWhole(const QVSettings* settings);
  // Holds a copy carrying the masks; empty masks leave what is held.
  void copySubset(const QVSettings* settings, SubsetMasks masks);
  const std::shared_ptr<QVSettings>& settings() const { return held_; }

 private:
  std::shared_ptr<QVSettings> held_;
};
