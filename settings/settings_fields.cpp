/*
 * Expands the header's row macros into constant tables at compile time and hands them out as spans
 * in declaration order.
 */
#include "settings/settings_fields.h"

#include <algorithm>
#include <array>

namespace {

// The four row kinds expand alike here, since they differ in their accessors alone.
#define QV_SCALAR_ROW(type, name, setter, initial, copy, file) \
  ScalarField{#name, ScalarMember{&SettingsScalars::name}, copy, file},
constexpr ScalarField kScalarFields[] = {
    QV_SCALAR_FIELDS(QV_SCALAR_ROW, QV_SCALAR_ROW, QV_SCALAR_ROW, QV_SCALAR_ROW)};
#undef QV_SCALAR_ROW

#define QV_CURVE_ROW(name, gamma, groups, has) \
  CurveField{#name, CurveId::name, &SettingsScalars::gamma, groups.mask1, groups.mask2},
constexpr CurveField kCurveFields[] = {QV_CURVE_FIELDS(QV_CURVE_ROW)};
#undef QV_CURVE_ROW
// Adding a curve row stops the build here until kCurveCount is raised to match.
static_assert(std::size(kCurveFields) == kCurveCount);

// Counted first because std::array needs a constant size. The loop below applies the same test, so
// it fills exactly this many slots.
constexpr size_t kFieldGroupCount = static_cast<size_t>(
    std::count_if(std::begin(kSubsetGroupRows), std::end(kSubsetGroupRows),
                  [](const SubsetGroupRow& row) { return row.fields == GroupFields::HoldsFields; }));

constexpr std::array<SubsetGroup, kFieldGroupCount> kSubsetGroups = [] {
  std::array<SubsetGroup, kFieldGroupCount> groups{};
  size_t count = 0;
  for (const SubsetGroupRow& row : kSubsetGroupRows)
    if (row.fields == GroupFields::HoldsFields) groups[count++] = row.group;
  return groups;
}();

}  // namespace

std::span<const ScalarField> settingsScalarFields() { return kScalarFields; }

// Scans the table for an exact, case-sensitive match.
const ScalarField* findScalarField(std::string_view name) {
  const auto found = std::find_if(std::begin(kScalarFields), std::end(kScalarFields),
                                  [&](const ScalarField& field) { return field.name == name; });
  return found == std::end(kScalarFields) ? nullptr : &*found;
}

std::span<const CurveField> settingsCurveFields() { return kCurveFields; }

std::span<const SubsetGroup> settingsSubsetGroups() { return kSubsetGroups; }
