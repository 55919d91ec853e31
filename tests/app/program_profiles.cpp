/*
 * Fills an ICC folder with profiles and builds services that read from it. The profiles are
 * written before the services are made, and a failure comes back as text with the services left
 * untouched.
 */
#include "tests/app/program_profiles.h"

#include "color/application_profiles.h"
#include "color/camera_color_table.h"

namespace app_test {

std::string write_program_profiles(const std::filesystem::path& icc_folder) {
  std::string error;
  const auto table = readCameraColorTable(OR_CAMERA_COLOR_TABLE, &error);
  if (!table) return error;
  const auto camera = meanCameraToSrgb(*table);
  if (!camera) return "the camera table gives no typical camera";
  if (!writeApplicationProfiles(icc_folder)) return "the application's profiles not written";
  if (!writeRawInputProfiles(icc_folder, *camera)) return "the raw input profiles not written";
  return {};
}

std::string make_program_services(const std::filesystem::path& icc_folder,
                                  ProgramServices& services) {
  if (std::string error = write_program_profiles(icc_folder); !error.empty()) return error;
  QVGlobalProfiles::Hooks hooks;
  hooks.iccResources = icc_folder;
  services.profiles = std::make_shared<QVGlobalProfiles>(hooks);
  QVProfilesList::Locations locations;
  locations.resources = icc_folder;
  services.list = std::make_unique<QVProfilesList>(locations);
  // Shares ownership of the global profiles made above, so services.profiles has to be set before
  // this.
  services.exportServices =
      std::make_shared<QVAppExportServices>(services.profiles, ImageReadOptions{});
  return {};
}

}  // namespace app_test
