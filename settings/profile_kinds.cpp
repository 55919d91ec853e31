/*
 * Translates between profile descriptions and small integer kinds by position in two name tables,
 * so the order of each table fixes the numbers and a new name can go only at the end. The lookups
 * in both directions share the same two templates. sRGB stands outside the tables, as it is
 * matched by the start of its description.
 */
#include "settings/profile_kinds.h"

#include <utility>

namespace {

// Index + 1 is the kind.
constexpr std::string_view kInputNames[] = {
    "RAW Small Gamut - Gamma 1.0",
    "RAW Medium Gamut - Gamma 1.0",
    "RAW Wide Gamut - Gamma 1.0",
    "RAW Small Gamut - Gamma 1.4",
    "RAW Medium Gamut - Gamma 1.4",
    "RAW Wide Gamut - Gamma 1.4",
    "RAW Small Gamut - Gamma 1.8",
    "RAW Medium Gamut - Gamma 1.8",
    "RAW Wide Gamut - Gamma 1.8",
    "RAW Small Gamut - Gamma 2.2",
    "RAW Medium Gamut - Gamma 2.2",
    "RAW Wide Gamut - Gamma 2.2",
    "Generic RAW",
    "Generic RAW Ext Gamut",
};

constexpr std::string_view kRgbNames[] = {"BestRGB", "Beta RGB", "DonRGB4.icm", "ECI-RGB.icc"};
constexpr std::string_view kSRGBDescriptionStart = "sRGB IEC61966-2.1";

template <size_t N>
int32_t kindOf(const std::string_view (&names)[N], std::string_view description) {
  for (size_t i = 0; i < N; ++i) {
    if (names[i] == description) return static_cast<int32_t>(i + 1);
  }
  return 0;
}

template <size_t N>
std::optional<std::string_view> nameOf(const std::string_view (&names)[N], int32_t kind) {
  // Zero must be refused as well as negative kinds, since it would read the entry before the
  // first.
  if (kind < 1 || static_cast<size_t>(kind) > N) return std::nullopt;
  return names[kind - 1];
}

}  // namespace

int32_t inputProfileKind(std::string_view description) {
  return kindOf(kInputNames, description);
}

int32_t rgbProfileKind(std::string_view description) {
  // The exact names go first; their kinds 1 to 4 leave 5 free for sRGB.
  if (const int32_t kind = kindOf(kRgbNames, description)) return kind;
  return description.starts_with(kSRGBDescriptionStart) ? kSRGBProfileKind : 0;
}

std::string_view rgbProfileKindName(int32_t kind) {
  if (kind == kSRGBProfileKind) return "sRGB";
  return nameOf(kRgbNames, kind).value_or("None");
}

std::optional<std::string_view> inputProfileName(int32_t kind) {
  return nameOf(kInputNames, kind);
}

std::optional<std::string_view> rgbProfileName(int32_t kind) { return nameOf(kRgbNames, kind); }
