/*
 * Supplies the texts and tags of the name-pattern controls, and turns a tagged list into a popup.
 * Each list is a local static, built on the first call and returned by reference, so its callers
 * share one copy.
 */
#include "ui/fileops/rename_pattern_items.h"

#include <QComboBox>

#include "app/base/rename_pattern.h"

namespace rename_items {

const QStringList& nameParts() {
  static const QStringList parts = {"",
                                    "Original Name",
                                    "Sequence Number",
                                    "Shot Date",
                                    "Shot Time",
                                    "Modification Date",
                                    "Modification Time",
                                    "Creation Date",
                                    "Creation Time"};
  return parts;
}

const Items& caseFormats() {
  static const Items items = {{"As Typed", int{RenameOptions::kAsTyped}},
                              {"UPPER CASE", int{RenameOptions::kUpper}},
                              {"lower case", int{RenameOptions::kLower}}};
  return items;
}

const Items& dateFormats() {
  static const Items items = {{"MMDDYYYY", 0}, {"MMDDYY", 1}, {"YYYYMMDD", 2}, {"YYMMDD", 3},
                              {"DDMMYYYY", 4}, {"DDMMYY", 5}, {"MMYYYY", 6},   {"MMYY", 7},
                              {"YYYY", 8},     {"YY", 9},     {"MM", 10},      {"DD", 11}};
  return items;
}

// A tag is not a position: Hyphen is item 3 but has tag 300, so a stored value must be looked up
// by its data, not used as an index.
const Items& dateSeparators() {
  static const Items items = {
      {"None", 0}, {"Underscore", 100}, {"Period", 200}, {"Hyphen", 300}};
  return items;
}

const Items& digits() {
  static const Items items = {{"1 Digit", 1},  {"2 Digits", 2}, {"3 Digits", 3},
                              {"4 Digits", 4}, {"5 Digits", 5}, {"6 Digits", 6}};
  return items;
}

QComboBox* makePopup(QWidget* owner, const char* name, const Items& items) {
  auto* popup = new QComboBox(owner);
  popup->setObjectName(name);
  // Adding the first item to an empty popup makes it current, so a popup made from a non-empty
  // list has a valid tag at once.
  for (const auto& [title, tag] : items) popup->addItem(title, tag);
  return popup;
}

}  // namespace rename_items
