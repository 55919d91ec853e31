/*
 * Turns each three-colour entry of a camera table into a property list whose name, illuminant and
 * matrix keys are the ones QVDNGColorSpec::loadFromDictionary reads. It creates the folder first
 * and stops at the first file that cannot be written, leaving the earlier ones in place.
 */
#include "color/dng_color_defaults_writer.h"

#include <cstdint>
#include <system_error>

#include "platform/foundation/property_list.h"

namespace {

using foundation::PlistArray;
using foundation::PlistDictionary;
using foundation::PlistValue;

constexpr uint16_t kLightSourceD65 = 21;  // the EXIF light source code

}  // namespace

bool writeDngColorDefaults(const std::filesystem::path& folder,
                              const std::vector<CameraColorEntry>& table) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return false;
  for (const CameraColorEntry& camera : table) {
    if (camera.colors != 3) continue;
    PlistArray matrix;
    for (size_t i = 0; i < 9; ++i) matrix.emplace_back(camera.xyzToCamera[i]);
    PlistDictionary d;
    d["UniqueCameraModel"] = camera.name();
    d["CalibrationIlluminant1"] = kLightSourceD65;
    d["ColorMatrix1"] = std::move(matrix);
    // A level of 0 means the table gives none, so the key is left out.
    if (camera.black != 0) d["BlackLevel"] = camera.black;
    if (camera.white != 0) d["WhiteLevel"] = camera.white;
    if (!foundation::write_property_list(folder / (camera.name() + ".plist"), PlistValue(d)))
      return false;
  }
  return true;
}
