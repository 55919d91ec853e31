#include "settings/settings_fields.h"

#include <algorithm>
#include <array>

namespace {

#define QV_SCALAR_ROW(type, name, setter, initial, copy, file) \
  ScalarField{#name, ScalarMember{&SettingsScalars::name}, copy, file},
constexpr ScalarField kScalarFields[] = {
    QV_SCALAR_FIELDS(QV_SCALAR_ROW, QV_SCALAR_ROW, QV_SCALAR_ROW, QV_SCALAR_ROW)};
#undef QV_SCALAR_ROW

#define QV_CURVE_ROW(name, gamma, mask1, mask2, has) \
  CurveField{#name, CurveId::name, &SettingsScalars::gamma, mask1, mask2},
constexpr CurveField kCurveFields[] = {QV_CURVE_FIELDS(QV_CURVE_ROW)};
#undef QV_CURVE_ROW
static_assert(std::size(kCurveFields) == kCurveCount);

// Bit 0x40 of subsetType and 0x80 of subsetType2 name no group.
constexpr SubsetGroup kSubsetGroups[] = {
    {1, 0x1},     {1, 0x2},     {1, 0x4},     {1, 0x8},     {1, 0x10},     {1, 0x20},   {1, 0x80},
    {1, 0x100},   {1, 0x200},   {1, 0x400},   {1, 0x800},   {1, 0x1000},   {1, 0x2000}, {2, 0x1},
    {2, 0x2},     {2, 0x4},     {2, 0x8},     {2, 0x10},    {2, 0x20},     {2, 0x40},   {2, 0x100},
    {2, 0x200},   {2, 0x400},   {2, 0x800},   {2, 0x1000},  {2, 0x2000},   {2, 0x4000}, {2, 0x8000},
    {2, 0x10000}, {2, 0x20000}, {2, 0x40000}, {2, 0x80000}, {2, 0x100000},
};

}  // namespace

std::span<const ScalarField> settings_scalar_fields() { return kScalarFields; }

const ScalarField* find_scalar_field(std::string_view name) {
  const auto found = std::find_if(std::begin(kScalarFields), std::end(kScalarFields),
                                  [&](const ScalarField& field) { return field.name == name; });
  return found == std::end(kScalarFields) ? nullptr : &*found;
}

std::span<const CurveField> settings_curve_fields() { return kCurveFields; }

std::span<const SubsetGroup> settings_subset_groups() { return kSubsetGroups; }
