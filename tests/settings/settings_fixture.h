#pragma once

#include <set>
#include <string>

#include "settings/qv_settings.h"
#include "tests/settings/fake_settings_services.h"

namespace settings_test {

// Registers the profiles fill_non_default() uses, so files naming their kinds load them back.
void add_fill_profiles(FakeSettingsServices& services);

// Every field away from its initial value: numbers bumped, flags flipped, whiteBalanceType 3
// (so the multipliers matter), input "RAW Wide Gamut - Gamma 2.2", working "Beta RGB", output
// "BestRGB", bent curves, a matrix, a crop, lens and DNG camera profile data, the chroma pair.
// The subset masks are left at -1.
void fill_non_default(QVSettings& settings);

// Names of the properties in which the two records differ: the table's fields, the curves,
// "name", "version", "colorMatrix", "cropRect", the profiles ("srcProfile", "workingProfile",
// "destProfile", "chromaVariantProfile") by their bytes, "lensProfileData" and
// "dngCameraProfileData". NaN equals NaN here.
std::set<std::string> changed_fields(const QVSettings& a, const QVSettings& b);

}  // namespace settings_test
