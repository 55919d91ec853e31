#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "app/launch/app_services.h"
#include "color/profiles_list.h"

namespace app_test {

// Writes the profiles the program ships into `icc_folder`: the application's own and the raw
// input profiles ("Generic RAW" and its kin) made from the camera table's typical camera.
// Returns what went wrong, or an empty text.
std::string write_program_profiles(const std::filesystem::path& icc_folder);

// What the application makes of those profiles.
struct ProgramServices {
  std::shared_ptr<QVGlobalProfiles> profiles;
  std::unique_ptr<QVProfilesList> list;
  std::shared_ptr<QVAppExportServices> exportServices;
};

// Writes the program's profiles into `icc_folder` and makes the services from them; returns
// what went wrong, or an empty text.
std::string make_program_services(const std::filesystem::path& icc_folder,
                                  ProgramServices& services);

}  // namespace app_test
