/*
 * Builds a settings record that differs from a fresh one in nearly every field, and names the
 * fields in which two records differ. Both walk the same tables of scalar and curve fields, so a
 * field added to a table is filled and compared without a change here; names, matrix, crop,
 * profiles and data blocks are handled one by one. The profiles must be added to the services
 * before a filled record is loaded back, or lookups by name will not find them.
 */
#include "tests/settings/settings_fixture.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <variant>

namespace settings_test {
namespace {

// The form of std::equal with both ends also compares lengths, so a prefix does not match; two
// empty spans do.
bool same_bytes(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// Compares contents, not pointers. Absent data equals only absent data, so an empty block still
// differs from none.
bool same_data(const SettingsData& a, const SettingsData& b) {
  if (!a || !b) return !a && !b;
  return *a == *b;
}

template <typename T>
bool same_value(T a, T b) {
  // NaN is unequal to itself, so without this a field holding NaN in both records would be
  // reported as changed.
  if constexpr (std::is_floating_point_v<T>) {
    if (std::isnan(a) && std::isnan(b)) return true;
  }
  return a == b;
}

}  // namespace

void add_fill_profiles(FakeSettingsServices& services) {
  services.add_profile("RAW Wide Gamut - Gamma 2.2", "RAW Wide Gamut - Gamma 2.2");
  services.add_profile("Beta RGB", "Beta RGB");
  services.add_profile("BestRGB", "BestRGB");
}

void fill_non_default(QVSettings& settings) {
  SettingsScalars& fields = settings.scalars();
  for (const ScalarField& field : settingsScalarFields()) {
    std::visit(
        [&](auto member) {
          using T = std::remove_reference_t<decltype(fields.*member)>;
          if constexpr (std::is_same_v<T, bool>) {
            fields.*member = !(fields.*member);
          } else if constexpr (std::is_same_v<T, int32_t>) {
            // A kind that starts at 0 becomes 7, which is how bwType and sharpenType come to be 7
            // in the round-trip tests.
            fields.*member += 7;
          } else {
            fields.*member += static_cast<T>(0.5);
          }
        },
        field.member);
  }
  // Set after the loop, which has just shifted these fields by 7. Both masks at -1 make the record
  // a whole one, saved as .kwsf.
  fields.subsetType = -1;
  fields.subsetType2 = -1;
  fields.whiteBalanceType = 3;
  settings.setName("Filled");
  settings.setVersion("1.0.9");
  settings.setSrcProfile(make_profile("RAW Wide Gamut - Gamma 2.2").get());
  settings.setWorkingProfile(make_profile("Beta RGB").get());
  settings.setDestProfile(make_profile("BestRGB").get());
  settings.setChromaVariantProfile(make_profile("BestRGB").get(), make_profile("Beta RGB").get());
  double bend = 0;
  for (const CurveField& field : settingsCurveFields()) {
    // The bend gives each curve its own points: the first gets (0, 0) and (127.5, 130), the next
    // (0, 1) and (127.5, 131). A mix-up between two curves therefore shows.
    settings.curve(field.id) = {0, bend, 127.5, 130 + bend, 255, 250};
    bend += 1;
  }
  // All entries are exact in binary.
  const float matrix[3][3] = {{1.25f, -0.5f, 0.25f}, {0.0f, 0.75f, 0.25f}, {0.5f, 0.5f, 0.0f}};
  settings.setColorMatrix(matrix);
  settings.setCropRect({10.25, 20.5, 3000.0, 2000.0});
  settings.setLensProfileData(lens_data("Zoom"));
  settings.setDNGCameraProfileData(dng_data("Vivid"));
}

std::set<std::string> changed_fields(const QVSettings& a, const QVSettings& b) {
  std::set<std::string> changed;
  for (const ScalarField& field : settingsScalarFields()) {
    const bool same = std::visit(
        [&](auto member) { return same_value(a.scalars().*member, b.scalars().*member); },
        field.member);
    if (!same) changed.insert(std::string(field.name));
  }
  for (const CurveField& field : settingsCurveFields()) {
    if (a.curve(field.id) != b.curve(field.id)) changed.insert(std::string(field.name));
  }
  if (a.name() != b.name()) changed.insert("name");
  if (a.version() != b.version()) changed.insert("version");
  float ma[3][3];
  float mb[3][3];
  a.getColorMatrix(ma, nullptr);
  b.getColorMatrix(mb, nullptr);
  // Treats the 3x3 array as nine floats in a row.
  if (!std::equal(&ma[0][0], &ma[0][0] + 9, &mb[0][0])) changed.insert("colorMatrix");
  if (a.cropRect() != b.cropRect()) changed.insert("cropRect");
  const std::pair<const char*, std::pair<const IccProfile*, const IccProfile*>> profiles[] = {
      {"srcProfile", {a.srcProfile(), b.srcProfile()}},
      {"workingProfile", {a.workingProfile(), b.workingProfile()}},
      {"destProfile", {a.destProfile(), b.destProfile()}},
      {"chromaVariantProfile", {a.chromaVariantProfile(), b.chromaVariantProfile()}},
  };
  for (const auto& [name, pair] : profiles) {
    // Compared by bytes, since a loaded record may hold other objects for the same profile.
    if (!same_bytes(icc_profile_bytes(pair.first), icc_profile_bytes(pair.second))) {
      changed.insert(name);
    }
  }
  if (!same_data(a.lensProfileData(), b.lensProfileData())) changed.insert("lensProfileData");
  if (!same_data(a.dngCameraProfileData(), b.dngCameraProfileData())) {
    changed.insert("dngCameraProfileData");
  }
  return changed;
}

}  // namespace settings_test
